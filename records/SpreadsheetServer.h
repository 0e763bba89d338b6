#pragma once
// The spreadsheet server that the workbook import talks to.
//
// The import asks a server for five things, in this order: open the workbook, take its
// first sheet (whichever sheet was active when it was saved), the row of that sheet's
// last used cell, the values of the block from A1 to column E of that row in one read,
// and quit. Anything that answers these can read workbooks for the import; this
// program's own server reads .xls files (records/xls/XlsServer.h).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace records {

// One cell's value as a spreadsheet hands it over.
struct CellValue {
    enum class Kind { Empty, Text, Number, Date, Boolean, Error };

    Kind kind = Kind::Empty;
    std::u16string text;  // Text
    double number = 0;    // Number; Date: days since 30 December 1899, time of day as the fraction
    bool boolean = false; // Boolean
    uint8_t error = 0;    // Error: the spreadsheet's error code (0x07 is #DIV/0!, 0x2A #N/A ...)

    static CellValue makeText(std::u16string text) { return {Kind::Text, std::move(text)}; }
    static CellValue makeNumber(double n) { return {Kind::Number, {}, n}; }
    static CellValue makeDate(double days) { return {Kind::Date, {}, days}; }
    static CellValue makeBoolean(bool b) { return {Kind::Boolean, {}, 0, b}; }
    static CellValue makeError(uint8_t code) { return {Kind::Error, {}, 0, false, code}; }

    bool operator==(const CellValue&) const = default;
};

// A rectangular block of cell values read in one call; rows and columns count from 1.
class CellBlock {
public:
    CellBlock() = default;
    CellBlock(int32_t rows, int32_t columns)
        : rows_(rows), columns_(columns),
          cells_(static_cast<size_t>(rows) * static_cast<size_t>(columns))
    {
    }

    int32_t rows() const { return rows_; }
    int32_t columns() const { return columns_; }

    // Throws std::out_of_range outside the block.
    const CellValue& at(int32_t row, int32_t column) const { return cells_[index(row, column)]; }
    CellValue& at(int32_t row, int32_t column) { return cells_[index(row, column)]; }

private:
    size_t index(int32_t row, int32_t column) const
    {
        if (row < 1 || row > rows_ || column < 1 || column > columns_)
            throw std::out_of_range("cell outside the block");
        return static_cast<size_t>(row - 1) * static_cast<size_t>(columns_)
            + static_cast<size_t>(column - 1);
    }

    int32_t rows_ = 0;
    int32_t columns_ = 0;
    std::vector<CellValue> cells_;
};

// The server. Each call throws (any std::exception) when it cannot answer; the import
// then ends with its failure message.
class SpreadsheetServer {
public:
    virtual ~SpreadsheetServer() = default;

    // Opens the workbook, without showing anything.
    virtual void openWorkbook(const std::filesystem::path& path) = 0;
    // Makes the first sheet of the workbook the active one.
    virtual void activateFirstSheet() = 0;
    // The row number (from 1) of the last cell of the active sheet's used area: the
    // lowest row that holds any cell, in any column. A sheet without cells answers 1.
    virtual int32_t lastCellRow() = 0;
    // The values of the block from A1 to (rows, columns) of the active sheet.
    virtual CellBlock readBlock(int32_t rows, int32_t columns) = 0;
    // Ends the server; nothing is called on it afterwards.
    virtual void quit() = 0;
};

// Starts a server; throws when it cannot be started.
using ServerFactory = std::function<std::unique_ptr<SpreadsheetServer>()>;

} // namespace records
