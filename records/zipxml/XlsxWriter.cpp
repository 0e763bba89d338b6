/*
 * Builds a one-sheet .xlsx package in a temporary file and hands its bytes to a sink only once it
 * is complete. The constructor puts libgsf's zip output over a seekable stdio stream on the
 * temporary file, writes the fixed parts whole, opens the worksheet part and adds the header row.
 * addRow adds each row's XML to Package::pending, which goes to the sheet part in blocks of at
 * least 64 KiB. Calls come in order: the constructor, any number of addRow, then one finish, after
 * which both addRow and finish throw. Each cell becomes a number, a date serial under a date
 * style, or an inline string.
 */
#include "XlsxWriter.h"

#include "Errors.h"
#include "GsfFiles.h"
#include "SheetText.h"

#include <gsf/gsf-outfile-zip.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace records::zipxml {

namespace {

const char* const MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const RelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const PackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The cell formats of styles.xml, by their place in cellXfs.
enum Style { Plain = 0, Header = 1, DateTimeStyle = 2, DateStyle = 3 };

// Pieces of the sheet are handed to the zip output this large.
constexpr std::size_t WriteBlock = 64 * 1024;

// Days from 1970-01-01 to a day of the proleptic Gregorian calendar.
long long daysFromCivil(long long year, int month, int day)
{
    // Counts from March, so a leap day falls at the end of the counted year and January and
    // February belong to the year before. Traced for the first of January 1970: year 1969, era 4,
    // yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    year -= month <= 2;
    // Rounds the era toward minus infinity for negative years, where plain division would round
    // toward zero.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// Accepts only years 1 to 9999 and real month lengths. 1900 is divisible by 100 but not by 400, so
// it is not a leap year and its 29 February is refused, while 2000 keeps its 29 February.
bool isCalendarDay(int year, int month, int day)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= lengths[month - 1] + (month == 2 && leap);
}

// Text as XML character data or an attribute's value: the markup characters as
// entities; what XML 1.0 cannot hold (control characters, U+FFFE, U+FFFF) and a CR
// (which a reader would take for a line end) as Office Open XML's escape "_xHHHH_", and
// the '_' of a text that reads as such an escape as "_x005F_". At most `limit`
// characters (UTF-16 units) are taken.
void appendXmlText(std::string& out, std::string_view utf8, std::size_t limit = std::string_view::npos)
{
    static const char hex[] = "0123456789ABCDEF";
    // Writes the code as four upper-case hex digits, high nibble first: 0x1F becomes "_x001F_".
    const auto escape = [&](unsigned code) {
        out += "_x";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(code >> shift) & 0xF];
        out += '_';
    };
    // UTF-16 units taken so far; a four-byte UTF-8 sequence counts two. The limit is checked
    // before the character is written, so a character that would pass it is dropped whole and no
    // half of a surrogate pair is ever counted in.
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // Sorts the character by its lead byte only. The bytes that follow are copied without
        // being checked.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        units += length == 4 ? 2 : 1;
        if (units > limit)
            return;
        const std::string_view character = utf8.substr(i, length);
        i += length;
        // Characters above ASCII are copied unchanged, apart from the two non-characters.
        if (length > 1) {
            if (character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF")
                escape(character.back() == '\xBE' ? 0xFFFE : 0xFFFF);
            else
                out += character;
            continue;
        }
        switch (lead) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // The apostrophe is not escaped: every attribute written in this file is in double quotes.
        case '"': out += "&quot;"; break;
        case '\t':
        case '\n': out += static_cast<char>(lead); break;
        // Only a '_' followed by "x", four hex digits and '_' is escaped. "_x0041_" becomes
        // "_x005F_x0041_", which a reader turns back into the literal text instead of "A".
        case '_': {
            const std::string_view rest = utf8.substr(i);
            const bool readsAsEscape = rest.size() >= 6 && rest[0] == 'x' && rest[5] == '_'
                && rest.substr(1, 4).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            if (readsAsEscape)
                escape('_');
            else
                out += '_';
            break;
        }
        default:
            // Covers CR and the other control characters (tab and LF were handled above), and DEL.
            // CR becomes "_x000D_".
            if (lead < 0x20 || lead == 0x7F)
                escape(lead);
            else
                out += static_cast<char>(lead);
        }
    }
}

