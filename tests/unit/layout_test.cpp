/*
 * Checks the fixed tables and encoding helpers of the card layout with gtest. It covers the
 * default slot boxes and card size, the CP1251 sample texts and slot names, and the packed font
 * spec with its size, bold box and caret-separated stored form. It also covers the charset name
 * table and MyUtils::CopyFields. Each test keeps its cases in a local table and loops over it, so
 * adding a case means adding one row.
 */
#include "CardLayout.h"
#include "Charset.h"
#include "FontSpec.h"
#include "MyUtils.h"

#include "Cp1251.h"

#include <gtest/gtest.h>

using namespace layout;

TEST(CardLayout, DefaultsOfEverySlot)
{
    const CardLayout l;
    // Rows are indexed by slot, 0 to SlotCount-1, and hold each slot's default box in millimetres.
    const double x[] = {47, 36, 36, 42.5, 40, 38, 10, 4};
    const double y[] = {21, 27, 30.5, 35, 40.5, 46, 2, 11};
    const double w[] = {20, 49, 49, 41, 42, 38, 70, 25};
    const double h[] = {3.5, 3.5, 3.5, 3.5, 3.5, 3.5, 3.5, 30};
    for (int s = 0; s < SlotCount; ++s) {
        EXPECT_EQ(l.FieldX[s], x[s]) << s;
        EXPECT_EQ(l.FieldY[s], y[s]) << s;
        EXPECT_EQ(l.FieldW[s], w[s]) << s;
        EXPECT_EQ(l.FieldH[s], h[s]) << s;
        EXPECT_EQ(l.FieldFont[s], 8) << s;
    }
    EXPECT_EQ(l.CardW, 85);
    EXPECT_EQ(l.CardH, 55);

    const PanelState p;
    EXPECT_FALSE(p.SetupMode);
    EXPECT_EQ(p.BackSide, 0);
    // The OR of the five fields is zero only when each of them is zero.
    EXPECT_EQ(p.PrnDpiX | p.PrnDpiY | p.ImgDpiX | p.ImgDpiY | p.CardRow, 0);
}

TEST(CardLayout, SampleTextsAndSlotNames)
{
    const char* samples[] = {"К-5111", "ТЕХНИК ТЕЛЕКОМ.", "ОТД-Равнец", "инж. Първан Деянов",
                             "Образцов", "21.10.2011г.", "чл. 70", "СНИМКА"};
    const char* names[] = {"Служебен номер", "Длъжност", "Служба", "Име Презиме",
                           "Фамилия", "Дата на издаване", "Текст на гърба", "Снимка"};
    for (int s = 0; s < SlotCount; ++s) {
        // SampleText and SlotNames hold CP1251 bytes, so they are turned into UTF-8 before being
        // compared with these literals.
        EXPECT_EQ(cp1251::toUtf8(SampleText()[s]), samples[s]);
        EXPECT_EQ(cp1251::toUtf8(SlotNames()[s]), names[s]);
    }
}

TEST(FontSpec, DrawingAndBoldBoxReadings)
{
    struct Case {
        std::int32_t spec;
        int size;
        bool drawsBold;
        bool boxTicked;
    };
    // The size is the low ten bits, so -1 reads 1023 and 2048 reads 0. Specs of 1024 and up read
    // as a ticked box, yet 1024 itself draws plain while 1025 and 2048 draw bold.
    const Case cases[] = {
        {8, 8, false, false},     {1032, 8, true, true},   {1024, 0, false, true},
        {1025, 1, true, true},    {1023, 1023, false, false}, {-1, 1023, false, false},
        {2048, 0, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fontPointSize(c.spec), c.size) << c.spec;
        EXPECT_EQ(fontDrawsBold(c.spec), c.drawsBold) << c.spec;
        EXPECT_EQ(fontBoldBoxTicked(c.spec), c.boxTicked) << c.spec;
    }
}

TEST(FontSpec, BoldBoxApplies)
{
    // The box flag is 1024 added or taken away: 12 becomes 1036 and back, and ticking an already
    // ticked box changes nothing.
    EXPECT_EQ(fontApplyBoldBox(12, true), 1036);
    EXPECT_EQ(fontApplyBoldBox(1036, false), 12);
    EXPECT_EQ(fontApplyBoldBox(1036, true), 1036);
    EXPECT_EQ(fontApplyBoldBox(1024, false), 0);
}

