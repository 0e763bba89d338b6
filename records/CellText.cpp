/*
 * Turns workbook cell values into Windows-1251 text and joins them into ';'-separated record
 * lines. CellTextWriter::append chooses by the value's kind: a number goes to
 * appendShortNumberText and falls back to appendGeneralNumberText, and a date is split by
 * dayAndSecond, then formatted through the locale and cached per writer in dates_ and times_.
 * recordLine appends each cell and then rewrites, in place, each ';' or control byte that
 * firstBreaking finds as a space. The appendCellText functions bring the readers' Unicode text in,
 * turning U+2028 and U+2029 into LF.
 */
#include "CellText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "Cp1251.h"

namespace records {
namespace {

// The range of dates a cell can be written as: 1 January 100 to 31 December 9999.
constexpr double FirstDate = -657434.0;
constexpr double LastDate = 2958466.0; // exclusive

// Enough distinct dates and times for any staff list, kept while an import runs.
constexpr std::size_t RememberedTexts = 4096;

// Only the last two digits of n are written: 123 gives "23", 5 gives "05".
std::u16string twoDigits(int n)
{
    return {static_cast<char16_t>(u'0' + n / 10 % 10), static_cast<char16_t>(u'0' + n % 10)};
}

// A date value as whole days and the second of the day, rounded to the second;
// 23:59:59.6 and later is the next midnight. The day is the floor of the value: before
// 30 December 1899 too, the time of day counts forward from its midnight.
struct DayAndSecond {
    int64_t day;
    int64_t second;
};

// 1.5 gives day 1, second 43200; -0.25 gives floor -1 and 0.75 of a day, second 64800 (18:00). A
// fraction that rounds to 86400 seconds moves to the next day at second 0.
DayAndSecond dayAndSecond(double days)
{
    double whole = std::floor(days);
    long long seconds = std::llround((days - whole) * 86400.0);
    if (seconds == 86400) {
        seconds = 0;
        whole += 1;
    }
    return {static_cast<int64_t>(whole), seconds};
}

std::chrono::year_month_day calendarDate(int64_t day)
{
    using namespace std::chrono;
    // Day 0 is 30 December 1899, day 1 is 31 December, day -1 is 29 December.
    return year_month_day {sys_days {1899y / December / 30} + std::chrono::days {day}};
}

// What a cell's text may not bring into a record line as it is (see recordLine): ';'
// and the control characters.
constexpr std::array<bool, 256> BreaksTheLine = [] {
    // Bytes 0x00 to 0x1F, 0x7F and ';' are marked; every other byte, including those of 0x80 and
    // above, may stand in a record line.
    std::array<bool, 256> table {};
    for (int c = 0; c < 0x20; ++c)
        table[static_cast<std::size_t>(c)] = true;
    table[0x7F] = true;
    table[';'] = true;
    return table;
}();

bool isSeparator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// Where the first byte of `text` from `at` on lies that a record line may not hold as
// it is; text.size() when there is none. Eight bytes at a time: a control character is
// below 0x20 (or 0x7F), and the lowest byte each test finds is exact.
std::size_t firstBreaking(std::string_view text, std::size_t at)
{
    // Each test sets a byte's high bit in `found` where that byte is zero after the subtraction or
    // xor: bytes below 0x20, and bytes equal to ';' or 0x7F, which the xor makes zero. Bytes of
    // 0x80 and above are masked out by ~word. A borrow can flag bytes only above a true hit, so on
    // a little-endian machine countr_zero / 8 is the index of the first breaking byte. The fewer
    // than 8 bytes left, and every byte on other machines, go through the table loop below.
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t Ones = 0x0101010101010101, Highs = Ones << 7;
        for (; text.size() - at >= 8; at += 8) {
            uint64_t word;
            std::memcpy(&word, text.data() + at, sizeof word);
            const uint64_t semicolons = word ^ (Ones * ';'), deletes = word ^ (Ones * 0x7F);
            const uint64_t found = ((word - Ones * 0x20) & ~word & Highs) | ((semicolons - Ones) & ~semicolons & Highs)
                | ((deletes - Ones) & ~deletes & Highs);
            if (found)
                return at + static_cast<std::size_t>(std::countr_zero(found) / 8);
        }
    }
    while (at < text.size() && !BreaksTheLine[static_cast<unsigned char>(text[at])])
        ++at;
    return at;
}

constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

} // namespace

unsigned char cellCharacter(char32_t codePoint)
{
    // Any other code point is left to cp1251::encode.
    return isSeparator(codePoint) ? '\n' : cp1251::encode(codePoint);
}

void appendCellText(std::u16string_view text, std::string& out)
{
    for (;;) {
        // Each pass converts the text up to the next separator, writes LF for that separator and
        // goes on after it.
        const auto separator = std::find_if(text.begin(), text.end(), isSeparator);
        const auto before = static_cast<std::size_t>(separator - text.begin());
        cp1251::appendFromUtf16(text.substr(0, before), out);
        if (separator == text.end())
            return;
        out += '\n';
        text.remove_prefix(before + 1);
    }
}

