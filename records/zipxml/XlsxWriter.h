#pragma once
// A workbook of one sheet written as an .xlsx package (Office Open XML), as spreadsheet
// programs open it without asking how to read it: a header row, then rows of text,
// numbers and dates, each cell of its own type (a date is a number under a date format,
// never a text that looks like one).
//
// The package is made with libgsf's zip output on a temporary file of the writer's own
// and handed over only when complete, so that a caller writing through
// base::writeFileAtomically gets the whole workbook or no file.
#include "Files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace records::zipxml {

// The longest text a sheet's cell holds, in characters (UTF-16 units): a longer one is
// cut there.
inline constexpr std::size_t MaxXlsxCellText = 32767;

struct XlsxCell {
    enum class Kind { Empty, Text, Number, Date, DateTime };
    Kind kind = Kind::Empty;
    std::string text;  // Text: UTF-8
    double number = 0; // Number
    // Date, DateTime: the day and time as they are to be shown (local time).
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    static XlsxCell makeText(std::string utf8);
    static XlsxCell makeNumber(double number);
    static XlsxCell makeDate(int year, int month, int day);
    static XlsxCell makeDateTime(int year, int month, int day, int hour, int minute, int second);
};

// A date as a spreadsheet counts it: days since 30 December 1899, the time of day as the
// fraction. Nothing before 1 March 1900 (where the count's day that never was, 29
// February 1900, makes serials ambiguous) or past 9999-12-31, nor for no date.
std::optional<double> serialOf(const XlsxCell& date);

class XlsxWriter {
public:
    // A workbook of one sheet named `sheetName` (at most 31 characters, none of
    // : \ / ? * [ ]) whose first row holds `headers` (UTF-8) in bold, kept in view as
    // the sheet scrolls; `widths` are the columns' widths in characters (none: the
    // spreadsheet's own). Throws base::AppError when its temporary file cannot be made.
    XlsxWriter(const std::string& sheetName, const std::vector<std::string>& headers,
               const std::vector<double>& widths = {});
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    // Adds a row below the last. A date the spreadsheet cannot count (serialOf) is
    // written as its text, YYYY-MM-DD. Throws base::AppError past the sheet's last row
    // (1 048 576 rows, the header's included), or when the temporary file cannot be
    // written.
    void addRow(const std::vector<XlsxCell>& cells);
    // The rows added, the header's not counted.
    std::size_t rows() const;

    // Completes the package and hands its bytes to `sink`, piece by piece. Nothing is
    // handed over before the package is complete.
    void finish(const base::ByteSink& sink);

private:
    struct Package;
    std::unique_ptr<Package> package_;
};

} // namespace records::zipxml
