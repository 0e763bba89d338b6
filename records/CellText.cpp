#include "CellText.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "Cp1251.h"

namespace records {
namespace {

// The range of dates a cell can be written as: 1 January 100 to 31 December 9999.
constexpr double FirstDate = -657434.0;
constexpr double LastDate = 2958466.0; // exclusive

std::u16string twoDigits(int n)
{
    return {static_cast<char16_t>(u'0' + n / 10 % 10), static_cast<char16_t>(u'0' + n % 10)};
}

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

std::u16string numberText(double number, const std::u16string& decimalSeparator)
{
    if (!std::isfinite(number))
        throw CellConversionError("a number that is not finite");
    if (number == 0)
        number = 0; // no "-0"
    char buffer[64];
    const auto result
        = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 15);
    std::u16string text;
    for (const char* p = buffer; p != result.ptr; ++p) {
        if (*p == '.')
            text += decimalSeparator;
        else if (*p == 'e')
            text += u'E';
        else
            text += static_cast<char16_t>(*p);
    }
    return text;
}

DateTimeParts dateTimeParts(double days)
{
    using namespace std::chrono;
    double whole = std::trunc(days);
    long long seconds = std::llround(std::fabs(days - whole) * 86400.0);
    if (seconds == 86400) { // 23:59:59.6 and later is the next midnight
        seconds = 0;
        whole += 1;
    }
    const year_month_day date { sys_days { 1899y / December / 30 } + std::chrono::days { static_cast<long long>(whole) } };
    DateTimeParts parts;
    parts.year = static_cast<int>(date.year());
    parts.month = static_cast<int>(static_cast<unsigned>(date.month()));
    parts.day = static_cast<int>(static_cast<unsigned>(date.day()));
    parts.hour = static_cast<int>(seconds / 3600);
    parts.minute = static_cast<int>(seconds / 60 % 60);
    parts.second = static_cast<int>(seconds % 60);
    return parts;
}

std::string cellText(const CellValue& value, const CellTextLocale& locale)
{
    using Kind = CellValue::Kind;
    switch (value.kind) {
    case Kind::Empty:
        return {};
    case Kind::Text:
        return cp1251::fromUtf16(value.text);
    case Kind::Number:
        return cp1251::fromUtf16(numberText(value.number, locale.decimalSeparator()));
    case Kind::Boolean:
        return value.boolean ? "-1" : "0";
    case Kind::Date: {
        if (!(value.number >= FirstDate && value.number < LastDate))
            throw CellConversionError("a date outside the calendar");
        const DateTimeParts t = dateTimeParts(value.number);
        const bool onDayZero = t.year == 1899 && t.month == 12 && t.day == 30;
        const bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
        std::u16string text;
        if (!onDayZero)
            text = locale.shortDate(t.year, t.month, t.day);
        if (onDayZero || hasTime)
            text += (text.empty() ? u"" : u" ") + locale.shortTime(t.hour, t.minute, t.second);
        return cp1251::fromUtf16(text);
    }
    case Kind::Error:
        throw CellConversionError("an error value has no text");
    }
    return {};
}

} // namespace records
