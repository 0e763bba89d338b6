// The import of .xlsx and .ods workbooks, and the choice of the reader: the test
// workbooks saved by a spreadsheet program in all three formats give the same record
// lines, and the cases that only the newer formats have.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../ZipPackages.h"
#include "CompoundFiles.h"
#include "Cp1251.h"
#include "Files.h"
#include "SheetText.h"
#include "../ImportWindow.h"
#include "WorkbookImport.h"
#include "WorkbookServers.h"

namespace {

namespace fs = std::filesystem;
// The macro gives the root folder of the stored test workbooks, with one subfolder per format.
const fs::path Data = MORVEL_TEST_DATA;
using Lines = std::vector<std::string>;

using Window = ImportWindow;

// Collects what a single import leaves in the import window: whether it succeeded, its record
// lines, its reason for failing and the text of its message box.
struct Outcome {
    bool succeeded = false;
    Lines lines; // Windows-1251, as the record text holds them
    std::string reason;
    std::string message; // the one message box
};

// Runs the real import with the workbook server starter and the fixed cell text locale. Whatever
// the outcome, every import must hide the panel, leave the gauge at 0 and show exactly one
// message. limit caps the record text in bytes; 16 << 20, for example, is 16 777 216.
Outcome import(const fs::path& path, uint64_t limit = records::DefaultRecordTextLimit)
{
    Window window;
    Outcome out;
    out.succeeded
        = records::importWorkbook(path, records::startWorkbookServer, records::FixedCellTextLocale(), window, limit);
    out.lines = window.recordText;
    out.reason = window.reason;
    EXPECT_FALSE(window.panelVisible) << path;
    EXPECT_EQ(window.gauge, 0) << path;
    EXPECT_EQ(window.messages.size(), 1u) << path;
    // The guard keeps front() valid even when the count check above has already failed.
    if (!window.messages.empty())
        out.message = window.messages.front();
    return out;
}

// Turns the Windows-1251 lines into UTF-8, so expected lines can be written in the source as UTF-8
// and failures print readable Cyrillic.
Lines utf8(const Lines& lines)
{
    Lines out;
    for (const std::string& line : lines)
        out.push_back(cp1251::toUtf8(line));
    return out;
}

// The .xls import is the reference. Each .xlsx and .ods copy must succeed or fail as it did and
// give the same lines. Even "empty" gives at least one line, a row of four separators, so the
// non-empty assertion holds for every book.
TEST(WorkbookFormats, EveryTestWorkbookImportsAlikeFromXlsXlsxAndOds)
{
    for (const char* book : {"records", "values", "formulas", "errors", "twosheets", "longsst", "dates1904", "empty"}) {
        SCOPED_TRACE(book);
        const Outcome xls = import(Data / "xls" / (std::string(book) + ".xls"));
        ASSERT_FALSE(xls.lines.empty());
        for (const char* format : {"xlsx", "ods"}) {
            const Outcome other = import(Data / format / (std::string(book) + "." + format));
            EXPECT_EQ(other.succeeded, xls.succeeded) << format << ": " << other.reason;
            EXPECT_EQ(utf8(other.lines), utf8(xls.lines)) << format;
        }
    }
}

// The workbooks a test writes, in a folder of its own.
class Workbooks : public ::testing::Test {
protected:
    // The folder is named by process id alone, so every test of this fixture in one process uses
    // the same folder; cases overwrite their files by name, and TearDown removes the folder
    // afterwards.
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("morvel-workbookformats-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The file is written under the name the case chooses, so a test controls the extension the
    // import sees.
    Outcome importBytes(const std::string& name, const std::string& bytes,
                        uint64_t limit = records::DefaultRecordTextLimit)
    {
        base::writeFileAtomically(dir / name, bytes);
        return import(dir / name, limit);
    }

    fs::path dir;
};

// Cases only .xlsx has, each in a small workbook written here.
TEST_F(Workbooks, XlsxCellsAsWritersWriteThem)
{
    using testzip::Xlsx;
    // Only the sheet rows are set; every other part of the package keeps the defaults of Xlsx.
    const auto sheet = [](std::string rows) {
        Xlsx book;
        book.sheetData = std::move(rows);
        return book;
    };
    // The book is taken by value and returned changed, so one base sheet can feed several cases
    // with different styles and workbook properties.
    const auto withFormats = [](Xlsx book, std::string formats, std::string xfs, std::string properties = "") {
        book.numberFormats = std::move(formats);
        book.cellFormats = std::move(xfs);
        book.workbookProperties = std::move(properties);
        return book;
    };

    // Shared strings 0, 1 and 2, an inline string of two rich runs that join with no space between
    // them, and an inlineStr cell whose text sits in <v> rather than <is>.
    Xlsx strings = sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                         "<c r=\"C1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>ин</t></r><r><t>line</t></r></is></c>"
                         "<c r=\"D1\" t=\"inlineStr\"><v>в v</v></c><c r=\"E1\" t=\"s\"><v>2</v></c></row>");
    // The second string's rich runs join with their preserved trailing space, and its phonetic run
    // is dropped. In the third, _x000D_ becomes one space, _x005F_ stands for an underscore so
    // "_x005F_x0041_" stays the literal "_x0041_", and the two XML references give "&" and "Ж".
    strings.sharedStrings = "<si><t>Иван</t></si>"
                            "<si><r><rPr><b/></rPr><t>Пет</t></r><r><t xml:space=\"preserve\">ров </t></r>"
                            "<rPh sb=\"0\" eb=\"1\"><t>ペ</t></rPh><phoneticPr fontId=\"1\"/></si>"
                            "<si><t>a_x000D_b_x005F_x0041_ &amp; &#1046;</t></si>";
    // Style 1 uses built-in format 14, a date, so the serial 45322 prints as 31.01.2024; the
    // Strict namespaces below must be accepted in place of the usual ones.
    Xlsx strict = sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\"><v>45322</v></c></row>");
    strict.sharedStrings = "<si><t>строго</t></si>";
    strict.cellFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>";
    strict.mainNamespace = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    strict.relationshipsNamespace = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    Xlsx backslashes = sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>обратни</t></is></c></row>");
    // The package then writes its entry names with backslashes instead of slashes.
    backslashes.backslashes = true;
    // Serial 43860 under format 14 gives 30.01.2020 in the 1900 system and 31.01.2024 in the 1904
    // system, 1462 days later. 0.25 under hh:mm gives 06:00, but 1.5 under the same time format
    // prints a date as well (01.01.1900 12:00, or 02.01.1904 12:00), because its value spans a
    // whole day.
    const std::string dates = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43860</v></c><c r=\"B1\" s=\"2\"><v>0.25</v></c>"
                              "<c r=\"C1\" s=\"2\"><v>1.5</v></c></row>";
    // Style indices 0, 1 and 2 map to number formats 0, 14 and the custom 164, which hhmm defines
    // as "hh:mm".
    const std::string dateFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>";
    const std::string hhmm = "<numFmt numFmtId=\"164\" formatCode=\"hh:mm\"/>";

