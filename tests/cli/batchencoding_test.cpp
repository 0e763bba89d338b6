// Record files in UTF-8 and UTF-16 given to morvel-batch: read as the Windows-1251 list
// they stand for, with one line on standard error that says so, and exit status 0;
// --encoding names the encoding instead.
#include "BatchTool.h"
#include "PdfPages.h"

#include "CardLayout.h"
#include "SettingsFiles.h"

#include <QTemporaryDir>

namespace {

namespace fs = std::filesystem;

// Every BatchEncoding test builds its inputs from this sample, read as the Windows-1251 original.
const fs::path SampleList = "/work/shared/samples/employees.csv";

// UTF-8 text in UTF-16, little- or big-endian, with its byte-order mark.
std::string utf16(const std::string& utf8, bool bigEndian)
{
    const std::u16string text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String();
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        // c >> 8 is the high byte and c & 0xFF the low byte; little-endian writes the low byte
        // first.
        const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
        out += bigEndian ? std::string {high, low} : std::string {low, high};
    }
    return out;
}

// SetUp writes five copies of one list: the Windows-1251 original, UTF-8 with and without a
// byte-order mark, and UTF-16 in both byte orders. Each test then compares a Unicode copy's output
// with the original's.
class BatchEncoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        original = readFile(SampleList);
        utf8 = cp1251::toUtf8(original);
        writeFile(dir / "cp1251.csv", original);
        writeFile(dir / "utf8.csv", utf8);
        writeFile(dir / "utf8-mark.csv", "\xEF\xBB\xBF" + utf8);
        writeFile(dir / "utf16le.csv", utf16(utf8, false));
        writeFile(dir / "utf16be.csv", utf16(utf8, true));
    }

    QString file(const char* name) const { return qpath(dir / name); }
    // Builds the one line a command writes to standard error after converting a Unicode list. The
    // tests compare whole strings, so any change to the tool's wording must be matched here.
    std::string note(const char* command, const char* name, const char* encoding) const
    {
        return std::string("morvel-batch ") + command + ": " + (dir / name).string() + " was in " + encoding
            + " and was converted to Windows-1251\n";
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
    std::string original, utf8;
};

// Each Unicode copy, with --initial, must give the same output as the original with --initial,
// plus the one conversion note. Each copy is then normalised in place and must hold the original's
// plain normalised output.
TEST_F(BatchEncoding, NormaliseReadsUnicodeListsAsTheWindows1251Original)
{
    const BatchRun expected = runBatch({"normalise", file("cp1251.csv")});
    ASSERT_EQ(expected.status, 0);
    EXPECT_EQ(expected.err, "");
    const struct {
        const char* name;
        const char* encoding;
    } copies[] = {{"utf8.csv", "UTF-8"}, {"utf8-mark.csv", "UTF-8"}, {"utf16le.csv", "UTF-16"}, {"utf16be.csv", "UTF-16"}};
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        const BatchRun run = runBatch({"normalise", file(c.name), "--initial"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, runBatch({"normalise", file("cp1251.csv"), "--initial"}).out);
        EXPECT_EQ(run.err, note("normalise", c.name, c.encoding));
        // Written to a file, in place too.
        const BatchRun inPlace = runBatch({"normalise", file(c.name), "-o", file(c.name), "--quiet"});
        EXPECT_EQ(inPlace.status, 0);
        EXPECT_EQ(readFile(dir / c.name), expected.out);
    }
}

