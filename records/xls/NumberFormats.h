#pragma once
// Which number formats show a number as a date or a time. A spreadsheet hands over
// the value of such a cell as a date rather than as a number.
#include <cstdint>
#include <optional>
#include <string_view>

namespace records::xls {

// True when a format code (such as "DD.MM.YYYY", "[h]:mm" or "0.00") writes a date or
// a time: it holds d, m, y, h or s outside quoted text, escaped characters and
// brackets, or an elapsed-time bracket such as [h].
bool isDateFormatCode(std::u16string_view code);

// The built-in formats that are dates or times (14 to 22, 45 to 47, and the East Asian
// date formats 27 to 36 and 50 to 58), for format numbers that no FORMAT record defines.
bool isBuiltInDateFormat(uint16_t formatIndex);

// A number under a date format as a date value (days since 30 December 1899), or
// nothing when the number is no date (negative, or past the year 9999). `dates1904`:
// the workbook counts from 1 January 1904. The 1900 count holds a 29 February 1900
// that never was, so its serials before 1 March 1900 are one day ahead.
std::optional<double> dateFromSerial(double serial, bool dates1904);

} // namespace records::xls
