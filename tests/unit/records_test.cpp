#include "ListGrid.h"
#include "RecordText.h"

#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using records::ListGrid;
using records::RecordText;

namespace {

std::vector<std::string> linesOf(const RecordText& t)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < t.count(); ++i)
        lines.emplace_back(t.line(i));
    return lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(RecordText, LineBreaksWhenLoading)
{
    struct Case {
        const char* name;
        std::string bytes;
        Lines lines;
        std::string saved;
    };
    const Case cases[] = {
        {"empty", "", {}, ""},
        {"CR LF, final break", "a\r\nb\r\n", {"a", "b"}, "a\r\nb\r\n"},
        {"CR LF, no final break", "a\r\nb", {"a", "b"}, "a\r\nb"},
        {"lone LF", "a\nb\n", {"a", "b"}, "a\r\nb\r\n"},
        {"lone CR", "a\rb\r", {"a", "b"}, "a\r\nb\r\n"},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}, "a\r\n\r\nb"},
        {"empty line inside", "a\r\n\r\nb\r\n", {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {"only a break", "\r\n", {""}, "\r\n"},
        {"two breaks", "\r\n\r\n", {"", ""}, "\r\n\r\n"},
        {"byte-order mark stays in the first field", "\xEF\xBB\xBF" "a;b", {"\xEF\xBB\xBF" "a;b"},
         "\xEF\xBB\xBF" "a;b"},
        {"NUL and high bytes kept", std::string("a\0\xFF\x98", 4), {std::string("a\0\xFF\x98", 4)},
         std::string("a\0\xFF\x98", 4)},
    };
    for (const auto& c : cases) {
        const RecordText t = RecordText::fromBytes(c.bytes);
        EXPECT_EQ(t.count(), c.lines.size()) << c.name;
        EXPECT_EQ(linesOf(t), c.lines) << c.name;
        EXPECT_EQ(t.toBytes(), c.saved) << c.name;
    }
}

TEST(RecordText, ReplaceLine)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t index;
        Lines lines;
    };
    const Case cases[] = {
        {"middle line", "a\r\nb\r\nc", 1, {"a", "X", "c"}},
        {"first line", "a\r\nb", 0, {"X", "b"}},
        {"final empty line becomes a record", "a\r\nb\r\n", 2, {"a", "b", "X"}},
        {"past the final empty line: nothing", "a\r\nb\r\n", 3, {"a", "b"}},
        {"past the last line of a text without final break", "a\r\nb", 2, {"a", "b"}},
        {"empty text, index 0", "", 0, {"X"}},
        {"empty text, index 1", "", 1, {}},
    };
    for (const auto& c : cases) {
        RecordText t = RecordText::fromBytes(c.bytes);
        t.replaceLine(c.index, "X");
        EXPECT_EQ(linesOf(t), c.lines) << c.name;
    }

    RecordText t = RecordText::fromBytes("one\r\ntwo\r\nthree\r\n");
    t.replaceLine(0, "a much longer first line");
    t.replaceLine(2, "");
    EXPECT_EQ(t.toBytes(), "a much longer first line\r\ntwo\r\n\r\n");
}

TEST(RecordText, AppendLineAndClear)
{
    RecordText t;
    t.appendLine("a");
    t.appendLine("");
    t.appendLine("c");
    EXPECT_EQ(linesOf(t), (Lines {"a", "", "c"}));
    EXPECT_EQ(t.toBytes(), "a\r\n\r\nc\r\n");

    RecordText noBreak = RecordText::fromBytes("x\r\ny");
    noBreak.appendLine("z");
    EXPECT_EQ(noBreak.toBytes(), "x\r\ny\r\nz");

    t.clear();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.toBytes(), "");
}

TEST(RecordFiles, ExtensionsAndTheCsvPath)
{
    struct Case {
        const char* path;
        const char* ext;
        const char* csv;
    };
    const Case cases[] = {
        {"/d/staff.XLS", ".xls", "/d/staff.csv"},
        {"/d/list.csv", ".csv", "/d/list.csv"},
        {"/d/list.txt", ".txt", "/d/list.csv"},
        {"/d/book.xlsx", ".xlsx", "/d/book.csv"},
        {"/d/noext", "", "/d/noext.csv"},
        {"/d.dir/noext", "", "/d.dir/noext.csv"},
        {"/d/a.b.Xls", ".xls", "/d/a.b.csv"},
        {"/d/trailing.", ".", "/d/trailing.csv"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records::lowerExtension(c.path), c.ext) << c.path;
        EXPECT_EQ(records::csvPathFor(c.path), c.csv) << c.path;
    }
}

