// Importing the .xls workbooks of tests/data/xls (written by a spreadsheet program)
// through the .xls server: the record lines, byte for byte, and the endings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CompoundFiles.h"
#include "Cp1251.h"
#include "Files.h"
#include "../ImportWindow.h"
#include "WorkbookImport.h"
#include "XlsServer.h"

namespace {

namespace fs = std::filesystem;
const std::filesystem::path Data = std::filesystem::path(MORVEL_TEST_DATA) / "xls";

using Window = ImportWindow;

struct Outcome {
    bool succeeded;
    std::vector<std::string> lines; // in UTF-8, for readable failures
    Window window;
};

Outcome import(const std::filesystem::path& path, std::vector<std::string> before = {},
               uint64_t limit = records::DefaultRecordTextLimit)
{
    Outcome out;
    for (const std::string& line : before)
        out.window.recordText.push_back(cp1251::fromUtf8(line));
    out.succeeded = records::importWorkbook(path, records::xls::startXlsServer,
                                            records::FixedCellTextLocale(), out.window, limit);
    for (const std::string& line : out.window.recordText)
        out.lines.push_back(cp1251::toUtf8(line));
    EXPECT_FALSE(out.window.panelVisible) << path;
    EXPECT_EQ(out.window.gauge, 0) << path;
    EXPECT_EQ(out.window.messages.size(), 1u) << path;
    return out;
}

using Lines = std::vector<std::string>;

TEST(XlsImport, WorkbooksGiveTheirRowsAsRecordLines)
{
    const std::string xs(300, 'x');
    std::string ya;
    for (int i = 0; i < 5000; ++i)
        ya += "я";
    const struct {
        const char* file;
        Lines lines;
    } cases[] = {
        // header row, quotes, spaces, ';', a line break (a space now), a character
        // outside Windows-1251, an empty row, cells right of E, a last row with nothing
        // in A to E
        {"records.xls",
         {"Сл. №;Длъжност;Служба;Име Фамилия;Дата",
          "1001;инж.;Отдел \"Качество\";ИВАН ПЕТРОВ ИВАНОВ;15.03.2024",
          "0042;  водещ  ;Цех 1 2;Мария Георгиева;?mega €",
          ";;;;",
          "1003;техник;;Петър Петров;",
          ";;;;"}},
        // numbers, dates and times under several formats, booleans
        {"values.xls",
         {"42;3,14159;-0,5;1234567,125;0,1",
          "0,333333333333333;1E+20;1E-05;1,23456789012346E+17;0,25",
          "31.01.2024;31.01.2024 08:05;18:00;29.02.2000;10:30",
          "-1;0;7;12,5;31.01.2024"}},
        // formula results: number, text, booleans, empty text, date, long texts
        {"formulas.xls",
         {"3;abвг;-1;0;",
          "06.05.2024;4,5;" + xs + ";abвг;0,25",
          ya + ";;;;"}},
        // only the first sheet, though the second was active
        {"twosheets.xls", {"първи;;;;", ";ред 2;;;"}},
        {"dates1904.xls", {"15.03.2024;31.12.1999 12:00;100;;"}},
        // a sheet without cells still has A1 as its last cell
        {"empty.xls", {";;;;"}},
    };
    for (const auto& c : cases) {
        const Outcome out = import(Data / c.file);
        EXPECT_TRUE(out.succeeded) << c.file;
        EXPECT_EQ(out.lines, c.lines) << c.file;
        const bool lineBreak = c.file == std::string("records.xls");
        EXPECT_EQ(out.window.messages, Lines {records::importSuccessMessage({0, lineBreak ? 1u : 0u})}) << c.file;
    }
}

TEST(XlsImport, RecordLinesAreWindows1251Bytes)
{
    const Outcome out = import(Data / "records.xls");
    ASSERT_EQ(out.window.recordText.size(), 6u);
    EXPECT_EQ(out.window.recordText[2],
              "0042;  \xE2\xEE\xE4\xE5\xF9  ;\xD6\xE5\xF5 1 2;\xCC\xE0\xF0\xE8\xFF "
              "\xC3\xE5\xEE\xF0\xE3\xE8\xE5\xE2\xE0;?mega \x88");
}

TEST(XlsImport, ALongSharedStringTableIsReadAcrossItsContinueRecords)
{
    const Outcome out = import(Data / "longsst.xls");
    ASSERT_TRUE(out.succeeded);
    ASSERT_EQ(out.lines.size(), 500u);
    for (int n = 1; n <= 500; ++n) {
        const std::string expected
            = "Служител номер " + std::to_string(n) + ";Employee " + std::to_string(n) + ";" + std::to_string(n) + ";;";
        ASSERT_EQ(out.lines[n - 1], expected) << "row " << n;
    }
}

TEST(XlsImport, RowsAreAppendedAfterTheLinesAlreadyThere)
{
    const Outcome out = import(Data / "twosheets.xls", {"1;инж.;ТЕЦ;Иван Петров;01.01.2024", ""});
    EXPECT_EQ(out.lines, (Lines {"1;инж.;ТЕЦ;Иван Петров;01.01.2024", "", "първи;;;;", ";ред 2;;;"}));
}

TEST(XlsImport, AnErrorCellFailsTheImportAndKeepsTheRowsAboveIt)
{
    const Outcome out = import(Data / "errors.xls", {"стар"});
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.lines, (Lines {"стар", "едно;1;;;", "две;2;;;"}));
    EXPECT_EQ(out.window.messages, Lines {std::string(records::ImportFailureMessage)});
}

