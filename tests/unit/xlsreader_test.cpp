// The BIFF8 reader on workbook streams built record by record, where each case shows
// one thing a writer may do, and on the streams of the spreadsheet-made fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "Biff8Reader.h"
#include "Cp1251.h"
#include "Files.h"
#include "NumberFormats.h"
#include "OleWorkbook.h"

using records::CellValue;
using namespace records::xls;

namespace {

// ---- building streams ------------------------------------------------------------

std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Builds the 32-bit value from two 16-bit halves, low half first, so every byte comes out least
// significant first; 0x12345678 becomes 78 56 34 12.
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
// Copies the double's bit pattern unchanged with memcpy, then writes the low 32 bits before the
// high ones, giving the eight bytes of the IEEE double in little-endian order.
std::string le64(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return le32(static_cast<uint32_t>(bits)) + le32(static_cast<uint32_t>(bits >> 32));
}

// A record is its 16-bit id, its payload length cast to 16 bits, then the payload itself.
std::string record(uint16_t id, const std::string& data) { return le16(id) + le16(static_cast<uint16_t>(data.size())) + data; }
// Writes the version, then the kind, then 12 zero bytes, a 16-byte payload. Book uses kind 0x0005
// for the workbook's own BOF and 0x0010 or 0x0020 for the sheet's.
std::string bof(uint16_t kind, uint16_t version = 0x0600) { return record(0x0809, le16(version) + le16(kind) + std::string(12, '\0')); }
// An empty payload makes this record exactly 4 bytes; the refusal cases cut those 4 bytes off to
// drop it.
std::string eof() { return record(0x000A, ""); }
// Carries on the data of the record before it, so strings can be split across the boundary.
std::string continued(const std::string& data) { return record(0x003C, data); }

// Strings: the length, the flags byte, the characters in one byte or two.
std::string narrow(std::string_view s) { return le16(static_cast<uint16_t>(s.size())) + '\0' + std::string(s); }
// Writes each UTF-16 unit as two bytes, low byte first, with no byte-order mark.
std::string utf16le(std::u16string_view s)
{
    std::string out;
    for (const char16_t c : s)
        out += le16(c);
    return out;
}
// The length counts characters, not bytes. The flags byte 1 marks two-byte characters, so
// wide(u"Иван") is 04 00 01 followed by 8 bytes.
std::string wide(std::u16string_view s) { return le16(static_cast<uint16_t>(s.size())) + '\x01' + utf16le(s); }

// The payload is the sheet's offset in the stream, a zero byte, the type byte, and the name "S" as
// a one-byte length, a flags byte and the letter. The explicit length 3 keeps the embedded zero
// byte, which a plain literal would end at.
std::string sheetList(uint32_t offset, uint8_t type = 0)
{
    return record(0x0085, le32(offset) + '\0' + static_cast<char>(type) + std::string("\x01\x00S", 3));
}
// Rows and columns are written from 0. The reader reports them from 1, so at(0, 0) reads back as
// block.at(1, 1).
std::string at(uint16_t row, uint16_t column, uint16_t xf = 0) { return le16(row) + le16(column) + le16(xf); }
// XF records are numbered by their order in the globals, so the n-th xf() written is XF index n.
// The number-format tests rely on this when they pick a format through an XF index.
std::string xf(uint16_t format) { return record(0x00E0, le16(0) + le16(format) + std::string(16, '\0')); }
// The format index is followed by its code as a two-byte-character string.
std::string format(uint16_t index, std::u16string_view code) { return record(0x041E, le16(index) + wide(code)); }
// The cell address is followed by the double as 8 raw bytes.
std::string number(uint16_t row, uint16_t column, double value, uint16_t xfIndex = 0)
{
    return record(0x0203, at(row, column, xfIndex) + le64(value));
}
// A one-byte-character text under XF 0.
std::string label(uint16_t row, uint16_t column, std::string_view text) { return record(0x0204, at(row, column) + narrow(text)); }
// After the address comes the 8-byte cached result, then 8 zero bytes for the fields that follow
// it. result8 is either le64 of a number or a specialResult.
std::string formulaResult(uint16_t row, uint16_t column, const std::string& result8, uint16_t xfIndex = 0)
{
    return record(0x0006, at(row, column, xfIndex) + result8 + le16(0) + le32(0) + le16(0));
}
// A non-number result puts its kind in byte 0 and its value in byte 2, and ends with FF FF in the
// top two bytes. By the tests, kind 0 is a text that comes in the next record, 1 is a boolean, 2
// is an error code and 3 is an empty text.
std::string specialResult(uint8_t kind, uint8_t value = 0)
{
    return std::string {static_cast<char>(kind), 0, static_cast<char>(value), 0, 0, 0} + "\xFF\xFF";
}

// A workbook with one sheet; `globals` go between the workbook's BOF and its sheet
// list, `cells` into the sheet.
struct Book {
    // Records placed between the workbook's BOF and the sheet list.
    std::string globals;
    // Records placed between the sheet's BOF and its EOF.
    std::string cells;
    uint8_t sheetType = 0;       // in the sheet list: 0 worksheet, 2 chart
    uint16_t sheetKind = 0x0010; // in the sheet's BOF
    uint16_t version = 0x0600;   // BIFF8; 0x0500 BIFF5

