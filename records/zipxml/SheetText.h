#pragma once
// The small texts of workbook XML read as values: numbers, ISO dates and durations,
// cell references, error values, and the escapes of Office Open XML strings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace records::zipxml {

// The largest sheet an .xlsx or .ods workbook holds.
inline constexpr int32_t MaxRows = 1048576;
inline constexpr int32_t MaxColumns = 16384;

// The longest text of one cell: 1 MB in Windows-1251, where a character takes one byte.
// The XML of a cell's text may take up to seven bytes a character ("_x0416_"), so it is
// refused as soon as it passes MaxCellXml bytes, and its text past MaxCellText.
inline constexpr std::size_t MaxCellText = std::size_t {1} << 20;
inline constexpr std::size_t MaxCellXml = 7 * MaxCellText;
// Appends a piece of a cell's XML text to `xml`, refusing it past MaxCellXml.
void appendCellXml(std::string& xml, std::string_view piece);
// Refuses a cell's text (Windows-1251) longer than MaxCellText.
void checkCellText(std::string_view text);

// A decimal number as XML writes it ("42", "-0.5", "1.5E+20"), spaces around it allowed.
std::optional<double> parseNumber(std::string_view text);
// A whole number from 0 to UINT32_MAX.
std::optional<uint32_t> parseCount(std::string_view text);

// An ISO 8601 date, date and time, or time ("2024-03-15", "2024-03-15T08:05:00.5",
// "08:05:00"; a time zone after it is ignored) as days since 30 December 1899, the time
// of day as the fraction (a time alone on day 0).
std::optional<double> isoDateTime(std::string_view text);
// An ISO 8601 duration of days, hours, minutes and seconds ("PT08H05M00S",
// "-P1DT2H") in days.
std::optional<double> isoDuration(std::string_view text);

// A cell reference such as "B12": its column and row, from 1. The row is 0 when the
// reference names only a column; nothing when it is no reference or lies past the sheet.
struct CellReference {
    int32_t column = 0;
    int32_t row = 0;
};
std::optional<CellReference> cellReference(std::string_view text);

// The error code of an error value's text ("#DIV/0!" 0x07, "#N/A" 0x2A ...); #N/A's
// code for a text of no known error.
uint8_t errorCode(std::string_view text);

// Text of an Office Open XML string (UTF-8) appended to `out` in Windows-1251 as a
// cell's text (records/CellText.h), with its escapes "_xHHHH_" (a character by its
// code, as "_x000D_" for a CR) read.
void appendOoxmlText(std::string_view utf8, std::string& out);

} // namespace records::zipxml
