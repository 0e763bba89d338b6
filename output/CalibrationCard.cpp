#include "CalibrationCard.h"

#include "CardDrawing.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace output {

namespace {

// Whole millimetres from 0 to `length`, at most CalibrationMaxTicks of them.
int tickCount(double length)
{
    if (!(length >= 0)) // also a length that is not a number
        return 0;
    return static_cast<int>(std::min<double>(std::floor(length), CalibrationMaxTicks));
}

} // namespace

void drawCalibrationCard(Surface& page, const layout::CardLayout& card, Dpi dpi, int charset, PageOffset offset)
{
    auto at = [&](long double x, long double y) { return printedPoint(x, y, dpi, offset); };
    auto line = [&](long double x0, long double y0, long double x1, long double y1) {
        page.moveTo(at(x0, y0));
        page.lineTo(at(x1, y1));
    };

    // Hairlines of about 0.1 mm, so that a tenth of a millimetre can be read.
    page.setPenColor(Black);
    page.setPenStyle(PenStyle::Solid);
    page.setPenWidth(static_cast<std::int32_t>(std::max<std::int64_t>(1, mmToDevice(0.1, dpi.x))));

    const long double w = card.CardW;
    const long double h = card.CardH;
    line(0, 0, w, 0);
    line(w, 0, w, h);
    line(w, h, 0, h);
    line(0, h, 0, 0);

    const long double arm = CalibrationCrossArmMm;
    for (const auto& [x, y] : {std::pair {0.0L, 0.0L}, {w, 0.0L}, {w, h}, {0.0L, h}}) {
        line(x - arm, y, x + arm, y);
        line(x, y - arm, x, y + arm);
    }

    // Each number stands just right of its long tick and clear of the short ones, and
    // only where it stays on the card.
    setCardFont(page, charset);
    page.setFontSize(CalibrationNumberPoints);
    page.setFontBold(false);
    const Point farCorner = at(w, h);
    const long double gap = 0.4L;
    for (int mm = 1; mm <= tickCount(card.CardW); ++mm) {
        const bool numbered = mm % 5 == 0;
        const long double x = mm;
        line(x, 0, x, numbered ? CalibrationLongTickMm : CalibrationTickMm);
        if (numbered) {
            const std::string number = std::to_string(mm);
            const Point cell = at(x + gap, CalibrationTickMm);
            if (static_cast<std::int64_t>(cell.x) + page.textWidth(number) <= farCorner.x)
                page.drawText(cell, number);
        }
    }
    // A 6-point text cell is about 2.4 mm high: the left ruler's numbers are centred on
    // their ticks by half of that.
    const long double halfNumberHeight = 1.2L;
    for (int mm = 1; mm <= tickCount(card.CardH); ++mm) {
        const bool numbered = mm % 5 == 0;
        const long double y = mm;
        line(0, y, numbered ? CalibrationLongTickMm : CalibrationTickMm, y);
        if (numbered && y + halfNumberHeight <= h)
            page.drawText(at(CalibrationLongTickMm + gap, y - halfNumberHeight), std::to_string(mm));
    }
}

} // namespace output