    // Lays out the globals' BOF, the globals, a one-entry sheet list and an EOF, then the sheet's
    // BOF, the cells and an EOF. The sheet list's offset points at the sheet's BOF.
    std::string bytes() const
    {
        const std::string head = bof(0x0005, version) + globals;
        // sheetList(0) has the same size as the real list, because the offset is a fixed 4 bytes.
        // With empty globals the head is 20 bytes, the list 13 and the EOF 4, so the sheet starts
        // at offset 37.
        const auto offset = static_cast<uint32_t>(head.size() + sheetList(0).size() + eof().size());
        return head + sheetList(offset, sheetType) + eof() + bof(sheetKind, version) + cells + eof();
    }
};

// A cell holding text, its Windows-1251 bytes kept for the whole test.
CellValue text(std::u16string_view s)
{
    // A deque never moves its earlier elements on push_back, so the bytes handed to makeText by
    // earlier calls stay at the same address for the rest of the run.
    static std::deque<std::string> kept;
    kept.push_back(cp1251::fromUtf16(s));
    return CellValue::makeText(kept.back());
}

// What one read of a sheet handed over, gathered into a block of rows 1..blockRows and
// columns 1..blockColumns; cells of rows that did not come are empty.
struct SheetReadout {
    // Gathered rows by row number, each holding the cells exactly as handed over.
    struct Block {
        std::map<int32_t, std::vector<CellValue>> rows;
        // column is counted from 1. A row that never came gives an empty value, while a column
        // past the cells of a row that did come makes vector::at throw.
        CellValue at(int32_t row, int32_t column) const
        {
            const auto found = rows.find(row);
            return found == rows.end() ? CellValue {} : found->second.at(static_cast<size_t>(column - 1));
        }
    };
    // The value returned by readSheetRows.
    int32_t lastRow = 0;
    Block block;
    // Every row handed over is recorded here, including rows past the block, which are not kept.
    std::vector<int32_t> order; // the rows in the order they came
};

struct Gather : records::SheetRows {
    SheetReadout& out;
    int32_t blockRows;
    explicit Gather(SheetReadout& o, int32_t rows) : out(o), blockRows(rows) {}
    void row(int32_t row, std::span<const CellValue> cells, int percentRead) override
    {
        EXPECT_GE(percentRead, 0);
        EXPECT_LE(percentRead, 100);
        out.order.push_back(row);
        if (row > blockRows)
            return;
        std::vector<CellValue>& kept = out.block.rows[row];
        for (const CellValue& cell : cells)
            kept.push_back(cell.kind == CellValue::Kind::Text ? text(cp1251::toUtf16(cell.text)) : cell);
    }
};

// Only `columns` reaches the reader; `rows` just limits what Gather keeps, so out.order still
// lists rows past it.
SheetReadout readSheet(ByteSource& stream, const Globals& globals, size_t sheetIndex, int32_t rows, int32_t columns)
{
    SheetReadout out;
    Gather gather(out, rows);
    out.lastRow = readSheetRows(stream, globals, sheetIndex, columns, gather);
    return out;
}

SheetReadout readSheet(const std::string& stream, const Globals& globals, size_t sheetIndex, int32_t rows,
                       int32_t columns)
{
    // Each string overload reads from a fresh MemorySource over the same bytes, so globals and
    // sheet are read through separate sources.
    MemorySource source(stream);
    return readSheet(source, globals, sheetIndex, rows, columns);
}

Globals readGlobals(const std::string& stream)
{
    MemorySource source(stream);
    return records::xls::readGlobals(source);
}

// Reads the globals, then the first sheet into a 10-row, 5-column block by default.
SheetReadout read(const std::string& stream, int32_t rows = 10, int32_t columns = 5)
{
    const Globals globals = readGlobals(stream);
    return readSheet(stream, globals, 0, rows, columns);
}

// Reads the whole book again for every call and picks one cell, A1 by default.
CellValue cellOf(const Book& book, int32_t row = 1, int32_t column = 1)
{
    return read(book.bytes()).block.at(row, column);
}

std::string fixtureStream(const char* name)
{
    // Reads the fixture file under the test data's xls folder and takes its workbook stream out of
    // the compound file.
    return workbookStreamOf(base::readFileBytes(std::filesystem::path(MORVEL_TEST_DATA) / "xls" / name));
}

// ---- cells -----------------------------------------------------------------------

TEST(XlsReader, EveryKindOfCellRecordGivesItsValue)
{
    // The low two bits of the 32-bit value select how it is read. Bit 1 set means an integer in
    // the upper 30 bits, and bit 0 set divides by 100. (5 << 2) | 2 gives 5, and (1234 << 2) | 3
    // gives 12.34. Otherwise the value is the high half of a double: 0x3FF80000 is 1.5, and with
    // bit 0 set it is 0.015.
    const auto rk = [](uint16_t row, uint16_t column, uint32_t value) {
        return record(0x027E, at(row, column) + le32(value));
    };
    // Each case writes one or two records for A1. Where there are two, the second decides the
    // cell. A BLANK after a LABEL empties it, and a record between a FORMULA and its text does not
    // break the pairing.
    const struct {
        const char* what;
        std::string cell; // a record (or two) for A1
        CellValue value;
    } cases[] = {
        {"LABEL, one byte a character", label(0, 0, "caf\xE9"), text(u"café")},
        {"LABEL, two bytes", record(0x0204, at(0, 0) + wide(u"Иван")), text(u"Иван")},
        {"RSTRING", record(0x00D6, at(0, 0) + narrow("bold") + le16(1) + le32(0)), text(u"bold")},
        {"NUMBER", number(0, 0, -2.75), CellValue::makeNumber(-2.75)},
        {"RK integer", rk(0, 0, (5u << 2) | 2), CellValue::makeNumber(5)},
        {"RK negative integer", rk(0, 0, static_cast<uint32_t>(-3 * 4) | 2), CellValue::makeNumber(-3)},
        {"RK integer / 100", rk(0, 0, (1234u << 2) | 3), CellValue::makeNumber(12.34)},
        {"RK double", rk(0, 0, 0x3FF80000u), CellValue::makeNumber(1.5)},
        {"RK double / 100", rk(0, 0, 0x3FF80001u), CellValue::makeNumber(0.015)},
        {"BOOLERR true", record(0x0205, at(0, 0) + std::string("\x01\x00", 2)), CellValue::makeBoolean(true)},
        {"BOOLERR false", record(0x0205, at(0, 0) + std::string(2, '\0')), CellValue::makeBoolean(false)},
        {"BOOLERR error", record(0x0205, at(0, 0) + "\x2A\x01"), CellValue::makeError(0x2A)},
        {"BLANK over a value", label(0, 0, "x") + record(0x0201, at(0, 0)), CellValue {}},
        {"FORMULA number", formulaResult(0, 0, le64(4.5)), CellValue::makeNumber(4.5)},
        {"FORMULA text", formulaResult(0, 0, specialResult(0)) + record(0x0207, wide(u"сбор")),
         text(u"сбор")},
        {"FORMULA text after a shared formula",
         formulaResult(0, 0, specialResult(0)) + record(0x04BC, std::string(10, '\0')) + record(0x0207, narrow("ok")),
         text(u"ok")},
        {"FORMULA boolean", formulaResult(0, 0, specialResult(1, 1)), CellValue::makeBoolean(true)},
        {"FORMULA error", formulaResult(0, 0, specialResult(2, 0x07)), CellValue::makeError(0x07)},
        {"FORMULA empty text", formulaResult(0, 0, specialResult(3)), text(u"")},
    };
    // Each case gets a fresh one-sheet book, and SCOPED_TRACE names the case in any failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.cells = c.cell;
        EXPECT_EQ(cellOf(book), c.value);
    }
}

