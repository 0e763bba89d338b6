#pragma once
// Rows of the list grid chosen on the command line: "1,3-7", as the grid numbers them
// (1 is the first record).
#include <string_view>
#include <vector>

namespace batch {

// The rows of the list in the order given, ranges expanded; a row may come twice.
// Throws UsageError for a list it cannot read (an empty item, a row 0, a range that
// runs backwards) and base::AppError for a row past `lastRow`.
std::vector<int> parseRowList(std::string_view list, int lastRow);

} // namespace batch
