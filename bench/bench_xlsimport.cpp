// Importing a workbook of 65 536 rows (the most an .xls sheet holds): file, container,
// records, cell texts and record lines. Reports rows per second.
//
// The workbook is written here, record by record, into a compound document: an
// employee number, two texts from a short list, a distinct name per row (so the
// shared-string table runs through many CONTINUE records) and a date.
//
// Work per input byte: the reader over workbook streams of growing size, and over
// shared-string tables cut into ever longer chains of CONTINUE records. The time per
// byte must stay flat (bytes_per_second alike for every size); the BigO line of each
// family is its slope, the time per byte, and the RMS line how far the sizes stray from
// that straight line.
//
// Beside it, the same columns in an .xlsx and an .ods workbook of 100 000 rows, written
// here as Excel and LibreOffice write them, imported through the server that picks the
// reader; and their import over workbooks of growing size, whose time per byte must stay
// flat as well.
//
// Last, the shapes a hostile workbook takes, each over packages of growing size (time
// and bytes per second of the package's unpacked parts): a shared-strings part named by
// ever more relationships, ever more empty shared strings, elements with the most
// attributes taken, the most distinct names a part may use repeated, entries nested as
// deep as taken, and cells full of line breaks. Each must stay linear: a flat
// bytes_per_second and a small RMS.
#include <benchmark/benchmark.h>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/ZipPackages.h"
#include "Biff8Reader.h"
#include "WorkbookImport.h"
#include "WorkbookServers.h"
#include "XlsServer.h"
#include "XlsxServer.h"
#include "ZipPackage.h"

namespace {

constexpr int Rows = 65536;

std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v)) + le16(static_cast<uint16_t>(v >> 16)); }
std::string record(uint16_t id, const std::string& data) { return le16(id) + le16(static_cast<uint16_t>(data.size())) + data; }
std::string bof(uint16_t kind) { return record(0x0809, le16(0x0600) + le16(kind) + std::string(12, '\0')); }
std::string wideString(const std::u16string& s)
{
    std::string out = le16(static_cast<uint16_t>(s.size())) + '\x01';
    for (const char16_t c : s)
        out += le16(c);
    return out;
}
std::u16string digits(int n)
{
    const std::string s = std::to_string(n);
    return {s.begin(), s.end()};
}

std::string workbookStream(int rows = Rows)
{
    const std::u16string titles[] = {u"инж.", u"техник", u"оператор", u"майстор", u"шофьор"};
    const std::u16string departments[] = {u"ТЕЦ", u"Котелен цех", u"Турбинен цех", u"Електроцех", u"Химцех",
                                          u"Склад", u"Транспорт", u"Охрана", u"Администрация", u"Лаборатория"};
    std::vector<std::u16string> strings(std::begin(titles), std::end(titles));
    strings.insert(strings.end(), std::begin(departments), std::end(departments));
    for (int r = 0; r < rows; ++r)
        strings.push_back(u"Иван Петров Служител " + digits(r + 1));

    // The table, cut into records at string boundaries.
    std::string sst;
    std::string part = le32(static_cast<uint32_t>(rows * 3)) + le32(static_cast<uint32_t>(strings.size()));
    bool first = true;
    for (const auto& s : strings) {
        const std::string encoded = wideString(s);
        if (part.size() + encoded.size() > 8224) {
            sst += record(first ? 0x00FC : 0x003C, part);
            first = false;
            part.clear();
        }
        part += encoded;
    }
    sst += record(first ? 0x00FC : 0x003C, part);

    const std::string cellFormats = record(0x00E0, le16(0) + le16(0) + std::string(16, '\0'))
        + record(0x00E0, le16(0) + le16(14) + std::string(16, '\0')); // dates
    const std::string sheetList = record(0x0085, std::string(6, '\0') + std::string("\x01\x00S", 3));
    const std::string eof = record(0x000A, "");
    std::string globals = bof(0x0005) + cellFormats + sst + sheetList + eof;
    const auto sheetOffset = le32(static_cast<uint32_t>(globals.size()));
    globals.replace(globals.size() - eof.size() - sheetList.size() + 4, 4, sheetOffset);

    std::string sheet = bof(0x0010);
    for (int r = 0; r < rows; ++r) {
        const std::string row = le16(static_cast<uint16_t>(r));
        sheet += record(0x027E, row + le16(0) + le16(0) + le32((static_cast<uint32_t>(1000 + r) << 2) | 2));
        sheet += record(0x00FD, row + le16(1) + le16(0) + le32(r % 5));
        sheet += record(0x00FD, row + le16(2) + le16(0) + le32(5 + r % 10));
        sheet += record(0x00FD, row + le16(3) + le16(0) + le32(15 + r));
        double date = 45000 + r % 1000;
        uint64_t bits;
        std::memcpy(&bits, &date, sizeof bits);
        sheet += record(0x0203, row + le16(4) + le16(1) + le32(static_cast<uint32_t>(bits))
                                    + le32(static_cast<uint32_t>(bits >> 32)));
    }
    sheet += eof;
    return globals + sheet;
}