TEST(XlsReader, SharedStringsAndRunsOfCells)
{
    Book book;
    // The two counts are total uses and distinct strings. Index 0 is "first" in one byte a
    // character, and index 1 is "втори" in two.
    book.globals = record(0x00FC, le32(3) + le32(2) + narrow("first") + wide(u"втори"));
    // LABELSST puts index 1 in B1 and index 0 in A2. The MULRK ends with last column 3, that is D,
    // and its middle RK carries the divide-by-100 bit, so 250 becomes 2.5.
    book.cells = record(0x00FD, at(0, 1) + le32(1)) + record(0x00FD, at(1, 0) + le32(0))
        // MULRK B3:D3: 1, 2.5, 3
        + record(0x00BD, at(2, 1) + le32((1u << 2) | 2) + le16(0) + le32((250u << 2) | 3) + le16(0)
                         + le32((3u << 2) | 2) + le16(3))
        // MULBLANK C1:D1 over a value in C1
        + label(0, 2, "gone") + record(0x00BE, at(0, 2) + le16(0) + le16(3));
    // A block of 3 rows by 4 columns, enough to reach D3.
    const SheetReadout sheet = read(book.bytes(), 3, 4);
    EXPECT_EQ(sheet.block.at(1, 2), text(u"втори"));
    EXPECT_EQ(sheet.block.at(2, 1), text(u"first"));
    EXPECT_EQ(sheet.block.at(3, 2), CellValue::makeNumber(1));
    EXPECT_EQ(sheet.block.at(3, 3), CellValue::makeNumber(2.5));
    EXPECT_EQ(sheet.block.at(3, 4), CellValue::makeNumber(3));
    // The MULBLANK over C1:D1 came after the label in C1, so C1 ends up empty.
    EXPECT_EQ(sheet.block.at(1, 3), CellValue {});
    EXPECT_EQ(sheet.lastRow, 3);
}

TEST(XlsReader, StringsGoOnAcrossContinueRecordsWithTheirWidthByte)
{
    // "ab" in one byte a character, then "вг" in two after the CONTINUE's width byte;
    // then a string with formatting runs and phonetic data that straddle the next one.
    const std::string first = le16(4) + '\0' + "ab";
    // A CONTINUE that goes on with a string's characters opens with its own width byte. Here 1
    // switches to two bytes for "вг".
    const std::string second = '\x01' + utf16le(u"вг");
    // Flags 0x0C announce one formatting run of 4 bytes and 3 bytes of phonetic data. Only the
    // run's first 2 bytes are in this record, so the run straddles the boundary.
    const std::string rich = le16(2) + '\x0C' + le16(1) + le32(3) + "xy" + le16(0); // runs, phonetic
    // The remaining 2 run bytes and the 3 phonetic bytes come first; "end" starts only after them,
    // so the reader must skip across the boundary to find it.
    const std::string richRest = le16(0) + "pho" + narrow("end");
    Book book;
    book.globals = record(0x00FC, le32(3) + le32(3) + first) + continued(second + rich) + continued(richRest);
    // The formula's STRING record says 3 characters at width 1 but holds only "д". Its CONTINUE
    // opens with width byte 0, so "ef" follows in one byte each.
    book.cells = record(0x00FD, at(0, 0) + le32(0)) + record(0x00FD, at(0, 1) + le32(1))
        + record(0x00FD, at(0, 2) + le32(2))
        // a formula's text result split the other way: two bytes, then one
        + formulaResult(1, 0, specialResult(0)) + record(0x0207, le16(3) + '\x01' + utf16le(u"д"))
        + continued(std::string(1, '\0') + "ef");
    const SheetReadout sheet = read(book.bytes());
    EXPECT_EQ(sheet.block.at(1, 1), text(u"abвг"));
    EXPECT_EQ(sheet.block.at(1, 2), text(u"xy"));
    EXPECT_EQ(sheet.block.at(1, 3), text(u"end"));
    EXPECT_EQ(sheet.block.at(2, 1), text(u"дef"));
}