void appendCellTextFromUtf8(std::string_view utf8, std::string& out)
{
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    std::size_t from = 0;
    // Every 0xE2 byte is looked at, but only a complete E2 80 A8 or E2 80 A9 is cut out; `from` is
    // where the bytes not yet converted begin. "a" E2 80 A8 "b" becomes "a", LF, "b".
    for (std::size_t at = utf8.find('\xE2'); at != std::string_view::npos; at = utf8.find('\xE2', at + 1)) {
        if (utf8.size() - at < 3 || utf8[at + 1] != '\x80' || (utf8[at + 2] != '\xA8' && utf8[at + 2] != '\xA9'))
            continue;
        cp1251::appendFromUtf8(utf8.substr(from, at - from), out);
        out += '\n';
        from = at + 3;
    }
    cp1251::appendFromUtf8(utf8.substr(from), out);
}

std::u16string FixedCellTextLocale::shortDate(int year, int month, int day) const
{
    // Day 5, month 3, year 2024 gives "05.03.2024"; the year is written as two pairs of digits.
    return twoDigits(day) + u"." + twoDigits(month) + u"." + twoDigits(year / 100)
        + twoDigits(year % 100);
}

std::u16string FixedCellTextLocale::shortTime(int hour, int minute, int) const
{
    return twoDigits(hour) + u":" + twoDigits(minute);
}

bool appendShortNumberText(double number, std::string_view separator, std::string& out)
{
    // -0.0 compares equal to 0, so it is written "0" too.
    if (number == 0) { // no "-0"
        out += '0';
        return true;
    }
    const double magnitude = std::fabs(number);
    // The negated test also answers false for NaN, whose comparisons are all false.
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return false;
    // The magnitude is digits / 10^places when that division gives back the very same
    // double: then its 15-digit form is those digits, and the general way writes them
    // in plain notation without trailing zeros.
    for (std::size_t places = 0; places < std::size(PowersOfTen); ++places) {
        // 12.5 is not whole at 0 places; at 1 place it scales to 125, and 125 / 10 gives back
        // 12.5, so the digits "125" with one place are written "12" + separator + "5".
        const double scaled = magnitude * PowersOfTen[places];
        // A scaled value of 1e15 or more needs more than 15 digits, so it is left to the general
        // way.
        if (scaled >= 1e15)
            return false;
        if (scaled != std::floor(scaled))
            continue;
        const auto whole = static_cast<uint64_t>(scaled);
        // A whole number that does not divide back to the very same double is not the number's
        // exact decimal, so more places are tried.
        if (static_cast<double>(whole) / PowersOfTen[places] != magnitude)
            continue;

        char buffer[24];
        const auto digits = std::string_view(buffer, static_cast<std::size_t>(
                                                         std::to_chars(buffer, buffer + sizeof buffer, whole).ptr - buffer));
        if (number < 0)
            out += '-';
        if (places == 0) {
            out += digits;
            return true;
        }
        // With fewer digits than places the integer part is "0": digits "5" at two places give
        // "0", the separator, one zero padded by the append below and "5", that is "0,05".
        const std::size_t integerDigits = digits.size() > places ? digits.size() - places : 0;
        if (integerDigits == 0)
            out += '0';
        else
            out += digits.substr(0, integerDigits);
        std::string_view fraction = digits.substr(integerDigits);
        while (!fraction.empty() && fraction.back() == '0')
            fraction.remove_suffix(1);
        if (!fraction.empty()) {
            out += separator;
            out.append(places - (digits.size() - integerDigits), '0');
            out += fraction;
        }
        return true;
    }
    // None of the 19 powers of ten gave an exact decimal.
    return false;
}

void appendGeneralNumberText(double number, std::string_view separator, std::string& out)
{
    // Assigning +0 drops the sign of -0.0, which to_chars would write as "-0".
    if (number == 0)
        number = 0; // no "-0"
    char buffer[64];
    // The general format with 15 significant digits writes 1e20 as "1e+20" and 1e-5 as "1e-05";
    // the loop swaps '.' for the separator and 'e' for 'E'.
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            out += separator;
        else if (*p == 'e')
            out += 'E';
        else
            out += *p;
    }
}

void appendNumberText(double number, std::string_view separator, std::string& out)
{
    if (!std::isfinite(number))
        throw CellConversionError("a number that is not finite");
    if (!appendShortNumberText(number, separator, out))
        appendGeneralNumberText(number, separator, out);
}

