/*
 * Presents the record text as a grid: LoadSG stores the record text and sets the row counts,
 * cellStart reads fields from the stored record lines when asked, and setCell keeps edits in a
 * per-row overlay that cellStart consults before the records. A row written since the last LoadSG
 * hides its record line until the next LoadSG clears the overlay.
 */
#include "ListGrid.h"

#include "ListSearch.h"

#include <algorithm>

namespace records {

ListGrid::ListGrid() = default;

void ListGrid::setHeaders(const std::array<std::string, ColumnCount>& headers) { headers_ = headers; }

void ListGrid::LoadSG(const RecordText& text)
{
    const std::size_t n = text.count();
    written_.clear();
    records_ = text;
    numberedRows_ = static_cast<int>(n);
    // One row more than the records, for the header: 5 records give max(30, 6) = 30 rows, and 40
    // records give 41.
    rowCount_ = static_cast<int>(std::max<std::size_t>(MinRowCount, n + 1));
}

std::string ListGrid::cell(int column, int row) const { return cellStart(column, row, std::string::npos); }

std::string ListGrid::cellStart(int column, int row, std::size_t maxBytes) const
{
    if (column < 0 || column >= ColumnCount || row < 0 || row >= rowCount_)
        return {};
    if (row == 0)
        return headers_[column].substr(0, maxBytes);
    if (column == 0)
        return row <= numberedRows() ? std::to_string(row) : std::string();
    // This is checked before the numberedRows test, so a row written below the last record shows
    // its written text.
    if (const auto it = written_.find(row); it != written_.end())
        return it->second[column - 1].substr(0, maxBytes);
    if (row > numberedRows())
        return {};
    const std::string_view field = recordField(records_.line(static_cast<std::size_t>(row - 1)), column);
    return std::string(field.substr(0, maxBytes));
}

void ListGrid::setCell(int column, int row, std::string_view text)
{
    if (column < 1 || column >= ColumnCount || row < 1 || row >= rowCount_)
        return;
    auto it = written_.find(row);
    if (it == written_.end()) {
        std::array<std::string, FieldColumns> cells;
        for (int c = 1; c < ColumnCount; ++c)
            cells[c - 1] = cell(c, row);
        it = written_.emplace(row, std::move(cells)).first;
    }
    it->second[column - 1] = std::string(text);
}

} // namespace records