TEST(XlsReader, NumbersUnderDateFormatsAreDates)
{
    // The XF indexes 0 to 7 point at formats 0, 14, 22, 164, 165, 47, 20 and 166. Format 14 is
    // redefined as "0.00", so the code the workbook gives decides, not the built-in number.
    const std::string formats = format(164, u"DD.MM.YYYY") + format(165, u"#,##0.00 \"лв.\"")
        + format(14, u"0.00") // a program may redefine a built-in number
        + format(166, u"hh:mm")
        + xf(0) + xf(14) + xf(22) + xf(164) + xf(165) + xf(47) + xf(20) + xf(166);
    // Worked cases under the 1900 count: serial 59 reads as date 60, while 61 stays 61. Under the
    // 1904 count, 1462 is added to dates, so 43860 becomes 45322. A time below one day stays as it
    // is, but 1.5 becomes 1463.5 and a date of 0.5 becomes 1462.5. Negative serials, 3e6 and a
    // missing XF stay numbers.
    const struct {
        const char* what;
        uint16_t xfIndex;
        double serial;
        bool dates1904;
        CellValue value;
    } cases[] = {
        {"General", 0, 45322, false, CellValue::makeNumber(45322)},
        {"built-in 14 redefined as a number", 1, 45322, false, CellValue::makeNumber(45322)},
        {"built-in 22, date and time", 2, 45322.5, false, CellValue::makeDate(45322.5)},
        {"custom date", 3, 45322, false, CellValue::makeDate(45322)},
        {"custom currency", 4, 45322, false, CellValue::makeNumber(45322)},
        {"built-in 47, minutes and seconds", 5, 0.25, false, CellValue::makeDate(0.25)},
        {"a date before 1 March 1900", 3, 59, false, CellValue::makeDate(60)},
        {"1 March 1900", 3, 61, false, CellValue::makeDate(61)},
        {"1904 count", 3, 43860, true, CellValue::makeDate(45322)},
        {"negative: no date", 3, -1, false, CellValue::makeNumber(-1)},
        {"after 9999: no date", 3, 3e6, false, CellValue::makeNumber(3e6)},
        {"no such XF", 99, 45322, false, CellValue::makeNumber(45322)},
        // A time whose day part is the count's first day is a time alone (day 0) in
        // either count, where a date on that day stays a date.
        {"built-in 20, a time, 1904 count", 6, 14.5 / 24, true, CellValue::makeDate(14.5 / 24)},
        {"custom time, 1904 count", 7, 0.25, true, CellValue::makeDate(0.25)},
        {"custom time, 1900 count", 7, 0.25, false, CellValue::makeDate(0.25)},
        {"built-in 47, 1904 count", 5, 0.25, true, CellValue::makeDate(0.25)},
        {"a time past the first day, 1904 count", 7, 1.5, true, CellValue::makeDate(1463.5)},
        {"a date on the first day, 1904 count", 3, 0.5, true, CellValue::makeDate(1462.5)},
    };
    for (const auto& c : cases) {
        Book book;
        // A record 0x0022 holding 1 switches the book to the 1904 count, and it goes before the
        // formats.
        book.globals = (c.dates1904 ? record(0x0022, le16(1)) : "") + formats;
        book.cells = number(0, 0, c.serial, c.xfIndex);
        EXPECT_EQ(cellOf(book), c.value) << c.what;
        // The same serial as a formula's cached result must give the same value as a NUMBER
        // record.
        book.cells = formulaResult(0, 0, le64(c.serial), c.xfIndex);
        EXPECT_EQ(cellOf(book), c.value) << c.what << " (formula)";
    }
}

// A FORMAT record that cannot be read makes its format General; the workbook, its
// shared strings after it included, reads on.
TEST(XlsReader, AFormatThatCannotBeReadIsGeneral)
{
    // The shared string comes after the broken FORMAT record. It reads back only if the reader
    // stays in step past that record.
    const std::string sst = record(0x00FC, le32(1) + le32(1) + narrow("after"));
    const struct {
        const char* what;
        std::string format;
    } cases[] = {
        {"a code longer than its record", record(0x041E, le16(164) + le16(50) + '\0' + "DD.MM")},
        {"flags announcing runs and phonetic data it lacks", record(0x041E, le16(164) + le16(2) + '\x0C' + "DD")},
        {"no code at all", record(0x041E, le16(164))},
    };
    for (const auto& c : cases) {
        Book book;
        book.globals = c.format + xf(0) + xf(164) + sst;
        // A1 is a date serial under XF 1, which points at the unreadable format 164; B1 names
        // shared string 0.
        book.cells = number(0, 0, 45322, 1) + record(0x00FD, at(0, 1) + le32(0));
        const SheetReadout sheet = read(book.bytes());
        EXPECT_EQ(sheet.block.at(1, 1), CellValue::makeNumber(45322)) << c.what;
        EXPECT_EQ(sheet.block.at(1, 2), text(u"after")) << c.what;
    }
}

