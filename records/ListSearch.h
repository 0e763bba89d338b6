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

// A date written dd.mm.yyyy (the day and month may have one digit) as yyyymmdd;
// nothing when the text is not such a date.
std::optional<int> dateKey(std::string_view text);
// Whether a column sorts by date: every value of it is a date, or empty, and at least
// one is a date.
bool sortsByDate(const std::vector<std::string_view>& values);

} // namespace records
