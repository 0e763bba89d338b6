#pragma once
// Reads the workbook stream of an .xls file in the BIFF8 format (the format of Excel
// 97 to 2003 workbooks and of every program that writes ".xls" today).
//
// The stream is a run of records (id, length, data). The workbook's global records
// (shared strings, cell formats, date mode, the list of sheets) come first, then one
// block of records per sheet. Only what a cell's value needs is read: the cell
// records, the shared strings, and the formats that tell dates from numbers.
//
// Everything that does not hold together (a record running past the end, a string
// longer than its record, an index to nowhere) throws WorkbookError; so do encrypted
// workbooks and workbooks in the older BIFF5 format and before.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Errors.h"
#include "SpreadsheetServer.h"

namespace records::xls {

class WorkbookError : public base::AppError {
public:
    using base::AppError::AppError;
};

// The largest sheet a BIFF8 workbook holds.
inline constexpr int32_t MaxRows = 65536;
inline constexpr int32_t MaxColumns = 256;

struct SheetEntry {
    enum class Type { Cells, Chart, Other };
    uint32_t offset = 0; // of the sheet's first record in the stream
    Type type = Type::Cells;
};

// The workbook's global records.
struct Globals {
    bool dates1904 = false;
    std::vector<std::u16string> sharedStrings;
    std::vector<bool> dateFormatted; // per cell format (XF record), in file order
    std::vector<SheetEntry> sheets;  // in the workbook's order
};

Globals readGlobals(std::string_view stream);

// One read of a sheet.
struct SheetReadout {
    // The row (from 1) of the lowest cell record of any kind in any column, blank
    // formatted cells included; 0 for a sheet without cells.
    int32_t lastRow = 0;
    // The values of the cells in rows 1..blockRows and columns 1..blockColumns;
    // cells without a record are empty.
    records::CellBlock block;
};

// Reads sheet `sheetIndex` (0 = the first in the workbook's order). A sheet without
// cells (a chart) throws WorkbookError.
SheetReadout readSheet(std::string_view stream, const Globals& globals, size_t sheetIndex,
                       int32_t blockRows, int32_t blockColumns);

} // namespace records::xls
