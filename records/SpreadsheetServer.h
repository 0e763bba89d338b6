#pragma once
// The spreadsheet server that the workbook import talks to.
//
// The import asks a server for four things, in this order: open the workbook, take its
// first sheet (whichever sheet was active when it was saved), read that sheet once from
// top to bottom, handing over its rows as it goes, and quit. Anything that answers these
// can read workbooks for the import; this program's own server reads .xls files
// (records/xls/XlsServer.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string_view>

namespace records {

// One cell's value as a spreadsheet hands it over.
struct CellValue {
    enum class Kind { Empty, Text, Number, Date, Boolean, Error };

    Kind kind = Kind::Empty;
    // Text, in Windows-1251 (characters the code page lacks already '?'). A view into
    // the server's own storage: valid while the row that holds it is being handed over.
    std::string_view text;
    double number = 0;    // Number; Date: days since 30 December 1899, time of day as the fraction
    bool boolean = false; // Boolean
    uint8_t error = 0;    // Error: the spreadsheet's error code (0x07 is #DIV/0!, 0x2A #N/A ...)

    static CellValue makeText(std::string_view text) { return {Kind::Text, text}; }
    static CellValue makeNumber(double n) { return {Kind::Number, {}, n}; }
    static CellValue makeDate(double days) { return {Kind::Date, {}, days}; }
    static CellValue makeBoolean(bool b) { return {Kind::Boolean, {}, 0, b}; }
    static CellValue makeError(uint8_t code) { return {Kind::Error, {}, 0, false, code}; }

    bool operator==(const CellValue&) const = default;
};

// Where a server hands the rows of the sheet it reads.
class SheetRows {
public:
    virtual ~SheetRows() = default;

    // Row `row` (from 1) and the values of its columns 1 to the count asked for. Only
    // rows that hold a cell in those columns come, each once, from top to bottom; the
    // rows in between hold nothing there. `percentRead` (0 to 100) tells how much of the
    // sheet has been read. An exception thrown here ends the read and passes on.
    virtual void row(int32_t row, std::span<const CellValue> cells, int percentRead) = 0;
};

// The server. Each call throws (any std::exception) when it cannot answer; the import
// then ends with its failure message.
class SpreadsheetServer {
public:
    virtual ~SpreadsheetServer() = default;

    // Before the workbook is opened: the most memory, in bytes, that the workbook's own
    // texts (its shared strings) may take while it is read. Past it, the call that reads
    // them throws TextLimitError (SharedStrings.h). No limit unless told.
    void limitText(uint64_t bytes) { textLimit_ = bytes; }
    // Opens the workbook, without showing anything.
    virtual void openWorkbook(const std::filesystem::path& path) = 0;
    // Makes the first sheet of the workbook the active one.
    virtual void activateFirstSheet() = 0;
    // Reads the active sheet in one pass, handing `rows` its rows with columns 1 to
    // `columns`, and then answers the row number (from 1) of the sheet's last used cell:
    // the lowest row that holds any cell, in any column. A sheet without cells answers 1.
    virtual int32_t readRows(int32_t columns, SheetRows& rows) = 0;
    // Ends the server; nothing is called on it afterwards.
    virtual void quit() = 0;

protected:
    uint64_t textLimit() const { return textLimit_; }

private:
    uint64_t textLimit_ = std::numeric_limits<uint64_t>::max();
};

// Starts a server; throws when it cannot be started.
using ServerFactory = std::function<std::unique_ptr<SpreadsheetServer>()>;

} // namespace records