DateTimeParts dateTimeParts(double days)
{
    const DayAndSecond t = dayAndSecond(days);
    const std::chrono::year_month_day date = calendarDate(t.day);
    DateTimeParts parts;
    parts.year = static_cast<int>(date.year());
    parts.month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(date.day()));
    // Second 45296 gives 12:34:56.
    parts.hour = static_cast<int>(t.second / 3600);
    parts.minute = static_cast<int>(t.second / 60 % 60);
    parts.second = static_cast<int>(t.second % 60);
    return parts;
}

// The separator is converted once here and reused for every number.
CellTextWriter::CellTextWriter(const CellTextLocale& locale)
    : locale_(locale), separator_(cp1251::fromUtf16(locale.decimalSeparator()))
{
}

// A reference into the map stays valid until the map is cleared; append copies it into `out` at
// once.
const std::string& CellTextWriter::dateText(int64_t day)
{
    if (const auto known = dates_.find(day); known != dates_.end())
        return known->second;
    // Clearing everything at RememberedTexts entries bounds the memory, at the cost of formatting
    // some dates again.
    if (dates_.size() >= RememberedTexts)
        dates_.clear();
    const std::chrono::year_month_day date = calendarDate(day);
    const std::u16string text = locale_.shortDate(static_cast<int>(date.year()),
                                                  static_cast<int>(static_cast<unsigned>(date.month())),
                                                  static_cast<int>(static_cast<unsigned>(date.day())));
    return dates_.emplace(day, cp1251::fromUtf16(text)).first->second;
}

const std::string& CellTextWriter::timeText(int64_t secondOfDay)
{
    if (const auto known = times_.find(secondOfDay); known != times_.end())
        return known->second;
    if (times_.size() >= RememberedTexts)
        times_.clear();
    // A second of the day lies in 0..86399, so it fits an int.
    const auto s = static_cast<int>(secondOfDay);
    const std::u16string text = locale_.shortTime(s / 3600, s / 60 % 60, s % 60);
    return times_.emplace(secondOfDay, cp1251::fromUtf16(text)).first->second;
}

void CellTextWriter::append(const CellValue& value, std::string& out)
{
    using Kind = CellValue::Kind;
    switch (value.kind) {
    case Kind::Empty:
        return;
    case Kind::Text:
        out += value.text;
        return;
    case Kind::Number:
        appendNumberText(value.number, separator_, out);
        return;
    case Kind::Boolean:
        // True is written as the number -1, as a spreadsheet stores it.
        out += value.boolean ? "-1" : "0";
        return;
    case Kind::Date: {
        // The negated test also refuses NaN.
        if (!(value.number >= FirstDate && value.number < LastDate))
            throw CellConversionError("a date outside the calendar");
        const DayAndSecond t = dayAndSecond(value.number);
        // Day 0 stands for no date: a time alone.
        const bool onDayZero = t.day == 0;
        const std::size_t start = out.size();
        if (!onDayZero)
            out += dateText(t.day);
        // 45000.75 gives the date, a space and the time of 18:00; 45000.0 gives the date alone;
        // 0.5 gives "12:00" alone, and 0.0 gives "00:00".
        if (onDayZero || t.second != 0) {
            // The space goes only after a date that was written.
            if (out.size() > start)
                out += ' ';
            out += timeText(t.second);
        }
        return;
    }
    case Kind::Error:
        throw CellConversionError("an error value has no text");
    }
}

const std::string& CellTextWriter::recordLine(std::span<const CellValue> cells)
{
    // line_ is reused between calls, which is why the answered reference lasts only until the next
    // call.
    line_.clear();
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0)
            line_ += ';';
        // `start` excludes the ';' joining this cell to the last, so only the cell's own text is
        // rewritten.
        const std::size_t start = line_.size();
        append(cells[column], line_);
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line_[i]); };
        // Most cells hold no breaking byte and are kept as appended.
        std::size_t read = firstBreaking(line_, start);
        if (read == line_.size())
            continue;
        // One space for each, a CR LF being one line break.
        bool lineBreak = false;
        // `written` never passes `read`, so the text is compacted in place: "a" CR LF "b" becomes
        // "a b", and "x;y" becomes "x y".
        std::size_t written = read;
        for (; read < line_.size(); ++read) {
            const unsigned char c = byte(read);
            if (BreaksTheLine[c]) {
                if (c == '\r' || c == '\n') {
                    lineBreak = true;
                    if (c == '\r' && read + 1 < line_.size() && line_[read + 1] == '\n')
                        ++read;
                }
                line_[written++] = ' ';
            } else {
                line_[written++] = static_cast<char>(c);
            }
        }
        line_.resize(written);
        // A cell counts once, however many line breaks it held.
        cellsWithLineBreaks_ += lineBreak ? 1 : 0;
    }
    return line_;
}

std::string cellText(const CellValue& value, const CellTextLocale& locale)
{
    std::string text;
    // A writer of its own, so nothing is cached between calls.
    CellTextWriter(locale).append(value, text);
    return text;
}

} // namespace records
