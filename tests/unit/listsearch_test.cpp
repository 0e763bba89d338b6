#include "ListSearch.h"

#include "Cp1251.h"

#include <gtest/gtest.h>

using records::ListSearch;
using records::RecordText;

namespace {

bool found(const std::string& utf8Search, const std::string& utf8Line)
{
    return ListSearch(cp1251::fromUtf8(utf8Search)).matches(cp1251::fromUtf8(utf8Line));
}

} // namespace

TEST(ListSearch, MatchesAnyShownFieldWithoutRegardToCase)
{
    const std::string line = "К-1001;Главен Инженер;Транспорт;Ёлка Петрова;01.02.2020";
    struct Case {
        const char* search;
        const char* line;
        bool found;
    } cases[] = {
        {"", "", true},                              // an empty search shows all, blank lines too
        {"", line.c_str(), true},
        {"к-1001", line.c_str(), true},              // Cyrillic capitals fold
        {"ГЛАВЕН ИНЖ", line.c_str(), true},
        {"ёлка", line.c_str(), true},                // Ё and ё alike
        {"ЁЛКА", "1;а;б;ёлка;", true},
        {"елка", line.c_str(), false},              // but Е is another letter
        {"transport", "1;Manager;TRANSPORT;John;", true}, // Latin folds too
        {"K-1001", line.c_str(), false},             // a Latin K is no Cyrillic К
        {"2020", line.c_str(), true},                // the last field
        {"Транспорт;Ёлка", line.c_str(), false},     // never across the ';' between fields
        {"рт;Ё", line.c_str(), false},
        {";", line.c_str(), false},
        {"нженерТранс", line.c_str(), false},
        {"скрито", "1;2;3;4;5;скрито", false},       // a sixth field is not shown, not searched
        {"5", "1;2;3;4;5;скрито", true},
        {"дълго търсене", "дълго", false},           // longer than the line
        {"Петрова", "Петрова", true},                // a line of one field
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(c.search, c.line), c.found) << '"' << c.search << "\" in \"" << c.line << '"';
}

TEST(ListSearch, RowsKeepTheirListNumbers)
{
    const RecordText text = RecordText::fromBytes(cp1251::fromUtf8(
        "1;Шофьор;Транспорт;Иван Иванов;\r\n"
        "2;Счетоводител;Финанси;Мария Иванова;\r\n"
        "\r\n"
        "4;Шофьор;Транспорт;Петър Петров;\r\n"));
    EXPECT_EQ(records::matchingRows(text, ListSearch(cp1251::fromUtf8("иванов"))), (std::vector<int> {1, 2}));
    EXPECT_EQ(records::matchingRows(text, ListSearch(cp1251::fromUtf8("ШОФЬОР"))), (std::vector<int> {1, 4}));
    EXPECT_EQ(records::matchingRows(text, ListSearch("")), (std::vector<int> {1, 2, 3, 4}));
    EXPECT_TRUE(records::matchingRows(text, ListSearch("zzz")).empty());
}

TEST(ListSearch, DatesAndWhenAColumnSortsByThem)
{
    struct Case {
        const char* text;
        std::optional<int> key;
    } cases[] = {
        {"01.02.2020", 20200201}, {"1.2.2020", 20200201}, {" 31.12.1999 ", 19991231},
        {"32.01.2020", std::nullopt}, {"01.13.2020", std::nullopt}, {"01.02.20", std::nullopt},
        {"2020-02-01", std::nullopt}, {"01.02.2020.", std::nullopt}, {"", std::nullopt}, {"a1.02.2020", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records::dateKey(c.text), c.key) << c.text;

    EXPECT_TRUE(records::sortsByDate({"01.02.2020", "", "3.4.1999"}));
    EXPECT_FALSE(records::sortsByDate({"01.02.2020", "скоро"}));
    EXPECT_FALSE(records::sortsByDate({"", " "}));
}

TEST(ListSearch, DatesAsTheImportWritesThemUnderAnyLocale)
{
    // The short date of a Bulgarian desk, with or without its year mark, on any desk.
    const std::pair<std::string, std::optional<int>> bulgarian[] = {
        {"2.02.2023 г.", 20230202}, {"2.02.2023г.", 20230202}, {" 15.11.2018 г. ", 20181115},
        {"2.02.2023 г", std::nullopt}, {"г.", std::nullopt}, {"2.02.23 г.", std::nullopt},
    };
    for (const auto& [text, key] : bulgarian)
        EXPECT_EQ(records::dateKey(cp1251::fromUtf8(text)), key) << text;

    // The desk's own short date, as Qt names it; the day and month with one digit or two.
    struct Case {
        const char* format;
        const char* text;
        std::optional<int> key;
    } cases[] = {
        {"d.MM.yyyy 'г'.", "2.02.2023 г.", 20230202},
        {"M/d/yyyy", "2/13/2023", 20230213},
        {"M/d/yyyy", "02/03/2023", 20230203},
        {"M/d/yyyy", "13/2/2023", std::nullopt},        // no month 13
        {"dd/MM/yyyy", "13/02/2023", 20230213},
        {"yyyy-MM-dd", "2023-02-13", 20230213},
        {"yyyy-MM-dd", "2023-2-3", 20230203},
        {"yyyy-MM-dd", "23-02-13", std::nullopt},
        {"d. M. yyyy", "3. 2. 2023", 20230203},
        {"d 'de' M 'de' yyyy", "3 de 2 de 2023", 20230203},
        {"dd.MM.yyyy", "3.2.2023x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto form = records::DateForm::fromFormat(cp1251::fromUtf8(c.format));
        ASSERT_TRUE(form) << c.format;
        EXPECT_EQ(records::dateKey(cp1251::fromUtf8(c.text), &*form), c.key) << c.format << " " << c.text;
    }
    // Forms that name months or days, or write two digits of the year, are no dates to sort.
    for (const char* format : {"d MMM yyyy", "dddd, d MMMM yyyy", "dd.MM.yy", "dd.MM", "dd.dd.yyyy"})
        EXPECT_FALSE(records::DateForm::fromFormat(format)) << format;

    // A column of the dates a Bulgarian desk's import wrote sorts by date, the year first.
    const auto form = records::DateForm::fromFormat("M/d/yyyy");
    EXPECT_TRUE(records::sortsByDate({cp1251::fromUtf8("1.11.2018 г."), cp1251::fromUtf8("2.01.2015 г."), ""}, &*form));
    EXPECT_TRUE(records::sortsByDate({"1/11/2018", "12.01.2015"}, &*form));
    EXPECT_FALSE(records::sortsByDate({"1/11/2018", "12.01.2015"}));
}

TEST(ListSearch, FieldsOfARecordLine)
{
    EXPECT_EQ(records::recordField("a;b;c", 1), "a");
    EXPECT_EQ(records::recordField("a;b;c", 3), "c");
    EXPECT_EQ(records::recordField("a;b;c", 4), "");
    EXPECT_EQ(records::recordField("a;;c", 2), "");
}