TEST(RecordFiles, SaveAndLoadByteForByte)
{
    const auto path = std::filesystem::temp_directory_path() / "morvel-records-test.csv";
    const std::string bytes = cp1251::fromUtf8("К-1;ИНЖЕНЕР;Склад;ИВАН ПЕТРОВ;01.02.2003\r\n\r\nx\r\n");
    records::saveRecordFile(path, RecordText::fromBytes(bytes));
    EXPECT_EQ(base::readFileBytes(path), bytes);
    EXPECT_EQ(records::loadRecordFile(path).toBytes(), bytes);
    std::filesystem::remove(path);
    EXPECT_THROW(records::loadRecordFile(path), base::AppError);
}

namespace {

// The cells of one grid row, columns 0 to 5.
Lines row(const ListGrid& g, int r)
{
    Lines cells;
    for (int c = 0; c < ListGrid::ColumnCount; ++c)
        cells.push_back(g.cell(c, r));
    return cells;
}

std::string numberedList(int n)
{
    std::string bytes;
    for (int i = 1; i <= n; ++i)
        bytes += "S" + std::to_string(i) + ";title;dept;name " + std::to_string(i) + ";date\r\n";
    return bytes;
}

} // namespace

TEST(ListGrid, RowsFromRecordLines)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Lines> rows; // rows 1 and on
    };
    const Case cases[] = {
        {"final line break gives no extra row", "a;b;c;d;e\r\n",
         {{"1", "a", "b", "c", "d", "e"}, {"", "", "", "", "", ""}}},
        {"same without the final break", "a;b;c;d;e", {{"1", "a", "b", "c", "d", "e"}, {"", "", "", "", "", ""}}},
        {"empty line inside", "a\r\n\r\nb", {{"1", "a", "", "", "", ""}, {"2", "", "", "", "", ""}, {"3", "b", "", "", "", ""}}},
        {"no ';' shows whole in column 1", "whole line, no fields", {{"1", "whole line, no fields", "", "", "", ""}}},
        {"seven fields show five", "1;2;3;4;5;6;7", {{"1", "1", "2", "3", "4", "5"}}},
        {"two fields ending in ';'", "a;b;", {{"1", "a", "b", "", "", ""}}},
        {"quotes do not protect ';'", "x;\"a;b\";c", {{"1", "x", "\"a", "b\"", "c", ""}}},
        {"spaces kept", " a ; b ", {{"1", " a ", " b ", "", "", ""}}},
    };
    for (const auto& c : cases) {
        ListGrid g;
        g.LoadSG(RecordText::fromBytes(c.bytes));
        EXPECT_EQ(g.rowCount(), 30) << c.name;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_EQ(row(g, static_cast<int>(r) + 1), c.rows[r]) << c.name << " row " << r + 1;
    }
}

TEST(ListGrid, RowCountAndNumbers)
{
    struct Case {
        int records;
        int rowCount;
    };
    const Case cases[] = {{0, 30}, {5, 30}, {28, 30}, {29, 30}, {30, 31}, {100, 101}};
    for (const auto& c : cases) {
        ListGrid g;
        g.LoadSG(RecordText::fromBytes(numberedList(c.records)));
        EXPECT_EQ(g.rowCount(), c.rowCount) << c.records;
        for (int r = 1; r < g.rowCount(); ++r)
            EXPECT_EQ(g.cell(0, r), r <= c.records ? std::to_string(r) : "") << c.records << " row " << r;
        if (c.records > 0) {
            EXPECT_EQ(g.cell(4, c.records), "name " + std::to_string(c.records));
        }
    }
}

