#include "CellText.h"

#include <algorithm>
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

std::u16string twoDigits(int n)
{
    return {static_cast<char16_t>(u'0' + n / 10 % 10), static_cast<char16_t>(u'0' + n % 10)};
}

// A date value as whole days and the second of the day, rounded to the second;
// 23:59:59.6 and later is the next midnight.
struct DayAndSecond {
    int64_t day;
    int64_t second;
};

DayAndSecond dayAndSecond(double days)
{
    double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds == 86400) {
        seconds = 0;
        whole += 1;
    }
    return {static_cast<int64_t>(whole), seconds};
}

std::chrono::year_month_day calendarDate(int64_t day)
{
    using namespace std::chrono;
    return year_month_day {sys_days {1899y / December / 30} + std::chrono::days {day}};
}

constexpr double PowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

} // namespace

std::u16string FixedCellTextLocale::shortDate(int year, int month, int day) const
{
    return twoDigits(day) + u"." + twoDigits(month) + u"." + twoDigits(year / 100)
        + twoDigits(year % 100);
}

std::u16string FixedCellTextLocale::shortTime(int hour, int minute, int) const
{
    return twoDigits(hour) + u":" + twoDigits(minute);
}

bool appendShortNumberText(double number, std::string_view separator, std::string& out)
{
    if (number == 0) { // no "-0"
        out += '0';
        return true;
    }
    const double magnitude = std::fabs(number);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return false;
    // The magnitude is digits / 10^places when that division gives back the very same
    // double: then its 15-digit form is those digits, and the general way writes them
    // in plain notation without trailing zeros.
    for (std::size_t places = 0; places < std::size(PowersOfTen); ++places) {
        const double scaled = magnitude * PowersOfTen[places];
        if (scaled >= 1e15)
            return false;
        if (scaled != std::floor(scaled))
            continue;
        const auto whole = static_cast<uint64_t>(scaled);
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
    return false;
}

void appendGeneralNumberText(double number, std::string_view separator, std::string& out)
{
    if (number == 0)
        number = 0; // no "-0"
    char buffer[64];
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
    parts.hour = static_cast<int>(t.second / 3600);
    parts.minute = static_cast<int>(t.second / 60 % 60);
    parts.second = static_cast<int>(t.second % 60);
    return parts;
}

CellTextWriter::CellTextWriter(const CellTextLocale& locale)
    : locale_(locale), separator_(cp1251::fromUtf16(locale.decimalSeparator()))
{
}

const std::string& CellTextWriter::dateText(int64_t day)
{
    if (const auto known = dates_.find(day); known != dates_.end())
        return known->second;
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
        out += value.boolean ? "-1" : "0";
        return;
    case Kind::Date: {
        if (!(value.number >= FirstDate && value.number < LastDate))
            throw CellConversionError("a date outside the calendar");
        const DayAndSecond t = dayAndSecond(value.number);
        // Day 0 stands for no date: a time alone.
        const bool onDayZero = t.day == 0;
        const std::size_t start = out.size();
        if (!onDayZero)
            out += dateText(t.day);
        if (onDayZero || t.second != 0) {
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
    line_.clear();
    for (std::size_t column = 0; column < cells.size(); ++column) {
        if (column > 0)
            line_ += ';';
        std::size_t at = line_.size();
        append(cells[column], line_);
        while (const void* found = std::memchr(line_.data() + at, ';', line_.size() - at)) {
            at = static_cast<std::size_t>(static_cast<const char*>(found) - line_.data());
            line_[at++] = ' ';
        }
    }
    return line_;
}

std::string cellText(const CellValue& value, const CellTextLocale& locale)
{
    std::string text;
    CellTextWriter(locale).append(value, text);
    return text;
}

} // namespace records
