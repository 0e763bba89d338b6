/*
 * Parses lengths by rebuilding them into a plain buffer, with '.' as the separator and any '+'
 * dropped, then reading that with from_chars. Writes lengths with to_chars in fixed form.
 */
#include "Millimetres.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace layout {

std::optional<double> parseMillimetres(std::string_view text, int decimals)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string number;
    // `digits` counts every digit, so "-", "." or "+," alone are refused below.
    int digits = 0, fraction = -1; // digits after the separator; -1 before it
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            // With decimals = 1, "7.5" passes but "7.55" fails on its second fraction digit.
            if (fraction >= 0 && ++fraction > decimals)
                return std::nullopt;
            number += c;
        } else if ((c == '.' || c == ',') && fraction < 0) {
            fraction = 0;
            number += '.';
        } else if ((c == '-' || c == '+') && i == 0) {
            if (c == '-')
                number += c;
        } else {
            return std::nullopt;
        }
    }
    double value = 0;
    // from_chars, not strtod: the same in every locale.
    if (digits == 0
        || std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed).ec
            != std::errc()
        || !(std::fabs(value) <= LengthLimitMm))
        return std::nullopt;
    // "-0" or "-0.0" becomes plain 0, so it is written back as "0".
    return value == 0 ? 0.0 : value; // no "-0"
}

std::string millimetresText(double value)
{
    char buffer[400]; // the fixed form of any double fits
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // Fixed form without a precision gives the shortest text that reads back exactly.
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace layout