TEST(XlsImport, WorkbooksThatCannotBeReadEndWithTheFailureMessage)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvel-xlsimport-test";
    std::filesystem::create_directories(dir);
    // A BIFF5 workbook: its stream is called "Book" and its BOF record says version 5.
    const std::string biff5Globals("\x09\x08\x08\x00\x00\x05\x05\x00\x00\x00\x00\x00\x0A\x00\x00\x00", 16);
    writeCompoundFile(dir / "biff5.xls", "Book", biff5Globals);
    writeCompoundFile(dir / "biff5-named-workbook.xls", "Workbook", biff5Globals);
    writeCompoundFile(dir / "no-workbook.xls", "WordDocument", "text");

    const std::filesystem::path cases[] = {
        Data / "truncated.xls",    // the first half of records.xls
        Data / "notaworkbook.xls", // a record file renamed
        Data / "encrypted.xls",    // saved with a password
        Data / "brokendirectory.xls", // kept from fuzzing: a container whose root entry is broken
        dir / "biff5.xls",
        dir / "biff5-named-workbook.xls",
        dir / "no-workbook.xls",
        dir / "missing.xls",
    };
    for (const auto& path : cases) {
        const Outcome out = import(path, {"стар"});
        EXPECT_FALSE(out.succeeded) << path;
        EXPECT_EQ(out.lines, Lines {"стар"}) << path;
        EXPECT_EQ(out.window.messages, Lines {std::string(records::ImportFailureMessage)}) << path;
    }
    std::filesystem::remove_all(dir);
}

// Records of a workbook stream, for workbooks made here.
std::string record(uint16_t id, const std::string& data)
{
    return std::string {static_cast<char>(id & 0xFF), static_cast<char>(id >> 8), static_cast<char>(data.size() & 0xFF),
                        static_cast<char>(data.size() >> 8)}
        + data;
}
std::string le(uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i) & 0xFF);
    return out;
}
// A workbook stream: `globals` after the workbook's BOF, `cells` in its one sheet;
// BIFF8, or BIFF5 for `version` 0x0500.
std::string workbookStream(const std::string& globals, const std::string& cells, uint16_t version = 0x0600)
{
    const std::string bof = record(0x0809, le(version, 2) + le(0x0005, 2) + std::string(12, '\0'));
    const std::string eof = record(0x000A, "");
    const std::string head = bof + globals;
    const std::string sheetList = record(0x0085, le(head.size() + 13 + eof.size(), 4) + std::string("\0\0\x01\x00S", 5));
    return head + sheetList + eof + record(0x0809, le(version, 2) + le(0x0010, 2) + std::string(12, '\0')) + cells + eof;
}

// Workbooks as other writers and older Excel versions wrote them.
TEST(XlsImport, WorkbooksOfOtherWritersAndOlderVersions)
{
    const fs::path dir = fs::temp_directory_path() / "morvel-xlsimport-versions";
    fs::create_directories(dir);
    const auto label8 = [](uint16_t column, std::u16string_view text) {
        std::string chars;
        for (const char16_t c : text)
            chars += le(c, 2);
        return record(0x0204, le(0, 2) + le(column, 2) + le(0, 2) + le(text.size(), 2) + '\x01' + chars);
    };
    const auto label5 = [](uint16_t column, const std::string& bytes) {
        return record(0x0204, le(0, 2) + le(column, 2) + le(0, 2) + le(bytes.size(), 2) + bytes);
    };
    const std::string biff8 = workbookStream("", label8(0, u"Иван") + label8(1, u"Петров"));
    // Excel 95 in Windows-1251: its Cyrillic exactly, in LABEL and RSTRING cells.
    const std::string biff5 = workbookStream(record(0x0042, le(1251, 2)),
                                             label5(0, cp1251::fromUtf8("Иван")) + label5(1, cp1251::fromUtf8("Пётр №5"))
                                                 + record(0x00D6, le(0, 2) + le(2, 2) + le(0, 2) + le(2, 2) + "\xC0\xFF"
                                                                      + '\x00'),
                                             0x0500);
    writeCompoundFile(dir / "book.xls", "Book", biff8);
    writeCompoundFile(dir / "book-capitals.xls", "BOOK", biff8);
    writeCompoundFile(dir / "excel95.xls", "Book", biff5);
    const struct {
        const char* file;
        Lines lines;
    } cases[] = {
        {"book.xls", {"Иван;Петров;;;"}},
        {"book-capitals.xls", {"Иван;Петров;;;"}},
        {"excel95.xls", {"Иван;Пётр №5;Ая;;"}},
    };
    for (const auto& c : cases) {
        const Outcome out = import(dir / c.file);
        EXPECT_TRUE(out.succeeded) << c.file << ": " << out.window.reason;
        EXPECT_EQ(out.lines, c.lines) << c.file;
    }
    fs::remove_all(dir);
}

