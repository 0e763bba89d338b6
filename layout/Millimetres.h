#pragma once
// Lengths in millimetres as text: how Printers.ini, Card.ini, the command line and the
// window's millimetre edits read them, and how the files write them.
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace layout {

// The largest length taken, either sign: beyond it a value is no layout anyone made.
inline constexpr double LengthLimitMm = 10000;
// Any number of digits after the decimal separator (a file holds what it was given).
inline constexpr int AnyDecimals = std::numeric_limits<int>::max();

// A length: an optional sign, digits, and at most one decimal separator, '.' or ','
// whatever the user's locale, with at most `decimals` digits after it; spaces and tabs
// around it are ignored. Nothing for any other text (a group separator as in "1,000",
// an exponent, "inf"), or for a length beyond ±LengthLimitMm.
std::optional<double> parseMillimetres(std::string_view text, int decimals = AnyDecimals);

// The shortest text with '.' that reads back as `value`, never with an exponent.
std::string millimetresText(double value);

} // namespace layout
