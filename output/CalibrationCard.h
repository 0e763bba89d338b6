#pragma once
// The calibration card: printed where a card would be printed, it shows how far a
// printer moves its output. It has the card's outline, a cross on each corner, and
// rulers of 1 mm ticks along the top and left edges, numbered every 5 mm, so that an
// operator can lay a real card on it (or hold it against the light) and read the
// correction across and down.
#include "CardLayout.h"
#include "Placement.h"
#include "Surface.h"

namespace output {

inline constexpr double CalibrationTickMm = 1.5;     // a millimetre tick
inline constexpr double CalibrationLongTickMm = 3;   // every 5 mm, with its number
inline constexpr double CalibrationCrossArmMm = 3;   // each arm of a corner cross
inline constexpr int CalibrationNumberPoints = 6;    // the numbers' font size
inline constexpr int CalibrationMaxTicks = 1000;     // per edge, for cards of any size

// Draws the calibration card of the layout's card size on a page of resolution `dpi`,
// its corner at `offset` from the origin of the page's drawing surface.
void drawCalibrationCard(Surface& page, const layout::CardLayout& card, Dpi dpi, int charset,
                         PageOffset offset = {});

} // namespace output