TEST(ListGrid, RebuildAfterALongerListLeavesNothingBehind)
{
    ListGrid g;
    g.LoadSG(RecordText::fromBytes(numberedList(50)));
    g.setCell(2, 40, "written");
    g.LoadSG(RecordText::fromBytes(numberedList(3)));
    EXPECT_EQ(g.rowCount(), 30);
    EXPECT_EQ(row(g, 3), (Lines {"3", "S3", "title", "dept", "name 3", "date"}));
    for (int r = 4; r < 30; ++r)
        EXPECT_EQ(row(g, r), Lines(6, "")) << r;
    EXPECT_EQ(g.cell(1, 40), "");
}

TEST(ListGrid, HeadersAndWrittenCells)
{
    ListGrid g;
    g.setHeaders({"h0", "h1", "h2", "h3", "h4", "h5"});
    g.LoadSG(RecordText::fromBytes("a;b;c;d;e;f"));
    EXPECT_EQ(row(g, 0), (Lines {"h0", "h1", "h2", "h3", "h4", "h5"}));

    g.setCell(4, 1, "new;name");
    EXPECT_EQ(row(g, 1), (Lines {"1", "a", "b", "c", "new;name", "e"}));
    g.setCell(1, 7, "below the records");
    EXPECT_EQ(row(g, 7), (Lines {"", "below the records", "", "", "", ""}));
    g.setCell(0, 1, "number column is not written");
    EXPECT_EQ(g.cell(0, 1), "1");
}

namespace {

// The lines of `bytes` as the record text defines them, one byte at a time.
Lines referenceLines(const std::string& bytes)
{
    Lines lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back() += bytes[i];
        }
    }
    if (lines.back().empty())
        lines.pop_back(); // the final empty line is no record line
    return lines;
}

// Texts of CRs, LFs and letters, so that breaks fall on every position of the blocks of
// 16 bytes the search works in, and pairs straddle them.
std::vector<std::string> randomTexts()
{
    std::mt19937 random(1251);
    std::vector<std::string> texts;
    for (int n = 0; n < 400; ++n) {
        std::string text(random() % 70, 'x');
        for (char& c : text)
            c = "\r\nxy;"[random() % (n % 2 ? 5 : 3)];
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(RecordText, LineBreaksAnywhereInTheFile)
{
    for (const std::string& bytes : randomTexts()) {
        const Lines expected = referenceLines(bytes);
        const RecordText text = RecordText::fromBytes(bytes);
        ASSERT_EQ(linesOf(text), expected) << testing::PrintToString(bytes);
        // The text keeps its bytes in the record file's form.
        std::string saved;
        for (std::size_t i = 0; i < expected.size(); ++i)
            saved += (i ? "\r\n" : "") + expected[i];
        if (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n'))
            saved += "\r\n";
        EXPECT_EQ(text.bytes(), saved);
        EXPECT_EQ(text.lineStarts().size(), expected.size() + (saved.ends_with("\r\n") || saved.empty() ? 2 : 1));
    }
}

TEST(RecordText, LinesReadPieceByPieceAreTheTextsLines)
{
    for (const std::size_t piece : {std::size_t {1}, std::size_t {2}, std::size_t {5}, std::size_t {1} << 20}) {
        for (const std::string& bytes : randomTexts()) {
            std::size_t at = 0;
            Lines lines;
            records::forEachRecordLine(
                [&](char* buffer, std::size_t size) {
                    const std::size_t n = std::min({size, piece, bytes.size() - at});
                    std::memcpy(buffer, bytes.data() + at, n);
                    at += n;
                    return n;
                },
                [&](std::string_view line) { lines.emplace_back(line); });
            ASSERT_EQ(lines, referenceLines(bytes)) << "pieces of " << piece << ": " << testing::PrintToString(bytes);
        }
    }
}

TEST(ListGrid, TheGridKeepsItsRowsWhenTheTextChangesAfterARebuild)
{
    RecordText text = RecordText::fromBytes("a;b\r\nc;d\r\n");
    ListGrid g;
    g.LoadSG(text);
    text.replaceLine(0, "changed");
    text.appendLine("new");
    EXPECT_EQ(row(g, 1), (Lines {"1", "a", "b", "", "", ""}));
    EXPECT_EQ(g.numberedRows(), 2);
    EXPECT_EQ(text.toBytes(), "changed\r\nc;d\r\nnew\r\n");
    g.LoadSG(text);
    EXPECT_EQ(row(g, 3), (Lines {"3", "new", "", "", "", ""}));
}
