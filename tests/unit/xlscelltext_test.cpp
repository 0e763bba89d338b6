// The text of a workbook cell in a record line, for a fixed locale.
#include <gtest/gtest.h>

#include <cmath>

#include "CellText.h"
#include "Cp1251.h"

using records::CellConversionError;
using records::CellValue;
using records::FixedCellTextLocale;

namespace {

std::string textOf(const CellValue& value, std::u16string separator = u",")
{
    return records::cellText(value, FixedCellTextLocale(std::move(separator)));
}

TEST(CellText, NumbersKeepFifteenSignificantDigitsAndTheLocaleSeparator)
{
    const struct {
        double number;
        const char* text;
    } cases[] = {
        {42, "42"},
        {-0.5, "-0,5"},
        {3.14159, "3,14159"},
        {1234567.125, "1234567,125"},
        {0.1 + 0.2, "0,3"}, // the 17th digit does not show
        {1.0 / 3, "0,333333333333333"},
        {999999999999999, "999999999999999"},
        {1e15, "1E+15"},
        {123456789012345678.0, "1,23456789012346E+17"},
        {1e20, "1E+20"},
        {0.0001, "0,0001"},
        {0.00001, "1E-05"},
        {-0.0, "0"},
        {0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(CellValue::makeNumber(c.number)), c.text) << c.number;

    EXPECT_EQ(textOf(CellValue::makeNumber(-2.25), u"."), "-2.25");
    EXPECT_THROW(textOf(CellValue::makeNumber(std::nan(""))), CellConversionError);
    EXPECT_THROW(textOf(CellValue::makeNumber(HUGE_VAL)), CellConversionError);
}

TEST(CellText, DatesShowTheShortDateAndATimeOfDayOnlyWhenThereIsOne)
{
    const struct {
        double days;
        const char* text;
    } cases[] = {
        {45322, "31.01.2024"},
        {45322 + 485.0 / 1440, "31.01.2024 08:05"},
        {45322 + 0.5 - 0.4 / 86400, "31.01.2024 12:00"}, // rounded to the second
        {45322 + 1 - 0.4 / 86400, "01.02.2024"},         // rounds up to the next midnight
        {0.75, "18:00"},                                 // a time alone
        {0, "00:00"},
        {2, "01.01.1900"},
        {60, "28.02.1900"},
        {61, "01.03.1900"},
        {36585, "29.02.2000"},
        {2958465, "31.12.9999"},
        {-1, "29.12.1899"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(CellValue::makeDate(c.days)), c.text) << c.days;

    EXPECT_THROW(textOf(CellValue::makeDate(2958466)), CellConversionError);
    EXPECT_THROW(textOf(CellValue::makeDate(std::nan(""))), CellConversionError);
}

TEST(CellText, TextBooleansEmptyAndErrors)
{
    EXPECT_EQ(textOf(CellValue::makeText(u"Иван \"Иванов\"; инж.\n")),
              cp1251::fromUtf8("Иван \"Иванов\"; инж.\n")); // the line joins ';' later
    EXPECT_EQ(textOf(CellValue::makeText(u"Ωmega €")), cp1251::fromUtf8("?mega €"));
    EXPECT_EQ(textOf(CellValue::makeText(u"")), "");
    EXPECT_EQ(textOf(CellValue {}), "");
    EXPECT_EQ(textOf(CellValue::makeBoolean(true)), "-1");
    EXPECT_EQ(textOf(CellValue::makeBoolean(false)), "0");
    EXPECT_THROW(textOf(CellValue::makeError(0x07)), CellConversionError);
}

} // namespace
