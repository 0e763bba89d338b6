/*
 * Turns cell text into values for the zipxml readers: whole-string numbers and counts, ISO dates,
 * times and durations as days since 30 December 1899, A1 cell references, error texts as codes,
 * and _xHHHH_ escapes. It also bounds how long a cell's text may be. The parsers take what they
 * read off a string_view passed by reference, and give nullopt when anything is left over or out
 * of range.
 */
#include "SheetText.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "CellText.h"
#include "Cp1251.h"
#include "SharedStrings.h"

namespace records::zipxml {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole of `text` as a number of type T; nothing when any of it is not.
template <typename T>
std::optional<T> wholeAs(std::string_view text)
{
    T value {};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // All of the text must parse: "12x" fails because parsing stops before the x. A sign or space
    // at the front fails too, so callers trim first.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `count` digits at the front of `text` as a number, taken off it.
std::optional<int> digits(std::string_view& text, std::size_t count)
{
    // A failure leaves `text` as it was.
    if (text.size() < count)
        return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool take(std::string_view& text, char c)
{
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

// "HH:MM[:SS[.fff]]" as a fraction of a day, taken off `text`.
std::optional<double> timeOfDay(std::string_view& text)
{
    const auto hours = digits(text, 2);
    if (!hours || !take(text, ':'))
        return std::nullopt;
    const auto minutes = digits(text, 2);
    if (!minutes)
        return std::nullopt;
    double seconds = 0;
    if (take(text, ':')) {
        const auto whole = digits(text, 2);
        if (!whole)
            return std::nullopt;
        seconds = *whole;
        // Any number of fraction digits: "10:30:15.25" gives (36000 + 1800 + 15.25) / 86400.
        if (take(text, '.')) {
            double scale = 0.1;
            while (!text.empty() && isDigit(text.front())) {
                seconds += (text.front() - '0') * scale;
                scale /= 10;
                text.remove_prefix(1);
            }
        }
    }
    // 24 hours is allowed (24:00), and seconds up to 60.999.
    if (*hours > 24 || *minutes > 59 || seconds >= 61)
        return std::nullopt;
    return (*hours * 3600.0 + *minutes * 60.0 + seconds) / 86400.0;
}

// A time zone after a time, which the value does not follow: "Z", "+02:00", "-0530".
bool zoneOnly(std::string_view text)
{
    // An empty remainder means no zone was given.
    if (text.empty() || text == "Z")
        return true;
    if (text.front() != '+' && text.front() != '-')
        return false;
    text.remove_prefix(1);
    for (const char c : text)
        if (!isDigit(c) && c != ':')
            return false;
    // A sign alone is refused; the digits and colons after it are not checked for their shape.
    return !text.empty();
}

[[noreturn]] void cellTextTooLong()
{
    // Shifting by 20 gives whole megabytes.
    throw WorkbookError("a cell's text passes " + std::to_string(MaxCellText >> 20) + " MB");
}

} // namespace

void appendCellXml(std::string& xml, std::string_view piece)
{
    // Checked before appending, so `xml` never grows past MaxCellXml.
    if (xml.size() + piece.size() > MaxCellXml)
        cellTextTooLong();
    xml += piece;
}

void checkCellText(std::string_view text)
{
    if (text.size() > MaxCellText)
        cellTextTooLong();
}

std::optional<double> parseNumber(std::string_view text)
{
    text = trimmed(text);
    // The plus is taken off because from_chars refuses it.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return wholeAs<double>(text);
}

// No sign is taken, so a negative count fails.
std::optional<uint32_t> parseCount(std::string_view text) { return wholeAs<uint32_t>(trimmed(text)); }

std::optional<double> isoDateTime(std::string_view text)
{
    text = trimmed(text);
    double days = 0;
    // Two characters and a colon at the front mean a time without a date: "10:30" gives day 0 plus
    // the time.
    const bool timeAlone = text.size() >= 3 && text[2] == ':';
    if (!timeAlone) {
        const auto year = digits(text, 4);
        if (!year || !take(text, '-'))
            return std::nullopt;
        const auto month = digits(text, 2);
        if (!month || !take(text, '-'))
            return std::nullopt;
        const auto day = digits(text, 2);
        if (!day)
            return std::nullopt;
        using namespace std::chrono;
        const year_month_day date {std::chrono::year {*year}, std::chrono::month {static_cast<unsigned>(*month)},
                                   std::chrono::day {static_cast<unsigned>(*day)}};
        if (!date.ok())
            return std::nullopt;
        // 1900-01-01 gives 2, the days between 30 December 1899 and that date.
        days = (sys_days {date} - sys_days {1899y / December / 30}).count();
        if (!take(text, 'T'))
            return zoneOnly(text) ? std::optional<double>(days) : std::nullopt;
    } else {
        // A time alone may start with a T.
        take(text, 'T');
    }
    const auto time = timeOfDay(text);
    if (!time || !zoneOnly(text))
        return std::nullopt;
    return days + *time;
}

std::optional<double> isoDuration(std::string_view text)
{
    text = trimmed(text);
    const bool negative = take(text, '-');
    // "P" with nothing after it is refused.
    if (!take(text, 'P') || text.empty())
        return std::nullopt;
    double seconds = 0;
    bool inTime = false, any = false;
    while (!text.empty()) {
        if (take(text, 'T')) {
            if (inTime)
                return std::nullopt;
            inTime = true;
            continue;
        }
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // A number running to the end has no unit; a negative number or NaN is refused.
        if (error != std::errc() || end == text.data() + text.size() || !(value >= 0))
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        const char unit = text.front();
        text.remove_prefix(1);
        if (!inTime && unit == 'D')
            seconds += value * 86400;
        else if (!inTime && unit == 'W')
            seconds += value * 7 * 86400;
        else if (inTime && unit == 'H')
            seconds += value * 3600;
        else if (inTime && unit == 'M')
            seconds += value * 60;
        else if (inTime && unit == 'S')
            seconds += value;
        else
            return std::nullopt; // years and months have no fixed length
        any = true;
    }
    if (!any || !std::isfinite(seconds))
        return std::nullopt;
    // "PT1H30M" gives 5400 seconds, 0.0625 days; "P1DT12H" gives 1.5.
    return (negative ? -seconds : seconds) / 86400.0;
}

std::optional<CellReference> cellReference(std::string_view text)
{
    CellReference reference;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // "AB": A makes 1, then 1 * 26 + 2 makes 28.
        reference.column = reference.column * 26 + (c - 'A' + 1);
        // Checked on every letter, so a long run of letters cannot overflow.
        if (reference.column > MaxColumns)
            return std::nullopt;
    }
    // A reference must start with a letter.
    if (i == 0)
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        reference.row = reference.row * 10 + (text[i] - '0');
        if (reference.row > MaxRows)
            return std::nullopt;
    }
    // Digits that are all zeros ("A0", "A00") are refused; letters with no digits give row 0.
    if (i > 0 && reference.row == 0 && isDigit(text.back()))
        return std::nullopt; // row 0
    return reference;
}

uint8_t errorCode(std::string_view text)
{
    struct Known {
        std::string_view text;
        uint8_t code;
    };
    static constexpr Known known[] = {{"#NULL!", 0x00}, {"#DIV/0!", 0x07}, {"#VALUE!", 0x0F}, {"#REF!", 0x17},
                                      {"#NAME?", 0x1D}, {"#NUM!", 0x24},   {"#N/A", 0x2A}};
    text = trimmed(text);
    for (const Known& k : known)
        if (k.text == text)
            return k.code;
    // An unknown error text gets the same code as "#N/A".
    return 0x2A;
}

void appendOoxmlText(std::string_view utf8, std::string& out)
{
    for (;;) {
        const std::size_t escape = utf8.find("_x");
        // An escape needs 7 characters from its underscore: "_x", four hex digits and "_".
        if (escape == std::string_view::npos || utf8.size() - escape < 7) {
            appendCellTextFromUtf8(utf8, out);
            return;
        }
        appendCellTextFromUtf8(utf8.substr(0, escape), out);
        const std::string_view hex = utf8.substr(escape + 2, 4);
        unsigned code = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), code, 16);
        // All four characters must be hex digits, followed by the closing underscore.
        if (error == std::errc() && end == hex.data() + hex.size() && utf8[escape + 6] == '_') {
            out += static_cast<char>(cellCharacter(code));
            utf8.remove_prefix(escape + 7);
        } else {
            out += '_';
            // Not an escape: the underscore is kept and the search resumes right after it, so
            // "a_xZZZZ_" comes out as written.
            utf8.remove_prefix(escape + 1);
        }
    }
}

} // namespace records::zipxml
