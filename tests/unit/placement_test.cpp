// Millimetres to device pixels: the resolution tables, the default layout's pixels,
// the boundary cases decided by extended precision, centring and its margins.
#include "Placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using namespace output;

namespace {

struct ResolutionCase {
    std::int32_t dpi;
    std::int64_t minimum, warning, raise;
};

TEST(Placement, ValuesOfTheResolutionAlone)
{
    const ResolutionCase cases[] {
        {96, 7, 3, 1}, {120, 9, 4, 1}, {300, 23, 11, 4}, {600, 47, 23, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(minimumMargin(c.dpi), c.minimum);
        EXPECT_EQ(warningMargin(c.dpi), c.warning);
        EXPECT_EQ(previewTextRaise(c.dpi), c.raise);
    }
}

struct DefaultSlotCase {
    int slot;
    FieldBox preview96;
    std::int32_t previewTextTop96;
    std::int64_t boxWidth96;
    std::int32_t printedLeft600, printedTop600;
    std::int64_t boxWidth600;
};

TEST(Placement, DefaultLayoutPreviewAt96AndPrintAt600)
{
    const layout::CardLayout card;
    const DefaultSlotCase cases[] {
        {0, {177, 79, 253, 92}, 78, 75, 2291, 1903, 472},
        {1, {136, 102, 321, 115}, 101, 185, 2031, 2045, 1157},
        {2, {136, 115, 321, 128}, 114, 185, 2031, 2128, 1157},
        {3, {160, 132, 315, 145}, 131, 154, 2185, 2234, 968},
        {4, {151, 153, 309, 166}, 152, 158, 2125, 2364, 992},
        {5, {143, 173, 287, 187}, 172, 143, 2078, 2494, 897},
        {6, {37, 7, 302, 20}, 6, 264, 1417, 1455, 1653},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(fieldBox(card, c.slot, {96, 96}), c.preview96);
        EXPECT_EQ(previewTextTop(card, c.slot, 96), c.previewTextTop96);
        EXPECT_EQ(boxWidth(card, c.slot, 96), c.boxWidth96);
        EXPECT_EQ(printedTextLeft(card, c.slot, 600), c.printedLeft600);
        EXPECT_EQ(printedTextTop(card, c.slot, 600), c.printedTop600);
        EXPECT_EQ(boxWidth(card, c.slot, 600), c.boxWidth600);
    }
    // The photograph frame is previewed only.
    EXPECT_EQ(fieldBox(card, layout::PhotoSlot, {96, 96}), (FieldBox {15, 41, 109, 154}));
    EXPECT_EQ(boxWidth(card, layout::PhotoSlot, 96), 94);
}

TEST(Placement, BoxWidthIsConvertedAloneAndMayBeOneLessThanTheBox)
{
    const layout::CardLayout card;
    const FieldBox box = fieldBox(card, 0, {96, 96});
    EXPECT_EQ(box.right - box.left, 76);
    EXPECT_EQ(boxWidth(card, 0, 96), 75);
}

TEST(Placement, PreviewTruncatesTheRaiseByItselfWhilePrintingFoldsItIn)
{
    const layout::CardLayout card;
    EXPECT_EQ(previewTextTop(card, 0, 96), 78);  // 79 - 1
    EXPECT_EQ(printedTextTop(card, 0, 96), 304); // T(80.6 mm), one truncation
    // One truncation of 20.6 mm at 96 dpi, which the preview does not do.
    EXPECT_EQ(mmToDevice(20.6, 96), 77);
}

TEST(Placement, CardOutlineAndPreviewImage)
{
    const layout::CardLayout card;
    EXPECT_EQ(cardOutline(card, {600, 600}), (CardOutline {1181, 1417, 3188, 2716}));
    EXPECT_EQ(previewImageSize(card, {96, 96}), (ImageSize {321, 207}));
    EXPECT_EQ(previewImageSize(card, {120, 120}), (ImageSize {401, 259}));
    // Each direction uses its own resolution.
    EXPECT_EQ(previewImageSize(card, {96, 120}), (ImageSize {321, 259}));
    EXPECT_EQ(cardOutline(card, {600, 300}), (CardOutline {1181, 708, 3188, 1358}));
}

// Cases where a double-precision or reordered evaluation lands one pixel off.
TEST(Placement, ExtendedPrecisionBoundaries)
{
    layout::CardLayout card;
    card.FieldX[0] = 25.4;
    card.FieldY[0] = 25.4;
    EXPECT_EQ(fieldBox(card, 0, {600, 96}).left, 599);
    EXPECT_EQ(fieldBox(card, 0, {600, 96}).top, 95);
    EXPECT_EQ(mmToDevice(25.4, 96), 95);
    EXPECT_EQ(mmToDevice(12.7, 120), 59);

    card.FieldX[1] = 26.2;
    EXPECT_EQ(printedTextLeft(card, 1, 600), 1799);

    // The far edge is the truncated sum, not left plus a converted width.
    card.FieldX[2] = 12.7;
    card.FieldW[2] = 12.7;
    EXPECT_EQ(fieldBox(card, 2, {600, 600}).left, 299);
    EXPECT_EQ(boxWidth(card, 2, 600), 299);
    EXPECT_EQ(fieldBox(card, 2, {600, 600}).right, 599);
}

TEST(Placement, NegativeMillimetresTruncateTowardZero)
{
    layout::CardLayout card;
    card.FieldX[0] = -0.1;
    card.FieldY[0] = -0.3;
    EXPECT_EQ(fieldBox(card, 0, {96, 96}).left, 0);
    EXPECT_EQ(fieldBox(card, 0, {96, 96}).top, -1); // -1.13 pixels
    EXPECT_EQ(previewTextTop(card, 0, 96), -2);
    card.FieldW[0] = -1;
    EXPECT_EQ(boxWidth(card, 0, 96), -3);
}

struct OffsetCase {
    std::int32_t textWidth;
    PlacedOffset expected;
};

TEST(Placement, CentringInA75PixelBoxAt96Dpi)
{
    const OffsetCase cases[] {
        {40, {17, false}}, // centred, the odd pixel to the right
        {61, {7, false}},  // exactly the minimum margin: kept
        {62, {7, false}},  // 6 is raised to 7, still above the warning margin
        {70, {7, true}},   // 2 is below the warning margin: warns, then raised
        {75, {7, true}},
        {80, {7, true}},   // wider than the box: a negative offset
        {0, {37, false}},  // an empty text sits at half the box width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textWidth);
        EXPECT_EQ(placedOffset(75, c.textWidth, 96), c.expected);
    }
}

TEST(Placement, AWidthPastTheDecidingOneIsPlacedAsAnyWider)
{
    // A text measured no further than the deciding width is placed as the whole text:
    // every wider text gets the same offset and the same warning, up to 64-bit widths.
    const struct {
        std::int64_t box;
        std::int32_t dpi;
    } cases[] {{75, 96}, {0, 96}, {472, 600}, {3, 25}, {1, 1}, {1000, 4800}, {-40, 96},
               {std::numeric_limits<std::int64_t>::max(), 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.box << " at " << c.dpi);
        const std::int64_t deciding = decidingTextWidth(c.box, c.dpi);
        const PlacedOffset wider = placedOffset(c.box, std::numeric_limits<std::int64_t>::max(), c.dpi);
        for (const std::int64_t more : {std::int64_t {1}, std::int64_t {2}, std::int64_t {1'000'000'000'000}}) {
            if (deciding <= std::numeric_limits<std::int64_t>::max() - more) {
                EXPECT_EQ(placedOffset(c.box, deciding + more, c.dpi), wider) << more;
            }
        }
        EXPECT_TRUE(wider.tooLong);
    }
    EXPECT_EQ(placedOffset(75, std::int64_t {1} << 40, 96), (PlacedOffset {7, true}));
}

TEST(Placement, EmptyTextInA1MmBoxWarns)
{
    layout::CardLayout card;
    card.FieldW[0] = 1;
    ASSERT_EQ(boxWidth(card, 0, 96), 3);
    EXPECT_EQ(placedOffset(3, 0, 96), (PlacedOffset {7, true}));
    // Two millimetres leave an offset of 3, not below the warning margin.
    card.FieldW[0] = 2;
    EXPECT_EQ(placedOffset(boxWidth(card, 0, 96), 0, 96), (PlacedOffset {7, false}));
}

TEST(Placement, TextLeftIsA32BitSum)
{
    EXPECT_EQ(textLeft(177, 17), 194);
    EXPECT_EQ(textLeft(std::numeric_limits<std::int32_t>::max(), 1),
              std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(textLeft(10, (std::int64_t {1} << 32) + 5), 15);
}

TEST(Placement, CoordinateIsTheLow32BitsOfThe64BitResult)
{
    // About 2^32 + 5.5 pixels at 600 dpi.
    layout::CardLayout card;
    card.FieldX[0] = (4294967301.5 * 25.4) / 600;
    ASSERT_EQ(mmToDevice(card.FieldX[0], 600), (std::int64_t {1} << 32) + 5);
    EXPECT_EQ(fieldBox(card, 0, {600, 600}).left, 5);
    card.FieldX[0] = -card.FieldX[0];
    EXPECT_EQ(fieldBox(card, 0, {600, 600}).left, -5);
}

// Values beyond the 64-bit range saturate instead of converting out of range.
TEST(Placement, OutOfRangeValuesSaturate)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    constexpr auto max64 = std::numeric_limits<std::int64_t>::max();
    constexpr auto min64 = std::numeric_limits<std::int64_t>::min();

    EXPECT_EQ(truncate(nan), 0);
    EXPECT_EQ(truncate(inf), max64);
    EXPECT_EQ(truncate(-inf), min64);
    EXPECT_EQ(truncate(1e300L), max64);
    EXPECT_EQ(truncate(-1e300L), min64);
    // The ends of the range themselves still convert exactly.
    EXPECT_EQ(truncate(-9223372036854775808.0L), min64);
    EXPECT_EQ(truncate(-9223372036854775809.0L), min64);
    EXPECT_EQ(truncate(9223372036854775807.0L), max64);
    EXPECT_EQ(truncate(9223372036854775806.5L), max64 - 1);
    EXPECT_EQ(truncate(9223372036854775808.0L), max64);

    layout::CardLayout card;
    card.FieldX[0] = nan;
    card.FieldW[0] = inf;
    card.FieldX[1] = 1e300;
    card.FieldX[2] = -1e300;
    EXPECT_EQ(fieldBox(card, 0, {96, 96}).left, 0);
    EXPECT_EQ(fieldBox(card, 1, {96, 96}).left, -1); // low bits of INT64_MAX
    EXPECT_EQ(fieldBox(card, 2, {96, 96}).left, 0);  // low bits of INT64_MIN
    EXPECT_EQ(boxWidth(card, 0, 96), max64);

    // Centring with a saturated box width stays defined.
    EXPECT_EQ(placedOffset(max64, -100, 96).offset, max64 / 2);
    EXPECT_EQ(placedOffset(min64, 100, 96), (PlacedOffset {7, true}));
}

} // namespace

// A printer profile moves the card's corner on the page; the program's own 50 and 60 mm
// stay the exact default.
TEST(Placement, PageOffsetMovesTheCardsCorner)
{
    const layout::CardLayout card;
    const PageOffset standard;
    for (int slot = 0; slot <= 6; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(printedTextLeft(card, slot, 600, standard.x), printedTextLeft(card, slot, 600));
        EXPECT_EQ(printedTextTop(card, slot, 600, standard.y), printedTextTop(card, slot, 600));
        // With the card at the page's origin, a text starts at its box's left edge and
        // one truncation of the raised top.
        EXPECT_EQ(printedTextLeft(card, slot, 600, 0), fieldBox(card, slot, {600, 600}).left);
        EXPECT_EQ(printedTextTop(card, slot, 600, 0),
                  truncate((static_cast<long double>(card.FieldY[slot]) - TextRaiseMm) * 600 / MmPerInch));
    }
    // The printed left edge of FieldX 26.2 at 600 dpi is 1799: the sum is formed first,
    // in extended precision, whatever the offset.
    layout::CardLayout boundary;
    boundary.FieldX[0] = 26.2;
    EXPECT_EQ(printedTextLeft(boundary, 0, 600, 50), 1799);

    EXPECT_EQ(cardOutline(card, {600, 600}, standard), (CardOutline {1181, 1417, 3188, 2716}));
    EXPECT_EQ(cardOutline(card, {600, 600}, {0, 0}), (CardOutline {0, 0, 2007, 1299}));
    // A point of the card at its corner is the outline's corner, wherever the card is.
    for (const PageOffset offset : {PageOffset {}, PageOffset {0, 0}, PageOffset {12.5L, -3.25L}}) {
        const CardOutline outline = cardOutline(card, {600, 300}, offset);
        EXPECT_EQ(printedPoint(0, 0, {600, 300}, offset), (Point {outline.x0, outline.y0}));
        EXPECT_EQ(printedPoint(card.CardW, card.CardH, {600, 300}, offset), (Point {outline.x1, outline.y1}));
    }
    // A correction of 1.27 mm is 30 pixels at 600 dpi, give or take the truncation.
    const std::int32_t moved = printedTextLeft(card, 1, 600, 50 + 1.27L);
    EXPECT_GE(moved - printedTextLeft(card, 1, 600), 29);
    EXPECT_LE(moved - printedTextLeft(card, 1, 600), 31);
}