    // A record line always has five fields, columns A to E joined by ";". Cells right of E are
    // dropped, yet a formatted empty cell there still adds its row, as the G3 case shows with
    // three lines.
    const struct {
        const char* what;
        Xlsx book;
        Lines lines;
    } cases[] = {
        {"shared strings with rich and phonetic runs, inline strings, a <v> without inline text, escapes", strings,
         {"Иван;Петров ;инline;в v;a b_x0041_ & Ж"}},
        {"shared formulas and other formulas: each cell's cached value",
         sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:B1\" si=\"0\">ROW()*2</f><v>2</v></c>"
               "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C1\" t=\"str\"><f>\"x\"&amp;\"я\"</f><v>xя</v></c>"
               "<c r=\"D1\" t=\"b\"><f>1&lt;2</f><v>1</v></c><c r=\"E1\" t=\"b\"><v>0</v></c></row>"),
         {"2;4;xя;-1;0"}},
        {"ISO dates", sheet("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-03-15T12:30:00</v></c>"
                            "<c r=\"B1\" t=\"d\"><v>2024-03-15</v></c></row>"),
         {"15.03.2024 12:30;15.03.2024;;;"}},
        {"1900 dates; a date cell under a time format", withFormats(sheet(dates), hhmm, dateFormats),
         {"30.01.2020;06:00;01.01.1900 12:00;;"}},
        {"1904 dates, date1904=\"1\"", withFormats(sheet(dates), hhmm, dateFormats, "date1904=\"1\""),
         {"31.01.2024;06:00;02.01.1904 12:00;;"}},
        {"1904 dates, date1904=\"true\"", withFormats(sheet(dates), hhmm, dateFormats, "date1904=\"true\""),
         {"31.01.2024;06:00;02.01.1904 12:00;;"}},
        {"rows and cells without r follow the one before",
         sheet("<row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>1</v></c></row>"
               "<row r=\"3\"><c r=\"B3\"><v>2</v></c><c><v>3</v></c></row><row><c><v>4</v></c></row>"),
         {"a;1;;;", ";;;;", ";2;3;;", "4;;;;"}},
        {"a formatted empty cell right of E is the last cell",
         sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"3\"><c r=\"G3\" s=\"0\"/></row>"),
         {"1;;;;", ";;;;", ";;;;"}},
        {"Strict Open XML namespaces", strict, {"строго;31.01.2024;;;"}},
        {"entry names written with backslashes", backslashes, {"обратни;;;;"}},
        {"a sheet without cells", sheet(""), {";;;;"}},
    };
    // Each case overwrites the same book.xlsx, so no case sees another's file.
    for (const auto& c : cases) {
        const Outcome out = importBytes("book.xlsx", c.book.bytes());
        EXPECT_TRUE(out.succeeded) << c.what << ": " << out.reason;
        EXPECT_EQ(utf8(out.lines), c.lines) << c.what;
    }
}

// The first sheet is the first in workbook.xml, whatever its id, hidden or not.
TEST_F(Workbooks, XlsxFirstSheetIsTheFirstOfWorkbookXml)
{
    testzip::Xlsx book;
    book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>второ</t></is></c></row>";
    // The default package is taken entry by entry so that workbook.xml and its relationships can
    // be edited, then packed again.
    std::vector<testzip::Entry> entries = book.entries();
    for (testzip::Entry& e : entries) {
        if (e.name == "xl/workbook.xml")
            e.data = "<workbook xmlns=\"" + testzip::Main + "\" xmlns:r=\"" + testzip::Relationships
                + "\"><sheets><sheet name=\"Скрит\" sheetId=\"9\" state=\"hidden\" r:id=\"rId7\"/>"
                  "<sheet name=\"Първи\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        // The added relationship's target is absolute and passes through "..", and it encodes a
        // space as %20. It must resolve to the entry "xl/worksheets/hidden sheet.xml" that is
        // pushed below.
        if (e.name == "xl/_rels/workbook.xml.rels")
            e.data.insert(e.data.find("</Relationships>"),
                          "<Relationship Id=\"rId7\" Type=\"" + testzip::Relationships
                              + "/worksheet\" Target=\"/xl/worksheets/../worksheets/hidden%20sheet.xml\"/>");
    }
    entries.push_back({"xl/worksheets/hidden sheet.xml",
                       "<worksheet xmlns=\"" + testzip::Main + "\"><sheetData><row r=\"2\"><c r=\"B2\" t=\"inlineStr\">"
                       "<is><t>скрит</t></is></c></row></sheetData></worksheet>"});
    const Outcome out = importBytes("order.xlsx", testzip::package(entries));
    EXPECT_TRUE(out.succeeded) << out.reason;
    // The hidden sheet's only cell is B2, so its rows come out as an empty first line and then the
    // text in column B. That shows the sheet listed first was read, not sheet1 with its "второ".
    EXPECT_EQ(utf8(out.lines), (Lines {";;;;", ";скрит;;;"}));
}

