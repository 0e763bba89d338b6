/*
 * Tests the rules for record rows. A line made only of spaces, tabs and semicolons is blank. A
 * first row counts as a heading when it holds no digit and most of the non-blank rows after it do.
 * The check reports such a row in English and Bulgarian. Test strings are written in UTF-8 and
 * turned into code-page bytes before use, since the functions read those bytes.
 */
#include "CardRows.h"

#include "Cp1251.h"
#include "PrintCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace records;

// A line counts as blank only if every byte is a space, a tab or a semicolon. Any other character
// makes the line a card, even a byte that is not UTF-8, which fromUtf8 turns into '?'.
TEST(CardRows, ABlankLineIsNoCard)
{
    for (const char* line : {"", "   ", "\t", ";;;;", " ; ;\t; ; "})
        EXPECT_TRUE(isBlankRecord(line)) << '"' << line << '"';
    for (const char* line : {"К", ";;;x;", "0;;;;", ".", "\xA0"})
        EXPECT_FALSE(isBlankRecord(cp1251::fromUtf8(line))) << '"' << line << '"';
}

// Blank rows below are skipped, not counted. "Most" means more than half: two numbered rows out of
// three is enough, but one out of two is not. A first row holding any digit, or holding nothing
// but spaces, is never a heading here.
TEST(CardRows, AHeadingRowHoldsNoDigitWhereTheRowsBelowDo)
{
    struct Case {
        const char* name;
        std::string first;
        std::vector<std::string> below;
        bool heading;
    };
    const std::string title = cp1251::fromUtf8("Сл. №");
    const std::string number = cp1251::fromUtf8("К-5000");
    const Case cases[] = {
        {"titles above numbers", title, {number, "12", "К-7"}, true},
        {"blank numbers below are skipped", title, {"", "  ", number}, true},
        {"most below numbered", title, {number, "x", number}, true},
        {"half below numbered is not most", title, {number, "x"}, false},
        {"an employee with a number", number, {number, number}, false},
        {"a number with letters", "No. 1", {number}, false},
        {"an empty first number", "", {number}, false},
        {"spaces for a first number", "   ", {number}, false},
        {"nothing below", title, {}, false},
        {"nothing numbered below", title, {"A", "B"}, false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string_view> below(c.below.begin(), c.below.end());
        EXPECT_EQ(isHeadingRow(c.first, below), c.heading) << c.name;
    }
    // Only the first rows below count: a long list is not read to its end.
    std::vector<std::string_view> below(HeadingRowLookahead, "x");
    below.insert(below.end(), 100, number);
    EXPECT_FALSE(isHeadingRow(title, below));
}

// The rows are "К-1", the titles, "К-2", a blank row and "К-3". Index 1 is judged against the rows
// after it. Indexes 0 and 2 hold a digit themselves. Index 5 has nothing after it.
TEST(CardRows, AHeadingRowOfTheLinesFromAGivenOne)
{
    const RecordText text = RecordText::fromBytes(cp1251::fromUtf8("К-1;А;Б;В;Г\r\n"
                                                                   "Сл. №;Длъжност;Служба;Име;Дата\r\n"
                                                                   "К-2;А;Б;В;Г\r\n"
                                                                   "\r\n"
                                                                   "К-3\r\n"));
    EXPECT_FALSE(startsWithHeadingRow(text, 0));
    EXPECT_TRUE(startsWithHeadingRow(text, 1)); // the first row of rows added after the list's
    EXPECT_FALSE(startsWithHeadingRow(text, 2));
    EXPECT_FALSE(startsWithHeadingRow(text, 5));
}

TEST(CardRows, TheCheckNamesAHeadingRow)
{
    // Row 1's problem carries the heading text, which both messages quote. problemText gives
    // code-page bytes, so they are turned back into UTF-8 before comparing.
    output::CheckProblem heading {1, output::CheckProblem::Kind::HeadingRow, 0, cp1251::fromUtf8("Сл. №")};
    EXPECT_EQ(cp1251::toUtf8(output::problemText(heading)), "row 1: looks like the columns' headings (\"Сл. №\"), not an employee");
    EXPECT_EQ(cp1251::toUtf8(output::problemTextBg(heading)),
              "Ред 1: прилича на ред със заглавия на колоните (\"Сл. №\"), а не на служител.");
}
