#pragma once
// Where a field's text and box land in device pixels.
//
// The layout is kept in millimetres; every device position is the truncation toward
// zero of an expression evaluated in long double (the 80-bit extended format on
// x86-64), its operations done in exactly the order written next to each function.
// The order matters at the boundaries: 25.4 mm at 600 dpi is pixel 599, not 600.
//
// Truncations and the centring arithmetic give signed 64-bit integers; a coordinate
// is the low 32 bits of such a result.
#include "CardLayout.h"
#include "PrinterProfile.h"
#include "Surface.h"

#include <cstdint>

namespace output {

inline constexpr long double MmPerInch = 25.4L;
inline constexpr long double TextRaiseMm = 0.4L; // texts sit this much above their box top
inline constexpr long double PageOffsetXMm = 50;  // printed card: across from the page origin
inline constexpr long double PageOffsetYMm = 60;  // printed card: down from the page origin

// Resolution of a device in dots per inch, across and down.
struct Dpi {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Where the card's top-left corner lies on a printed page, in millimetres across and
// down from the origin of the page's drawing surface. The default is the program's
// own page: 50 mm across and 60 mm down.
struct PageOffset {
    long double x = PageOffsetXMm;
    long double y = PageOffsetYMm;
    bool operator==(const PageOffset&) const = default;
};

// A printer profile's offset plus its correction for the side: summed in extended
// precision, so that a profile with no correction gives its offset exactly (and the
// default profile the program's own 50 and 60 mm).
PageOffset pageOffset(const layout::PrinterProfile& profile, bool back);

inline Dpi printerDpi(const layout::PanelState& panel) { return {panel.PrnDpiX, panel.PrnDpiY}; }
inline Dpi imageDpi(const layout::PanelState& panel) { return {panel.ImgDpiX, panel.ImgDpiY}; }

// Truncation toward zero to 64 bits. Values that do not fit never reach the integer
// conversion (which would be undefined): they saturate, not a number (NaN) gives 0,
// anything at or beyond +2^63 gives INT64_MAX, anything below -2^63 gives INT64_MIN.
// Their coordinates are then the low 32 bits of those: -1, 0 and 0.
std::int64_t truncate(long double value);

// The low 32 bits of a 64-bit result, as a signed coordinate.
std::int32_t low32(std::int64_t value);

// T(dpi × mm ÷ 25.4): a millimetre value measured from the card's corner.
std::int64_t mmToDevice(double mm, std::int32_t dpi);

struct FieldBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;  // T((FieldX + FieldW) × dpiX ÷ 25.4), not left + width
    std::int32_t bottom = 0; // T((FieldY + FieldH) × dpiY ÷ 25.4)
    bool operator==(const FieldBox&) const = default;
};

// The preview's box of a slot, from the card's top-left corner.
FieldBox fieldBox(const layout::CardLayout& card, int slot, Dpi dpi);

// T(dpiX × FieldW ÷ 25.4): the width a text is centred in. It may be one pixel less
// than right - left of the box.
std::int64_t boxWidth(const layout::CardLayout& card, int slot, std::int32_t dpiX);

// T((2 × dpiX) ÷ 25.4): no text starts closer than this to its box's left edge.
std::int64_t minimumMargin(std::int32_t dpiX);
// T(dpiX ÷ 25.4): a centring offset below this (and below the minimum margin) means
// the text is too long for its box.
std::int64_t warningMargin(std::int32_t dpiX);
// T(dpiY × 0.4 ÷ 25.4): how far the preview lifts a text above its box top.
std::int64_t previewTextRaise(std::int32_t dpiY);

struct PlacedOffset {
    std::int64_t offset = 0; // from the box's left edge, at least the minimum margin
    bool tooLong = false;    // the raw offset fell below the warning margin
    bool operator==(const PlacedOffset&) const = default;
};

// Centres a text in its box, the odd pixel going to the right: (box - text) div 2,
// raised to the minimum margin when it falls below it. A text that does not fit
// starts at the minimum margin and runs past the box; nothing is clipped.
PlacedOffset placedOffset(std::int64_t boxWidth, std::int64_t textWidth, std::int32_t dpiX);

// The text width past which placedOffset answers the same for every wider text: a text
// measured up to a width above this is placed, and warned of, as the whole text is.
std::int64_t decidingTextWidth(std::int64_t boxWidth, std::int32_t dpiX);

// A text's left edge: an edge plus its offset, summed in 32 bits (wrapping).
std::int32_t textLeft(std::int32_t edge, std::int64_t offset);

// Preview: box top - T(dpiY × 0.4 ÷ 25.4), the raise truncated by itself.
std::int32_t previewTextTop(const layout::CardLayout& card, int slot, std::int32_t dpiY);

// Printed page, from the origin of the page's drawing surface, with the card's corner
// at `page` (50 and 60 mm unless a printer profile moves it):
// T((FieldX + 50) × dpiX ÷ 25.4), before the offset is added;
std::int32_t printedTextLeft(const layout::CardLayout& card, int slot, std::int32_t dpiX,
                             long double pageX = PageOffsetXMm);
// T(((FieldY + 60) - 0.4) × dpiY ÷ 25.4), the raise folded into the one truncation.
std::int32_t printedTextTop(const layout::CardLayout& card, int slot, std::int32_t dpiY,
                            long double pageY = PageOffsetYMm);

// A point of the card, in millimetres from its top-left corner, on the printed page:
// T((x + 50) × dpiX ÷ 25.4) and T((y + 60) × dpiY ÷ 25.4). The card's corner, (0, 0),
// is the outline's (x0, y0).
Point printedPoint(long double xMm, long double yMm, Dpi dpi, PageOffset page = {});

// A slot's box on the printed page, with the card's corner at `page`: its corners are
// the printed points of the slot's corners, (FieldX, FieldY) and
// (FieldX + FieldW, FieldY + FieldH).
FieldBox printedBox(const layout::CardLayout& card, int slot, Dpi dpi, PageOffset page = {});

// An image of imageWidth x imageHeight pixels in a box of right - left columns and
// bottom - top rows: scaled as large as the box allows with its aspect ratio kept, and
// centred, the odd pixel going to the right and below. The side that does not fill
// the box is T(side × box ÷ other side), in 64-bit integers, and at least one pixel.
// An empty image or box gives an empty rectangle: nothing to draw. Fitting an image of
// the size it is fitted to gives the same rectangle again.
Rect fitImage(const FieldBox& box, std::int32_t imageWidth, std::int32_t imageHeight);

// The part of an image of imageWidth x imageHeight pixels that covers an area of
// areaWidth x areaHeight with its aspect ratio kept: the whole of one side, and of the
// other as much as the area's shape takes, cut evenly from both ends (the odd pixel
// from the right or the bottom). An empty image or area gives an empty rectangle.
Rect coverCrop(std::int32_t imageWidth, std::int32_t imageHeight, std::int32_t areaWidth, std::int32_t areaHeight);

struct CardOutline {
    std::int32_t x0 = 0; // T((50 × dpiX) ÷ 25.4), integer product
    std::int32_t y0 = 0; // T((60 × dpiY) ÷ 25.4), integer product
    std::int32_t x1 = 0; // T((50 + CardW) × dpiX ÷ 25.4)
    std::int32_t y1 = 0; // T((60 + CardH) × dpiY ÷ 25.4)
    bool operator==(const CardOutline&) const = default;
};

// The corners of the card's outline on the printed page. With the card's corner
// elsewhere than 50 and 60 mm, its offset takes the place of those in each formula.
CardOutline cardOutline(const layout::CardLayout& card, Dpi dpi, PageOffset page = {});

struct ImageSize {
    std::int32_t width = 0;  // T(dpiX × CardW ÷ 25.4)
    std::int32_t height = 0; // T(dpiY × CardH ÷ 25.4)
    bool operator==(const ImageSize&) const = default;
};

// The preview image is the card itself, at the image's resolution.
ImageSize previewImageSize(const layout::CardLayout& card, Dpi dpi);

} // namespace output