// Line breaks inside cells, in their texts and in the shared strings, as Excel writes
// them (CR LF) and as other writers do, become spaces, and so do control characters:
// each row stays one record line.
TEST(XlsImport, LineBreaksInCellsBecomeSpaces)
{
    const auto wideString = [](std::u16string_view text) {
        std::string chars;
        for (const char16_t c : text)
            chars += le(c, 2);
        return le(text.size(), 2) + '\x01' + chars;
    };
    const auto label = [&](uint16_t row, uint16_t column, std::u16string_view text) {
        return record(0x0204, le(row, 2) + le(column, 2) + le(0, 2) + wideString(text));
    };
    const std::string sst = record(0x00FC, le(1, 4) + le(1, 4) + wideString(u"Отдел\r\nПродажби"));
    const std::string cells = label(0, 0, u"a\rb\nc") + record(0x00FD, le(0, 2) + le(1, 2) + le(0, 2) + le(0, 4))
        + label(0, 2, u"x\u2028y\u2029z") + label(1, 0, std::u16string(u"nul\0tab\t", 8));
    const fs::path dir = fs::temp_directory_path() / "morvel-xlsimport-breaks";
    fs::create_directories(dir);
    writeCompoundFile(dir / "breaks.xls", "Workbook", workbookStream(sst, cells));
    const Outcome out = import(dir / "breaks.xls");
    EXPECT_TRUE(out.succeeded) << out.window.reason;
    EXPECT_EQ(out.lines, (Lines {"a b c;Отдел Продажби;x y z;;", "nul tab ;;;;"}));
    EXPECT_EQ(out.window.messages, Lines {records::importSuccessMessage({2, 3})});
    fs::remove_all(dir);
}

// Shared strings count against the import's text limit as they are read: a table of
// many empty strings, a few bytes each in the file, takes far more memory.
TEST(XlsImport, SharedStringsMeetTheTextLimit)
{
    std::string strings;
    for (int n = 0; n < 2000; ++n)
        strings += le(0, 2) + '\0';
    const std::string stream = workbookStream(record(0x00FC, le(2000, 4) + le(2000, 4) + strings),
                                              record(0x00FD, le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)));
    const fs::path dir = fs::temp_directory_path() / "morvel-xlsimport-strings";
    fs::create_directories(dir);
    writeCompoundFile(dir / "strings.xls", "Workbook", stream);
    const Outcome refused = import(dir / "strings.xls", {}, 16 << 10);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.window.messages,
              Lines {std::string(records::ImportFailureMessage) + " (the shared strings would pass 16384 bytes)"});
    EXPECT_TRUE(import(dir / "strings.xls", {}, 64 << 10).succeeded);
    fs::remove_all(dir);
}