std::filesystem::path benchWorkbook()
{
    static const std::filesystem::path path = [] {
        const auto p = std::filesystem::temp_directory_path() / "morvel-bench-65536.xls";
        const std::string stream = workbookStream();
        gsf_init();
        GsfOutput* file = gsf_output_stdio_new(p.c_str(), nullptr);
        GsfOutfile* ole = gsf_outfile_msole_new(file);
        GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
        gsf_output_write(child, stream.size(), reinterpret_cast<const guint8*>(stream.data()));
        gsf_output_close(child);
        g_object_unref(child);
        gsf_output_close(GSF_OUTPUT(ole));
        g_object_unref(ole);
        g_object_unref(file);
        return p;
    }();
    return path;
}

struct QuietWindow : records::ImportHooks {
    std::vector<std::string> recordText;
    void showProgressPanel(std::string_view) override {}
    void setGauge(int) override {}
    void processMessages() override {}
    void appendRecordLine(const std::string& line) override { recordText.push_back(line); }
    void showSuccessMessage(std::string_view) override {}
    void showFailureMessage(std::string_view) override {}
    void hideProgressPanel() override {}
};

// One import through the server that picks the reader.
void importFile(benchmark::State& state, const std::filesystem::path& path, int rows)
{
    const records::FixedCellTextLocale locale;
    for (auto _ : state) {
        QuietWindow window;
        window.recordText.reserve(static_cast<std::size_t>(rows));
        if (!records::importWorkbook(path, records::startWorkbookServer, locale, window)
            || window.recordText.size() != static_cast<std::size_t>(rows)) {
            state.SkipWithError("the import failed");
            return;
        }
        benchmark::DoNotOptimize(window.recordText.data());
    }
    state.counters["rows_per_second"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                           benchmark::Counter::kIsRate);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetComplexityN(rows);
}

void BM_ImportWorkbook65536Rows(benchmark::State& state) { importFile(state, benchWorkbook(), Rows); }
BENCHMARK(BM_ImportWorkbook65536Rows)->Unit(benchmark::kMillisecond);

// The import's side of the reader: each row made into its record line.
struct RecordLines : records::SheetRows {
    records::FixedCellTextLocale locale;
    records::CellTextWriter writer {locale};
    std::size_t bytes = 0;
    void row(int32_t, std::span<const records::CellValue> cells, int) override { bytes += writer.recordLine(cells).size(); }
};

