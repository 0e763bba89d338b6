/*
 * Matches search texts against record lines and works out date keys for sorting. A ListSearch
 * folds its text once through a byte table. matches folds each line byte through the same table
 * while scanning only the first five fields, and matchingRows applies it to every line of a record
 * text. recordField cuts one field out of a line. DateForm turns a locale date format into a list
 * of day, month, year and text pieces. dateKey tries the dotted form first and the DateForm
 * second, and sortsByDate asks dateKey about every non-blank value of a column.
 */
#include "ListSearch.h"

#include "Cp1251.h"

#include <array>
#include <cstring>

namespace records {

namespace {

// The folding of every byte, looked up once per byte of the list.
const std::array<unsigned char, 256>& foldTable()
{
    // Built on first use and kept for the program's life, so folding a byte is a table lookup
    // rather than a call to cp1251::foldCase.
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t {};
        for (int b = 0; b < 256; ++b)
            t[b] = cp1251::foldCase(static_cast<unsigned char>(b));
        return t;
    }();
    return table;
}

constexpr int ShownFields = 5;

// The part of a record line the grid shows: up to the ';' that ends field 5.
std::string_view shownPart(std::string_view line)
{
    std::size_t from = 0;
    for (int field = 1;; ++field) {
        // Each ';' found ends one field, and the fifth ends the shown part, so "a;b;c;d;e;f" gives
        // "a;b;c;d;e". A line with fewer than five ';' is shown whole.
        const void* semicolon = std::memchr(line.data() + from, ';', line.size() - from);
        if (!semicolon)
            return line;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(semicolon) - line.data());
        if (field == ShownFields)
            return line.substr(0, at);
        from = at + 1;
    }
}

} // namespace

ListSearch::ListSearch(std::string_view text)
{
    const auto& fold = foldTable();
    folded_.reserve(text.size());
    for (const char c : text)
        folded_ += static_cast<char>(fold[static_cast<unsigned char>(c)]);
}

bool ListSearch::matches(std::string_view line) const
{
    if (folded_.empty())
        return true;
    // A field holds no ';', so a text with one is in no field.
    if (folded_.find(';') != std::string::npos)
        return false;
    const std::string_view shown = shownPart(line);
    if (shown.size() < folded_.size())
        return false;
    const auto& fold = foldTable();
    const auto* hay = reinterpret_cast<const unsigned char*>(shown.data());
    const auto* needle = reinterpret_cast<const unsigned char*>(folded_.data());
    // The last start index at which the whole needle still fits; the size check above keeps this
    // subtraction from wrapping below zero.
    const std::size_t last = shown.size() - folded_.size();
    const unsigned char first = needle[0];
    // A plain scan: the first folded byte filters start positions, then the remaining bytes are
    // compared through the fold table until one differs or all match.
    for (std::size_t i = 0; i <= last; ++i) {
        if (fold[hay[i]] != first)
            continue;
        std::size_t k = 1;
        while (k < folded_.size() && fold[hay[i + k]] == needle[k])
            ++k;
        if (k == folded_.size())
            return true;
    }
    return false;
}

std::vector<int> matchingRows(const RecordText& text, const ListSearch& search)
{
    std::vector<int> rows;
    const std::size_t count = text.count();
    for (std::size_t i = 0; i < count; ++i)
        if (search.matches(text.line(i)))
            rows.push_back(static_cast<int>(i) + 1);
    return rows;
}

std::string_view recordField(std::string_view line, int column)
{
    std::size_t begin = 0;
    for (int c = 1; c < column; ++c) {
        const std::size_t semicolon = line.find(';', begin);
        if (semicolon == std::string_view::npos)
            return {};
        begin = semicolon + 1;
    }
    // When no ';' follows, find returns npos and substr takes the rest of the line; for "a;b;c",
    // field 3 is "c" and field 4 is empty.
    return line.substr(begin, line.find(';', begin) - begin);
}

namespace {

// Spaces around a date, as a spreadsheet leaves them, are not part of it.
std::string_view trimmedSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

std::optional<int> validDate(int year, int month, int day)
{
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return std::nullopt;
    // Only the ranges are checked; 2.02.2023 gives 20230202, and such numbers sort in date order.
    return year * 10000 + month * 100 + day;
}

// dd.mm.yyyy, the day and month with one digit or two.
std::optional<int> dottedDateKey(std::string_view text)
{
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const char c : text) {
        if (c == '.') {
            // A third '.' rejects the text. Digits build parts[part], so "2.02.2023" fills {2, 2,
            // 2023} with digit counts {1, 2, 4}; fewer than two dots fail the part check below.
            if (++part > 2)
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else {
            return std::nullopt;
        }
    }
    const auto [day, month, year] = parts;
    if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    return validDate(year, month, day);
}

constexpr std::string_view YearMark = "\xE3."; // "г."

} // namespace

