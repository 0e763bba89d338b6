// The text of a workbook cell in a record line, for a fixed locale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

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
        // Before 30 December 1899 the day is the one at or before the value, and the
        // time counts on from its midnight.
        {-0.25, "29.12.1899 18:00"},
        {-36397.75, "05.05.1800 06:00"},
        {-1.5, "28.12.1899 12:00"},
        {-657434 + 0.5, "01.01.0100 12:00"},
        {-0.4 / 86400, "00:00"}, // rounds up to the midnight of day 0: a time alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(CellValue::makeDate(c.days)), c.text) << c.days;

    EXPECT_THROW(textOf(CellValue::makeDate(2958466)), CellConversionError);
    EXPECT_THROW(textOf(CellValue::makeDate(std::nan(""))), CellConversionError);
}

TEST(CellText, TextBooleansEmptyAndErrors)
{
    // A server hands text over in Windows-1251 already, characters the code page lacks
    // as '?'; the text passes as it stands.
    const std::string name = cp1251::fromUtf8("Иван \"Иванов\"; инж.\n");
    EXPECT_EQ(textOf(CellValue::makeText(name)), name); // the line joins ';' later
    const std::string omega = cp1251::fromUtf16(u"Ωmega €");
    EXPECT_EQ(textOf(CellValue::makeText(omega)), cp1251::fromUtf8("?mega €"));
    EXPECT_EQ(textOf(CellValue::makeText("")), "");
    EXPECT_EQ(textOf(CellValue {}), "");
    EXPECT_EQ(textOf(CellValue::makeBoolean(true)), "-1");
    EXPECT_EQ(textOf(CellValue::makeBoolean(false)), "0");
    EXPECT_THROW(textOf(CellValue::makeError(0x07)), CellConversionError);
}

} // namespace

namespace {

// Doubles of the kinds a sheet holds and of every other kind: whole numbers, decimals
// of a few places, values around the switches to exponents, and random bit patterns.
std::vector<double> manyDoubles()
{
    std::mt19937_64 random(1251);
    std::vector<double> numbers;
    const double powers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e9, 1e12, 1e15, 1e18};
    for (int n = 0; n < 200000; ++n) {
        const uint64_t bits = random();
        double d = 0;
        switch (n % 6) {
        case 0: // whole numbers of up to 18 digits
            d = static_cast<double>(static_cast<int64_t>(bits % 2000000000000000000ull) - 1000000000000000000ll)
                / powers[random() % 11] * powers[random() % 11];
            d = std::trunc(d);
            break;
        case 1: // decimals of 1 to 10 places
            d = static_cast<double>(static_cast<int64_t>(bits % 20000000000ull) - 10000000000ll) / powers[random() % 11];
            break;
        case 2: // around 0.0001 and 1E+15
            d = (n % 12 < 6 ? 1e-4 : 1e15) * (1 + (static_cast<double>(bits % 2001) - 1000) * 1e-12);
            break;
        case 3: // money and dates with their times
            d = static_cast<double>(bits % 10000000) / 100 + (n % 2 ? 0 : 45000.0 / 86400);
            break;
        default: // any finite double
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d))
                d = 1.0 / 3;
        }
        numbers.push_back(n % 2 ? -d : d);
    }
    return numbers;
}

} // namespace

TEST(CellText, TheShortWayWritesNumbersAsTheGeneralWayDoes)
{
    std::size_t shortWritten = 0;
    for (const double d : manyDoubles()) {
        std::string general, shorter;
        records::appendGeneralNumberText(d, ",", general);
        if (records::appendShortNumberText(d, ",", shorter)) {
            ++shortWritten;
            ASSERT_EQ(shorter, general) << std::hexfloat << d;
        } else {
            ASSERT_EQ(shorter, "");
        }
    }
    EXPECT_GT(shortWritten, 60000u); // most numbers of the kinds a sheet holds take the short way
}

TEST(CellText, ALocaleIsAskedOnceForItsSeparatorAndEachDateAndTime)
{
    struct CountingLocale : FixedCellTextLocale {
        mutable int separators = 0, dates = 0, times = 0;
        std::u16string decimalSeparator() const override { return ++separators, FixedCellTextLocale::decimalSeparator(); }
        std::u16string shortDate(int y, int m, int d) const override { return ++dates, FixedCellTextLocale::shortDate(y, m, d); }
        std::u16string shortTime(int h, int m, int s) const override { return ++times, FixedCellTextLocale::shortTime(h, m, s); }
    } locale;
    records::CellTextWriter writer(locale);
    const std::vector<CellValue> row = {CellValue::makeNumber(2.5), CellValue::makeDate(45322.5), CellValue::makeDate(45322),
                                        CellValue::makeDate(0.5), CellValue::makeNumber(0.25)};
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(writer.recordLine(row), "2,5;31.01.2024 12:00;31.01.2024;12:00;0,25");
    EXPECT_EQ(locale.separators, 1);
    EXPECT_EQ(locale.dates, 1);
    EXPECT_EQ(locale.times, 1);
}
