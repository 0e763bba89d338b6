#include "Cp1251.h"
#include "NamePass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using records::NamePassOptions;

namespace {

std::string cp(std::string_view utf8) { return cp1251::fromUtf8(utf8); }
std::string utf8(std::string_view bytes) { return cp1251::toUtf8(bytes); }

// Options as the window starts, changed by a few words: "no1" clears CheckBox1,
// "no2" clears CheckBox2, "+3" ticks CheckBox3.
NamePassOptions options(std::string_view changes = "")
{
    NamePassOptions o;
    if (changes.find("no1") != std::string_view::npos)
        o.clearExtraWords = false;
    if (changes.find("no2") != std::string_view::npos)
        o.titleSpace = false;
    if (changes.find("+3") != std::string_view::npos)
        o.middleInitial = true;
    return o;
}

std::string field(std::string_view in, const NamePassOptions& o)
{
    return utf8(records::normaliseField(cp(in), o));
}

std::string line(std::string_view in, const NamePassOptions& o,
                 int semicolonsBefore = records::kSemicolonsBeforeName)
{
    return utf8(records::normaliseLine(cp(in), o, semicolonsBefore));
}

std::string repeatWords(std::string_view word, int count, std::string_view separator = " ")
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += separator;
        s += word;
    }
    return s;
}

} // namespace

TEST(NamePass, StartsWithTheWindowsTicks)
{
    const NamePassOptions o;
    EXPECT_TRUE(o.clearExtraWords);
    EXPECT_TRUE(o.titleSpace);
    EXPECT_FALSE(o.middleInitial);
}

// The name field on its own, and the same field as field 4 of a whole line whose head
// and tail must come out as the pass leaves them. The field alone is not trimmed: a cut
// at the third word start keeps that space, and only the line loses it.
TEST(NamePass, WorkedNames)
{
    struct Case {
        const char* in;
        const char* changes; // besides CheckBox3
        const char* plain;   // CheckBox3 not ticked
        const char* initial; // CheckBox3 ticked
    };
    const Case cases[] = {
        {"ИВАНОВ", "", "Иванов", "Иванов"},
        {"ИВАН ГЕОРГИЕВ", "", "Иван Георгиев", "Иван Георгиев"},
        {"ТЕХНИК ТЕЛЕКОМ.", "", "Техник Телеком.", "Техник Телеком."},
        {"ИВАН ПЕТРОВ ГЕОРГИЕВ", "", "Иван Петров Георгиев", "Иван П. Георгиев"},
        {"ИВАН ПЕТРОВ ГЕОРГИЕВ ДОП", "", "Иван Петров Георгиев ", "Иван П. Георгиев "},
        {"ИВАН ПЕТРОВ ГЕОРГИЕВ ДОП", "no1", "Иван Петров Георгиев доп", "Иван П. Георгиев доп"},
        {"инж. ИВАН ПЕТРОВ ГЕОРГИЕВ", "", "инж. Иван Петров Георгиев", "инж. Иван П. Георгиев"},
        {"инж.ИВАН ПЕТРОВ ГЕОРГИЕВ", "", "инж. Иван Петров Георгиев", "инж. Иван П. Георгиев"},
        {"инж.ИВАН ПЕТРОВ ГЕОРГИЕВ", "no2", "инж.Иван Петров Георгиев", "инж.Иван П. Георгиев"},
        {"инж. ИВАНОВ", "", "инж. Иванов", "инж. Иванов"},
        {"ИВАНОВА-ПЕТРОВА", "", "Иванова-Петрова", "Иванова-Петрова"},
        {"ЁЛКА ИВАНОВА", "", "Ёлка Иванова", "Ёлка Иванова"},
        // A hyphen clears the capital flag as a word start does; the word starts stay.
        {"ГЕОРГИ ПЕТРОВ ХРИСТОВ-ПЕНЕВ", "", "Георги Петров Христов-Пенев", "Георги П. Христов-Пенев"},
        {"МАРИЯ-ЕЛЕНА ИВАНОВА", "", "Мария-Елена Иванова", "Мария-Елена Иванова"},
        {"ИВАН ПЕТРОВ ГЕОРГИЕВ ДОП-ДОП", "no1", "Иван Петров Георгиев доп-Доп", "Иван П. Георгиев доп-Доп"},
        {"ИВАН --ПЕТРОВ-", "", "Иван --Петров-", "Иван --Петров-"},
        // Ё is a capital whose small letter is ё.
        {"ЁРДАН ПЁТРОВ", "", "Ёрдан Пётров", "Ёрдан Пётров"},
        {"ЁЁ ИЁ", "", "Ёё Иё", "Ёё Иё"},
        {"Иван петров", "", "Иван петров", "Иван петров"},
        {"иван петров георгиев", "", "иван петров георгиев", "иван п. георгиев"},
        {"IVAN PETROV", "", "IVAN PETROV", "IVAN PETROV"},
        // Two spaces: only the second begins a word, both stay.
        {"ИВАН  ПЕТРОВ", "", "Иван  Петров", "Иван  Петров"},
    };
    const std::string head = "К-17;ТЕХНИК ТЕЛЕКОМ.;\"ОТД\";";
    for (const Case& c : cases) {
        for (bool initial : {false, true}) {
            NamePassOptions o = options(c.changes);
            o.middleInitial = initial;
            const std::string expected = initial ? c.initial : c.plain;
            SCOPED_TRACE(std::string(c.in) + (initial ? " / CheckBox3" : "") + " " + c.changes);
            EXPECT_EQ(field(c.in, o), expected);
            std::string inLine = expected;
            if (inLine.ends_with(' '))
                inLine.pop_back();
            EXPECT_EQ(line(head + c.in + ";\"01.02.03\";;", o), head + inLine + ";01.02.03");
        }
    }
}

