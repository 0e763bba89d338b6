#pragma once
// The text of a workbook cell in a record line.
//
// Numbers, dates and times are written the way the user's regional settings write
// them; the window supplies those settings through CellTextLocale
// (device/LocaleCellText.h reads them from the system locale), the tests through
// FixedCellTextLocale.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "SpreadsheetServer.h"

namespace records {

class CellTextLocale {
public:
    virtual ~CellTextLocale() = default;

    virtual std::u16string decimalSeparator() const = 0;
    // A calendar date in the locale's short form (month 1..12, day 1..31).
    virtual std::u16string shortDate(int year, int month, int day) const = 0;
    // A time of day in the locale's short form (hour 0..23).
    virtual std::u16string shortTime(int hour, int minute, int second) const = 0;
};

// Always ',' (or the separator given), dd.MM.yyyy and HH:mm.
class FixedCellTextLocale : public CellTextLocale {
public:
    explicit FixedCellTextLocale(std::u16string decimalSeparator = u",")
        : separator_(std::move(decimalSeparator))
    {
    }
    std::u16string decimalSeparator() const override { return separator_; }
    std::u16string shortDate(int year, int month, int day) const override;
    std::u16string shortTime(int hour, int minute, int second) const override;

private:
    std::u16string separator_;
};

// Raised for a value that has no text: an error value such as #DIV/0!.
class CellConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A cell's text from Unicode into Windows-1251, as the readers hand it over: each
// character as cp1251 converts it, and the line and paragraph separators U+2028 and
// U+2029, which Windows-1251 lacks, as LF, a line break that the record line then
// turns into a space.
void appendCellText(std::u16string_view text, std::string& out);
void appendCellTextFromUtf8(std::string_view utf8, std::string& out);
unsigned char cellCharacter(char32_t codePoint);

// Writes cell texts and record lines in Windows-1251, the way a spreadsheet writes a
// value to text for the user's locale:
// - text as it stands;
// - an empty cell as empty text;
// - a number with up to 15 significant digits and the locale's decimal separator,
//   switching to an exponent (1E+20, 1E-05) for very large and very small numbers;
// - a date as the locale's short date, followed by a space and the short time when it
//   has a time of day; a time alone (day 0) as the short time;
// - a boolean as the number it stands for: "-1" for true, "0" for false;
// - an error value is refused: throws CellConversionError.
// One writer serves one import: it asks the locale for its decimal separator once, and
// for each date and time of day once.
class CellTextWriter {
public:
    explicit CellTextWriter(const CellTextLocale& locale);

    // The cell's text appended to `out`.
    void append(const CellValue& value, std::string& out);
    // The record line of a row: the texts of the cells joined by ';'. Inside a text,
    // what would break the record line becomes one space: a ';', which would split the
    // field; a line break (CR LF, CR or LF), which would split the record; and any other
    // control character (NUL, tab ...), which has no place in a record file. Valid until
    // the next call.
    const std::string& recordLine(std::span<const CellValue> cells);
    // How many cells of the record lines so far held a line break.
    uint64_t cellsWithLineBreaks() const { return cellsWithLineBreaks_; }

private:
    const std::string& dateText(int64_t day);
    const std::string& timeText(int64_t secondOfDay);

    const CellTextLocale& locale_;
    std::string separator_;
    std::unordered_map<int64_t, std::string> dates_; // by day since 30 December 1899
    std::unordered_map<int64_t, std::string> times_; // by second of the day
    std::string line_;
    uint64_t cellsWithLineBreaks_ = 0;
};

// One cell's text, as CellTextWriter writes it.
std::string cellText(const CellValue& value, const CellTextLocale& locale);

// A number as text with up to 15 significant digits (see CellTextWriter), appended to
// `out`; `separator` is the decimal separator in Windows-1251. Throws
// CellConversionError for a number that is not finite.
void appendNumberText(double number, std::string_view separator, std::string& out);
// The two ways it goes. The short way writes the numbers whose 15-digit form is a
// decimal of at most 15 digits between 0.0001 and 1E+15 and answers false, writing
// nothing, for any other; the general way writes every finite number.
bool appendShortNumberText(double number, std::string_view separator, std::string& out);
void appendGeneralNumberText(double number, std::string_view separator, std::string& out);

// A date value (days since 30 December 1899) split into its calendar date and its time
// of day, rounded to the second: the day is the whole days at or before the value (so
// -0.25 is 29 December 1899, 18:00).
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};
DateTimeParts dateTimeParts(double days);

} // namespace records
