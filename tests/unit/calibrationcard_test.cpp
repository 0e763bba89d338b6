// The calibration card on a recording surface: the outline where the card's outline
// is printed, a cross on each corner, 1 mm ticks along the top and left edges and their
// numbers every 5 mm, all placed through the profile's offset.
#include "CalibrationCard.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace output;
using Op = SurfaceCall::Op;

namespace {

struct Line {
    Point from, to;
    bool operator==(const Line&) const = default;
};

std::vector<Line> linesOf(const RecordingSurface& page)
{
    std::vector<Line> lines;
    Point pen;
    for (const auto& call : page.calls()) {
        if (call.op == Op::MoveTo)
            pen = call.points[0];
        if (call.op == Op::LineTo) {
            lines.push_back({pen, call.points[0]});
            pen = call.points[0];
        }
    }
    return lines;
}

bool hasLine(const std::vector<Line>& lines, Line line)
{
    for (const auto& l : lines)
        if (l == line || (l.from == line.to && l.to == line.from))
            return true;
    return false;
}

} // namespace

TEST(CalibrationCard, OutlineCrossesTicksAndNumbers)
{
    const layout::CardLayout card; // 85 x 55 mm
    const Dpi dpi {600, 600};
    for (const PageOffset offset : {PageOffset {}, PageOffset {0, 0}, PageOffset {3.5L, -1.25L}}) {
        SCOPED_TRACE(static_cast<double>(offset.x));
        RecordingSurface page(10);
        drawCalibrationCard(page, card, dpi, 204, offset);
        const auto lines = linesOf(page);
        auto at = [&](double x, double y) { return printedPoint(x, y, dpi, offset); };

        // The outline is the card's printed outline.
        const CardOutline outline = cardOutline(card, dpi, offset);
        const Point corners[] {{outline.x0, outline.y0}, {outline.x1, outline.y0}, {outline.x1, outline.y1},
                               {outline.x0, outline.y1}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(hasLine(lines, {corners[i], corners[(i + 1) % 4]})) << i;
        // A cross of 3 mm arms on each corner.
        for (const auto& [x, y] : {std::pair {0.0, 0.0}, {85.0, 0.0}, {85.0, 55.0}, {0.0, 55.0}}) {
            EXPECT_TRUE(hasLine(lines, {at(x - 3, y), at(x + 3, y)})) << x << ", " << y;
            EXPECT_TRUE(hasLine(lines, {at(x, y - 3), at(x, y + 3)})) << x << ", " << y;
        }
        // A tick for each whole millimetre, longer every 5 mm.
        for (int mm = 1; mm <= 85; ++mm)
            EXPECT_TRUE(hasLine(lines, {at(mm, 0), at(mm, mm % 5 ? 1.5 : 3)})) << "top " << mm;
        for (int mm = 1; mm <= 55; ++mm)
            EXPECT_TRUE(hasLine(lines, {at(0, mm), at(mm % 5 ? 1.5 : 3, mm)})) << "left " << mm;
        EXPECT_EQ(lines.size(), 4u + 8u + 85u + 55u);

        // Numbers every 5 mm beside their ticks, as far as they stay on the card: 85 at
        // the top right and 55 at the bottom left would not.
        std::vector<std::string> numbers;
        for (const auto& t : page.texts())
            numbers.push_back(t.text);
        std::vector<std::string> expected;
        for (int mm = 5; mm <= 80; mm += 5)
            expected.push_back(std::to_string(mm));
        for (int mm = 5; mm <= 50; mm += 5)
            expected.push_back(std::to_string(mm));
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(page.texts()[0].at, at(5.4, 1.5));
        EXPECT_EQ(page.texts()[16].at, at(3.4, 5 - 1.2));
        for (const auto& t : page.texts()) {
            EXPECT_EQ(t.size, CalibrationNumberPoints);
            EXPECT_EQ(t.face, "Arial");
            EXPECT_EQ(t.charset, 204);
            EXPECT_FALSE(t.bold);
        }
    }
}

TEST(CalibrationCard, HairlinesOfATenthOfAMillimetre)
{
    const layout::CardLayout card;
    for (const auto& [dpi, width] : {std::pair {600, 2}, {1200, 4}, {96, 1}, {72, 1}}) {
        RecordingSurface page(10);
        drawCalibrationCard(page, card, {dpi, dpi}, 204);
        const auto widths = page.callsOf(Op::PenWidth);
        ASSERT_EQ(widths.size(), 1u);
        EXPECT_EQ(widths[0].value, width) << dpi;
    }
}

TEST(CalibrationCard, ACardOfAnySizeDrawsABoundedCard)
{
    layout::CardLayout card;
    card.CardW = 1e12;
    card.CardH = std::numeric_limits<double>::quiet_NaN();
    RecordingSurface page(10);
    drawCalibrationCard(page, card, {600, 600}, 204);
    EXPECT_EQ(linesOf(page).size(), 4u + 8u + CalibrationMaxTicks);
    card.CardW = -5;
    card.CardH = 0.5;
    RecordingSurface small(10);
    drawCalibrationCard(small, card, {600, 600}, 204);
    EXPECT_EQ(linesOf(small).size(), 4u + 8u);
    EXPECT_TRUE(small.texts().empty());
}