// Formula cells under the record id of Excel 4.0 are formulas all the same.
TEST(XlsReader, FormulasUnderTheOlderRecordIdAreRead)
{
    // The same layout as formulaResult under id 0x0406. The text result of the second formula
    // still comes from the STRING record after it.
    const auto formula4 = [](uint16_t column, const std::string& result8) {
        return record(0x0406, at(0, column) + result8 + le16(0) + le32(0) + le16(0));
    };
    Book book;
    book.cells = formula4(0, le64(4.5)) + formula4(1, specialResult(0)) + record(0x0207, wide(u"сбор"))
        + formula4(2, specialResult(1, 1));
    const SheetReadout sheet = read(book.bytes());
    EXPECT_EQ(sheet.block.at(1, 1), CellValue::makeNumber(4.5));
    EXPECT_EQ(sheet.block.at(1, 2), text(u"сбор"));
    EXPECT_EQ(sheet.block.at(1, 3), CellValue::makeBoolean(true));
    EXPECT_EQ(sheet.lastRow, 1);
}

// Excel 5.0 and 95 (BIFF5): texts are bytes in the code page of the CODEPAGE record,
// Windows-1252 without one; there are no shared strings.
TEST(XlsReader, Biff5TextsAreInTheWorkbooksCodePage)
{
    // BIFF5 texts are a 16-bit byte count followed by the bytes, with no flags byte.
    const auto bytes16 = [](std::string_view b) { return le16(static_cast<uint16_t>(b.size())) + std::string(b); };
    const auto codePage = [](uint16_t page) { return record(0x0042, le16(page)); };
    // The reader's texts compare as Windows-1251 bytes, so a Windows-1251 LABEL must come through
    // byte for byte.
    const std::string ivan1251 = cp1251::fromUtf16(u"Иван Петров");
    // In the Windows-1252 cases, é and the byte C0 come back as '?' because the Windows-1251
    // result cannot hold them, while € survives. The '?' under no CODEPAGE shows the byte was not
    // taken as Windows-1251.
    const struct {
        const char* what;
        std::string globals;
        std::string cell; // for A1
        CellValue value;
    } cases[] = {
        {"LABEL in Windows-1251, byte for byte", codePage(1251), record(0x0204, at(0, 0) + bytes16(ivan1251)),
         text(u"Иван Петров")},
        {"LABEL in DOS Cyrillic", codePage(866), record(0x0204, at(0, 0) + bytes16("\x88\xa2\xa0\xad")), text(u"Иван")},
        {"LABEL in Windows-1252", codePage(1252), record(0x0204, at(0, 0) + bytes16("caf\xE9 \x80")), text(u"caf? €")},
        {"no CODEPAGE record: Windows-1252", "", record(0x0204, at(0, 0) + bytes16("\xC0")), text(u"?")},
        {"RSTRING with its runs", codePage(1251),
         record(0x00D6, at(0, 0) + bytes16(ivan1251) + '\x01' + le16(0) + le16(1)), text(u"Иван Петров")},
        {"a formula's text result", codePage(1251),
         formulaResult(0, 0, specialResult(0)) + record(0x0207, bytes16(cp1251::fromUtf16(u"сбор"))), text(u"сбор")},
        {"a date under a format whose code is bytes",
         codePage(1251) + record(0x041E, le16(164) + '\x0A' + "DD.MM.YYYY") + xf(0) + xf(164), number(0, 0, 45322, 1),
         CellValue::makeDate(45322)},
        {"a number under a format that is no date",
         codePage(1251) + record(0x041E, le16(164) + '\x04' + "0.00") + xf(0) + xf(164), number(0, 0, 45322, 1),
         CellValue::makeNumber(45322)},
    };
    // Both BOFs carry 0x0500, and the globals must report version 5 before the cell is checked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Book book;
        book.version = 0x0500;
        book.globals = c.globals;
        book.cells = c.cell;
        const Globals globals = readGlobals(book.bytes());
        EXPECT_EQ(globals.biffVersion, 5);
        EXPECT_EQ(cellOf(book), c.value);
    }
}