// Cases only .ods has.
TEST_F(Workbooks, OdsCellsAsWritersWriteThem)
{
    // The attribute that makes an .ods cell a text cell, shared by the cases below.
    const std::string string = "office:value-type=\"string\"";
    // The first case's rows add up to 2 + 2 + 1 + 1048571 = 1048576, the last row of a sheet.
    // Empty rows at the end yield no lines, the 7 in column 1024 lies right of E and is dropped,
    // and "e" after four empty cells lands in column E. Percentages print their value rather than
    // the shown "25%", booleans print -1 and 0, and a float whose value does not parse falls back
    // to its paragraph text.
    const struct {
        const char* what;
        std::string rows;
        std::string settings;
        Lines lines;
    } cases[] = {
        {"repeated rows and columns; a million empty rows at the end cost nothing",
         "<table:table-column table:number-columns-repeated=\"1024\"/>"
         "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell " + string
             + " table:number-columns-repeated=\"2\"><text:p>x</text:p></table:table-cell>"
               "<table:table-cell table:number-columns-repeated=\"1021\"/>"
               "<table:table-cell office:value-type=\"float\" office:value=\"7\"/></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"16384\"/>"
               "</table:table-row>"
               "<table:table-row><table:table-cell table:number-columns-repeated=\"4\"/><table:table-cell " + string
             + "><text:p>e</text:p></table:table-cell></table:table-row>"
               "<table:table-row table:number-rows-repeated=\"1048571\"><table:table-cell "
               "table:number-columns-repeated=\"16384\"/></table:table-row>",
         "",
         {"x;x;;;", "x;x;;;", ";;;;", ";;;;", ";;;;e"}},
        {"repeats far past the sheet that hold nothing cost nothing",
         "<table:table-row><table:table-cell " + string + "><text:p>a</text:p></table:table-cell>"
             "<table:table-cell table:number-columns-repeated=\"2147483647\"/></table:table-row>"
             "<table:table-row table:number-rows-repeated=\"2147483647\"><table:table-cell "
             "table:number-columns-repeated=\"2147483647\"/></table:table-row>",
         "",
         {"a;;;;"}},
        {"values by their type",
         "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1234567.125\"/>"
         "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
         "<table:table-cell office:value-type=\"currency\" office:currency=\"BGN\" office:value=\"12.5\"/>"
         "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
         "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"false\"/></table:table-row>"
         "<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-31\"/>"
         "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-01-31T08:05:00\"/>"
         "<table:table-cell office:value-type=\"time\" office:time-value=\"PT18H00M00S\"/>"
         "<table:table-cell office:value-type=\"time\" office:time-value=\"PT1080012H00M00S\"/>"
         "<table:table-cell office:value-type=\"float\" office:value=\"not a number\"><text:p>как е</text:p>"
         "</table:table-cell></table:table-row>",
         "",
         {"1234567,125;0,25;12,5;-1;0", "31.01.2024;31.01.2024 08:05;18:00;15.03.2023 12:00;как е"}},
        {"texts: paragraphs, spaces, tabs, line breaks, spans, links; no comments or frames",
         "<table:table-row><table:table-cell " + string + "><text:p>Мария</text:p><text:p>Георгиева</text:p></table:table-cell>"
             "<table:table-cell " + string + "><text:p>a<text:s text:c=\"3\"/>b<text:s/>c<text:tab/>d<text:line-break/>e</text:p>"
             "</table:table-cell><table:table-cell " + string
             + "><office:annotation><text:p>бележка</text:p></office:annotation><text:p><text:span>Отдел</text:span> "
               "<text:a>\"Качество\"</text:a><draw:frame><draw:text-box><text:p>рамка</text:p></draw:text-box></draw:frame>"
               "</text:p></table:table-cell>"
               "<table:table-cell " + string + " office:string-value=\"стойност\"><text:p>показано</text:p></table:table-cell>"
               "<table:covered-table-cell " + string + "><text:p>покрита</text:p></table:covered-table-cell></table:table-row>",
         "",
         {"Мария Георгиева;a   b c d e;Отдел \"Качество\";стойност;покрита"}},
        {"dates whatever the null date",
         "<table:table-row><table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-15\"/>"
         "<table:table-cell office:value-type=\"date\" office:date-value=\"1999-12-31T12:00:00\"/></table:table-row>",
         "<table:calculation-settings><table:null-date table:date-value=\"1904-01-01\"/></table:calculation-settings>",
         {"15.03.2024;31.12.1999 12:00;;;"}},
        {"rows in groups and header blocks",
         "<table:table-header-rows><table:table-row><table:table-cell " + string
             + "><text:p>глава</text:p></table:table-cell></table:table-row></table:table-header-rows>"
               "<table:table-row-group><table:table-row><table:table-cell " + string
             + "><text:p>група</text:p></table:table-cell></table:table-row></table:table-row-group>",
         "",
         {"глава;;;;", "група;;;;"}},
        {"an empty table", "", "", {";;;;"}},
    };
    // Each case packs its rows and optional calculation settings with testzip::ods and must import
    // the listed lines.
    for (const auto& c : cases) {
        const Outcome out = importBytes("book.ods", testzip::ods(c.rows, c.settings));
        EXPECT_TRUE(out.succeeded) << c.what << ": " << out.reason;
        EXPECT_EQ(utf8(out.lines), c.lines) << c.what;
    }

    // Only the first table, though a hidden one.
    const std::string tables = "<table:table table:name=\"A\" table:display=\"false\"><table:table-row><table:table-cell "
        + string + "><text:p>първа</text:p></table:table-cell></table:table-row></table:table>"
                   "<table:table table:name=\"B\"><table:table-row><table:table-cell " + string
        + "><text:p>втора</text:p></table:table-cell></table:table-row></table:table>";
    // The package holds nothing but content.xml, and the first table is hidden with
    // table:display="false". Only that table's row is imported; the second table is ignored.
    const Outcome out = importBytes("two.ods", testzip::package({{"content.xml", testzip::odsContent(tables)}}));
    EXPECT_TRUE(out.succeeded) << out.reason;
    EXPECT_EQ(utf8(out.lines), (Lines {"първа;;;;"}));
}

// An error value ends the import at its row, in either format, the rows above it kept.
TEST_F(Workbooks, AnErrorCellEndsTheImportAtItsRow)
{
    // The xlsx error cell has type "e", and the ods one is marked with calcext:value-type="error"
    // even though office:value is an ordinary 0.
    testzip::Xlsx xlsx;
    xlsx.sheetData = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"C2\" t=\"e\"><f>1/0</f>"
                     "<v>#DIV/0!</v></c></row>";
    const std::string ods = testzip::ods(
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"0\" calcext:value-type=\"error\">"
        "<text:p>#DIV/0!</text:p></table:table-cell></table:table-row>");
    // Both pairs deduce to a C string name and a std::string of bytes, so one loop drives the same
    // checks for both formats.
    for (const auto& [name, bytes] : {std::pair {"error.xlsx", xlsx.bytes()}, std::pair {"error.ods", ods}}) {
        const Outcome out = importBytes(name, bytes);
        EXPECT_FALSE(out.succeeded) << name;
        EXPECT_EQ(utf8(out.lines), (Lines {"1;;;;"})) << name;
        EXPECT_EQ(out.reason, "row 2: an error value has no text") << name;
    }
}

