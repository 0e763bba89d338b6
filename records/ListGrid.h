#pragma once
// The list grid: a numbered, read-only table snapshot of the record text. Row 0 is the
// header row and column 0 the row numbers; row r (r >= 1) shows record line r - 1,
// its fields 1 to 5 in columns 1 to 5.
#include "RecordText.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace records {

class ListGrid {
public:
    static constexpr int ColumnCount = 6;
    static constexpr int FieldColumns = 5;
    static constexpr int MinRowCount = 30;

    ListGrid();

    // The header texts of row 0 (Windows-1251), written once at start-up.
    void setHeaders(const std::array<std::string, ColumnCount>& headers);

    // Rebuilds rows 1 and on from the record text: every earlier cell is blanked, row r
    // gets the number r and fields 1 to 5 of line r - 1, and the row count becomes the
    // larger of 30 and the number of records + 1.
    void LoadSG(const RecordText& text);

    int rowCount() const { return rowCount_; }
    // Rows 1 to numberedRows() hold records.
    int numberedRows() const { return numberedRows_; }

    std::string cell(int column, int row) const;
    // The first `maxBytes` bytes of a cell, without copying the rest of a long one.
    std::string cellStart(int column, int row, std::size_t maxBytes) const;
    // Writes one cell of a row below the header (columns 1 to 5).
    void setCell(int column, int row, std::string_view text);

private:
    int rowCount_ = MinRowCount;
    int numberedRows_ = 0;
    std::array<std::string, ColumnCount> headers_;
    // The record text of the rebuild: a copy that shares the text's storage while the
    // text stays unchanged, so a rebuild copies nothing.
    RecordText records_;
    // Rows written cell by cell since the last rebuild.
    std::unordered_map<int, std::array<std::string, FieldColumns>> written_;
};

} // namespace records
