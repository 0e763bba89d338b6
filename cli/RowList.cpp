/*
 * Turns a --rows text such as "1,3-7" into row numbers and checks each against the last record.
 * parseRowList splits the text on commas and each item on its first dash. rowNumber trims spaces
 * and reads the number, then throws UsageError for unreadable input or base::AppError for a row
 * past the end.
 */
#include "RowList.h"

#include "CommandLine.h"

#include <charconv>
#include <string>

namespace batch {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

[[noreturn]] void unreadable(std::string_view list)
{
    throw UsageError("--rows takes rows and ranges such as 1,3-7, not '" + std::string(list) + "'");
}

// A row number from 1 to `lastRow`.
int rowNumber(std::string_view text, std::string_view list, int lastRow)
{
    text = trimmed(text);
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    // A number too large for long long is still past the last record, so it gets the AppError and
    // is not called unreadable.
    const bool tooLarge = error == std::errc::result_out_of_range;
    if (text.empty() || end != text.data() + text.size() || (error != std::errc() && !tooLarge))
        unreadable(list);
    if (!tooLarge && n < 1)
        throw UsageError("--rows: there is no row " + std::string(text) + "; the first record is row 1");
    if (tooLarge || n > lastRow)
        throw base::AppError("row " + std::string(text) + " is past the last record (row "
                             + std::to_string(lastRow) + ")");
    return static_cast<int>(n);
}

} // namespace

std::vector<int> parseRowList(std::string_view list, int lastRow)
{
    std::vector<int> rows;
    std::size_t start = 0;
    // Using <= means an empty list or a trailing comma yields an empty item, which rowNumber
    // refuses. For example, "1,3-7" yields 1, 3, 4, 5, 6, 7.
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const int first = rowNumber(item.substr(0, dash), list, lastRow);
        const int last = dash == std::string_view::npos ? first : rowNumber(item.substr(dash + 1), list, lastRow);
        if (last < first)
            throw UsageError("--rows: the range " + std::string(trimmed(item)) + " runs backwards");
        for (int row = first; row <= last; ++row)
            rows.push_back(row);
        start = comma + 1;
    }
    return rows;
}

} // namespace batch