// One long shared string named by every cell of many rows makes a record text far larger
// than the workbook: the import's limit stops it, not the machine's memory.
TEST_F(Workbooks, ASharedStringNamedByManyCellsMeetsTheRecordTextLimit)
{
    testzip::Xlsx book;
    // A single 500 000-byte shared string, which every one of the 1000 cells in 200 rows and 5
    // columns names by index 0.
    book.sharedStrings = "<si><t>" + std::string(500000, 'x') + "</t></si>";
    for (int r = 1; r <= 200; ++r) {
        book.sheetData += "<row r=\"" + std::to_string(r) + "\">";
        for (const char column : std::string("ABCDE"))
            book.sheetData += std::string("<c r=\"") + column + std::to_string(r) + "\" t=\"s\"><v>0</v></c>";
        book.sheetData += "</row>";
    }
    base::writeFileAtomically(dir / "huge.xlsx", book.bytes());
    // The package compresses the repeated bytes to less than 100 000 bytes, while the record text
    // it describes would be about 100 MB.
    ASSERT_LT(fs::file_size(dir / "huge.xlsx"), 100'000u);

    Window window;
    // 16 << 20 is 16 777 216 bytes. Each line is 5 × 500 000 bytes plus 4 separators, 2 500 004 in
    // all. Six lines take 15 000 024 bytes, and a seventh would reach 17 500 028, so the import
    // stops with six lines kept.
    EXPECT_FALSE(records::importWorkbook(dir / "huge.xlsx", records::startWorkbookServer, records::FixedCellTextLocale(),
                                         window, 16 << 20));
    // Six lines of five times 500 000 bytes fit in 16 MB, the seventh passes them.
    EXPECT_EQ(window.recordText.size(), 6u);
    // The only message is the failure text with the limit's reason in parentheses.
    EXPECT_EQ(window.messages, Lines {std::string(records::ImportFailureMessage) + " (the record text would pass 16 MB)"});
}

// Bad input: the import's failure, with a reason, never a crash or a hang (the rows read
// before the fault stay, as in any failed import).
TEST_F(Workbooks, BadPackagesFailWithAReason)
{
    using testzip::Entry;
    using testzip::Xlsx;
    const auto sheet = [](std::string rows) {
        Xlsx book;
        book.sheetData = std::move(rows);
        return book;
    };
    // edited takes the entries of a book, lets the case change them, and packs them again.
    const auto edited = [](const Xlsx& book, const std::function<void(std::vector<Entry>&)>& edit) {
        std::vector<Entry> entries = book.entries();
        edit(entries);
        return testzip::package(entries);
    };
    // Returns the named entry so a case can change it in place. When the name is absent, the test
    // helper itself throws, not the import.
    const auto part = [](std::vector<Entry>& entries, const std::string& name) -> Entry& {
        for (Entry& e : entries)
            if (e.name == name)
                return e;
        throw std::runtime_error("no entry " + name);
    };
    // A one-cell workbook that most cases damage in a single place.
    const Xlsx good = sheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    const std::string goodBytes = good.bytes();
    // Two thousand rows make the deflated sheet long enough to cut in half, and its unpacked size
    // far beyond the 1000 bytes the "more.xlsx" case states.
    std::string bigSheet;
    for (int r = 1; r <= 2000; ++r)
        bigSheet += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r)
            + "</v></c></row>";
    // Each entity repeats the one before it ten times, starting from 10 bytes, so g stands for
    // 10^7 bytes and the cell's ten references for 10^8. The import must refuse the document type
    // before expanding any of it.
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>"
                               "<worksheet xmlns=\"" + testzip::Main + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                               "<is><t>&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;</t></is></c></row></sheetData></worksheet>";
    // The external entity is refused for the same reason, a declared document type, before the
    // file it names could be read.
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                 "<worksheet xmlns=\"" + testzip::Main + "\"><sheetData><row r=\"1\"><c r=\"A1\" "
                                 "t=\"inlineStr\"><is><t>&x;</t></is></c></row></sheetData></worksheet>";
    // The loop runs for n = 0 to 20000 inclusive, 20001 entries, one more than the 20000 the
    // expected reason names.
    std::vector<Entry> manyParts;
    for (int n = 0; n <= 20000; ++n)
        manyParts.push_back({"d" + std::to_string(n) + "/x", "", false});
    const std::string string = "office:value-type=\"string\"";
    // added appends one extra entry to the good workbook's parts.
    const auto added = [&](Entry entry) { return edited(good, [&](auto& e) { e.push_back(entry); }); };
    // Only the sheet XML of another book, used as the body of a duplicated part.
    const std::string otherSheet = sheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>").sheet();
    // A stored part changed after its CRC was computed: "IVAN" became "IVAM".
    std::string changed = edited(sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>IVAN</t></is></c></row>"),
                                 [](auto& e) {
                                     for (Entry& x : e)
                                         x.deflate = false;
                                 });
    changed.replace(changed.find("IVAN"), 4, "IVAM");
    // The sheet's local header names another part than the directory.
    std::string misnamed = goodBytes;
    // 24 is the length of the name, so the replacement keeps every size and offset in the package
    // as it was; only the name differs.
    misnamed.replace(misnamed.find("xl/worksheets/sheet1.xml"), 24, "xl/worksheets/sheet2.xml");
    // attributes(1001) gives one cell element 1001 attributes, one past the limit;
    // attributes(1000) in the bounds check below gives exactly 1000.
    const auto attributes = [](int count) { // r and count - 1 more
        std::string list;
        for (int n = 1; n < count; ++n)
            list += " a" + std::to_string(n) + "=\"1\"";
        return "<row r=\"1\"><c r=\"A1\"" + list + "><v>1</v></c></row>";
    };
    // Twenty thousand distinct element names, all inside one cell.
    std::string unknownNames;
    for (int n = 0; n < 20000; ++n)
        unknownNames += "<u" + std::to_string(n) + "/>";
    // 33 segments of "a/", so deepName + "x" sits 33 folders deep; substr(2) in the bounds check
    // removes one segment, leaving 32.
    std::string deepName;
    for (int n = 0; n <= 32; ++n)
        deepName += "a/";

    // reason is matched as a substring of the import's reason, so a case names just the part of
    // the reason it cares about.
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        std::string reason; // a part of it
    } cases[] = {
        {"no zip at all", "text.xlsx", "Сл. №;Длъжност\r\n", "not a zip package"},
        {"a zip cut in half", "cut.xlsx", goodBytes.substr(0, goodBytes.size() / 2), "not a zip package"},
        {"a zip whose sheet's data is broken", "broken.xlsx",
         edited(good, [&](auto& e) { part(e, "xl/worksheets/sheet1.xml").data = std::string(64, '\x5A'); }),
         "xl/worksheets/sheet1.xml"},
        {"a sheet whose deflated data ends too soon", "truncated.xlsx",
         edited(sheet(bigSheet),
                [&](auto& e) {
                    Entry& sheetPart = part(e, "xl/worksheets/sheet1.xml");
                    const std::string stream = testzip::deflated(sheetPart.data);
                    // Only half of the real deflate stream is stored, so inflating runs out of
                    // input before the stated size is reached.
                    sheetPart.deflatedData = stream.substr(0, stream.size() / 2);
                }),
         "the part xl/worksheets/sheet1.xml is damaged"},
        {"an encrypted zip", "encrypted.xlsx",
         edited(good,
                [&](auto& e) {
                    Entry& sheetPart = part(e, "xl/worksheets/sheet1.xml");
                    // Flag bit 0 of a zip entry marks it as encrypted. The data is also stored and
                    // scrambled, so it is not readable XML either way.
                    sheetPart.flags = 1;
                    sheetPart.deflate = false;
                    for (char& c : sheetPart.data)
                        c = static_cast<char>(c ^ 0x5A);
                }),
         "xl/worksheets/sheet1.xml"},
        {"a missing sheet part", "nosheet.xlsx",
         edited(good, [](auto& e) { std::erase_if(e, [](const Entry& x) { return x.name == "xl/worksheets/sheet1.xml"; }); }),
         "the workbook has no part xl/worksheets/sheet1.xml"},
        {"a sheet that is not well-formed XML", "malformed.xlsx", sheet("<row r=\"1\"><c r=\"A1\"><v>1</c></row>").bytes(),
         "not well-formed XML"},
        {"entity declarations (never expanded)", "laughs.xlsx",
         edited(good, [&](auto& e) { part(e, "xl/worksheets/sheet1.xml").data = laughs; }), "declares a document type"},
        {"an external entity (never loaded)", "external.xlsx",
         edited(good, [&](auto& e) { part(e, "xl/worksheets/sheet1.xml").data = external; }), "declares a document type"},
        {"an entity never declared", "undeclared.xlsx",
         sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t></is></c></row>").bytes(), "not well-formed XML"},
        {"a part stated larger than 1 GB", "bomb.xlsx",
         edited(good, [&](auto& e) { part(e, "xl/worksheets/sheet1.xml").statedSize = (1u << 30) + 1; }),
         "would pass 1 GB unpacked"},
        {"a part that inflates to more than its stated size", "more.xlsx",
         edited(sheet(bigSheet), [&](auto& e) { part(e, "xl/worksheets/sheet1.xml").statedSize = 1000; }),
         "the part xl/worksheets/sheet1.xml is damaged"},
        {"a part whose bytes do not match their CRC", "crc.xlsx", changed,
         "the part xl/worksheets/sheet1.xml is damaged (its bytes do not match their CRC)"},
        {"a local header that names another part", "misnamed.xlsx", misnamed,
         "the part xl/worksheets/sheet1.xml is damaged (its headers disagree)"},
        {"a stored part whose sizes disagree", "sizes.xlsx",
         edited(good,
                [&](auto& e) {
                    Entry& sheetPart = part(e, "xl/worksheets/sheet1.xml");
                    sheetPart.deflate = false;
                    // A stored part whose stated size is one byte short of its actual data.
                    sheetPart.statedSize = static_cast<uint32_t>(sheetPart.data.size() - 1);
                }),
         "the part xl/worksheets/sheet1.xml is damaged (its sizes disagree)"},
        {"a part given twice", "twice.xlsx", added({"xl/worksheets/sheet1.xml", otherSheet}),
         "the workbook is damaged: its package holds the part xl/worksheets/sheet1.xml twice"},
        {"a part given twice in other letters", "case.xlsx", added({"XL\\Worksheets\\Sheet1.xml", otherSheet}),
         "holds the part XL\\Worksheets\\Sheet1.xml twice"},
        {"a part that is a folder too", "folder.xlsx", added({"xl/worksheets", "x"}),
         "xl/worksheets is both a part and a folder of its package"},
        {"a name longer than 4096 bytes", "long.xlsx", added({std::string(4097, 'a'), ""}),
         "the workbook's package holds a part name longer than 4096 bytes"},
        {"a name deeper than 32 folders", "deep.xlsx", added({deepName + "x", ""}),
         "the workbook's package names a part deeper than 32 folders"},
        {"a name with a NUL byte", "nul.xlsx", added({std::string("xl/a\0b", 6), ""}), "a NUL byte"},
        {"an element of 1001 attributes", "attributes.xlsx", sheet(attributes(1001)).bytes(),
         "the part xl/worksheets/sheet1.xml gives an element more than 1000 attributes"},
        {"twenty thousand names of elements", "names.xlsx",
         sheet("<row r=\"1\"><c r=\"A1\"><v>1</v>" + unknownNames + "</c></row>").bytes(),
         "the part xl/worksheets/sheet1.xml uses more names than a workbook part does"},
        {"a worksheet relationship to the styles", "styles.xlsx",
         edited(good,
                [&](auto& e) {
                    std::string& rels = part(e, "xl/_rels/workbook.xml.rels").data;
                    // 21 is the length of "worksheets/sheet1.xml", so the first sheet's
                    // relationship now points at the styles part.
                    rels.replace(rels.find("worksheets/sheet1.xml"), 21, "styles.xml");
                }),
         "the first sheet's part xl/styles.xml is no worksheet"},
        {"a part that inflates to less than its stated size", "less.xlsx",
         edited(good,
                [&](auto& e) {
                    Entry& sheetPart = part(e, "xl/worksheets/sheet1.xml");
                    // The stated size is 100 000 bytes more than the part actually unpacks to.
                    sheetPart.statedSize = static_cast<uint32_t>(sheetPart.data.size() + 100000);
                }),
         "xl/worksheets/sheet1.xml"},
        {"a package of too many parts", "many.xlsx", testzip::package(manyParts), "more than 20000 parts"},
        {"a shared string out of range", "strings.xlsx", sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>").bytes(),
         "a cell names a shared string that does not exist"},
        {"cells out of order", "cells.xlsx", sheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>").bytes(),
         "out of order"},
        {"rows out of order", "rows.xlsx", sheet("<row r=\"3\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row>").bytes(),
         "out of order"},
        {"a cell past the last column", "wide.xlsx", sheet("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>").bytes(),
         "outside the sheet"},
        {"a row past the last row", "long.xlsx", sheet("<row r=\"1048577\"><c><v>1</v></c></row>").bytes(),
         "outside the sheet"},
        {"a cell outside its row", "astray.xlsx", sheet("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>").bytes(),
         "outside its row"},
        {"a number cell without a number", "nan.xlsx", sheet("<row r=\"1\"><c r=\"A1\"><v>x</v></c></row>").bytes(),
         "no number"},
        {"a chart sheet first", "chart.xlsx",
         edited(good,
                [&](auto& e) {
                    std::string& rels = part(e, "xl/_rels/workbook.xml.rels").data;
                    // "/worksheet\"" is 11 characters, so the first sheet's relationship type
                    // becomes a chartsheet while its target stays the same.
                    rels.replace(rels.find("/worksheet\""), 11, "/chartsheet\"");
                }),
         "the sheet holds no cells"},
        {"content repeated past the last row", "rows.ods",
         testzip::ods("<table:table-row table:number-rows-repeated=\"1048577\"><table:table-cell " + string
                      + "><text:p>x</text:p></table:table-cell></table:table-row>"),
         "outside the sheet"},
        {"content repeated past the last column", "columns.ods",
         testzip::ods("<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/><table:table-cell " + string
                      + "><text:p>x</text:p></table:table-cell></table:table-row>"),
         "outside the sheet"},
        {"an .ods without a table", "notable.ods", testzip::package({{"content.xml", testzip::odsContent("")}}),
         "the workbook has no sheet"},
        {"an .ods without content", "nocontent.ods",
         testzip::package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false}}),
         "the workbook has no part content.xml"},
        {"a text document", "letter.ods",
         testzip::package({{"mimetype", "application/vnd.oasis.opendocument.text", false},
                           {"content.xml", testzip::odsContent("")}}),
         "no OpenDocument spreadsheet"},
        {"an .ods saved with a password", "secret.ods",
         testzip::package({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false},
                           {"META-INF/manifest.xml",
                            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                            "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                            "</manifest:file-entry></manifest:manifest>"},
                           {"content.xml", std::string(100, '\x5A'), false}}),
         "password-protected"},
    };
    // Every case must fail, and its reason must contain the expected text.
    for (const auto& c : cases) {
        const Outcome out = importBytes(c.name, c.bytes);
        EXPECT_FALSE(out.succeeded) << c.what;
        EXPECT_NE(out.reason.find(c.reason), std::string::npos) << c.what << ": " << out.reason;
    }

    // At the bounds: 1000 attributes, a name of 4096 bytes, 32 folders deep.
    const Outcome bounds = importBytes("bounds.xlsx", edited(sheet(attributes(1000)), [&](auto& e) {
        e.push_back({std::string(4096, 'a'), ""});
        e.push_back({deepName.substr(2) + "x", ""});
    }));
    EXPECT_TRUE(bounds.succeeded) << bounds.reason;

    // Office 2007 and later keep a workbook saved with a password in a compound document.
    writeCompoundFile(dir / "protected.xlsx", "EncryptedPackage", std::string(64, '\x5A'));
    // The file holds a compound document with one stream named EncryptedPackage. Despite the .xlsx
    // name, it is read as a compound file and refused for its password.
    EXPECT_EQ(import(dir / "protected.xlsx").reason, "the workbook is password-protected");
}

