#include "Placement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace output {

namespace {

using Limits = std::numeric_limits<std::int64_t>;

constexpr long double TwoTo63 = 9223372036854775808.0L; // exact in long double

// Integers enter the expressions exactly: a long double holds every int64.
long double exact(std::int64_t value) { return static_cast<long double>(value); }

// (a - b) without overflow; only saturated widths can reach the ends of the range.
std::int64_t saturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t result;
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? Limits::max() : Limits::min();
    return result;
}

} // namespace

std::int64_t truncate(long double value)
{
    if (std::isnan(value))
        return 0;
    const long double whole = std::trunc(value);
    if (whole >= TwoTo63)
        return Limits::max();
    if (whole < -TwoTo63)
        return Limits::min();
    return static_cast<std::int64_t>(whole);
}

std::int32_t low32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); // modular since C++20
}

std::int64_t mmToDevice(double mm, std::int32_t dpi)
{
    return truncate(exact(dpi) * static_cast<long double>(mm) / MmPerInch);
}

FieldBox fieldBox(const layout::CardLayout& card, int slot, Dpi dpi)
{
    const long double x = card.FieldX[slot];
    const long double y = card.FieldY[slot];
    return {
        low32(mmToDevice(card.FieldX[slot], dpi.x)),
        low32(mmToDevice(card.FieldY[slot], dpi.y)),
        low32(truncate((x + static_cast<long double>(card.FieldW[slot])) * exact(dpi.x) / MmPerInch)),
        low32(truncate((y + static_cast<long double>(card.FieldH[slot])) * exact(dpi.y) / MmPerInch)),
    };
}

std::int64_t boxWidth(const layout::CardLayout& card, int slot, std::int32_t dpiX)
{
    return mmToDevice(card.FieldW[slot], dpiX);
}

std::int64_t minimumMargin(std::int32_t dpiX)
{
    // The product is formed in 64 bits, so no resolution can overflow it.
    return truncate(exact(2 * static_cast<std::int64_t>(dpiX)) / MmPerInch);
}

std::int64_t warningMargin(std::int32_t dpiX)
{
    return truncate(exact(dpiX) / MmPerInch);
}

std::int64_t previewTextRaise(std::int32_t dpiY)
{
    return truncate(exact(dpiY) * TextRaiseMm / MmPerInch);
}

PlacedOffset placedOffset(std::int64_t boxWidth, std::int64_t textWidth, std::int32_t dpiX)
{
    const std::int64_t centred = saturatingSub(boxWidth, textWidth) / 2; // truncates toward zero
    const std::int64_t minimum = minimumMargin(dpiX);
    if (centred >= minimum)
        return {centred, false};
    return {minimum, centred < warningMargin(dpiX)};
}

std::int64_t decidingTextWidth(std::int64_t boxWidth, std::int32_t dpiX)
{
    // A text wider than the box by twice the larger margin and two pixels more has a
    // centring offset below both margins: the offset is the minimum margin and it warns.
    const std::int64_t margin = std::max(std::abs(minimumMargin(dpiX)), std::abs(warningMargin(dpiX)));
    std::int64_t width;
    if (__builtin_add_overflow(boxWidth, 2 * margin + 2, &width))
        return Limits::max();
    return width;
}

std::int32_t textLeft(std::int32_t edge, std::int64_t offset)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(edge) + static_cast<std::uint32_t>(offset));
}

std::int32_t previewTextTop(const layout::CardLayout& card, int slot, std::int32_t dpiY)
{
    const std::int32_t top = low32(mmToDevice(card.FieldY[slot], dpiY));
    // A 32-bit difference; the raise of any 32-bit resolution is far from the 64-bit ends.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(top)
                                     - static_cast<std::uint32_t>(previewTextRaise(dpiY)));
}

PageOffset pageOffset(const layout::PrinterProfile& profile, bool back)
{
    const layout::Millimetres& correction = back ? profile.backCorrection : profile.frontCorrection;
    return {static_cast<long double>(profile.offset.x) + correction.x,
            static_cast<long double>(profile.offset.y) + correction.y};
}

std::int32_t printedTextLeft(const layout::CardLayout& card, int slot, std::int32_t dpiX, long double pageX)
{
    const long double x = card.FieldX[slot];
    return low32(truncate((x + pageX) * exact(dpiX) / MmPerInch));
}

std::int32_t printedTextTop(const layout::CardLayout& card, int slot, std::int32_t dpiY, long double pageY)
{
    const long double y = card.FieldY[slot];
    return low32(truncate(((y + pageY) - TextRaiseMm) * exact(dpiY) / MmPerInch));
}

Point printedPoint(long double xMm, long double yMm, Dpi dpi, PageOffset page)
{
    return {low32(truncate((xMm + page.x) * exact(dpi.x) / MmPerInch)),
            low32(truncate((yMm + page.y) * exact(dpi.y) / MmPerInch))};
}

FieldBox printedBox(const layout::CardLayout& card, int slot, Dpi dpi, PageOffset page)
{
    const long double x = card.FieldX[slot];
    const long double y = card.FieldY[slot];
    const Point topLeft = printedPoint(x, y, dpi, page);
    const Point bottomRight = printedPoint(x + static_cast<long double>(card.FieldW[slot]),
                                           y + static_cast<long double>(card.FieldH[slot]), dpi, page);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

Rect fitImage(const FieldBox& box, std::int32_t imageWidth, std::int32_t imageHeight)
{
    // Differences of 32-bit coordinates, and products of them with 31-bit sides, fit
    // in 64 bits.
    const std::int64_t boxWidth = static_cast<std::int64_t>(box.right) - box.left;
    const std::int64_t boxHeight = static_cast<std::int64_t>(box.bottom) - box.top;
    if (imageWidth <= 0 || imageHeight <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {box.left, box.top, 0, 0};
    std::int64_t width = boxWidth;
    std::int64_t height = boxHeight;
    if (imageWidth * boxHeight <= imageHeight * boxWidth) // taller than the box: full height
        width = std::max<std::int64_t>(1, imageWidth * boxHeight / imageHeight);
    else
        height = std::max<std::int64_t>(1, imageHeight * boxWidth / imageWidth);
    return {low32(box.left + (boxWidth - width) / 2), low32(box.top + (boxHeight - height) / 2), low32(width),
            low32(height)};
}

Rect coverCrop(std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t areaWidth, std::int32_t areaHeight)
{
    if (imageWidth <= 0 || imageHeight <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {};
    // Products of 31-bit sides fit in 64 bits.
    const std::int64_t w = imageWidth, h = imageHeight;
    if (w * areaHeight >= h * areaWidth) { // wider than the area: its full height
        const std::int64_t width = std::clamp<std::int64_t>(h * areaWidth / areaHeight, 1, w);
        return {low32((w - width) / 2), 0, low32(width), imageHeight};
    }
    const std::int64_t height = std::clamp<std::int64_t>(w * areaHeight / areaWidth, 1, h);
    return {0, low32((h - height) / 2), imageWidth, low32(height)};
}

CardOutline cardOutline(const layout::CardLayout& card, Dpi dpi, PageOffset page)
{
    // The card's corners. An offset times a resolution is exact in extended precision,
    // so the default 50 and 60 give the integer products of the program's own outline.
    const Point topLeft = printedPoint(0, 0, dpi, page);
    const Point bottomRight = printedPoint(card.CardW, card.CardH, dpi, page);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

ImageSize previewImageSize(const layout::CardLayout& card, Dpi dpi)
{
    return {low32(mmToDevice(card.CardW, dpi.x)), low32(mmToDevice(card.CardH, dpi.y))};
}

} // namespace output