std::string xmlText(std::string_view utf8)
{
    std::string out;
    appendXmlText(out, utf8);
    return out;
}

// "A", "Z", "AA": a column's letters, from 1.
void appendColumnName(std::string& out, std::size_t column)
{
    // Handles at most four letters, which is more than a sheet's columns need.
    char letters[4];
    int count = 0;
    // Works in bijective base 26, with no zero digit, so the decrement comes before each digit.
    // For column 28: 27 gives 'B' and leaves 1, then 0 gives 'A', and the letters read in reverse
    // as "AB".
    while (column > 0 && count < 4) {
        --column;
        letters[count++] = static_cast<char>('A' + column % 26);
        column /= 26;
    }
    while (count > 0)
        out += letters[--count];
}

void appendNumber(std::string& out, double number)
{
    char text[32];
    // to_chars writes the shortest text that reads back as the same double. If that fails, nothing
    // at all is appended.
    const auto [end, error] = std::to_chars(text, text + sizeof text, number);
    out.append(text, error == std::errc() ? end : text);
}

void appendDateText(std::string& out, const XlsxCell& date)
{
    // Pads with zeros on the left to the given width: year 800, month 1, day 2 give "0800-01-02".
    const auto padded = [&](int value, std::size_t digits) {
        const std::string text = std::to_string(value);
        out.append(text.size() < digits ? digits - text.size() : 0, '0');
        out += text;
    };
    padded(date.year, 4);
    out += '-';
    padded(date.month, 2);
    out += '-';
    padded(date.day, 2);
}

[[noreturn]] void failed(const std::string& file, GsfOutput* output, const char* what)
{
    // Prefers the output's own error message, and falls back to `what` when there is none.
    const GError* error = output ? gsf_output_error(output) : nullptr;
    throw base::AppError(base::cannotCreateFile(file, error && error->message ? error->message : what));
}

std::string styles()
{
    // The order of the xf elements in cellXfs must match the Style enum and the literal s="1",
    // s="2" and s="3" in addRow: plain, bold font, format 164 (date and time), format 165 (date).
    // Custom format ids start at 164, above the built-in ones.
    return std::string(XmlDeclaration) + "<styleSheet xmlns=\"" + MainNamespace + "\">"
        + "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd\\.mm\\.yyyy\\ hh:mm\"/>"
          "<numFmt numFmtId=\"165\" formatCode=\"dd\\.mm\\.yyyy\"/></numFmts>"
          "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
          "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
          "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
          "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
          "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
          "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
          "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
          "</styleSheet>";
}

} // namespace

XlsxCell XlsxCell::makeText(std::string utf8)
{
    XlsxCell cell;
    cell.kind = Kind::Text;
    cell.text = std::move(utf8);
    return cell;
}

XlsxCell XlsxCell::makeNumber(double number)
{
    XlsxCell cell;
    cell.kind = Kind::Number;
    cell.number = number;
    return cell;
}

XlsxCell XlsxCell::makeDate(int year, int month, int day)
{
    XlsxCell cell;
    cell.kind = Kind::Date;
    cell.year = year;
    cell.month = month;
    cell.day = day;
    return cell;
}

// Reuses makeDate for the day, then changes the kind and adds the time.
XlsxCell XlsxCell::makeDateTime(int year, int month, int day, int hour, int minute, int second)
{
    XlsxCell cell = makeDate(year, month, day);
    cell.kind = Kind::DateTime;
    cell.hour = hour;
    cell.minute = minute;
    cell.second = second;
    return cell;
}