// A line break inside a cell, however the workbook writes it, becomes one space, and a
// control character a space too: two rows stay two record lines. The message counts
// the cells that held a line break.
TEST_F(Workbooks, ALineBreakInACellNeverSplitsTheRecord)
{
    testzip::Xlsx xlsx;
    // Row 1 covers a character reference, a shared string with CR LF, an escaped CR LF pair,
    // U+2028 and an escaped U+2029. Each break becomes a single space, so "a_x000D__x000A_b" gives
    // "a b" and not two spaces.
    xlsx.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Отдел&#10;Продажби</t></is></c>"
                     "<c r=\"B1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"str\"><v>a_x000D__x000A_b</v></c>"
                     "<c r=\"D1\" t=\"inlineStr\"><is><t>x\u2028y_x2029_z</t></is></c></row>"
                     "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>nul_x0000_tab&#9;del&#127;</t></is></c>"
                     "<c r=\"E2\" t=\"s\"><v>1</v></c></row>";
    // Shared string 1 ends in a bare CR, which leaves the trailing space of "край ". B1 and E2
    // name these two strings.
    xlsx.sharedStrings = "<si><t>ред&#13;&#10;ред</t></si><si><t>край&#13;</t></si>";
    const std::string string = "office:value-type=\"string\"";
    // In .ods a break is a second paragraph, a line-break element, a character reference in
    // office:string-value or U+2028. A tab element is a control character, not a break.
    const std::string ods = testzip::ods(
        "<table:table-row><table:table-cell " + string + "><text:p>Отдел</text:p><text:p>Продажби</text:p>"
        "</table:table-cell><table:table-cell " + string + "><text:p>a<text:line-break/>b</text:p></table:table-cell>"
        "<table:table-cell " + string + " office:string-value=\"c&#10;d\"/><table:table-cell " + string
        + "><text:p>x\u2028y</text:p></table:table-cell></table:table-row>"
          "<table:table-row><table:table-cell " + string + "><text:p>tab<text:tab/>end</text:p></table:table-cell>"
          "</table:table-row>");
    // In the .xlsx book, A1, B1, C1, D1 and E2 hold breaks, five cells; A2 has only NUL, tab and
    // DEL, which become spaces but are not counted. In the .ods book the four cells of row 1 hold
    // breaks.
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
        int cells; // with a line break
    } cases[] = {
        {"breaks.xlsx", xlsx.bytes(), {"Отдел Продажби;ред ред;a b;x y z;", "nul tab del ;;;;край "}, 5},
        {"breaks.ods", ods, {"Отдел Продажби;a b;c d;x y;", "tab end;;;;"}, 4},
    };
    for (const auto& c : cases) {
        const Outcome out = importBytes(c.name, c.bytes);
        EXPECT_TRUE(out.succeeded) << c.name << ": " << out.reason;
        EXPECT_EQ(utf8(out.lines), c.lines) << c.name;
        // The success message is built for two rows and the counted cells, and it must match
        // exactly.
        EXPECT_EQ(out.message, records::importSuccessMessage({2, static_cast<uint64_t>(c.cells)})) << c.name;
    }
}

