// The .xlsx writer: what it writes reads back through the program's own .xlsx reader
// cell by cell, each of its type (dates as dates), with no spreadsheet program involved;
// and a workbook is handed over whole or not at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "Errors.h"
#include "Files.h"
#include "SheetText.h"
#include "XlsxServer.h"
#include "XlsxWriter.h"
#include "ZipPackage.h"

namespace {

namespace fs = std::filesystem;
using records::CellValue;
using records::zipxml::XlsxCell;
using records::zipxml::XlsxWriter;

// A cell read back: its kind, its text in UTF-8, or its number.
struct Read {
    CellValue::Kind kind = CellValue::Kind::Empty;
    std::string text;
    double number = 0;
    bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Read& r)
{
    return out << "{kind " << int(r.kind) << ", \"" << r.text << "\", " << r.number << "}";
}
Read text(const std::string& utf8) { return {CellValue::Kind::Text, utf8, 0}; }
Read number(double n) { return {CellValue::Kind::Number, {}, n}; }
Read date(double days) { return {CellValue::Kind::Date, {}, days}; }
const Read empty {};

class XlsxWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The writer's temporary files go to a folder of the test's own, to be counted.
        dir = fs::temp_directory_path() / ("morvel-xlsxwriter-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        oldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        if (oldTmp.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", oldTmp.c_str(), 1);
        fs::remove_all(dir);
    }
    std::size_t temporaryFiles() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }

    // Writes the workbook to a file through the program's all-or-nothing write.
    fs::path write(XlsxWriter& writer, const char* name = "out.xlsx")
    {
        const fs::path file = dir / name;
        base::writeFileAtomically(file, [&](const base::ByteSink& sink) { writer.finish(sink); });
        return file;
    }

    // The sheet's rows as the import's reader gives them, columns 1 to `columns`.
    static std::vector<std::vector<Read>> readBack(const fs::path& file, int columns)
    {
        struct Rows : records::SheetRows {
            std::vector<std::vector<Read>> rows;
            void row(int32_t number, std::span<const CellValue> cells, int) override
            {
                rows.resize(static_cast<std::size_t>(number));
                for (const CellValue& cell : cells)
                    rows.back().push_back({cell.kind, cp1251::toUtf8(cell.text), cell.number});
            }
        } rows;
        records::zipxml::XlsxServer server;
        server.openWorkbook(file);
        server.activateFirstSheet();
        server.readRows(columns, rows);
        server.quit();
        return rows.rows;
    }

    fs::path dir;
    std::string oldTmp;
};

} // namespace

TEST_F(XlsxWriting, EveryCellReadsBackAsWrittenAndOfItsType)
{
    XlsxWriter writer("Регистър", {"Време", "Име", "Задание", "Валидна до"}, {17, 30, 8, 11});
    writer.addRow({XlsxCell::makeDateTime(2026, 12, 17, 10, 4, 30), XlsxCell::makeText("ИВАН ПЕТРОВ"),
                   XlsxCell::makeNumber(42), XlsxCell::makeDate(2029, 12, 31)});
    // What XML or a spreadsheet would read otherwise: markup, an escape's look-alike, a
    // CR, spaces around; an empty cell between others; a day before the count begins.
    writer.addRow({XlsxCell::makeDateTime(1900, 3, 1, 0, 0, 0), XlsxCell::makeText(" <a & \"b\"> _x0041_ x\r\ny "),
                   {}, XlsxCell::makeDate(1899, 12, 31)});
    writer.addRow({{}, XlsxCell::makeText("=1+2"), XlsxCell::makeNumber(-0.5), {}});
    EXPECT_EQ(writer.rows(), 3u);
    const fs::path file = write(writer);

    const std::vector<std::vector<Read>> rows = readBack(file, 4);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (std::vector<Read> {text("Време"), text("Име"), text("Задание"), text("Валидна до")}));
    // 2026-12-17 is day 46373 of the count; 10:04:30 is 36270 s of the day's 86400.
    EXPECT_EQ(rows[1], (std::vector<Read> {date(46373 + 36270.0 / 86400), text("ИВАН ПЕТРОВ"), number(42), date(47483)}));
    EXPECT_EQ(rows[2], (std::vector<Read> {date(61), text(" <a & \"b\"> _x0041_ x\r\ny "), empty, text("1899-12-31")}));
    EXPECT_EQ(rows[3], (std::vector<Read> {empty, text("=1+2"), number(-0.5), empty}));
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(XlsxWriting, SerialsOfDaysAsSpreadsheetsCountThem)
{
    struct Case {
        XlsxCell cell;
        std::optional<double> serial;
    };
    const std::vector<Case> cases {
        {XlsxCell::makeDate(1900, 3, 1), 61},
        {XlsxCell::makeDate(2000, 2, 29), 36585},
        {XlsxCell::makeDateTime(2024, 3, 15, 12, 0, 0), 45366.5},
        {XlsxCell::makeDate(9999, 12, 31), 2958465},
        {XlsxCell::makeDate(1900, 2, 28), std::nullopt}, // before the day that never was
        {XlsxCell::makeDate(2023, 2, 29), std::nullopt},
        {XlsxCell::makeDateTime(2024, 3, 15, 24, 0, 0), std::nullopt},
        {XlsxCell::makeText("2024-03-15"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell.year) + "-" + std::to_string(c.cell.month) + "-" + std::to_string(c.cell.day));
        EXPECT_EQ(records::zipxml::serialOf(c.cell), c.serial);
    }
}

