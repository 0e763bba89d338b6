#include "NumberFormats.h"

namespace records::xls {
namespace {

char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 0x20 : c; }


// [h], [mm], [ss] and the like: elapsed time. Other brackets hold a colour, a
// condition or a locale ([Red], [>100], [$-402]).
bool isElapsedTime(std::u16string_view inside)
{
    if (inside.empty())
        return false;
    const char16_t first = lower(inside.front());
    if (first != u'h' && first != u'm' && first != u's')
        return false;
    for (const char16_t c : inside)
        if (lower(c) != first)
            return false;
    return true;
}

} // namespace

FormatKind formatKind(std::u16string_view code)
{
    bool day = false, month = false, time = false; // d or y; m; h, s or [h]
    for (size_t i = 0; i < code.size(); ++i) {
        const char16_t c = lower(code[i]);
        if (c == u'"') {
            const size_t end = code.find(u'"', i + 1);
            if (end == std::u16string_view::npos)
                break; // a broken code: what came before it counts
            i = end;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it is, or only spaces the text
        } else if (c == u'[') {
            const size_t end = code.find(u']', i + 1);
            if (end == std::u16string_view::npos)
                break;
            time = time || isElapsedTime(code.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == u'd' || c == u'y') {
            day = true;
        } else if (c == u'm') {
            month = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        }
    }
    if (day)
        return FormatKind::Date;
    if (time)
        return FormatKind::Time; // an m among them counts minutes
    return month ? FormatKind::Date : FormatKind::Number;
}

bool isDateFormatCode(std::u16string_view code) { return formatKind(code) != FormatKind::Number; }

FormatKind builtInFormatKind(uint16_t formatIndex)
{
    if ((formatIndex >= 18 && formatIndex <= 21) || formatIndex == 32 || formatIndex == 33
        || (formatIndex >= 45 && formatIndex <= 47))
        return FormatKind::Time;
    if ((formatIndex >= 14 && formatIndex <= 22) || (formatIndex >= 27 && formatIndex <= 36)
        || (formatIndex >= 50 && formatIndex <= 58))
        return FormatKind::Date;
    return FormatKind::Number;
}

bool isBuiltInDateFormat(uint16_t formatIndex) { return builtInFormatKind(formatIndex) != FormatKind::Number; }

std::optional<double> dateFromSerial(double serial, bool dates1904, FormatKind kind)
{
    if (kind == FormatKind::Time && serial >= 0 && serial < 1)
        return serial;
    if (dates1904)
        serial += 1462; // 1 January 1904 in the 1900 count
    if (!(serial >= 0 && serial < 2958466)) // up to 31 December 9999
        return std::nullopt;
    if (serial >= 1 && serial < 61)
        return serial + 1;
    return serial;
}

} // namespace records::xls