// Dates before 30 December 1899 keep their day and their time of day.
TEST_F(Workbooks, DateTimesBeforeTheEpochKeepTheirDayAndTime)
{
    testzip::Xlsx xlsx;
    // 1899-12-29T18:00 is the serial -0.25. It must come out as the day before the epoch at 18:00,
    // not the epoch day minus six hours. The epoch day at 06:00, serial 0.25, is less than a day
    // and so prints as a time only.
    xlsx.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1800-05-05T06:00:00</v></c>"
                     "<c r=\"B1\" t=\"d\"><v>1899-12-29T18:00:00</v></c><c r=\"C1\" t=\"d\"><v>1899-12-30T06:00:00</v></c>"
                     "</row>";
    const auto date = [](const char* value) {
        return std::string("<table:table-cell office:value-type=\"date\" office:date-value=\"") + value + "\"/>";
    };
    const std::string ods = testzip::ods("<table:table-row>" + date("1800-05-05T06:00:00") + date("1899-12-29T18:00:00")
                                         + date("1899-12-30T06:00:00") + "</table:table-row>");
    for (const auto& [name, bytes] : {std::pair {"old.xlsx", xlsx.bytes()}, std::pair {"old.ods", ods}}) {
        const Outcome out = importBytes(name, bytes);
        EXPECT_TRUE(out.succeeded) << name << ": " << out.reason;
        EXPECT_EQ(utf8(out.lines), (Lines {"05.05.1800 06:00;29.12.1899 18:00;06:00;;"})) << name;
    }
}