TEST(FontSpec, WriteAndReadFormsRoundTripEverySpec)
{
    struct Case {
        std::int32_t spec;
        const char* written;
    };
    // Where a spec draws bold, it is written as the spec less 1024 with flag 1, so 2048 writes
    // 1024^1^ and INT32_MAX writes 2147482623^1^. A spec of 1024 draws plain and writes 1024^0^.
    const Case cases[] = {
        {8, "8^0^"},        {1032, "8^1^"},   {1024, "1024^0^"},
        {-1, "-1^0^"},      {2048, "1024^1^"}, {1025, "1^1^"},
        {0, "0^0^"},        {-2147483647 - 1, "-2147483648^0^"},
        {2147483647, "2147482623^1^"},
    };
    for (const auto& c : cases) {
        const std::string written = fontSpecWriteForm(c.spec);
        EXPECT_EQ(written, c.written);
        const auto caret = written.find('^');
        EXPECT_EQ(fontSpecReadForm(8, written.substr(0, caret), written.substr(caret + 1, 1)), c.spec);
    }
}

TEST(FontSpec, ReadFormOfOddFields)
{
    struct Case {
        std::int32_t current;
        const char* size;
        const char* bold;
        std::int32_t spec;
    };
    // A size that is empty, has spaces, a fraction, two signs or too many digits keeps the current
    // value. Only a flag of exactly 1 adds 1024, so current 8 with size abc gives 1032.
    const Case cases[] = {
        {8, "12", "1", 1036},  {8, "abc", "1", 1032}, {8, "", "1", 1032},
        {5, "", "", 5},        {8, "12", "0", 12},    {8, "12", "2", 12},
        {8, "12", "11", 12},   {8, "12", " 1", 12},   {8, "1.5", "0", 8},
        {8, "99999999999", "0", 8}, {8, "+7", "0", 7}, {8, "-7", "0", -7},
        {8, "+-7", "0", 8},    {8, "7 ", "0", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fontSpecReadForm(c.current, c.size, c.bold), c.spec)
            << '"' << c.size << "\" \"" << c.bold << '"';
}

TEST(Charset, NamesAndCodes)
{
    ASSERT_EQ(CharsetNames.size(), 19u);
    const int codes[] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};
    for (size_t i = 0; i < CharsetNames.size(); ++i)
        EXPECT_EQ(CharsetFromName(CharsetNames[i].name), codes[i]) << CharsetNames[i].name;

    EXPECT_EQ(CharsetNames[1].name, "DEFAULT_CHARSET");
    EXPECT_EQ(CharsetFromName("RUSSIAN_CHARSET"), 204);
    EXPECT_EQ(CharsetFromName("MAC_CHARSET"), 77);
    EXPECT_EQ(CharsetFromName("OEM_CHARSET"), 255);
    // Lookup is exact and case-sensitive; lowercase, empty and trailing-space names all give 0.
    EXPECT_EQ(CharsetFromName("russian_charset"), 0);
    EXPECT_EQ(CharsetFromName(""), 0);
    EXPECT_EQ(CharsetFromName("RUSSIAN_CHARSET "), 0);
}

TEST(CopyFields, TableOfCases)
{
    struct Case {
        const char* s;
        int first;
        int count;
        const char* result;
    };
    // Fields count from 1 and the separators between copied fields stay, so fields 2 and 3 of
    // a^b^c^ give b^c. A first field past the last one gives an empty string.
    const Case cases[] = {
        {"a^b^c^", 1, 2, "a^b"}, {"a^bc", 2, 1, "b"},   {"a^bc^", 2, 1, "bc"},
        {"8^0^", 5, 1, ""},      {"", 1, 1, ""},        {"^", 1, 1, ""},
        {"a^b^c^", 3, 1, "c"},   {"a^b^c^", 2, 2, "b^c"}, {"abc", 1, 1, "ab"},
        {"12^1^", 1, 1, "12"},   {"12^1^", 2, 1, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MyUtils::CopyFields(c.s, c.first, c.count, '^'), c.result)
            << c.s << ' ' << c.first << ' ' << c.count;
}