// Reads a whole workbook stream from memory: its global records, then its first sheet.
void readStream(benchmark::State& state, const std::string& stream)
{
    for (auto _ : state) {
        records::xls::MemorySource source(stream);
        const records::xls::Globals globals = records::xls::readGlobals(source);
        RecordLines lines;
        records::xls::readSheetRows(source, globals, 0, records::ImportColumnCount, lines);
        benchmark::DoNotOptimize(lines.bytes);
    }
    state.SetComplexityN(static_cast<int64_t>(stream.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_ReaderWorkPerByte(benchmark::State& state)
{
    readStream(state, workbookStream(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReaderWorkPerByte)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// One shared string split over `parts` CONTINUE records, most of them empty, named by
// one cell: the chain that once made the reader's work grow with its square.
std::string continueChain(int parts)
{
    std::string sst = record(0x00FC, le32(1) + le32(1) + le16(2) + '\x01' + le16(u'а'));
    for (int n = 1; n < parts; ++n)
        sst += record(0x003C, "");
    sst += record(0x003C, '\x01' + le16(u'б'));
    const std::string eof = record(0x000A, "");
    const std::string head = bof(0x0005) + sst;
    const std::string sheetList = record(0x0085, le32(static_cast<uint32_t>(head.size() + 13 + eof.size()))
                                                     + std::string("\0\0\x01\x00S", 5));
    return head + sheetList + eof + bof(0x0010) + record(0x00FD, le16(0) + le16(0) + le16(0) + le32(0)) + eof;
}

void BM_ContinueChainWorkPerByte(benchmark::State& state)
{
    readStream(state, continueChain(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ContinueChainWorkPerByte)->RangeMultiplier(10)->Range(9000, 900000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- .xlsx and .ods

constexpr int WorkbookRows = 100000;

const char* const Titles[] = {"инж.", "техник", "оператор", "майстор", "шофьор"};
const char* const Departments[] = {"ТЕЦ", "Котелен цех", "Турбинен цех", "Електроцех", "Химцех",
                                   "Склад", "Транспорт", "Охрана", "Администрация", "Лаборатория"};

// A zip package of (name, text) parts, deflated.
void writeZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    gsf_init();
    GsfOutput* file = gsf_output_stdio_new(path.c_str(), nullptr);
    GsfOutfile* zip = gsf_outfile_zip_new(file, nullptr);
    for (const auto& [name, text] : parts) {
        GsfOutput* part = gsf_outfile_new_child_full(zip, name.c_str(), FALSE, "compression-level",
                                                     name == "mimetype" ? GSF_ZIP_STORED : GSF_ZIP_DEFLATED, nullptr);
        gsf_output_write(part, text.size(), reinterpret_cast<const guint8*>(text.data()));
        gsf_output_close(part);
        g_object_unref(part);
    }
    gsf_output_close(GSF_OUTPUT(zip));
    g_object_unref(zip);
    g_object_unref(file);
}

std::filesystem::path xlsxWorkbook(int rows)
{
    const auto path = std::filesystem::temp_directory_path() / ("morvel-bench-" + std::to_string(rows) + ".xlsx");
    if (std::filesystem::exists(path))
        return path;
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    std::string strings = "<sst xmlns=\"" + main + "\">";
    for (const char* t : Titles)
        strings += std::string("<si><t>") + t + "</t></si>";
    for (const char* d : Departments)
        strings += std::string("<si><t>") + d + "</t></si>";
    std::string sheet = "<worksheet xmlns=\"" + main + "\"><sheetData>";
    for (int r = 0; r < rows; ++r) {
        strings += "<si><t>Иван Петров Служител " + std::to_string(r + 1) + "</t></si>";
        const std::string n = std::to_string(r + 1);
        sheet += "<row r=\"" + n + "\" spans=\"1:5\"><c r=\"A" + n + "\"><v>" + std::to_string(1000 + r) + "</v></c><c r=\"B" + n
            + "\" t=\"s\"><v>" + std::to_string(r % 5) + "</v></c><c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(5 + r % 10)
            + "</v></c><c r=\"D" + n + "\" t=\"s\"><v>" + std::to_string(15 + r) + "</v></c><c r=\"E" + n + "\" s=\"1\"><v>"
            + std::to_string(45000 + r % 1000) + "</v></c></row>";
    }
    strings += "</sst>";
    sheet += "</sheetData></worksheet>";
    const auto relationship = [&](const char* id, const char* type, const char* target) {
        return std::string("<Relationship Id=\"") + id + "\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/>";
    };
    writeZip(path, {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\">" + relationship("rId1", "officeDocument", "xl/workbook.xml")
                            + "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel
                                + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pkg + "\">"
                                           + relationship("rId1", "worksheet", "worksheets/sheet1.xml")
                                           + relationship("rId2", "styles", "styles.xml")
                                           + relationship("rId3", "sharedStrings", "sharedStrings.xml") + "</Relationships>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + main + "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\"/>"
                              "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs>"
                              "</styleSheet>"},
        {"xl/sharedStrings.xml", strings},
        {"xl/worksheets/sheet1.xml", sheet},
    });
    return path;
}

std::filesystem::path odsWorkbook(int rows)
{
    const auto path = std::filesystem::temp_directory_path() / ("morvel-bench-" + std::to_string(rows) + ".ods");
    if (std::filesystem::exists(path))
        return path;
    std::string content
        = "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"><office:body>"
          "<office:spreadsheet><table:table table:name=\"S\"><table:table-column table:number-columns-repeated=\"5\"/>";
    const auto text = [](const std::string& t) {
        return "<table:table-cell office:value-type=\"string\" calcext:value-type=\"string\"><text:p>" + t
            + "</text:p></table:table-cell>";
    };
    for (int r = 0; r < rows; ++r) {
        const std::string number = std::to_string(1000 + r);
        const auto day = std::chrono::year_month_day {std::chrono::sys_days {std::chrono::year {1899} / 12 / 30}
                                                      + std::chrono::days {45000 + r % 1000}};
        char iso[16], shown[16];
        std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                      static_cast<unsigned>(day.day()));
        std::snprintf(shown, sizeof shown, "%02u.%02u.%04d", static_cast<unsigned>(day.day()),
                      static_cast<unsigned>(day.month()), static_cast<int>(day.year()));
        content += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" + number
            + "\" calcext:value-type=\"float\"><text:p>" + number + "</text:p></table:table-cell>" + text(Titles[r % 5])
            + text(Departments[r % 10]) + text("Иван Петров Служител " + std::to_string(r + 1))
            + "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" office:date-value=\"" + iso
            + "\" calcext:value-type=\"date\"><text:p>" + shown + "</text:p></table:table-cell></table:table-row>";
    }
    content += "<table:table-row table:number-rows-repeated=\"" + std::to_string(1048576 - rows)
        + "\"><table:table-cell table:number-columns-repeated=\"5\"/></table:table-row></table:table></office:spreadsheet>"
          "</office:body></office:document-content>";
    writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
    return path;
}

void BM_ImportXlsx100000Rows(benchmark::State& state) { importFile(state, xlsxWorkbook(WorkbookRows), WorkbookRows); }
BENCHMARK(BM_ImportXlsx100000Rows)->Unit(benchmark::kMillisecond);

void BM_ImportOds100000Rows(benchmark::State& state) { importFile(state, odsWorkbook(WorkbookRows), WorkbookRows); }
BENCHMARK(BM_ImportOds100000Rows)->Unit(benchmark::kMillisecond);

void BM_XlsxWorkPerRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    importFile(state, xlsxWorkbook(rows), rows);
}
BENCHMARK(BM_XlsxWorkPerRow)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_OdsWorkPerRow(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    importFile(state, odsWorkbook(rows), rows);
}
BENCHMARK(BM_OdsWorkPerRow)->RangeMultiplier(4)->Range(1024, 65536)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- Hostile shapes

// Imports an .xlsx package held in memory as the import does, counting the bytes of its
// parts and their names; a refusal is an error of the benchmark.
void importPackage(benchmark::State& state, const std::vector<testzip::Entry>& entries)
{
    const std::string bytes = testzip::package(entries);
    int64_t unpacked = 0; // the parts and their names
    for (const testzip::Entry& e : entries)
        unpacked += static_cast<int64_t>(e.data.size() + e.name.size());
    for (auto _ : state) {
        try {
            records::zipxml::XlsxServer server;
            server.limitText(records::DefaultRecordTextLimit);
            server.openPackage(std::make_unique<records::zipxml::ZipPackage>(std::string_view(bytes)));
            server.activateFirstSheet();
            RecordLines lines;
            server.readRows(records::ImportColumnCount, lines);
            benchmark::DoNotOptimize(lines.bytes);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    state.SetComplexityN(unpacked);
    state.SetBytesProcessed(state.iterations() * unpacked);
}

// An .xlsx of `rows` rows of one shared string each, with `extra` in its workbook's
// relationships and `more` parts.
std::vector<testzip::Entry> hostileBook(int rows, const std::string& strings, const std::string& extra = "",
                                        std::string cellXml = "")
{
    testzip::Xlsx book;
    for (int r = 1; r <= rows; ++r)
        book.sheetData += "<row r=\"" + std::to_string(r) + "\">" + (cellXml.empty() ? "<c t=\"s\"><v>0</v></c>" : cellXml)
            + "</row>";
    book.sharedStrings = strings;
    std::vector<testzip::Entry> entries = book.entries();
    for (testzip::Entry& e : entries)
        if (e.name == "xl/_rels/workbook.xml.rels")
            e.data.insert(e.data.find("</Relationships>"), extra);
    return entries;
}

// One shared-strings part of 1 MB named by ever more relationships: it is read once.
void BM_RelationshipsToOnePartWorkPerByte(benchmark::State& state)
{
    std::string strings;
    while (strings.size() < (1 << 20))
        strings += "<si><t>Иван Петров Иванов</t></si>";
    std::string extra;
    for (int64_t n = 0; n < state.range(0); ++n)
        extra += "<Relationship Id=\"rS" + std::to_string(n) + "\" Type=\"" + testzip::Relationships
            + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    importPackage(state, hostileBook(100, strings, extra));
}
BENCHMARK(BM_RelationshipsToOnePartWorkPerByte)->RangeMultiplier(10)->Range(10, 100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Ever more empty shared strings, each counted against the text limit.
void BM_EmptySharedStringsWorkPerByte(benchmark::State& state)
{
    std::string strings;
    for (int64_t n = 0; n < state.range(0); ++n)
        strings += "<si/>";
    importPackage(state, hostileBook(100, strings));
}
BENCHMARK(BM_EmptySharedStringsWorkPerByte)->RangeMultiplier(4)->Range(16384, 4 << 20)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Ever more cells of 1000 attributes each, the most an element may have.
void BM_MostAttributesWorkPerByte(benchmark::State& state)
{
    std::string cell = "<c";
    for (int n = 1; n < 1000; ++n)
        cell += " a" + std::to_string(n) + "=\"1\"";
    cell += "><v>1</v></c>";
    importPackage(state, hostileBook(static_cast<int>(state.range(0)), "<si/>", "", cell));
}
BENCHMARK(BM_MostAttributesWorkPerByte)->RangeMultiplier(4)->Range(16, 1024)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Distinct element names, as many as a part may use, repeated in ever more rows.
void BM_ManyNamesWorkPerByte(benchmark::State& state)
{
    std::string names;
    for (int n = 0; n < 6000; ++n)
        names += "<u" + std::to_string(n) + "/>";
    testzip::Xlsx book;
    book.sheetData = "<row r=\"1\"><c><v>1</v>" + names + "</c></row>";
    for (int64_t r = 2; r <= state.range(0); ++r)
        book.sheetData += "<row r=\"" + std::to_string(r) + "\"><c><v>1</v>" + names + "</c></row>";
    importPackage(state, book.entries());
}
BENCHMARK(BM_ManyNamesWorkPerByte)->RangeMultiplier(4)->Range(4, 256)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Ever more entries as deep and as long as a package may name them. (The container
// files the entries of one folder by searching those before: within the package's
// 20 000 entries that stays a small share.)
void BM_DeepEntriesWorkPerByte(benchmark::State& state)
{
    std::vector<testzip::Entry> entries = hostileBook(100, "<si><t>x</t></si>");
    std::string folders;
    for (int n = 0; n < 32; ++n)
        folders += std::string(120, 'a') + "/";
    for (int64_t n = 0; n < state.range(0); ++n)
        entries.push_back({folders + std::to_string(n), "x", false});
    importPackage(state, entries);
}
BENCHMARK(BM_DeepEntriesWorkPerByte)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Ever more cells whose text is full of line breaks and control characters.
void BM_LineBreakCellsWorkPerByte(benchmark::State& state)
{
    std::string text;
    for (int n = 0; n < 200; ++n)
        text += "Отдел&#13;&#10;Продажби_x000D__x000A_\t";
    const std::string cell = "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    importPackage(state, hostileBook(static_cast<int>(state.range(0)), "<si/>", "", cell + cell + cell));
}
BENCHMARK(BM_LineBreakCellsWorkPerByte)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