// A workbook of Excel 2.x to 4.0 (a bare stream of records, no compound document) and
// an encrypted package of Office 2007 and later fail with a reason that says what to do.
TEST(XlsImport, TooOldAndPasswordProtectedWorkbooksSaySo)
{
    const fs::path dir = fs::temp_directory_path() / "morvel-xlsimport-refused";
    fs::create_directories(dir);
    const std::string eof = record(0x000A, "");
    const std::string label2 = record(0x0004, le(0, 2) + le(0, 2) + std::string(3, '\0') + '\x01' + "x");
    base::writeFileAtomically(dir / "excel2.xls", record(0x0009, le(2, 2) + le(0x0010, 2)) + label2 + eof);
    base::writeFileAtomically(dir / "excel3.xls", record(0x0209, le(3, 2) + le(0x0010, 2) + le(0, 2)) + eof);
    base::writeFileAtomically(dir / "excel4.xls", record(0x0409, le(4, 2) + le(0x0010, 2) + le(0, 2)) + eof);
    base::writeFileAtomically(dir / "excel4-workbook.xlw", record(0x0409, le(4, 2) + le(0x0100, 2) + le(0, 2)) + eof);
    writeCompoundFile(dir / "protected.xls", "EncryptedPackage", std::string(64, '\x5A'));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"excel2.xls", records::xls::TooOldFormat},
        {"excel3.xls", records::xls::TooOldFormat},
        {"excel4.xls", records::xls::TooOldFormat},
        {"excel4-workbook.xlw", records::xls::TooOldFormat},
        {"protected.xls", records::xls::PasswordProtected},
    };
    for (const auto& c : cases) {
        const Outcome out = import(dir / c.file);
        EXPECT_FALSE(out.succeeded) << c.file;
        EXPECT_EQ(out.window.reason, c.reason) << c.file;
        EXPECT_EQ(out.window.messages, Lines {std::string(records::ImportFailureMessage)}) << c.file;
    }
    EXPECT_EQ(import(Data / "encrypted.xls").window.reason, records::xls::PasswordProtected);
    EXPECT_EQ(import(Data / "notaworkbook.xls").window.reason, "not a compound document");
    fs::remove_all(dir);
}

// A workbook saved with the 1904 date system: a time of day imports as the time alone,
// as it does in a workbook that counts from 1900, and a date on 1 January 1904 stays a
// date.
TEST(XlsImport, ATimeOfA1904WorkbookIsTheTimeAlone)
{
    const auto cell = [](uint16_t column, uint16_t xf, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return record(0x0203, le(0, 2) + le(column, 2) + le(xf, 2) + le(bits, 8));
    };
    const std::string xfs = record(0x00E0, le(0, 2) + le(20, 2) + std::string(16, '\0'))  // 0: h:mm
        + record(0x00E0, le(0, 2) + le(14, 2) + std::string(16, '\0'));                 // 1: a date
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvel-xlsimport-1904";
    std::filesystem::create_directories(dir);
    for (const bool dates1904 : {true, false}) {
        SCOPED_TRACE(dates1904 ? "1904" : "1900");
        const std::string globals = (dates1904 ? record(0x0022, le(1, 2)) : "") + xfs;
        writeCompoundFile(dir / "times.xls", "Workbook",
                          workbookStream(globals, cell(0, 0, 14.5 / 24) + cell(1, 0, 0) + cell(2, 1, 0)));
        const Outcome out = import(dir / "times.xls");
        EXPECT_TRUE(out.succeeded);
        EXPECT_EQ(out.lines, Lines {std::string("14:30;00:00;") + (dates1904 ? "01.01.1904" : "00:00") + ";;"});
    }
    std::filesystem::remove_all(dir);
}

// A small workbook whose record text would be huge: one shared string of 65 535
// characters, named by the five cells of each of its 200 rows (a record line of 327 679
// bytes a row, 65 MB in all, from a workbook of 80 KB).
TEST(XlsImport, AWorkbookWhoseRecordTextWouldPassTheLimitIsRefused)
{
    std::string sst = record(0x00FC, le(1000, 4) + le(1, 4) + le(65535, 2) + '\0' + std::string(8221, 'x'));
    for (size_t written = 8221; written < 65535; written += 8223)
        sst += record(0x003C, '\0' + std::string(std::min<size_t>(8223, 65535 - written), 'x'));
    std::string cells;
    for (uint32_t row = 0; row < 200; ++row)
        for (uint32_t column = 0; column < 5; ++column)
            cells += record(0x00FD, le(row, 2) + le(column, 2) + le(0, 2) + le(0, 4));
    const std::string stream = workbookStream(sst, cells);

    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "morvel-xlsimport-limit";
    std::filesystem::create_directories(dir);
    writeCompoundFile(dir / "huge.xls", "Workbook", stream);
    ASSERT_LT(std::filesystem::file_size(dir / "huge.xls"), 100'000u);

    // 51 lines and their breaks fit in 16 MB, the 52nd passes them.
    const Outcome out = import(dir / "huge.xls", {"стар"}, 16 << 20);
    EXPECT_FALSE(out.succeeded);
    EXPECT_EQ(out.lines.size(), 1u + 51u);
    const std::string& last = out.window.recordText.back();
    EXPECT_EQ(last.size(), 5u * 65535 + 4);
    EXPECT_EQ(std::count(last.begin(), last.end(), ';'), 4);
    EXPECT_EQ(out.window.messages,
              Lines {std::string(records::ImportFailureMessage) + " (the record text would pass 16 MB)"});
    // Under the default limit of 512 MB the whole sheet goes in.
    EXPECT_TRUE(import(dir / "huge.xls").succeeded);
    std::filesystem::remove_all(dir);
}

} // namespace