TEST(NamePass, WholeLinesAroundTheNameField)
{
    struct Case {
        const char* in;
        const char* changes;
        const char* out;
    };
    const Case cases[] = {
        // Head, job title and department untouched; quotes stay outside the tail.
        {"\"К-17\";ТЕХНИК;ОТД;ИВАН \"ВАНКО\" ПЕТРОВ;\"01.02.03\";",
         "", "\"К-17\";ТЕХНИК;ОТД;Иван \"Ванко\" Петров;01.02.03"},
        // Trailing ';' go before the quotes do.
        {"К-17;ТЕХНИК;ОТД;ИВАН;АБВ;;;", "", "К-17;ТЕХНИК;ОТД;Иван;АБВ"},
        {"К-17;ТЕХНИК;ОТД;ИВАН;АБВ;\"\"", "", "К-17;ТЕХНИК;ОТД;Иван;АБВ;"},
        // No tail.
        {"К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ГЕОРГИЕВ", "", "К-17;ТЕХНИК;ОТД;Иван Петров Георгиев"},
        // "инж." in another field still hides a word start at position 5.
        {"К-17;инж.;ОТД;ИВАН ПЕТРОВ;01.02.03", "", "К-17;инж.;ОТД;Иван петров;01.02.03"},
        {"К-17;ТЕХНИК;ОТД;ИВАНОВ ПЕТРОВ;инж.", "", "К-17;ТЕХНИК;ОТД;Иванов Петров;инж."},
        // A leading space of the name is its first word start and stays after the head.
        {"К-17;ТЕХНИК;ОТД; ИВАН ПЕТРОВ;01.02.03", "+3", "К-17;ТЕХНИК;ОТД; И. Петров;01.02.03"},
        {"К-17;ТЕХНИК;ОТД; ИВАН ПЕТРОВ;01.02.03", "", "К-17;ТЕХНИК;ОТД; Иван Петров;01.02.03"},
        // Leading blanks of the line go.
        {" \t К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ", "", "К-17;ТЕХНИК;ОТД;Иван Петров"},
        // A name that is only the title gets a space that the trim takes again.
        {"К-17;ТЕХНИК;ОТД;инж.;01.02.03", "", "К-17;ТЕХНИК;ОТД;инж.;01.02.03"},
        {"К-17;ТЕХНИК;ОТД;инж.", "", "К-17;ТЕХНИК;ОТД;инж."},
        // A space at the very end of the line begins a word, one before ';' does not.
        {"К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ", "+3", "К-17;ТЕХНИК;ОТД;Иван П."},
        {"К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ;01", "+3", "К-17;ТЕХНИК;ОТД;Иван Петров;01"},
        // An empty name field.
        {"К-17;ТЕХНИК;ОТД;", "", "К-17;ТЕХНИК;ОТД;"},
        {"К-17;ТЕХНИК;ОТД;;\"01\";;", "", "К-17;ТЕХНИК;ОТД;;01"},
        // Fewer ';' than the name needs: kept as it is, only trimmed.
        {"  К-17;ТЕХНИК;\"ОТД\" ИВАН\t", "", "К-17;ТЕХНИК;\"ОТД\" ИВАН"},
        {"ИВАН ПЕТРОВ ГЕОРГИЕВ", "", "ИВАН ПЕТРОВ ГЕОРГИЕВ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(line(c.in, options(c.changes)), c.out);
    }
}

// With one ';' before the field the job title is the field that is re-cased.
TEST(NamePass, JobTitleCutWithOneSemicolon)
{
    const std::string in = "К-17;ТЕХНИК ТЕЛЕКОМ.;\"ОТД\";ИВАН ПЕТРОВ;01.02.03;;";
    EXPECT_EQ(line(in, options(), 1), "К-17;Техник Телеком.;ОТД;ИВАН ПЕТРОВ;01.02.03");
    EXPECT_EQ(line(in, options()), "К-17;ТЕХНИК ТЕЛЕКОМ.;\"ОТД\";Иван Петров;01.02.03");

    EXPECT_EQ(line("К-17;ИВАН ПЕТРОВ ГЕОРГИЕВ", options(), 1), "К-17;Иван Петров Георгиев");
    EXPECT_EQ(line("К-17;инж.ИВАН;ОТД", options(), 1), "К-17;инж. Иван;ОТД");
}

TEST(NamePass, DropsShortLinesAndKeepsTheOrder)
{
    const std::vector<std::string> in = {
        cp("123456789"),                          // 9: dropped
        cp("1234567890"),                         // 10, no name field: kept
        "",                                       // dropped
        cp("          "),                         // ten spaces: an empty line that stays
        cp("ИВАН ПЕТР"),                          // 9 letters: dropped
        cp("1;2;3;ИВАН"),                         // 10 letters
        cp("К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ;01.02.03;;"),
    };
    const std::vector<std::string> expected = {
        "1234567890",
        "",
        "1;2;3;Иван",
        "К-17;ТЕХНИК;ОТД;Иван Петров;01.02.03",
    };
    std::vector<std::string> out;
    for (const std::string& s : records::normaliseLines(in, options()))
        out.push_back(utf8(s));
    EXPECT_EQ(out, expected);
}

TEST(NamePass, ManyWordStarts)
{
    // 40 words: 39 word starts, 40 with a leading space.
    const std::string words = repeatWords("ДУМА", 40);
    const std::string rest = repeatWords("дума", 37);
    EXPECT_EQ(field(words, options()), "Дума Дума Дума "); // the line trims the space
    EXPECT_EQ(field(words, options("no1")), "Дума Дума Дума " + rest);
    EXPECT_EQ(field(words, options("no1 +3")), "Дума Д. Дума " + rest);
    EXPECT_EQ(field(" " + words, options()), " Дума Дума ");
    EXPECT_EQ(line("1;2;3;" + words + ";;", options("+3")), "1;2;3;Дума Д. Дума");

    const std::string letters = repeatWords("А", 100);
    EXPECT_EQ(field(letters, options("no1")), "А А А " + repeatWords("а", 97));
}

// Word start positions are 16-bit: a space further into the field than that is an
// ordinary character, never a word start matched at a wrapped-around position.
TEST(NamePass, VeryLongNameIsNotCutShort)
{
    const std::string longWord(65535, '\xC3'); // Г ...
    const std::string in = cp("ИВАН ПЕТРОВ ") + longWord + cp(" ДОП");
    const std::string out = records::normaliseField(in, options());
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(utf8(out.substr(0, 13)), "Иван Петров Г");
    EXPECT_EQ(out.substr(13, 65534), std::string(65534, '\xE3')); // г ...
    EXPECT_EQ(utf8(out.substr(out.size() - 4)), " доп");
}

// morvel-batch's pass reads the file and writes its result in pieces; whatever the
// pieces, it writes the bytes of the window's pass.
TEST(NamePass, PassInPiecesWritesTheWindowsText)
{
    const std::string file = cp("К-17;ТЕХНИК;ОТД;ИВАН ПЕТРОВ ГЕОРГИЕВ ДОП;01.02.03;;\r\n"
                                "К-18;ИНЖЕНЕР;\"ОТД\";инж.ИВАН ПЕТРОВ;01.02.03\n"
                                "К-1;2;3;4\r"
                                "\r\n"
                                "          \r\r\n"
                                "К-19;ОПЕРАТОР;ОТД; МАРИЯ  ИВАНОВА;\"02.03.04\";\r\n"
                                "1234567890");
    for (const NamePassOptions& o : {options(), options("no1 no2 +3")}) {
        const std::string window = records::namePass(records::RecordText::fromBytes(file), o).toBytes();
        for (const std::size_t piece : {std::size_t {1}, std::size_t {3}, std::size_t {4096}}) {
            std::size_t at = 0;
            std::string written;
            records::streamNamePass(
                [&](char* buffer, std::size_t size) {
                    const std::size_t n = std::min({size, piece, file.size() - at});
                    std::memcpy(buffer, file.data() + at, n);
                    at += n;
                    return n;
                },
                [&](std::string_view bytes) { written += bytes; }, o);
            EXPECT_EQ(written, window) << "pieces of " << piece;
        }
    }
}

TEST(NamePass, TheSurnameIsTheLastWordOfTheName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Иван Петров Иванов", "Иванов"},
        {"ИВАН ПЕТРОВ", "ПЕТРОВ"},
        {"Мария Иванова-Петрова", "Иванова-Петрова"}, // a hyphenated surname is one word
        {"Иван  Петров  Иванов  ", "Иванов"},        // runs of spaces part words once
        {"  Иван Петров Иванов", "Иванов"},          // spaces before the name are no word
        {"ГЕОРГИ СТОЯНОВ ИВАНОВ (ВРЕМЕННО)", "ИВАНОВ"}, // extra words follow the surname
        {"Иван Петров Иванов - стажант до 2025", "Иванов"},
        {"инж. Петър Тодоров Петров", "Петров"},     // the title goes with the first name
        {"инж. Петър Тодоров", "Тодоров"},
        {"инж. Петър Тодоров Петров (временно)", "Петров"},
        {"инж. Тодоров", "Тодоров"},
        {"инж.Тодоров", "Тодоров"},                   // the title written onto it
        {"Елена", "Елена"},
        {"инж.", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& [name, surname] : cases)
        EXPECT_EQ(utf8(records::surname(cp(name))), surname) << name;
}