TEST_F(BatchEncoding, CharactersWithoutAWindows1251FormAreCountedOnTheLine)
{
    writeFile(dir / "greek.csv", "К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n"
                                 "К-2;ΑΛΦΑ;Склад;ПЕТЪР 😀 ИВАНОВ;01.02.2003\r\n");
    const BatchRun run = runBatch({"normalise", file("greek.csv")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, cp("К-1;ИНЖЕНЕР;Склад;Иван Петров;01.02.2003\r\nК-2;????;Склад;Петър ? Иванов;01.02.2003\r\n"));
    EXPECT_EQ(run.err, "morvel-batch normalise: " + (dir / "greek.csv").string()
                           + " was in UTF-8 and was converted to Windows-1251; 5 characters had no Windows-1251 form"
                             " and became '?' (the first on line 2)\n");
}

// Without a mark, UTF-16 is recognised in either byte order with the same note, and --encoding
// utf-16 names it outright; substr(2) drops the two-byte mark.
TEST_F(BatchEncoding, EncodingOptionNamesTheEncoding)
{
    // UTF-16 without a mark is told by its NULs, or named.
    writeFile(dir / "unmarked.csv", utf16(utf8, false).substr(2));
    writeFile(dir / "unmarked-be.csv", utf16(utf8, true).substr(2));
    const std::string expected = runBatch({"normalise", file("cp1251.csv")}).out;
    for (const char* name : {"unmarked.csv", "unmarked-be.csv"}) {
        const BatchRun found = runBatch({"normalise", file(name)});
        EXPECT_EQ(found.status, 0) << name;
        EXPECT_EQ(found.out, expected) << name;
        EXPECT_EQ(found.err, note("normalise", name, "UTF-16")) << name;
    }
    const BatchRun named = runBatch({"normalise", file("unmarked.csv"), "--encoding", "utf-16"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, expected);
    EXPECT_EQ(named.err, note("normalise", "unmarked.csv", "UTF-16"));

    // Named Windows-1251, a UTF-8 list is taken byte for byte, and nothing is said.
    const BatchRun bytes = runBatch({"normalise", file("utf8.csv"), "--encoding", "cp1251"});
    EXPECT_EQ(bytes.status, 0);
    EXPECT_EQ(bytes.err, "");
    EXPECT_EQ(bytes.out.find(cp("Иван")), std::string::npos);

    EXPECT_EQ(runBatch({"normalise", file("utf8.csv"), "--encoding", "UTF-8"}).out, expected);
    EXPECT_EQ(runBatch({"normalise", file("cp1251.csv"), "--encoding", "auto"}).out, expected);
    // An encoding name outside the accepted set is refused with status 2, and the message lists
    // the accepted names.
    expectFailure(runBatch({"normalise", file("utf8.csv"), "--encoding", "koi8-r"}), 2, "--encoding is auto, utf-8");
}

// A UTF-8 list with bytes that are no UTF-8 is read as UTF-8 when they stand on one line
// (a line pasted from a Windows-1251 file, a character cut off at the end), as
// Windows-1251 when on more; either way standard error says so, with the line.
TEST_F(BatchEncoding, AListThatIsUtf8UpToALineSaysSo)
{
    // Every Cyrillic letter here is a Windows-1251 byte that is not valid UTF-8. lines counts the
    // newlines of the UTF-8 list, so the appended text starts on line lines + 1.
    const std::string line = cp("К-9;ИНЖЕНЕР;Склад;ПЕТЪР ИВАНОВ;01.02.2003\r\n");
    const std::size_t lines = static_cast<std::size_t>(std::count(utf8.begin(), utf8.end(), '\n'));
    writeFile(dir / "one.csv", utf8 + line);
    writeFile(dir / "cut.csv", utf8 + "\xD0");
    writeFile(dir / "two.csv", utf8 + line + line);
    const std::string head = "morvel-batch normalise: ";
    // Each Windows-1251 letter is a byte that is no UTF-8: a '?'.
    writeFile(dir / "asked.csv", "?-9;???????;?????;????? ??????;01.02.2003\r\n");
    // The expected output is the original's normalised output followed by that of asked.csv, the
    // bad line with each letter already a '?'.
    const std::string expectedOne
        = runBatch({"normalise", file("cp1251.csv")}).out + runBatch({"normalise", file("asked.csv")}).out;
    const BatchRun one = runBatch({"normalise", file("one.csv")});
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out, expectedOne);
    const std::string at = std::to_string(lines + 1);
    // 24 is the count of '?' in asked.csv: 1 in the number, 7 in the title, 5 in the department
    // and 5 + 6 in the name.
    EXPECT_EQ(one.err, head + (dir / "one.csv").string() + " was in UTF-8 and was converted to Windows-1251; 24 characters"
                           " had no Windows-1251 form and became '?' (the first on line " + at + "); line " + at
                           + " holds bytes that are no UTF-8, which became '?' (--encoding cp1251 reads the file as"
                             " Windows-1251)\n");

    // The lone lead byte with no newline after it also falls on line lines + 1, since the UTF-8
    // list ends with a newline.
    const BatchRun cut = runBatch({"normalise", file("cut.csv")});
    EXPECT_EQ(cut.status, 0);
    EXPECT_NE(cut.err.find("line " + at + " holds bytes that are no UTF-8"), std::string::npos) << cut.err;

    // With bad bytes on two lines, the whole file is read as Windows-1251, so the output equals
    // that of --encoding cp1251.
    const BatchRun two = runBatch({"normalise", file("two.csv")});
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.out, runBatch({"normalise", file("two.csv"), "--encoding", "cp1251"}).out);
    EXPECT_EQ(two.err, head + (dir / "two.csv").string() + " is UTF-8 up to line " + at
                           + ", but bytes that are no UTF-8 follow on more than one line: it was read as Windows-1251"
                             " (--encoding utf-8 reads it as UTF-8)\n");
}

// cards and print read the list as normalise does: the same pages from every copy.
TEST_F(BatchEncoding, CardsOfAUnicodeListAreTheCardsOfTheOriginal)
{
    const fs::path settings = dir / "settings";
    fs::create_directory(settings);
    const layout::CardLayout card;
    writeFile(settings / layout::PreferencesFileName, layout::preferencesBytes("RUSSIAN_CHARSET", card, ""));
    writeFile(settings / layout::DimensionsFileName, layout::dimensionsBytes(card));
    // Rows 1 to 5 on both sides make ten pages. Every word's text and position on every page must
    // match those made from the original.
    const auto cards = [&](const char* list, const char* pdf) {
        return runBatch({"cards", file(list), "-o", file(pdf), "--rows", "1-5", "--side", "both", "--settings",
                         qpath(settings)});
    };
    ASSERT_EQ(cards("cp1251.csv", "cp1251.pdf").status, 0);
    const auto expected = readPdfPages(file("cp1251.pdf"));
    ASSERT_EQ(expected.size(), 10u);
    for (const char* name : {"utf8.csv", "utf16le.csv"}) {
        SCOPED_TRACE(name);
        const BatchRun run = cards(name, "unicode.pdf");
        EXPECT_EQ(run.status, 0);
        // The fourth character tells "utf8.csv" from "utf16le.csv".
        EXPECT_EQ(run.err, note("cards", name, name[3] == '8' ? "UTF-8" : "UTF-16"));
        const auto pages = readPdfPages(file("unicode.pdf"));
        ASSERT_EQ(pages.size(), expected.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            ASSERT_EQ(pages[p].size(), expected[p].size());
            for (std::size_t w = 0; w < pages[p].size(); ++w) {
                EXPECT_EQ(pages[p][w].text, expected[p][w].text);
                EXPECT_EQ(pages[p][w].xMin, expected[p][w].xMin);
                EXPECT_EQ(pages[p][w].yMin, expected[p][w].yMin);
            }
        }
    }
}

} // namespace
