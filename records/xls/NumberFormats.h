#pragma once
// Which number formats show a number as a date or a time. A spreadsheet hands over
// the value of such a cell as a date rather than as a number.
#include <cstdint>
#include <optional>
#include <string_view>

namespace records::xls {

// What a number format shows a number as: a plain number, a date (with or without a
// time of day), or a time of day alone.
enum class FormatKind : uint8_t { Number, Date, Time };

// The kind of a format code (such as "DD.MM.YYYY", "[h]:mm" or "0.00"), from the parts
// outside quoted text, escaped characters and brackets: d or y makes a date; h, s or
// an elapsed-time bracket such as [h] without them a time; m alone (a month) a date.
FormatKind formatKind(std::u16string_view code);
// True when a format code writes a date or a time.
bool isDateFormatCode(std::u16string_view code);

// The kind of a built-in format, for format numbers that no FORMAT record defines:
// dates 14 to 17, 22, 27 to 31, 34 to 36 and 50 to 58; times 18 to 21, 32, 33 and 45
// to 47 (the East Asian ones as their locales define them).
FormatKind builtInFormatKind(uint16_t formatIndex);
bool isBuiltInDateFormat(uint16_t formatIndex);

// A number under a date or time format as a date value (days since 30 December 1899),
// or nothing when the number is no date (negative, or past the year 9999). `dates1904`:
// the workbook counts from 1 January 1904. The 1900 count holds a 29 February 1900
// that never was, so its serials before 1 March 1900 are one day ahead. A time whose
// day part is the count's first day is a time of day alone in either count (day 0).
std::optional<double> dateFromSerial(double serial, bool dates1904, FormatKind kind = FormatKind::Date);

} // namespace records::xls