// Bracketed colours, conditions and locales, quoted text, escaped letters and fill characters hold
// no date letters. Elapsed fields such as [h] and [ss] do count, and an unclosed quote gives
// false.
TEST(XlsReader, DateFormatCodes)
{
    const struct {
        const char16_t* code;
        bool date;
    } cases[] = {
        {u"General", false},
        {u"0.00", false},
        {u"#,##0.00 \"лв.\"", false},
        {u"0.00E+00", false},
        {u"[Red]0.00;[Blue]-0.00", false},
        {u"[>100]0;0", false},
        {u"\"day\" 0", false},
        {u"0\\d", false},
        {u"_(* #,##0_)", false},
        {u"@", false},
        {u"[$€-2] #,##0", false},
        {u"dd.mm.yyyy", true},
        {u"[$-402]D MMMM YYYY \"г.\"", true},
        {u"YYYY", true},
        {u"hh:mm AM/PM", true},
        {u"[h]:mm", true},
        {u"[ss]", true},
        {u"\"unclosed", false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(isDateFormatCode(cases[i].code), cases[i].date) << "case " << i;

    // A code is Time only when every date-or-time part is a time part; any day, month or year part
    // makes it Date. "mmm" is a month, while "mm" beside seconds is minutes, and the "d" inside
    // quotes does not count.
    const struct {
        const char16_t* code;
        FormatKind kind;
    } kinds[] = {
        {u"0.00", FormatKind::Number},       {u"dd.mm.yyyy", FormatKind::Date},
        {u"mmm", FormatKind::Date},          {u"dd.mm.yyyy hh:mm", FormatKind::Date},
        {u"hh:mm", FormatKind::Time},        {u"h:mm AM/PM", FormatKind::Time},
        {u"mm:ss", FormatKind::Time},        {u"[h]:mm", FormatKind::Time},
        {u"[$-402]h:mm \"ч.\"", FormatKind::Time}, {u"\"d\" hh", FormatKind::Time},
        {u"dd \"unclosed", FormatKind::Date},
    };
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(formatKind(kinds[i].code), kinds[i].kind) << "kind case " << i;
    for (uint16_t n : {18, 19, 20, 21, 32, 33, 45, 46, 47})
        EXPECT_EQ(builtInFormatKind(n), FormatKind::Time) << n;
    for (uint16_t n : {14, 15, 16, 17, 22, 27, 31, 34, 36, 50, 58})
        EXPECT_EQ(builtInFormatKind(n), FormatKind::Date) << n;

    // isBuiltInDateFormat holds for time formats such as 45 and 47 as well, which
    // builtInFormatKind calls Time.
    for (uint16_t n : {14, 17, 22, 27, 36, 45, 47, 50, 58})
        EXPECT_TRUE(isBuiltInDateFormat(n)) << n;
    for (uint16_t n : {0, 1, 13, 23, 26, 37, 44, 48, 49, 59, 164})
        EXPECT_FALSE(isBuiltInDateFormat(n)) << n;
}

// ---- the sheet's extent ----------------------------------------------------------

TEST(XlsReader, TheLastRowCountsEveryColumnAndBlankCellsButNotChartsOnTheSheet)
{
    Book book;
    // The DIMENSION record claims rows up to 60000, but the last row comes from the cells alone.
    // The blank at row 5, column 7 (row 6 counted from 1) is the lowest, and the label in column
    // 200 counts although it lies past the block.
    book.cells = record(0x0200, le32(0) + le32(60000) + le16(0) + le16(9) + le16(0)) // DIMENSION, too large
        + label(0, 0, "a") + label(3, 200, "far right") + record(0x0201, at(5, 7))
        // a chart placed on the sheet, with its own cached numbers
        + bof(0x0020) + number(900, 0, 1) + eof();
    const SheetReadout sheet = read(book.bytes(), 6, 5);
    EXPECT_EQ(sheet.lastRow, 6);
    EXPECT_EQ(sheet.block.at(1, 1), text(u"a"));
    EXPECT_EQ(sheet.block.at(4, 5), CellValue {}); // column GS is not in the block

    // A sheet with no cells gives last row 0, even when asked for no rows or columns.
    EXPECT_EQ(read(Book {}.bytes(), 0, 0).lastRow, 0);
}

TEST(XlsReader, FixturesOfASpreadsheetProgram)
{
    std::string stream = fixtureStream("formulas.xls");
    Globals globals = readGlobals(stream);
    // A block of 3 rows by 5 columns of the first sheet.
    SheetReadout sheet = readSheet(stream, globals, 0, 3, 5);
    EXPECT_EQ(sheet.lastRow, 3);
    EXPECT_EQ(sheet.block.at(1, 3), CellValue::makeBoolean(true));
    EXPECT_EQ(sheet.block.at(1, 5), text(u""));
    EXPECT_EQ(sheet.block.at(2, 1), CellValue::makeDate(45418)); // 6 May 2024
    // A text of 5000 characters, read from a STRING record and the CONTINUE after it.
    EXPECT_EQ(sheet.block.at(3, 1).text.size(), 5000u);          // a STRING record and a CONTINUE

    stream = fixtureStream("errors.xls");
    globals = readGlobals(stream);
    EXPECT_EQ(readSheet(stream, globals, 0, 4, 5).block.at(3, 3), CellValue::makeError(0x07)); // #DIV/0!

    stream = fixtureStream("twosheets.xls");
    globals = readGlobals(stream);
    ASSERT_EQ(globals.sheets.size(), 2u);
    EXPECT_EQ(readSheet(stream, globals, 1, 9, 5).block.at(9, 5), text(u"далече"));
    // Each readSheet call starts from a fresh MemorySource, so the second read of sheet 1 stands
    // on its own.
    EXPECT_EQ(readSheet(stream, globals, 1, 9, 5).lastRow, 9);

    stream = fixtureStream("records.xls");
    globals = readGlobals(stream);
    // With no columns asked for, the last row still counts cells in every column.
    EXPECT_EQ(readSheet(stream, globals, 0, 0, 0).lastRow, 6); // G6 only, past column E
}

// ---- reading in one pass -----------------------------------------------------------

// A stream that hands over a few bytes at a time, as a file read in pieces may.
struct TrickleSource : ByteSource {
    // Each read hands over at most 7 bytes, so every record header and payload spans several
    // calls; seek and size pass straight through.
    MemorySource source;
    explicit TrickleSource(std::string_view bytes) : source(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override { return source.read(buffer, std::min<std::size_t>(size, 7)); }
    bool seek(uint64_t offset) override { return source.seek(offset); }
    uint64_t size() const override { return source.size(); }
};

TEST(XlsReader, RowsComeOnceEachFromTopToBottomHoweverTheCellsAreWritten)
{
    // Some programs write a sheet column by column: A1 A3, then B1 B2 B3, then C2.
    Book columns;
    // Rows 4 and 10 hold cells only in column I, outside A to E.
    columns.cells = label(0, 0, "a1") + label(2, 0, "a3") + label(0, 1, "b1") + label(1, 1, "b2") + label(2, 1, "b3")
        + number(1, 2, 7) + label(9, 8, "far") + label(3, 8, "right of E");
    // The same cells row by row.
    Book rows;
    rows.cells = label(0, 0, "a1") + label(0, 1, "b1") + label(1, 1, "b2") + number(1, 2, 7) + label(2, 0, "a3")
        + label(2, 1, "b3") + label(3, 8, "right of E") + label(9, 8, "far");
    // Both layouts must give rows 1, 2 and 3 once each, in that order. Rows 4 and 10 are not
    // handed over, yet row 10 is still the last row.
    for (const Book* book : {&columns, &rows}) {
        const SheetReadout sheet = read(book->bytes());
        EXPECT_EQ(sheet.order, (std::vector<int32_t> {1, 2, 3})); // no row without a cell in A to E
        EXPECT_EQ(sheet.lastRow, 10);
        EXPECT_EQ(sheet.block.at(1, 2), text(u"b1"));
        EXPECT_EQ(sheet.block.at(2, 3), CellValue::makeNumber(7));
        EXPECT_EQ(sheet.block.at(3, 1), text(u"a3"));
    }
}

TEST(XlsReader, AStreamReadAFewBytesAtATimeGivesTheSameRows)
{
    // The globals and the sheet are both read through one trickling source, against a whole read
    // of the same stream; MaxRows keeps every row in the block.
    for (const char* name : {"records.xls", "formulas.xls", "longsst.xls"}) {
        const std::string stream = fixtureStream(name);
        TrickleSource trickle(stream);
        const Globals globals = records::xls::readGlobals(trickle);
        const SheetReadout slowly = readSheet(trickle, globals, 0, MaxRows, 5);
        const SheetReadout whole = read(stream, MaxRows, 5);
        EXPECT_EQ(slowly.order, whole.order) << name;
        EXPECT_EQ(slowly.block.rows, whole.block.rows) << name;
        EXPECT_EQ(slowly.lastRow, whole.lastRow) << name;
    }
}

// ---- work and memory on hostile workbooks ----------------------------------------------

// The records of a stream up to and including the first EOF: what reading its global
// records visits.
uint64_t recordsUpToEof(const std::string& stream)
{
    uint64_t count = 0;
    // Walks the stream header by header, counting each record whose 4-byte header fits, and stops
    // after the first record with id 0x000A. A book with empty globals counts 3: its BOF, sheet
    // list and EOF.
    for (size_t at = 0; at + 4 <= stream.size();) {
        ++count;
        const uint16_t id = static_cast<uint8_t>(stream[at]) | static_cast<uint8_t>(stream[at + 1]) << 8;
        at += 4 + (static_cast<uint8_t>(stream[at + 2]) | static_cast<uint8_t>(stream[at + 3]) << 8);
        if (id == 0x000A)
            break;
    }
    return count;
}

TEST(XlsReader, EachPartOfAContinueChainIsVisitedOnce)
{
    // Strings split across CONTINUE records, with chains of empty CONTINUE records inside
    // them and between them: reading the table visits every record once, however long
    // the chains, so the work grows with the stream and no faster.
    for (const int empty : {0, 40, 4000}) {
        // Each name is "Служител " plus one letter from A, 10 characters in all. Its first 4
        // characters sit in one CONTINUE, and the other 6 follow after a width byte in a later
        // one.
        const int strings = 25;
        std::string table = record(0x00FC, le32(strings) + le32(strings));
        for (int n = 0; n < strings; ++n) {
            const std::u16string name = u"Служител " + std::u16string(1, static_cast<char16_t>(u'A' + n));
            table += continued(le16(static_cast<uint16_t>(name.size())) + '\x01' + utf16le(name.substr(0, 4)));
            for (int e = 0; e < empty; ++e)
                table += continued("");
            table += continued('\x01' + utf16le(name.substr(4)));
            for (int e = 0; e < empty; ++e)
                table += continued("");
        }
        Book book;
        book.globals = table;
        const std::string stream = book.bytes();
        MemorySource source(stream);
        ReadWork work;
        const Globals globals = records::xls::readGlobals(source, &work);
        // partsVisited must equal the record count up to the first EOF, for 0, 40 and 4000 empty
        // parts alike; 4000 means 200 000 empty records.
        EXPECT_EQ(work.partsVisited, recordsUpToEof(stream)) << empty << " empty parts";
        ASSERT_EQ(globals.sharedStrings.size(), 25u);
        // String 24 ends with the letter 'A' + 24, which is Y.
        EXPECT_EQ(globals.sharedStrings[24], cp1251::fromUtf8("Служител Y"));
    }
}

TEST(XlsReader, ASharedStringIsKeptOnceHoweverManyCellsUseIt)
{
    // One string of 65 535 characters named by every cell: the cells hand over the one
    // copy the table keeps.
    Book book;
    // The first record holds 8221 characters, filling its payload to 8232 bytes. Each CONTINUE
    // then takes a width byte and up to 8223 characters: six full ones, then 7976 characters in
    // the seventh, making 65535.
    book.globals = record(0x00FC, le32(15) + le32(1) + le16(65535) + '\0' + std::string(8221, 'x'));
    for (size_t written = 8221; written < 65535; written += 8223)
        book.globals += continued('\0' + std::string(std::min<size_t>(8223, 65535 - written), 'x'));
    // Fifteen cells in 3 rows by 5 columns, each naming shared string 0.
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t column = 0; column < 5; ++column)
            book.cells += record(0x00FD, at(row, column) + le32(0));
    const std::string stream = book.bytes();
    MemorySource source(stream);
    const Globals globals = records::xls::readGlobals(source);
    ASSERT_EQ(globals.sharedStrings[0].size(), 65535u);

    // Keeps each cell's text pointer, so the test can see where the text lives.
    struct Addresses : records::SheetRows {
        std::vector<const char*> seen;
        void row(int32_t, std::span<const CellValue> cells, int) override
        {
            for (const CellValue& cell : cells)
                seen.push_back(cell.text.data());
        }
    } addresses;
    // Reads the sheet through the same source the globals were read from.
    readSheetRows(source, globals, 0, 5, addresses);
    // All 15 pointers must equal the table's own buffer, so no cell holds a copy of the string.
    EXPECT_EQ(addresses.seen, std::vector<const char*>(15, globals.sharedStrings[0].data()));
}

// ---- what is refused -------------------------------------------------------------

TEST(XlsReader, WorkbooksThatDoNotHoldTogetherAreRefused)
{
    const auto withCells = [](std::string cells) {
        Book book;
        book.cells = std::move(cells);
        return book.bytes();
    };
    const auto withGlobals = [](std::string globals) {
        Book book;
        book.globals = std::move(globals);
        return book.bytes();
    };
    // The one sheet is listed as a chart and starts with a chart's BOF kind.
    Book chart;
    chart.sheetType = 2;
    chart.sheetKind = 0x0020;
    // Listed as a worksheet, yet its BOF kind is a chart's.
    Book chartInDisguise;
    chartInDisguise.sheetKind = 0x0020;
    const std::string good = withCells(label(0, 0, "a"));

    // "no EOF" cuts exactly the final 4-byte EOF. "a record past the end" cuts one byte more, so
    // the last LABEL's payload runs past the stream.
    const struct {
        const char* what;
        std::string stream;
    } cases[] = {
        {"empty", ""},
        {"encrypted", withGlobals(record(0x002F, std::string(54, '\0')))},
        {"BIFF5 without a sheet", bof(0x0005, 0x0500) + eof()},
        {"BIFF4", record(0x0409, std::string(6, '\0')) + eof()},
        {"not a workbook", record(0x1234, "abc") + eof()},
        {"a sheet's BOF first", bof(0x0010) + eof()},
        {"no sheet", bof(0x0005) + eof()},
        {"no EOF", good.substr(0, good.size() - 4)},
        {"a record past the end", good.substr(0, good.size() - 5)},
        {"the first sheet is a chart", chart.bytes()},
        {"a chart listed as a worksheet", chartInDisguise.bytes()},
        {"a sheet past the end", bof(0x0005) + sheetList(9999) + eof()},
        {"a sheet that does not start with BOF", bof(0x0005) + sheetList(0) + eof()},
        {"a shared string that is not there", withCells(record(0x00FD, at(0, 0) + le32(0)))},
        {"a string longer than its record", withGlobals(record(0x00FC, le32(1) + le32(1) + le16(10) + '\0' + "abc"))},
        {"a character split between records",
         withGlobals(record(0x00FC, le32(1) + le32(1) + le16(2) + '\x01' + "a") + continued("\x01\x00\x62\x00"))},
        {"a cell record too short", withCells(record(0x0203, at(0, 0) + "\x01\x02"))},
        {"a run of cells with the wrong last column", withCells(record(0x00BE, at(0, 1) + le16(0) + le16(0) + le16(5)))},
        {"a run of cells with a broken length", withCells(record(0x00BD, at(0, 1) + "\x01\x02\x03" + le16(1)))},
        {"a formula's text result missing", withCells(formulaResult(0, 0, specialResult(0)) + label(1, 0, "x"))},
        {"a formula's text result missing at the end", withCells(formulaResult(0, 0, specialResult(0)))},
        {"a formula result of no known kind", withCells(formulaResult(0, 0, specialResult(7)))},
    };
    for (const auto& c : cases)
        EXPECT_THROW(read(c.stream), WorkbookError) << c.what;

    EXPECT_NO_THROW(read(good));
    // Asking for more than MaxColumns columns is refused even on a workbook that otherwise reads.
    EXPECT_THROW(read(good, 10, MaxColumns + 1), WorkbookError);
}

TEST(XlsReader, EveryCutOfARealWorkbookIsRefusedWithoutACrash)
{
    // Every length from 0 up to one short of the whole stream must throw WorkbookError, while the
    // whole stream reads.
    for (const char* name : {"records.xls", "formulas.xls"}) {
        const std::string stream = fixtureStream(name);
        ASSERT_NO_THROW(read(stream, 6, 5)) << name;
        for (size_t length = 0; length < stream.size(); ++length)
            EXPECT_THROW(read(stream.substr(0, length), 6, 5), WorkbookError) << name << " cut at " << length;
    }
}

} // namespace