// A cell's text of more than 1 MB is refused in the words of the limit, whether its
// characters take one byte of XML or two; one of 1 MB goes in.
TEST_F(Workbooks, TheCellTextLimitIsOneMegabyteOfCharacters)
{
    // 1 MB here is 1 048 576 characters. In the Windows-1251 record text each "я" takes one byte,
    // so a fitting cell's line is mb + 4 bytes long with its four separators.
    const std::size_t mb = std::size_t {1} << 20;
    std::string cyrillic;
    for (std::size_t i = 0; i < mb; ++i)
        cyrillic += "я";
    const auto inlineCell = [](const std::string& text) {
        testzip::Xlsx book;
        book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
        return book.bytes();
    };
    const auto sharedCell = [](const std::string& text) {
        testzip::Xlsx book;
        book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
        book.sharedStrings = "<si><t>" + text + "</t></si>";
        return book.bytes();
    };
    const auto odsCell = [](const std::string& text) {
        return testzip::ods("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + text
                            + "</text:p></table:table-cell></table:table-row>");
    };
    const struct {
        const char* name;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"ascii.xlsx", inlineCell(std::string(mb, 'A')), true},
        {"ascii-more.xlsx", inlineCell(std::string(mb + 1, 'A')), false},
        {"three.xlsx", inlineCell(std::string(3 * mb, 'A')), false},
        {"cyrillic.xlsx", inlineCell(cyrillic), true},
        {"cyrillic-more.xlsx", inlineCell(cyrillic + "я"), false},
        {"escapes.xlsx", inlineCell([&] {
             std::string text;
             // i runs from 0 to mb inclusive, mb + 1 escapes of one character each, so the decoded
             // text is one character past the limit, though its XML is seven times longer.
             for (std::size_t i = 0; i <= mb; ++i)
                 text += "_x0416_";
             return text;
         }()), false},
        {"shared.xlsx", sharedCell(std::string(mb, 'A')), true},
        {"shared-more.xlsx", sharedCell(std::string(3 * mb, 'A')), false},
        {"cell.ods", odsCell(cyrillic), true},
        {"cell-more.ods", odsCell(std::string(3 * mb, 'A')), false},
    };
    for (const auto& c : cases) {
        const Outcome out = importBytes(c.name, c.bytes);
        EXPECT_EQ(out.succeeded, c.fits) << c.name << ": " << out.reason;
        // Lines are checked only when the cell fits; otherwise the reason must be exactly the
        // limit's wording.
        if (c.fits)
            EXPECT_EQ(out.lines.at(0).size(), mb + 4) << c.name;
        else
            EXPECT_EQ(out.reason, "a cell's text passes 1 MB") << c.name;
    }
}

// Parts named by many relationships are read once; two parts of shared strings or of
// styles are one too many. Shared strings count against the text limit as they are read.
TEST_F(Workbooks, EachPartIsReadOnceAndSharedStringsMeetTheTextLimit)
{
    // Relationship types are written as the relationships namespace followed by a slash and the
    // type name.
    const std::string types = testzip::Relationships + "/";
    // Inserts the extra relationships into the workbook's relationship part and appends any extra
    // parts before packing.
    const auto withRelationships = [&](const testzip::Xlsx& book, const std::string& extra,
                                       std::vector<testzip::Entry> more = {}) {
        std::vector<testzip::Entry> entries = book.entries();
        for (testzip::Entry& e : entries)
            if (e.name == "xl/_rels/workbook.xml.rels")
                e.data.insert(e.data.find("</Relationships>"), extra);
        entries.insert(entries.end(), more.begin(), more.end());
        return testzip::package(entries);
    };
    // count relationships of one type to one target, each with its own Id.
    const auto relationships = [&](int count, const char* type, const char* target) {
        std::string out;
        for (int n = 0; n < count; ++n)
            out += "<Relationship Id=\"rX" + std::to_string(n) + "\" Type=\"" + types + type + "\" Target=\"" + target
                + "\"/>";
        return out;
    };
    testzip::Xlsx book;
    // A1 names shared string 1 and prints "низ 1". B1 has style 1, built-in date format 14, so
    // 45322 gives 31.01.2024.
    book.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" s=\"1\"><v>45322</v></c></row>";
    for (int n = 0; n < 2000; ++n)
        book.sharedStrings += "<si><t>низ " + std::to_string(n) + "</t></si>";
    book.cellFormats = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>";
    const std::string otherStrings = "<sst xmlns=\"" + testzip::Main + "\"><si><t>друг</t></si></sst>";
    const std::string otherStyles = "<styleSheet xmlns=\"" + testzip::Main + "\"/>";
    // The shared strings take about 50 KB: once they fit in 64 KB, a hundred times not.
    const uint64_t limit = 64 << 10;

    const struct {
        const char* what;
        std::string bytes;
        std::string reason; // empty: imported
    } cases[] = {
        {"a hundred relationships to the shared strings and the styles",
         withRelationships(book, relationships(100, "sharedStrings", "sharedStrings.xml")
                                     + relationships(100, "styles", "/xl/styles.xml")),
         ""},
        {"two parts of shared strings",
         withRelationships(book, relationships(1, "sharedStrings", "other.xml"), {{"xl/other.xml", otherStrings}}),
         "the workbook names more than one part of shared strings"},
        {"two parts of styles",
         withRelationships(book, relationships(1, "styles", "other.xml"), {{"xl/other.xml", otherStyles}}),
         "the workbook names more than one part of styles"},
    };
    for (const auto& c : cases) {
        const Outcome out = importBytes("rels.xlsx", c.bytes, limit);
        EXPECT_EQ(out.succeeded, c.reason.empty()) << c.what << ": " << out.reason;
        EXPECT_EQ(out.reason, c.reason) << c.what;
        if (c.reason.empty())
            EXPECT_EQ(utf8(out.lines), Lines {"низ 1;31.01.2024;;;"}) << c.what;
    }

    // A small part of many empty strings would take far more memory than its size.
    testzip::Xlsx empty;
    empty.sheetData = book.sheetData;
    for (int n = 0; n < 10000; ++n)
        empty.sharedStrings += "<si/>";
    const Outcome refused = importBytes("empty.xlsx", empty.bytes(), limit);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.reason, "the shared strings would pass 65536 bytes");
    // A failure message is the fixed failure text followed by the reason in parentheses.
    EXPECT_EQ(refused.message, std::string(records::ImportFailureMessage) + " (" + refused.reason + ")");
    EXPECT_TRUE(importBytes("empty.xlsx", empty.bytes(), 1 << 20).succeeded);
}