std::optional<double> serialOf(const XlsxCell& date)
{
    if (date.kind != XlsxCell::Kind::Date && date.kind != XlsxCell::Kind::DateTime)
        return std::nullopt;
    // The serial is counted only from the first of March 1900. There it is 61, the days from 30
    // December 1899, and it is refused for any earlier day.
    if (!isCalendarDay(date.year, date.month, date.day) || (date.year == 1900 && date.month < 3) || date.year < 1900)
        return std::nullopt;
    double serial = static_cast<double>(daysFromCivil(date.year, date.month, date.day) - daysFromCivil(1899, 12, 30));
    if (date.kind == XlsxCell::Kind::DateTime) {
        // A second of 60 is accepted. The time adds its share of a day, so 12:00:00 adds 43200 /
        // 86400 = 0.5.
        if (date.hour < 0 || date.hour > 23 || date.minute < 0 || date.minute > 59 || date.second < 0 || date.second > 60)
            return std::nullopt;
        serial += (date.hour * 3600 + date.minute * 60 + date.second) / 86400.0;
    }
    return serial;
}

struct XlsxWriter::Package {
    // Emptied by finish once the bytes have been handed over.
    std::optional<base::TemporaryFile> file; // until the package is handed over
    std::string path;
    GsfPtr<GsfOutput> sink;
    GsfPtr<GsfOutfile> zip;
    GsfPtr<GsfOutput> sheet; // the sheet's part, open while rows are added
    std::string pending;     // the sheet's XML not handed to the part yet
    std::size_t columns = 0;
    // Set to 1 by the header row, so rows() subtracts it.
    std::size_t rows = 0; // the header's included
    bool finished = false;

    Package()
    {
        file.emplace((std::filesystem::temp_directory_path() / "morvel-xlsx-XXXXXX").string());
        path = file->path();
    }
    // A package given up is closed as it stands, quietly: its file goes with it.
    ~Package()
    {
        // Closes the parts from the inside out (sheet, then zip, then sink). Anything finish
        // already closed is skipped, and failures are ignored.
        for (GsfOutput* output : {sheet.get(), zip ? GSF_OUTPUT(zip.get()) : nullptr, sink.get()})
            if (output && !gsf_output_is_closed(output))
                gsf_output_close(output);
    }

    [[noreturn]] void fail(GsfOutput* output, const char* what) { failed(path, output, what); }

