// Record files in UTF-8 and UTF-16: finding the encoding, converting to Windows-1251,
// and what the user is told.
#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "Files.h"
#include "NamePass.h"
#include "RecordEncoding.h"
#include "RecordText.h"

namespace {

namespace fs = std::filesystem;
using records::EncodingReport;
using records::FoundEncoding;
using records::TextEncoding;

const fs::path Data = MORVEL_TEST_DATA;
const fs::path SampleList = "/work/shared/samples/employees.csv";

// `utf8` in another Unicode form, as iconv writes it ("UTF-16LE", "UTF-16BE").
std::string encoded(const std::string& utf8, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* at = out.data();
    size_t inLeft = utf8.size(), outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &at, &outLeft), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
std::string utf16le(const std::string& utf8) { return encoded(utf8, "UTF-16LE"); }
std::string utf16be(const std::string& utf8) { return encoded(utf8, "UTF-16BE"); }
std::string cp(const std::string& utf8) { return cp1251::fromUtf8(utf8); }

const std::string Utf8Mark = "\xEF\xBB\xBF";
const std::string Le = "\xFF\xFE", Be = "\xFE\xFF";

// Every record line of the Windows-1251 text files among the test data.
std::vector<std::string> fixtureLines()
{
    std::vector<std::string> lines;
    for (const fs::path& file : {Data / "employees.csv", SampleList}) {
        const records::RecordText text = records::RecordText::fromBytes(base::readFileBytes(file));
        for (std::size_t i = 0; i < text.count(); ++i)
            lines.emplace_back(text.line(i));
    }
    return lines;
}

TEST(RecordEncoding, MarksAndValidUtf8DecideTheEncoding)
{
    const struct {
        const char* name;
        std::string bytes;
        FoundEncoding found;
    } cases[] = {
        {"empty", "", FoundEncoding::Cp1251},
        {"ASCII", "1;a;b;c;d\r\n", FoundEncoding::Cp1251},
        {"Windows-1251 Cyrillic", cp("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003"), FoundEncoding::Cp1251},
        {"UTF-8 Cyrillic", "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ", FoundEncoding::Utf8},
        {"UTF-8 mark, then ASCII", Utf8Mark + "a;b", FoundEncoding::Utf8},
        {"UTF-8 mark alone", Utf8Mark, FoundEncoding::Utf8},
        {"UTF-16 LE mark", Le + utf16le("а;б"), FoundEncoding::Utf16LE},
        {"UTF-16 BE mark", Be + utf16be("а;б"), FoundEncoding::Utf16BE},
        {"UTF-16 LE mark alone", Le, FoundEncoding::Utf16LE},
        // Without a mark, UTF-16 has the NULs of its ASCII characters at one kind of place.
        {"UTF-16 LE without a mark", utf16le("К-1;Иван;"), FoundEncoding::Utf16LE},
        {"UTF-16 BE without a mark", utf16be("К-1;Иван;"), FoundEncoding::Utf16BE},
        {"NULs at both kinds of place", std::string("a\0b\0\0c\0", 7) + cp("Иван"), FoundEncoding::Cp1251},
        {"a single NUL", cp("Иван") + std::string(1, '\0'), FoundEncoding::Cp1251},
        // Valid UTF-8 up to bytes that are no UTF-8: UTF-8 when those are few and on one
        // line, Windows-1251 otherwise.
        {"valid UTF-8, then a Windows-1251 letter", "Иван Петров;" + cp("Ж"), FoundEncoding::Utf8},
        {"valid UTF-8, then more Windows-1251 bytes than it has characters", "Иван;" + cp("Петров"),
         FoundEncoding::Cp1251},
        {"valid UTF-8, then Windows-1251 letters on two lines", "Иван Петров\r\n" + cp("Ж") + "\r\nПетров\r\n" + cp("Ж"),
         FoundEncoding::Cp1251},
        {"valid UTF-8, then a Windows-1251 line, then UTF-8 again", "Иван Петров\n" + cp("Жаба") + "\nПетров Иванов",
         FoundEncoding::Utf8},
        {"a sequence cut off by the end", std::string("Иван\xD0", 9), FoundEncoding::Utf8},
        {"a Windows-1251 letter and Ё that make a valid pair, then more", cp("ВЁЛКА"), FoundEncoding::Cp1251},
        {"overlong form", "a\xC0\x80", FoundEncoding::Cp1251},
        {"surrogate in UTF-8", "a\xED\xA0\x80", FoundEncoding::Cp1251},
        {"past U+10FFFF", "a\xF4\x90\x80\x80", FoundEncoding::Cp1251},
        {"four-byte character", "a\xF0\x9F\x98\x80", FoundEncoding::Utf8},
        {"Windows-1251 letter and Ё that make a valid pair", cp("ВЁ"), FoundEncoding::Utf8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::detectEncoding(c.bytes), c.found) << c.name;
        // Fed byte by byte, as a file read in small pieces, the answer is the same.
        records::EncodingDetector detector;
        for (const char byte : c.bytes)
            if (detector.feed(std::string_view(&byte, 1)))
                break;
        EXPECT_EQ(detector.finish(), c.found) << c.name << " (byte by byte)";
    }
}

// The rule must never take a Windows-1251 list for UTF-8, and must take every UTF-8 list
// for UTF-8: the sample list, every line of the test fixtures, and random names.
TEST(RecordEncoding, Windows1251ListsAreNeverTakenForUtf8)
{
    const std::string sample = base::readFileBytes(SampleList);
    EXPECT_EQ(records::detectEncoding(sample), FoundEncoding::Cp1251);
    EXPECT_EQ(records::detectEncoding(cp1251::toUtf8(sample)), FoundEncoding::Utf8);

    for (const std::string& line : fixtureLines()) {
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        EXPECT_EQ(records::detectEncoding(line), FoundEncoding::Cp1251) << cp1251::toUtf8(line);
        EXPECT_EQ(records::detectEncoding(cp1251::toUtf8(line)), ascii ? FoundEncoding::Cp1251 : FoundEncoding::Utf8)
            << cp1251::toUtf8(line);
    }

    // Random names of two or three words (first name, surname, a hyphenated part),
    // capitalised or in capitals, of letters that take Ё as often as Russian does, some
    // with the title in front.
    std::mt19937 random(1251);
    const std::string capitals = cp("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"), small = cp("абвгдежзийклмнопрстуфхцчшщъыьэюя");
    const auto letter = [&](bool capital) {
        if (random() % 200 == 0)
            return cp(capital ? "Ё" : "ё");
        const std::string& from = capital ? capitals : small;
        return std::string(1, from[random() % from.size()]);
    };
    for (int n = 0; n < 100000; ++n) {
        std::string name = random() % 5 == 0 ? cp("инж.") : "";
        const bool inCapitals = random() % 2 == 0;
        const int words = 2 + static_cast<int>(random() % 2);
        for (int w = 0; w < words; ++w) {
            if (w > 0 || !name.empty())
                name += random() % 8 == 0 ? "-" : " ";
            const int length = 3 + static_cast<int>(random() % 10);
            for (int i = 0; i < length; ++i)
                name += letter(inCapitals || i == 0);
        }
        ASSERT_EQ(records::detectEncoding(name), FoundEncoding::Cp1251) << cp1251::toUtf8(name);
        ASSERT_EQ(records::detectEncoding(cp1251::toUtf8(name)), FoundEncoding::Utf8) << cp1251::toUtf8(name);
    }
}

TEST(RecordEncoding, TextIsConvertedToWindows1251WithItsLineRules)
{
    const std::string smile = "\xF0\x9F\x98\x80"; // U+1F600, outside the Basic Multilingual Plane
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding asked;
        std::string text; // the record text's bytes
        EncodingReport report;
    } cases[] = {
        {"Windows-1251 stays as it is", cp("Иван\r\n") + Utf8Mark, TextEncoding::Auto, cp("Иван\r\n") + Utf8Mark,
         {FoundEncoding::Cp1251, 0, 0}},
        {"UTF-8 without a mark", "К-1;Иван Петров\r\nК-2;Ёлка\r\n", TextEncoding::Auto,
         cp("К-1;Иван Петров\r\nК-2;Ёлка\r\n"), {FoundEncoding::Utf8, 0, 0}},
        {"UTF-8 mark dropped", Utf8Mark + "a;б", TextEncoding::Auto, cp("a;б"), {FoundEncoding::Utf8, 0, 0}},
        {"UTF-16 LE", Le + utf16le("К-1;Иван\r\nК-2;€"), TextEncoding::Auto, cp("К-1;Иван\r\nК-2;€"),
         {FoundEncoding::Utf16LE, 0, 0}},
        {"UTF-16 BE", Be + utf16be("К-1;Иван\nК-2"), TextEncoding::Auto, cp("К-1;Иван\r\nК-2"),
         {FoundEncoding::Utf16BE, 0, 0}},
        // Lines end with CR LF, a lone LF and a lone CR: the third line has the first
        // character without a form.
        {"characters without a form", "а\r\nб\nΩ в\rг ∑ " + smile, TextEncoding::Auto, cp("а\r\nб\r\n? в\r\nг ? ?"),
         {FoundEncoding::Utf8, 3, 3}},
        {"a character outside the plane is one '?' in UTF-16", Le + utf16le("а\r\n\r\n" + smile + "б"),
         TextEncoding::Auto, cp("а\r\n\r\n?б"), {FoundEncoding::Utf16LE, 1, 3}},
        {"a surrogate alone", Le + std::string("a\0\x00\xDC" "b\0\x00\xD8", 8), TextEncoding::Auto, "a?b?",
         {FoundEncoding::Utf16LE, 2, 1}},
        {"an odd byte at the end", Be + std::string("\0a\0", 3), TextEncoding::Auto, "a?", {FoundEncoding::Utf16BE, 1, 1}},
        {"asked for Windows-1251: UTF-8 read as bytes", "Ж", TextEncoding::Cp1251, "Ж", {FoundEncoding::Cp1251, 0, 0}},
        {"asked for UTF-8: broken sequences become '?'", "а\n\xD0\xE2\x82;\xFF", TextEncoding::Utf8, cp("а\r\n??;?"),
         {FoundEncoding::Utf8, 3, 2}},
        {"asked for UTF-8: ASCII converted", "a;b", TextEncoding::Utf8, "a;b", {FoundEncoding::Utf8, 0, 0}},
        // Valid UTF-8 up to a line with bytes that are no UTF-8, by the line rules.
        {"UTF-8 with a Windows-1251 line", "К-1;Иван Петров\rК-2;" + cp("Жаба") + "\r\nК-3;Ёлка\r\n", TextEncoding::Auto,
         cp("К-1;Иван Петров\r\nК-2;????\r\nК-3;Ёлка\r\n"), {FoundEncoding::Utf8, 4, 2, 2}},
        {"UTF-8 with Windows-1251 lines", "К-1;Иван\n" + cp("Жаба") + "\n" + cp("Жаба"), TextEncoding::Auto,
         "К-1;Иван\r\n" + cp("Жаба") + "\r\n" + cp("Жаба"), {FoundEncoding::Cp1251, 0, 0, 2}},
        {"a UTF-8 character cut off at the end", "Иван\n\nПетров\xD0", TextEncoding::Auto, cp("Иван\r\n\r\nПетров?"),
         {FoundEncoding::Utf8, 1, 3, 3}},
        {"UTF-16 LE without a mark", utf16le("К-1;Иван\r\n"), TextEncoding::Auto, cp("К-1;Иван\r\n"),
         {FoundEncoding::Utf16LE, 0, 0}},
        {"UTF-16 BE without a mark", utf16be("К-1;Иван\r\n"), TextEncoding::Auto, cp("К-1;Иван\r\n"),
         {FoundEncoding::Utf16BE, 0, 0}},
        {"asked for UTF-16 without a mark: little-endian", utf16le("я"), TextEncoding::Utf16, cp("я"),
         {FoundEncoding::Utf16LE, 0, 0}},
        {"asked for UTF-16 with a big-endian mark", Be + utf16be("я"), TextEncoding::Utf16, cp("я"),
         {FoundEncoding::Utf16BE, 0, 0}},
        {"a file shorter than its mark is text", "\xEF\xBB", TextEncoding::Utf8, "?", {FoundEncoding::Utf8, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingReport report;
        const std::string text = records::recordFileText(c.bytes, c.asked, report);
        EXPECT_EQ(records::RecordText::fromBytes(text).toBytes(), c.text);
        EXPECT_EQ(report, c.report);

        // Converted piece by piece, with characters and marks split at every place, the
        // text and the report are the same.
        if (!report.converted())
            continue;
        for (std::size_t piece = 1; piece <= 5; ++piece) {
            records::RecordTextDecoder decoder(report.found, report.invalidLine);
            std::string pieces;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                decoder.decode(std::string_view(c.bytes).substr(at, piece), pieces);
            decoder.finish(pieces);
            EXPECT_EQ(pieces, text) << "pieces of " << piece;
            EXPECT_EQ(decoder.report(), c.report) << "pieces of " << piece;
        }
    }
}

class RecordEncodingFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("morvel-encoding-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& bytes)
    {
        base::writeFileAtomically(dir / name, bytes);
        return dir / name;
    }

    // The file read piece by piece, as morvel-batch normalise reads it.
    std::string streamed(const fs::path& path, TextEncoding asked, EncodingReport& report)
    {
        base::FileReader file(path);
        records::RecordFileReader reader(file, asked);
        std::string text;
        char buffer[1000];
        while (const std::size_t n = reader.read(buffer, sizeof buffer))
            text.append(buffer, n);
        report = reader.report();
        return text;
    }

    fs::path dir;
};

// The sample list in UTF-8 and UTF-16 loads to the very record text of the Windows-1251
// original, and the name pass over it gives the same lines.
TEST_F(RecordEncodingFiles, UnicodeCopiesOfTheSampleListLoadAsTheOriginal)
{
    const std::string original = base::readFileBytes(SampleList);
    const std::string utf8 = cp1251::toUtf8(original);
    const struct {
        const char* name;
        std::string bytes;
        FoundEncoding found;
    } copies[] = {
        {"utf8.csv", utf8, FoundEncoding::Utf8},
        {"utf8-mark.csv", Utf8Mark + utf8, FoundEncoding::Utf8},
        {"utf16le.csv", Le + utf16le(utf8), FoundEncoding::Utf16LE},
        {"utf16be.csv", Be + utf16be(utf8), FoundEncoding::Utf16BE},
    };
    const records::RecordText expected = records::loadRecordFile(SampleList);
    EXPECT_EQ(expected.toBytes(), original);
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        const fs::path path = write(c.name, c.bytes);
        const records::LoadedRecordFile loaded = records::openRecordFile(path);
        EXPECT_EQ(loaded.text, expected);
        EXPECT_EQ(loaded.encoding, (EncodingReport {c.found, 0, 0}));
        EXPECT_EQ(records::loadRecordFile(path), expected);
        EXPECT_EQ(records::namePass(records::loadRecordFile(path), {}), records::namePass(expected, {}));

        EncodingReport report;
        EXPECT_EQ(streamed(path, TextEncoding::Auto, report), original);
        EXPECT_EQ(report, loaded.encoding);
    }
    EncodingReport report;
    EXPECT_EQ(streamed(SampleList, TextEncoding::Auto, report), original);
    EXPECT_FALSE(report.converted());
}

// Read piece by piece, a long UTF-8 file has its characters split between pieces and is
// found UTF-8 only at its end; the encoding asked for wins over the one found.
TEST_F(RecordEncodingFiles, StreamedReadMatchesTheWholeFile)
{
    std::string utf8;
    for (int n = 0; n < 30000; ++n)
        utf8 += "К-" + std::to_string(n) + ";ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ " + (n == 20000 ? "Ω" : "")
            + (n == 25000 ? cp("Ж") : "") + ";01.02.2003\r\n";
    const fs::path path = write("long.csv", utf8);
    for (const TextEncoding asked : {TextEncoding::Auto, TextEncoding::Utf8, TextEncoding::Cp1251, TextEncoding::Utf16}) {
        const records::LoadedRecordFile whole = records::openRecordFile(path, asked);
        EncodingReport report;
        EXPECT_EQ(streamed(path, asked, report), whole.text.toBytes());
        EXPECT_EQ(report, whole.encoding);
    }
    EXPECT_EQ(records::openRecordFile(path).encoding, (EncodingReport {FoundEncoding::Utf8, 2, 20001, 25001}));
}

TEST(RecordEncoding, WhatTheUserIsTold)
{
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Cp1251, 0, 0}), "");
    EXPECT_EQ(records::conversionNote({FoundEncoding::Cp1251, 0, 0}), "");
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Utf8, 0, 0}), "Файлът е в UTF-8 и е преобразуван в Windows-1251.");
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Utf16BE, 1, 4}),
              "Файлът е в UTF-16 и е преобразуван в Windows-1251.\n"
              "1 знак няма форма в Windows-1251 и е заменен с \"?\" (на ред 4).");
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Utf16LE, 12, 7}),
              "Файлът е в UTF-16 и е преобразуван в Windows-1251.\n"
              "12 знака нямат форма в Windows-1251 и са заменени с \"?\" (първият на ред 7).");
    EXPECT_EQ(records::conversionNote({FoundEncoding::Utf8, 0, 0}), "was in UTF-8 and was converted to Windows-1251");
    EXPECT_EQ(records::conversionNote({FoundEncoding::Utf8, 2, 9}),
              "was in UTF-8 and was converted to Windows-1251; 2 characters had no Windows-1251 form and became '?' "
              "(the first on line 9)");

    // A file that is UTF-8 up to a line with bytes that are no UTF-8, read as UTF-8 or
    // as Windows-1251: where, how, and what reads it otherwise.
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Utf8, 3, 5, 5}),
              "Файлът е в UTF-8 и е преобразуван в Windows-1251.\n"
              "3 знака нямат форма в Windows-1251 и са заменени с \"?\" (първият на ред 5).\n"
              "Ред 5 съдържа байтове, които не са UTF-8: заменени са с \"?\". Ако файлът не е в UTF-8, запишете го в "
              "Windows-1251 и го отворете отново.");
    EXPECT_EQ(records::conversionMessage({FoundEncoding::Cp1251, 0, 0, 5}),
              "Файлът е в UTF-8 до ред 5, а след него байтове, които не са UTF-8, има на повече от един ред: прочетен "
              "е като Windows-1251. Ако файлът е в UTF-8, запишете го отново в UTF-8 и го отворете отново.");
    EXPECT_EQ(records::conversionNote({FoundEncoding::Utf8, 3, 5, 5}),
              "was in UTF-8 and was converted to Windows-1251; 3 characters had no Windows-1251 form and became '?' "
              "(the first on line 5); line 5 holds bytes that are no UTF-8, which became '?' (--encoding cp1251 reads "
              "the file as Windows-1251)");
    EXPECT_EQ(records::conversionNote({FoundEncoding::Cp1251, 0, 0, 5}),
              "is UTF-8 up to line 5, but bytes that are no UTF-8 follow on more than one line: it was read as "
              "Windows-1251 (--encoding utf-8 reads it as UTF-8)");
}

} // namespace