TEST_F(XlsxWriting, ALongTextIsCutWhereACellEnds)
{
    XlsxWriter writer("S", {"A"});
    // Characters beyond the first plane take two units of a cell's count.
    const std::string wide = "\xF0\x9F\x98\x80"; // U+1F600
    std::string longText;
    for (std::size_t i = 0; i < records::zipxml::MaxXlsxCellText / 2 + 5; ++i)
        longText += wide;
    for (int i = 0; i < 3000; ++i) // many blocks of the sheet's XML
        writer.addRow({XlsxCell::makeText(longText)});
    std::string bytes;
    writer.finish([&](std::string_view piece) { bytes += piece; });
    EXPECT_EQ(bytes.rfind("PK\x03\x04", 0), 0u);
    EXPECT_THROW(writer.finish([](std::string_view) {}), base::AppError);

    const fs::path file = dir / "long.xlsx";
    base::writeFileAtomically(file, bytes);
    const std::vector<std::vector<Read>> rows = readBack(file, 1);
    ASSERT_EQ(rows.size(), 3001u);
    // The reader keeps Windows-1251, where such a character is one '?'.
    EXPECT_EQ(rows[1][0].text, std::string(records::zipxml::MaxXlsxCellText / 2, '?'));
    EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(XlsxWriting, AWorkbookGivenUpLeavesTheOldFileAndNoTemporaryOneAndTheSheetsLastRowIsKept)
{
    // Given up half-way (an export cancelled): the file written before stays.
    const fs::path file = dir / "kept.xlsx";
    base::writeFileAtomically(file, "old");
    EXPECT_THROW(base::writeFileAtomically(file,
                                           [&](const base::ByteSink&) {
                                               XlsxWriter writer("S", {"A"});
                                               writer.addRow({XlsxCell::makeText("x")});
                                               EXPECT_EQ(temporaryFiles(), 1u);
                                               throw base::AppError("cancelled");
                                           }),
                 base::AppError);
    EXPECT_EQ(base::readFileBytes(file), "old");
    EXPECT_EQ(temporaryFiles(), 0u);

    // A sheet holds 1 048 576 rows, the header's among them: one more is refused
    // rather than written where a spreadsheet would not open it.
    XlsxWriter writer("S", {"A"});
    for (int32_t row = 1; row < records::zipxml::MaxRows; ++row)
        writer.addRow({});
    EXPECT_THROW(writer.addRow({}), base::AppError);
    EXPECT_EQ(writer.rows(), static_cast<std::size_t>(records::zipxml::MaxRows - 1));
}