    void write(GsfOutput* part, std::string_view bytes)
    {
        if (!gsf_output_write(part, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
            fail(part, "the package could not be written");
    }
    void close(GsfOutput* output)
    {
        // Outputs that are already closed are skipped, so an output is never closed twice.
        if (!gsf_output_is_closed(output) && !gsf_output_close(output))
            fail(output, "the package could not be completed");
    }
    // A part written whole at once.
    void addPart(const char* name, const std::string& content)
    {
        // Each part is deflated and closed before this returns, so the sheet part, opened after
        // all of these, is the only part left open.
        GsfPtr<GsfOutput> part(
            gsf_outfile_new_child_full(zip.get(), name, FALSE, "compression-level", GSF_ZIP_DEFLATED, nullptr));
        if (!part)
            fail(GSF_OUTPUT(zip.get()), "the package could not be written");
        write(part.get(), content);
        close(part.get());
    }
    void flush(bool always)
    {
        // Hands the text over only once it holds a block's worth, unless `always` is set. The
        // last, shorter piece goes out from finish.
        if (pending.size() >= WriteBlock || (always && !pending.empty())) {
            write(sheet.get(), pending);
            pending.clear();
        }
    }
};

XlsxWriter::XlsxWriter(const std::string& sheetName, const std::vector<std::string>& headers,
                       const std::vector<double>& widths)
    : package_(std::make_unique<Package>())
{
    Package& p = *package_;
    // A negative descriptor means the temporary file could not be made; its error becomes the
    // reason given.
    if (p.file->fd() < 0)
        throw base::AppError(base::cannotCreateFile(p.path, base::systemReason(p.file->error())));
    initialiseGsf();
    // The stdio stream gets a duplicate descriptor of its own. Closing the stream then leaves the
    // TemporaryFile's descriptor open, so that descriptor stays valid for the file itself.
    const int fd = ::dup(p.file->fd());
    FILE* stream = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!stream) {
        // errno is kept before ::close can overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        throw base::AppError(base::cannotCreateFile(p.path, base::systemReason(error)));
    }
    // A sink that seeks lets the zip output state every part's size in its header, as
    // every reader takes it.
    p.sink.reset(gsf_output_stdio_new_FILE(p.path.c_str(), stream, FALSE));
    if (!p.sink) {
        // Without a sink nothing has taken the stream, so it is closed here.
        std::fclose(stream);
        p.fail(nullptr, "the package could not be made");
    }
    GError* error = nullptr;
    p.zip.reset(gsf_outfile_zip_new(p.sink.get(), &error));
    if (!p.zip) {
        // The message is copied before the GError is freed.
        const std::string reason = error && error->message ? error->message : "the package could not be made";
        if (error)
            g_error_free(error);
        throw base::AppError(base::cannotCreateFile(p.path, reason));
    }

    // Every part written below is named here with its content type, and the .rels and .xml
    // extensions get default types.
    p.addPart("[Content_Types].xml",
              std::string(XmlDeclaration)
                  + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                    "<Override PartName=\"/xl/workbook.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                    "<Override PartName=\"/xl/styles.xml\" "
                    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                    "</Types>");
    p.addPart("_rels/.rels", std::string(XmlDeclaration) + "<Relationships xmlns=\"" + PackageRelationships
                                 + "\"><Relationship Id=\"rId1\" Type=\"" + RelationshipTypes
                                 + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // The sheet's r:id refers to rId1 of xl/_rels/workbook.xml.rels, which leads to
    // worksheets/sheet1.xml. The sheet name goes through XML escaping.
    p.addPart("xl/workbook.xml", std::string(XmlDeclaration) + "<workbook xmlns=\"" + MainNamespace + "\" xmlns:r=\""
                                     + RelationshipTypes + "\"><bookViews><workbookView/></bookViews><sheets><sheet name=\""
                                     + xmlText(sheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    p.addPart("xl/_rels/workbook.xml.rels",
              std::string(XmlDeclaration) + "<Relationships xmlns=\"" + PackageRelationships
                  + "\"><Relationship Id=\"rId1\" Type=\"" + RelationshipTypes
                  + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\""
                  + RelationshipTypes + "/styles\" Target=\"styles.xml\"/></Relationships>");
    p.addPart("xl/styles.xml", styles());

    p.sheet.reset(gsf_outfile_new_child_full(p.zip.get(), "xl/worksheets/sheet1.xml", FALSE, "compression-level",
                                             GSF_ZIP_DEFLATED, nullptr));
    if (!p.sheet)
        p.fail(GSF_OUTPUT(p.zip.get()), "the package could not be written");
    // The frozen pane, split below row 1 and scrolling from A2, keeps the header row in view.
    p.pending = std::string(XmlDeclaration) + "<worksheet xmlns=\"" + MainNamespace + "\" xmlns:r=\""
        + RelationshipTypes + "\"><sheetViews><sheetView workbookViewId=\"0\">"
        + "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
          "<selection pane=\"bottomLeft\"/></sheetView></sheetViews>";
    if (!widths.empty()) {
        p.pending += "<cols>";
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // One col element per width. Widths {12.5} give min="1" max="1" width="12.5".
            p.pending += "<col min=\"" + std::to_string(i + 1) + "\" max=\"" + std::to_string(i + 1) + "\" width=\"";
            appendNumber(p.pending, widths[i]);
            p.pending += "\" customWidth=\"1\"/>";
        }
        p.pending += "</cols>";
    }
    // sheetData stays open here; finish closes it.
    p.pending += "<sheetData>";
    p.columns = headers.size();
    std::vector<XlsxCell> header;
    for (const std::string& text : headers)
        header.push_back(XlsxCell::makeText(text));
    // The header is written by addRow while rows is 0, which gives its text cells the bold style.
    addRow(header);
}

XlsxWriter::~XlsxWriter() = default;

std::size_t XlsxWriter::rows() const { return package_->rows == 0 ? 0 : package_->rows - 1; }

void XlsxWriter::addRow(const std::vector<XlsxCell>& cells)
{
    Package& p = *package_;
    if (p.finished)
        throw base::AppError("the workbook is complete already");
    // rows already includes the header, so the header and the rows after it together are held to
    // MaxRows.
    if (p.rows >= static_cast<std::size_t>(MaxRows))
        throw base::AppError(base::cannotCreateFile(p.path, "more rows than a sheet holds ("
                                                                       + std::to_string(MaxRows) + ")"));
    const std::size_t row = p.rows + 1;
    const bool header = p.rows == 0;
    const std::string number = std::to_string(row);
    std::string& out = p.pending;
    out += "<row r=\"" + number + "\">";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const XlsxCell& cell = cells[i];
        // Empty cells and non-finite numbers get no c element at all and stay blank in the sheet.
        // The column letters still follow the cell's index, so the later cells keep their places.
        if (cell.kind == XlsxCell::Kind::Empty || (cell.kind == XlsxCell::Kind::Number && !std::isfinite(cell.number)))
            continue;
        out += "<c r=\"";
        appendColumnName(out, i + 1);
        out += number;
        out += '"';
        const std::optional<double> serial = serialOf(cell);
        // Numbers, and dates that have a serial, are written as a value. A date gets style 3 and a
        // date with a time gets style 2, so the serial is shown as a date.
        if (cell.kind == XlsxCell::Kind::Number || serial) {
            if (serial)
                out += cell.kind == XlsxCell::Kind::Date ? " s=\"3\"" : " s=\"2\"";
            out += "><v>";
            appendNumber(out, serial.value_or(cell.number));
            out += "</v></c>";
            continue;
        }
        // Text, and dates with no serial, are written as inline strings. xml:space="preserve"
        // keeps leading and trailing spaces. Only the header row gets the bold style.
        out += header ? " s=\"1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                      : " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
        if (cell.kind == XlsxCell::Kind::Text)
            appendXmlText(out, cell.text, MaxXlsxCellText);
        else
            appendDateText(out, cell);
        out += "</t></is></c>";
    }
    out += "</row>";
    // The count goes up only after the whole row has been built into pending.
    ++p.rows;
    p.flush(false);
}

void XlsxWriter::finish(const base::ByteSink& sink)
{
    Package& p = *package_;
    if (p.finished)
        throw base::AppError("the workbook is complete already");
    // Set before anything can fail, so a finish that throws cannot be tried again.
    p.finished = true;
    p.pending += "</sheetData></worksheet>";
    p.flush(true);
    p.close(p.sheet.get());
    // Closing the zip output completes the package. The sink is closed after it so that every byte
    // reaches the file before the file is read back.
    p.close(GSF_OUTPUT(p.zip.get()));
    p.close(p.sink.get());
    {
        // Reads the finished file back in blocks the size of WriteBlock and hands each one to
        // `sink`. The reader is closed at the end of this scope, before the temporary file is let
        // go.
        base::FileReader reader(p.path);
        std::string block(WriteBlock, '\0');
        while (const std::size_t got = reader.read(block.data(), block.size()))
            sink(std::string_view(block.data(), got));
    }
    p.file.reset();
}

} // namespace records::zipxml
