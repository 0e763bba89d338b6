#pragma once
// Reads the workbook stream of an .xls file in the BIFF8 format (the format of Excel
// 97 to 2003 workbooks and of every program that writes ".xls" today), and in the BIFF5
// format of Excel 5.0 and 95, whose texts are bytes in the workbook's code page and which
// has no shared strings. The first BOF record of the stream tells which.
//
// The stream is a run of records (id, length, data). The workbook's global records
// (shared strings, cell formats, date mode, the list of sheets) come first, then one
// block of records per sheet. Only what a cell's value needs is read: the cell
// records, the shared strings, and the formats that tell dates from numbers. The
// stream is read front to back in pieces; nothing holds it whole.
//
// Everything that does not hold together (a record running past the end, a string
// longer than its record, an index to nowhere) throws WorkbookError; so do encrypted
// workbooks and those of Excel 2.x to 4.0. A number format that cannot be read counts
// as General: its cells are numbers.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "CodePages.h"
#include "NumberFormats.h"
#include "SharedStrings.h"
#include "SpreadsheetServer.h"

namespace records::xls {

using records::WorkbookError;

// The largest sheet a BIFF8 workbook holds.
inline constexpr int32_t MaxRows = 65536;
inline constexpr int32_t MaxColumns = 256;

// The workbook stream, read piece by piece.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `size` bytes from the current position into `buffer` and moves on;
    // fewer only at the end of the stream.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // Moves to `offset` bytes from the start; false when that lies past the end.
    virtual bool seek(uint64_t offset) = 0;
    virtual uint64_t size() const = 0;
};

// A workbook stream held in memory.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override;
    bool seek(uint64_t offset) override;
    uint64_t size() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
};

struct SheetEntry {
    enum class Type { Cells, Chart, Other };
    uint32_t offset = 0; // of the sheet's first record in the stream
    Type type = Type::Cells;
};

using records::SharedStrings;

// What the import says about a workbook of Excel 2.x to 4.0, which is no compound
// document but a bare stream of records.
inline constexpr const char* TooOldFormat
    = "the workbook is in the format of Excel 2.x to 4.0, which is too old to read: open it in a spreadsheet "
      "program and save it as .xls or .xlsx";
inline constexpr const char* PasswordProtected = "the workbook is password-protected";

// Whether `bytes`, the start of a stream or of a file, is the BOF record of an Excel 2.x
// to 4.0 workbook or sheet.
bool startsAsOldWorkbook(std::string_view bytes);

// The workbook's global records.
struct Globals {
    int biffVersion = 8; // 8, or 5 for Excel 5.0 and 95
    CodePageText codePage; // of BIFF5 texts
    bool dates1904 = false;
    SharedStrings sharedStrings;
    std::vector<FormatKind> cellFormats; // per cell format (XF record), in file order
    std::vector<SheetEntry> sheets;  // in the workbook's order
};

// What a read did: every record and every CONTINUE record it visited counts once, so
// the count shows whether the work grows with the stream and no faster.
struct ReadWork {
    uint64_t partsVisited = 0;
};

// The global records; the shared strings may take `textLimit` bytes (SharedStrings).
Globals readGlobals(ByteSource& stream, ReadWork* work = nullptr,
                    uint64_t textLimit = std::numeric_limits<uint64_t>::max());

// Checks that sheet `sheetIndex` (0 = the first in the workbook's order) is a sheet of
// cells whose records start as a sheet's do; throws WorkbookError for a chart.
void checkSheet(ByteSource& stream, const Globals& globals, size_t sheetIndex);

// Reads sheet `sheetIndex` in one pass, handing `rows` its rows with their values in
// columns 1 to `columns` as SpreadsheetServer::readRows describes (cells without a
// record are empty; text is converted to Windows-1251 once). Answers the row (from 1)
// of the lowest cell record of any kind in any column, blank formatted cells included;
// 0 for a sheet without cells.
//
// Cells mostly come row by row, and then each row is handed over as soon as the next
// begins. Some programs write them column by column; such a sheet, found by a quick
// walk over the record headers before the read, has its cells in columns 1 to
// `columns` gathered first and handed over in order at the end.
int32_t readSheetRows(ByteSource& stream, const Globals& globals, size_t sheetIndex, int32_t columns,
                      records::SheetRows& rows, ReadWork* work = nullptr);

} // namespace records::xls