// The file's first bytes choose the reader; its extension only when they tell nothing.
TEST_F(Workbooks, TheContentChoosesTheReaderWhateverTheExtension)
{
    testzip::Xlsx xlsx;
    xlsx.sheetData = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>xlsx</t></is></c></row>";
    const std::string ods = testzip::ods("<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ods</text:p>"
                                         "</table:table-cell></table:table-row>");
    // A stored .xls of two sheets. Its lines show the first sheet only, as the first line and then
    // "ред 2" in column B.
    const std::string xls = base::readFileBytes(Data / "xls" / "twosheets.xls");
    const struct {
        const char* name;
        std::string bytes;
        Lines lines;
    } cases[] = {
        {"xlsx.ods", xlsx.bytes(), {"xlsx;;;;"}},
        {"xlsx.xls", xlsx.bytes(), {"xlsx;;;;"}},
        {"ods.xlsx", ods, {"ods;;;;"}},
        {"ods.XLS", ods, {"ods;;;;"}},
        {"xls.xlsx", xls, {"първи;;;;", ";ред 2;;;"}},
        {"xls.ods", xls, {"първи;;;;", ";ред 2;;;"}},
        // Macro-enabled workbooks and templates are workbooks like the others.
        {"macros.xlsm", xlsx.bytes(), {"xlsx;;;;"}},
        {"template.XLTX", xlsx.bytes(), {"xlsx;;;;"}},
        {"macros.xltm", xlsx.bytes(), {"xlsx;;;;"}},
        {"template.ots", ods, {"ods;;;;"}},
        {"xls.xlsm", xls, {"първи;;;;", ";ред 2;;;"}},
    };
    // Every content is imported under the name of another format, or under a macro or template
    // name, and must still give its own lines.
    for (const auto& c : cases) {
        const Outcome out = importBytes(c.name, c.bytes);
        EXPECT_TRUE(out.succeeded) << c.name << ": " << out.reason;
        EXPECT_EQ(utf8(out.lines), c.lines) << c.name;
    }
    // rfind with position 0 tests only whether the reason starts with "Cannot open file"; no file
    // of that name was ever written.
    EXPECT_EQ(import(dir / "missing.xlsx").reason.rfind("Cannot open file", 0), 0u);
}

// The texts of values in workbook XML, which a hostile file may make of anything.
TEST(WorkbookFormats, ValueTextsOfTheXml)
{
    using namespace records::zipxml;
    const struct {
        const char* text;
        std::optional<double> days;
    } dates[] = {
        {"2024-03-15", 45366},
        {"2024-03-15T12:00:00", 45366.5},
        {"2024-03-15T12:00:00.5Z", 45366.5 + 0.5 / 86400},
        {"2024-03-15T12:00:00+02:00", 45366.5},
        {"1899-12-30", 0},
        {"06:00:00", 0.25},
        {"2024-02-30", std::nullopt},
        {"2024-03-15T25:00:00", std::nullopt},
        {"2024-3-15", std::nullopt},
        {"2024-03-15 junk", std::nullopt},
        {"", std::nullopt},
    };
    // isoDateTime counts days from 1899-12-30, so that date is 0 and 2024-03-15 is 45366. A time
    // of day adds its fraction (12:00 gives 0.5, half a second gives 0.5 / 86400), a zone offset
    // leaves the value unchanged, and a time alone is a fraction of one day. Impossible days or
    // hours, unpadded months, trailing text and an empty text give nullopt.
    for (const auto& d : dates)
        EXPECT_EQ(isoDateTime(d.text), d.days) << d.text;

    const struct {
        const char* text;
        std::optional<double> days;
    } durations[] = {
        {"PT18H00M00S", 0.75}, {"PT1080012H00M00S", 45000.5}, {"-PT6H", -0.25}, {"P1DT12H", 1.5},
        {"PT0.5S", 0.5 / 86400}, {"P1Y", std::nullopt},   {"PT", std::nullopt},  {"P1H", std::nullopt},
        {"PT1X", std::nullopt},   {"", std::nullopt},
    };
    // 18 hours is 0.75 days, and 1 080 012 hours is 45 000 × 24 + 12, that is 45000.5 days. A
    // leading minus negates the value and a day part adds whole days. Years, an empty T part,
    // hours without T and unknown units give nullopt.
    for (const auto& d : durations)
        EXPECT_EQ(isoDuration(d.text), d.days) << d.text;

    const struct {
        const char* text;
        int32_t column, row; // 0, 0: none
    } references[] = {
        {"A1", 1, 1},         {"XFD1048576", MaxColumns, MaxRows}, {"b12", 2, 12}, {"AA", 27, 0},
        {"XFE1", 0, 0},       {"A1048577", 0, 0},                  {"A0", 0, 0},   {"1A", 0, 0},
        {"A1B", 0, 0},        {"", 0, 0},
    };
    // Column letters ignore case, and a text of letters alone gives a column with row 0. XFD and
    // row 1 048 576 are the largest values accepted; one past either, a row 0, digits before
    // letters or trailing letters give no reference.
    for (const auto& r : references) {
        const auto reference = cellReference(r.text);
        EXPECT_EQ(reference ? reference->column : 0, r.column) << r.text;
        EXPECT_EQ(reference ? reference->row : 0, r.row) << r.text;
    }

    // parseNumber skips surrounding spaces and takes an exponent, but not a decimal comma or an
    // empty text.
    EXPECT_EQ(parseNumber(" 1.5E+20 "), 1.5e20);
    EXPECT_EQ(parseNumber("-0.5"), -0.5);
    EXPECT_EQ(parseNumber("1,5"), std::nullopt);
    EXPECT_EQ(parseNumber(""), std::nullopt);
    // Both an Excel error text and an OpenDocument "Err:" text map to numeric error codes.
    EXPECT_EQ(errorCode("#DIV/0!"), 0x07);
    EXPECT_EQ(errorCode("Err:502"), 0x2A);
}

TEST(WorkbookFormats, WorkbookExtensions)
{
    // Only the last extension counts, in any letter case. A folder name that merely contains an
    // extension does not make the path a workbook.
    for (const char* path : {"a.xls", "/d/b.XLSX", "c.Ods", "/d.x/e.xlsx", "f.xlsm", "g.XLTX", "h.xltm", "i.ots"})
        EXPECT_TRUE(records::isWorkbookPath(path)) << path;
    // .xlsb is not one of them, and neither is a bare "xls" with no dot, a workbook extension that
    // is followed by another, or an empty path.
    for (const char* path : {"a.csv", "b.txt", "c.xlsb", "xls", "/d.xls/e", "f.xls.csv", "g.ots.txt", ""})
        EXPECT_FALSE(records::isWorkbookPath(path)) << path;
    // The open dialog lists every one of them.
    for (const std::string_view extension : records::WorkbookExtensions)
        EXPECT_NE(records::OpenDialogFilter.find("*" + std::string(extension)), std::string_view::npos) << extension;
}

} // namespace
