#pragma once
// Finding people in the list: which record lines a search text shows, and how a column
// of the list sorts. Works on the record text's Windows-1251 bytes as they are, so a
// keystroke over a long list converts nothing.
#include "RecordText.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// A search text (Windows-1251) ready for matching: letter case folded, Latin and
// Cyrillic alike (Ё as ё).
class ListSearch {
public:
    explicit ListSearch(std::string_view text);

    // An empty search shows every row.
    bool empty() const { return folded_.empty(); }
    // Whether one of the shown fields (1 to 5) of a record line holds the text. A match
    // never runs over the ';' between two fields.
    bool matches(std::string_view line) const;

private:
    std::string folded_;
};

// The list numbers (1 for line 0) of the record lines the search shows, in list order.
std::vector<int> matchingRows(const RecordText& text, const ListSearch& search);

// Field `column` (1 to 5) of a record line; empty when the line has fewer fields.
std::string_view recordField(std::string_view line, int column);

// The way a locale writes a date, read from its date format as Qt and the import write
// it ("d.MM.yyyy 'г'.", "M/d/yyyy", "yyyy-MM-dd"; Windows-1251): day, month and year in
// their order, with the text between and after them. A day or month is read with one
// digit or two whatever the format asks, the year with four.
class DateForm {
public:
    // Nothing for a format that names months or days, or lacks a day, month or year.
    static std::optional<DateForm> fromFormat(std::string_view format);
    // The date as yyyymmdd; nothing when the text is not a date in this form.
    std::optional<int> key(std::string_view text) const;

private:
    enum class Part { Day, Month, Year, Text };
    struct Piece {
        Part part;
        std::string text; // Part::Text
    };
    std::vector<Piece> pieces_;
};

// A date of a list as yyyymmdd; nothing when the text is none. Dates are written
// dd.mm.yyyy, the day and month with one digit or two, and "г." (year) may follow, as
// the short date of a Bulgarian desk writes them; or as `localForm` writes them, the
// short date of the desk's own locale, which the import writes.
std::optional<int> dateKey(std::string_view text, const DateForm* localForm = nullptr);
// Whether a column sorts by date: every value of it is a date, or empty, and at least
// one is a date.
bool sortsByDate(const std::vector<std::string_view>& values, const DateForm* localForm = nullptr);

} // namespace records