std::optional<DateForm> DateForm::fromFormat(std::string_view format)
{
    DateForm form;
    bool seen[3] = {false, false, false};
    // Consecutive literal characters join one Text piece, so the text between two date parts is
    // matched as a single prefix.
    const auto addText = [&form](char c) {
        if (form.pieces_.empty() || form.pieces_.back().part != Part::Text)
            form.pieces_.push_back({Part::Text, {}});
        form.pieces_.back().text += c;
    };
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c == '\'') {
            // Quoted text; '' is a quote, inside quotes or out.
            if (i + 1 < format.size() && format[i + 1] == '\'') {
                addText('\'');
                i += 2;
                continue;
            }
            for (++i; i < format.size(); ++i) {
                if (format[i] == '\'') {
                    if (i + 1 < format.size() && format[i + 1] == '\'') {
                        addText('\'');
                        ++i;
                        continue;
                    }
                    break;
                }
                addText(format[i]);
            }
            // Steps past the closing quote. An unclosed quote runs to the format's end and leaves
            // i one past it, which also ends the outer loop.
            ++i;
            continue;
        }
        if (c != 'd' && c != 'M' && c != 'y') {
            addText(c);
            ++i;
            continue;
        }
        // Counts the run of the same letter: "MM" is run 2 and "yyyy" is run 4.
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        i += run;
        const Part part = c == 'd' ? Part::Day : c == 'M' ? Part::Month : Part::Year;
        // Names of days and months, and short years, are no dates this reads.
        if ((part != Part::Year && run > 2) || (part == Part::Year && run != 4))
            return std::nullopt;
        const auto index = static_cast<std::size_t>(part);
        // A part given twice, as in "d.M.d", makes the format unusable.
        if (seen[index])
            return std::nullopt;
        seen[index] = true;
        form.pieces_.push_back({part, {}});
    }
    if (!seen[0] || !seen[1] || !seen[2])
        return std::nullopt;
    // The text after the date may be left out or written without its space, as
    // "2.02.2023", "2.02.2023 г." and "2.02.2023г." all stand for one date.
    if (form.pieces_.back().part == Part::Text) {
        std::string& last = form.pieces_.back().text;
        last = std::string(trimmedSpaces(last));
        if (last.empty())
            form.pieces_.pop_back();
    }
    return form;
}

std::optional<int> DateForm::key(std::string_view text) const
{
    text = trimmedSpaces(text);
    // A trailing text piece such as "г." is stripped if present. Its spaces were trimmed in
    // fromFormat, so "2.02.2023г." and "2.02.2023 г." both lose it.
    if (!pieces_.empty() && pieces_.back().part == Part::Text && text.ends_with(pieces_.back().text))
        text = trimmedSpaces(text.substr(0, text.size() - pieces_.back().text.size()));
    int values[3] = {0, 0, 0};
    for (const Piece& piece : pieces_) {
        if (piece.part == Part::Text) {
            if (&piece == &pieces_.back())
                break; // left out
            if (!text.starts_with(piece.text))
                return std::nullopt;
            text.remove_prefix(piece.text.size());
            continue;
        }
        std::size_t digits = 0;
        int value = 0;
        // Digits are read greedily, at most four, until a non-digit. The day and month then need
        // one or two of them, and the year exactly four.
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + (text[digits++] - '0');
        if (piece.part == Part::Year ? digits != 4 : digits < 1 || digits > 2)
            return std::nullopt;
        values[static_cast<std::size_t>(piece.part)] = value;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    // values is indexed by Part (Day 0, Month 1, Year 2), hence the reversed order of the
    // arguments.
    return validDate(values[2], values[1], values[0]);
}

std::optional<int> dateKey(std::string_view text, const DateForm* localForm)
{
    text = trimmedSpaces(text);
    std::string_view dotted = text;
    // The year mark is stripped only for the dotted attempt; the local form gets the trimmed text
    // with its own suffix.
    if (dotted.ends_with(YearMark))
        dotted = trimmedSpaces(dotted.substr(0, dotted.size() - YearMark.size()));
    if (const auto key = dottedDateKey(dotted))
        return key;
    return localForm ? localForm->key(text) : std::nullopt;
}

bool sortsByDate(const std::vector<std::string_view>& values, const DateForm* localForm)
{
    bool anyDate = false;
    for (const std::string_view value : values) {
        // Values that are empty or all spaces are skipped. One non-date value makes the answer
        // false, and so does a column of only blanks.
        if (value.find_first_not_of(' ') == std::string_view::npos)
            continue;
        if (!dateKey(value, localForm))
            return false;
        anyDate = true;
    }
    return anyDate;
}

} // namespace records
