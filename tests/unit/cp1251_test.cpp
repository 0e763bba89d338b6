/*
 * Tests the conversions between the one-byte Cyrillic code page and UTF-8 or UTF-16. It covers the
 * full alphabet both ways, the letters and signs outside the main block, and the '?' written for
 * any character the page lacks or any malformed input. It also checks that every one of the 256
 * byte values survives a round trip, that comparison ignores case, and that appendFromUtf8 gives
 * what the converter gives.
 */
#include "Cp1251.h"

#include <gtest/gtest.h>

namespace {

// Turns each value into one char, so code-page bytes above 0x7F can be listed by number.
std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace

TEST(Cp1251, CyrillicAlphabetBothWays)
{
    // Bytes 0xC0 to 0xFF are the 64 letters in alphabet order, capitals first. That is why the
    // UTF-16 form is 64 units long, starting with 'А' and ending with 'я'.
    std::string all;
    for (int b = 0xC0; b <= 0xFF; ++b)
        all += static_cast<char>(b);
    const std::string utf8 = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
    EXPECT_EQ(cp1251::toUtf8(all), utf8);
    EXPECT_EQ(cp1251::fromUtf8(utf8), all);

    const std::u16string utf16 = cp1251::toUtf16(all);
    ASSERT_EQ(utf16.size(), 64u);
    EXPECT_EQ(utf16.front(), u'А');
    EXPECT_EQ(utf16.back(), u'я');
    EXPECT_EQ(cp1251::fromUtf16(utf16), all);
}

TEST(Cp1251, SpecialLettersAndSigns)
{
    struct Case {
        const char* utf8;
        std::string cp;
    };
    const Case cases[] = {
        {"Ё", bytes({0xA8})},
        {"ё", bytes({0xB8})},
        {"№", bytes({0xB9})},
        {" №", bytes({0x20, 0xB9})},
        {"К-5000;", bytes({0xCA, '-', '5', '0', '0', '0', ';'})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1251::fromUtf8(c.utf8), c.cp) << c.utf8;
        EXPECT_EQ(cp1251::toUtf8(c.cp), c.utf8) << c.utf8;
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(cp1251::fromUtf8("a€b"), bytes({'a', 0x88, 'b'})); // the euro sign is in it
    EXPECT_EQ(cp1251::fromUtf8("aΩb"), "a?b");
    EXPECT_EQ(cp1251::fromUtf8("中文"), "??");
    EXPECT_EQ(cp1251::fromUtf8("x😀y"), "x?y");           // one character, one '?'
    EXPECT_EQ(cp1251::fromUtf16(u"x\U0001F600y"), "x?y"); // a surrogate pair likewise
    EXPECT_EQ(cp1251::fromUtf8("a\xFF" "b"), "a?b");     // bytes that are not UTF-8
}

// Even bytes with no letter of their own, control bytes among them, come back unchanged through
// either form.
TEST(Cp1251, EveryByteSurvivesARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(cp1251::fromUtf16(cp1251::toUtf16(all)), all);
    EXPECT_EQ(cp1251::fromUtf8(cp1251::toUtf8(all)), all);
}

// Case folding covers Cyrillic letters as well as ASCII. Each letter matches only its own other
// case, so 'е' and 'ё' stay different. A string that is only the start of the other does not
// match.
TEST(Cp1251, CaseInsensitiveComparison)
{
    EXPECT_TRUE(cp1251::equalsIgnoringCase("russian_charset", "RUSSIAN_CHARSET"));
    EXPECT_TRUE(cp1251::equalsIgnoringCase(cp1251::fromUtf8("Принтер Ёлка"),
                                           cp1251::fromUtf8("пРИНТЕР ёЛКА")));
    EXPECT_FALSE(cp1251::equalsIgnoringCase("RUSSIAN", "RUSSIAN_CHARSET"));
    EXPECT_FALSE(cp1251::equalsIgnoringCase(cp1251::fromUtf8("е"), cp1251::fromUtf8("ё")));
}

// The fast conversion of the workbook readers gives what the converter through UTF-16
// gives, for every character the code page holds and for what it lacks.
TEST(Cp1251, Utf8AppendedAsTheConverterWritesIt)
{
    // Byte 0 is left out. The other 255 bytes go through toUtf8 and then back through
    // appendFromUtf8, which must add after the "x" already in the output rather than replace it.
    std::string every;
    for (int b = 1; b <= 0xFF; ++b)
        every += static_cast<char>(b);
    const std::string utf8 = cp1251::toUtf8(every);
    std::string appended = "x";
    cp1251::appendFromUtf8(utf8, appended);
    EXPECT_EQ(appended, "x" + every);

    // Each character the page lacks becomes one '?'. So does each stray continuation byte and each
    // sequence cut short. A four-byte character gives a single '?', and a stray byte before "a"
    // still lets "a" through.
    const struct {
        const char* utf8;
        std::string bytes;
    } cases[] = {
        {"Ωmega \xF0\x9F\x98\x80 €", "?mega ? \x88"},
        {"Ёё Ѓ ѓ", bytes({0xA8, 0xB8, ' ', 0x81, ' ', 0x83})},
        {"a\xD0", "a?"},      // cut short
        {"\xD0" "a", "?a"},   // no continuation byte
        {"\x80\xBF", "??"},   // continuation bytes alone
    };
    for (const auto& c : cases) {
        std::string out;
        cp1251::appendFromUtf8(c.utf8, out);
        EXPECT_EQ(out, c.bytes) << c.utf8;
    }
}
