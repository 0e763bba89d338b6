#pragma once
// Which rows of a list are cards: a blank line is none, and a heading row (the columns'
// titles, as a spreadsheet's first row often holds them) is no employee.
#include "RecordText.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace records {

// A record line that holds nothing but spaces, tabs and field separators: no card.
bool isBlankRecord(std::string_view line);

// The rows below the first that the heading rule looks at (blank service numbers skipped).
inline constexpr std::size_t HeadingRowLookahead = 20;

// Whether the first row of a list is a heading row ("Сл. №;Длъжност;…") rather than an
// employee: its service number holds text but no digit, while most of the service
// numbers below it (the first HeadingRowLookahead that hold anything) hold a digit.
bool isHeadingRow(std::string_view firstServiceNumber, std::span<const std::string_view> serviceNumbersBelow);

// The same rule for the record lines of `text` from line `first` on: whether line
// `first` is a heading row of the lines below it.
bool startsWithHeadingRow(const RecordText& text, std::size_t first);

} // namespace records
