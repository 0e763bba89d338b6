#pragma once
// The text of a workbook cell in a record line.
//
// Numbers, dates and times are written the way the user's regional settings write
// them; the window supplies those settings through CellTextLocale (app/LocaleCellText.h
// reads them from the system locale), the tests through FixedCellTextLocale.
#include <cstdint>
#include <string>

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

// The cell's text in Windows-1251, converted the way a spreadsheet writes a
// value to text for the user's locale:
// - text as it stands, characters that Windows-1251 lacks becoming '?';
// - an empty cell as empty text;
// - a number with up to 15 significant digits and the locale's decimal separator,
//   switching to an exponent (1E+20, 1E-05) for very large and very small numbers;
// - a date as the locale's short date, followed by a space and the short time when it
//   has a time of day; a time alone (day 0) as the short time;
// - a boolean as the number it stands for: "-1" for true, "0" for false;
// - an error value is refused: throws CellConversionError.
std::string cellText(const CellValue& value, const CellTextLocale& locale);

// The number part of the above, in Unicode.
std::u16string numberText(double number, const std::u16string& decimalSeparator);

// A date value (days since 30 December 1899) split into its calendar date and its time
// of day, rounded to the second.
struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};
DateTimeParts dateTimeParts(double days);

} // namespace records
