/*
 * Decides which record lines are cards. A line of nothing but spaces, tabs and ';' is none. A
 * first row is a heading when its service number (the text before the first ';') holds text but no
 * digit, while most of the non-blank service numbers below it hold one. startsWithHeadingRow
 * collects up to HeadingRowLookahead such numbers from the record text and hands them to
 * isHeadingRow.
 */
#include "CardRows.h"

#include <algorithm>
#include <vector>

namespace records {

namespace {

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool holdsDigit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// With no ';', find answers npos and substr keeps the whole line.
std::string_view serviceNumberOf(std::string_view line) { return line.substr(0, line.find(';')); }

} // namespace

bool isBlankRecord(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == ';'; });
}

bool isHeadingRow(std::string_view firstServiceNumber, std::span<const std::string_view> serviceNumbersBelow)
{
    // An empty or blank first number, or one with any digit, is an employee row.
    if (isBlank(firstServiceNumber) || holdsDigit(firstServiceNumber))
        return false;
    std::size_t looked = 0, numbered = 0;
    for (const std::string_view below : serviceNumbersBelow) {
        if (isBlank(below))
            continue;
        ++looked;
        numbered += holdsDigit(below) ? 1 : 0;
        if (looked == HeadingRowLookahead)
            break;
    }
    // A strict majority: 11 numbered of 20 looked at gives 22 > 20, a heading; 10 of 20 does not.
    // With nothing below, looked is 0 and there is no heading.
    return looked > 0 && 2 * numbered > looked;
}

bool startsWithHeadingRow(const RecordText& text, std::size_t first)
{
    if (first >= text.count())
        return false;
    std::vector<std::string_view> below;
    for (std::size_t i = first + 1; i < text.count() && below.size() < HeadingRowLookahead; ++i)
        if (const std::string_view number = serviceNumberOf(text.line(i)); !isBlank(number))
            below.push_back(number);
    return isHeadingRow(serviceNumberOf(text.line(first)), below);
}

} // namespace records
