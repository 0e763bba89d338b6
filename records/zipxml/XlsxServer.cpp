/*
 * Reads the first sheet of an Office Open XML workbook from a zip package into rows of cell
 * values. openPackage follows the package's relationships to the workbook part and takes the date
 * system and the first sheet's relationship id from it. It then reads the shared-strings and
 * styles parts named by the workbook's relationships into a Book. activateFirstSheet checks that
 * the sheet part exists. Each readRows parses the whole sheet part again with SheetReader, which
 * tracks element depth to find rows and cells. Calls must come in that order, and quit drops the
 * package and book.
 */
#include "XlsxServer.h"

#include <algorithm>
#include <map>

#include "Cp1251.h"
#include "SheetText.h"
#include "XmlParser.h"
#include "ZipPackage.h"

namespace records::zipxml {
namespace {

using xls::FormatKind;

// The two forms of Office Open XML name the same things in two sets of namespaces:
// transitional, then strict.
constexpr std::string_view Namespaces[] = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
};
// ns counts into Namespaces as the parser is given them: 0 and 1 are the main namespace in its two
// forms, 2 and 3 the relationships one.
bool isMain(int ns) { return ns == 0 || ns == 1; }
bool isRelationshipsNamespace(int ns) { return ns == 2 || ns == 3; }
// A relationship type of either form ends with the same name: "/worksheet".
bool hasType(std::string_view type, std::string_view name)
{
    // The character before the name must be '/', so hasType(".../relationships/chartsheet",
    // "sheet") is false while hasType(".../relationships/worksheet", "worksheet") is true.
    return type.size() > name.size() && type.ends_with(name) && type[type.size() - name.size() - 1] == '/';
}

bool isTrue(std::string_view value) { return value == "1" || value == "true"; }

void parsePart(const ZipPackage& package, std::string_view name, XmlHandler& handler)
{
    const std::unique_ptr<ZipPart> part = package.open(name);
    XmlParser parser(handler, Namespaces);
    parser.parse(*part);
}

// ---- Relationships: which part is which

struct Relationship {
    std::string id, type, target;
};

class RelationshipsReader : public XmlHandler {
public:
    std::vector<Relationship> relationships;

    void start(const XmlElement& e) override
    {
        if (e.name != "Relationship")
            return;
        const auto* id = e.attribute("Id");
        const auto* type = e.attribute("Type");
        const auto* target = e.attribute("Target");
        const auto* mode = e.attribute("TargetMode");
        // A relationship lacking Id, Type or Target is dropped, and so is one marked External,
        // since it names no part inside the package. The element's namespace is not checked.
        if (id && type && target && !(mode && *mode == "External"))
            relationships.push_back({std::string(*id), std::string(*type), std::string(*target)});
    }
    void end(std::string_view, int) override {}
    void text(std::string_view) override {}
};

// The relationships of the part `source`, kept in "_rels/<name>.rels" beside it; none
// when the package holds no such part.
std::vector<Relationship> relationshipsOf(const ZipPackage& package, std::string_view source)
{
    const std::size_t slash = source.rfind('/');
    const std::string folder(slash == std::string_view::npos ? "" : source.substr(0, slash + 1));
    // For source "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels". For the empty source
    // it gives "_rels/.rels", the package's own relationships.
    const std::string rels = folder + "_rels/" + std::string(source.substr(folder.size())) + ".rels";
    RelationshipsReader reader;
    if (package.has(rels))
        parsePart(package, rels, reader);
    return std::move(reader.relationships);
}

// The part a relationship of `source` leads to: its target taken from the folder of
// `source` (or from the top of the package when it starts with '/'), with "%20"-style
// escapes read and "." and ".." resolved.
std::string resolveTarget(std::string_view source, std::string_view target)
{
    std::string path;
    // A target starting with '/' keeps path empty, and its leading slash becomes an empty segment
    // that the split below drops.
    if (target.empty() || target.front() != '/') {
        const std::size_t slash = source.rfind('/');
        if (slash != std::string_view::npos)
            path = std::string(source.substr(0, slash + 1));
    }
    for (std::size_t i = 0; i < target.size(); ++i) {
        const auto hex = [&](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        // A '%' is read as an escape only when two hex digits follow it ("My%20Sheet.xml" gives
        // "My Sheet.xml"). Otherwise the '%' is kept as it stands.
        if (target[i] == '%' && i + 2 < target.size() && hex(target[i + 1]) && hex(target[i + 2])) {
            path += static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += target[i];
        }
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty segments and "." are dropped, and ".." drops the segment before it, or nothing at the
    // top. From "xl/workbook.xml" the target "../customXml/item1.xml" becomes
    // "customXml/item1.xml". The <= lets the last segment, which has no slash after it, be read.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!segment.empty() && segment != ".") {
            parts.push_back(segment);
        }
        start = end + 1;
    }
    std::string resolved;
    for (const std::string& part : parts)
        resolved += (resolved.empty() ? "" : "/") + part;
    return resolved;
}

// ---- The workbook part: the date system and the first sheet

class WorkbookReader : public XmlHandler {
public:
    bool dates1904 = false;
    std::string firstSheetId; // its relationship
    bool hasSheet = false;

    void start(const XmlElement& e) override
    {
        if (!isMain(e.ns))
            return;
        if (e.name == "workbookPr") {
            // Only "1" or "true" turns the 1904 system on; a later workbookPr overrides an earlier
            // one.
            if (const auto* value = e.attribute("date1904"))
                dates1904 = isTrue(*value);
        } else if (e.name == "sheet" && !hasSheet) {
            hasSheet = true;
            for (const XmlAttribute& a : e.attributes)
                if (a.name == "id" && isRelationshipsNamespace(a.ns))
                    firstSheetId = a.value;
        }
    }
    void end(std::string_view, int) override {}
    void text(std::string_view) override {}
};

// ---- Styles: which cell formats show dates

class StylesReader : public XmlHandler {
public:
    std::vector<FormatKind> cellFormats() const
    {
        std::vector<FormatKind> kinds;
        kinds.reserve(xfFormats_.size());
        // One kind per <xf> of cellXfs, in order, so a cell's s attribute indexes this vector. A
        // numFmt of the workbook's own with the same id wins over the built-in one. Ids past
        // UINT16_MAX that have no numFmt are plain numbers.
        for (const uint32_t id : xfFormats_) {
            const auto custom = customFormats_.find(id);
            kinds.push_back(custom != customFormats_.end() ? custom->second
                            : id <= UINT16_MAX             ? xls::builtInFormatKind(static_cast<uint16_t>(id))
                                                           : FormatKind::Number);
        }
        return kinds;
    }

    void start(const XmlElement& e) override
    {
        if (!isMain(e.ns))
            return;
        if (e.name == "cellXfs") {
            inCellXfs_ = true;
        } else if (e.name == "xf" && inCellXfs_) {
            const auto* id = e.attribute("numFmtId");
            // Every xf is pushed, even one without a readable numFmtId (taken as 0), so later
            // indexes stay aligned. Only xf elements inside cellXfs count, not those of
            // cellStyleXfs.
            xfFormats_.push_back(id ? parseCount(*id).value_or(0) : 0);
        } else if (e.name == "numFmt") {
            const auto* id = e.attribute("numFmtId");
            const auto* code = e.attribute("formatCode");
            if (id && code)
                if (const auto number = parseCount(*id)) {
                    std::string bytes;
                    cp1251::appendFromUtf8(*code, bytes);
                    // The format code goes UTF-8 to Windows-1251 to UTF-16 for formatKind. A
                    // second numFmt with the same id replaces the first.
                    customFormats_[*number] = xls::formatKind(cp1251::toUtf16(bytes));
                }
        }
    }
    void end(std::string_view name, int ns) override
    {
        if (name == "cellXfs" && isMain(ns))
            inCellXfs_ = false;
    }
    void text(std::string_view) override {}

private:
    std::map<uint32_t, FormatKind> customFormats_;
    std::vector<uint32_t> xfFormats_;
    bool inCellXfs_ = false;
};

// ---- Text of strings: <t> in <si> or <is>, in runs too, but not the phonetic runs <rPh>

class StringText {
public:
    void start(std::string_view name)
    {
        // rPh is counted as a nesting depth, so a <t> anywhere inside a phonetic run is skipped.
        if (name == "rPh")
            ++phonetic_;
        else if (name == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void end(std::string_view name)
    {
        // The check on phonetic_ keeps an unmatched </rPh> from driving the count below zero.
        if (name == "rPh" && phonetic_ > 0)
            --phonetic_;
        else if (name == "t")
            inText_ = false;
    }
    void text(std::string_view utf8)
    {
        // The raw UTF-8 is gathered and converted only when the string ends; appendCellXml refuses
        // it once it passes MaxCellXml.
        if (inText_)
            appendCellXml(utf8_, utf8);
    }
    void clear()
    {
        utf8_.clear();
        inText_ = false;
        phonetic_ = 0;
    }
    const std::string& utf8() const { return utf8_; }

private:
    std::string utf8_;
    bool inText_ = false;
    int phonetic_ = 0;
};

class SharedStringsReader : public XmlHandler {
public:
    explicit SharedStringsReader(SharedStrings& strings) : strings_(strings) {}

    void start(const XmlElement& e) override
    {
        if (!isMain(e.ns))
            return;
        // Each <si> starts a new string. Every main-namespace element inside it goes to
        // StringText, which picks out the <t> texts.
        if (e.name == "si") {
            inString_ = true;
            text_.clear();
        } else if (inString_) {
            text_.start(e.name);
        }
    }
    void end(std::string_view name, int ns) override
    {
        if (!isMain(ns) || !inString_)
            return;
        if (name == "si") {
            inString_ = false;
            const std::string& utf8 = text_.utf8();
            // A character takes one byte in Windows-1251, and at least one in UTF-8.
            strings_.add(utf8.size(), [&](std::string& block) {
                const std::size_t start = block.size();
                appendOoxmlText(utf8, block);
                checkCellText(std::string_view(block).substr(start));
            });
        } else {
            text_.end(name);
        }
    }
    void text(std::string_view utf8) override
    {
        if (inString_)
            text_.text(utf8);
    }

private:
    SharedStrings& strings_;
    StringText text_;
    bool inString_ = false;
};

// ---- The sheet

class SheetReader : public XmlHandler {
public:
    // partSize is raised to at least 1 so the progress division in endRow never divides by zero.
    // cells_ and texts_ hold one entry per column of the block and are reused for every row.
    SheetReader(const XlsxServer::Book& book, int32_t columns, SheetRows& rows, uint64_t partSize)
        : book_(book), columns_(columns), rows_(rows), partSize_(std::max<uint64_t>(partSize, 1)),
          cells_(static_cast<std::size_t>(columns)), texts_(static_cast<std::size_t>(columns))
    {
    }

    // The parser reading the sheet, whose progress tells how much of it has been read.
    void readBy(const XmlParser& parser) { parser_ = &parser; }
    int32_t lastRow() const { return lastRow_; }

    void start(const XmlElement& e) override
    {
        // A relationship may lead anywhere: the part must be a sheet of cells.
        if (++depth_ == 1 && !(isMain(e.ns) && e.name == "worksheet"))
            throw WorkbookError("the first sheet's part " + book_.sheetPart + " is no worksheet");
        if (!isMain(e.ns))
            return;
        // The innermost open container is tested first. <v> and <is> count only as direct children
        // of <c>, <c> only under <row>, and <row> only under <sheetData>. Deeper elements inside
        // <is> go to the inline text.
        if (cellDepth_ > 0) {
            if (depth_ == cellDepth_ + 1 && e.name == "v") {
                inValue_ = true;
            } else if (depth_ == cellDepth_ + 1 && e.name == "is") {
                inlineDepth_ = depth_;
                inlineString_ = true;
            } else if (inlineDepth_ > 0) {
                inline_.start(e.name);
            }
        } else if (rowDepth_ > 0) {
            if (depth_ == rowDepth_ + 1 && e.name == "c")
                startCell(e);
        } else if (sheetDataDepth_ > 0) {
            if (depth_ == sheetDataDepth_ + 1 && e.name == "row")
                startRow(e);
        } else if (e.name == "sheetData") {
            sheetDataDepth_ = depth_;
        }
    }

    void end(std::string_view name, int ns) override
    {
        // The depth is lowered before the namespace test so every start stays matched. `depth`
        // keeps the level of the closing element for the comparisons below.
        const int depth = depth_--;
        if (!isMain(ns))
            return;
        if (depth == cellDepth_) {
            endCell();
        } else if (cellDepth_ > 0) {
            // Closing <is> leaves inlineString_ set, so value() still knows that the cell had
            // inline text.
            if (depth == inlineDepth_)
                inlineDepth_ = 0;
            else if (inlineDepth_ > 0)
                inline_.end(name);
            else if (name == "v")
                inValue_ = false;
        } else if (depth == rowDepth_) {
            endRow();
        } else if (depth == sheetDataDepth_) {
            sheetDataDepth_ = 0;
        }
    }

    void text(std::string_view utf8) override
    {
        if (inValue_) {
            appendCellXml(value_, utf8);
        } else if (inlineDepth_ > 0) {
            inline_.text(utf8);
        }
    }

private:
    void startRow(const XmlElement& e)
    {
        // A row without r follows the previous one, so rows without r after row 5 become 6 and 7.
        // An r outside 1..MaxRows is refused, and an equal or lower number than the last row is
        // refused as out of order.
        int32_t row = previousRow_ + 1;
        if (const auto* r = e.attribute("r")) {
            const auto number = parseCount(*r);
            if (!number || *number == 0 || *number > static_cast<uint32_t>(MaxRows))
                throw WorkbookError("a row lies outside the sheet (row " + std::string(*r) + ")");
            row = static_cast<int32_t>(*number);
        }
        if (row <= previousRow_)
            throw WorkbookError("the rows are out of order (row " + std::to_string(row) + " after row "
                                + std::to_string(previousRow_) + ")");
        if (row > MaxRows)
            throw WorkbookError("a row lies outside the sheet");
        rowDepth_ = depth_;
        row_ = previousRow_ = row;
        previousColumn_ = 0;
        rowInBlock_ = false;
        std::fill(cells_.begin(), cells_.end(), CellValue {});
    }

    void endRow()
    {
        rowDepth_ = 0;
        if (rowInBlock_)
            rows_.row(row_, cells_, static_cast<int>(std::min<uint64_t>(parser_->bytesRead() * 100 / partSize_, 100)));
    }

    void startCell(const XmlElement& e)
    {
        const std::string_view *r = nullptr, *type = nullptr, *style = nullptr;
        for (const XmlAttribute& a : e.attributes) {
            // Only un-namespaced one-letter attributes are looked at, so a prefixed attribute
            // named r, t or s is ignored.
            if (a.ns != NoNamespace || a.name.size() != 1)
                continue;
            if (a.name[0] == 'r')
                r = &a.value;
            else if (a.name[0] == 't')
                type = &a.value;
            else if (a.name[0] == 's')
                style = &a.value;
        }
        int32_t column = previousColumn_ + 1;
        if (r) {
            const auto reference = cellReference(*r);
            if (!reference)
                throw WorkbookError("a cell lies outside the sheet (" + std::string(*r) + ")");
            // A reference naming only a column (row 0) is accepted in any row. "B12" in row 12
            // gives column 2, while "C5" in row 12 is refused.
            if (reference->row != 0 && reference->row != row_)
                throw WorkbookError("the cell " + std::string(*r) + " lies outside its row " + std::to_string(row_));
            column = reference->column;
        }
        // Columns must rise strictly within a row, whether they come from r or from counting on
        // from the previous cell.
        if (column <= previousColumn_)
            throw WorkbookError("the cells of row " + std::to_string(row_) + " are out of order");
        if (column > MaxColumns)
            throw WorkbookError("a cell lies outside the sheet");
        previousColumn_ = column;
        column_ = column;
        cellDepth_ = depth_;
        // lastRow_ grows with any cell, even one past the block's columns. A <row> with no <c>
        // does not raise it.
        lastRow_ = std::max(lastRow_, row_);
        // A cell without t is read as a number. An unreadable s falls back to format 0.
        type_.assign(type ? *type : std::string_view("n"));
        style_ = style ? parseCount(*style).value_or(0) : 0;
        value_.clear();
        inline_.clear();
        inlineString_ = false;
    }

    void endCell()
    {
        cellDepth_ = 0;
        inValue_ = false;
        inlineDepth_ = 0;
        // A cell past the block is dropped only here, after its order and position have been
        // checked.
        if (column_ > columns_)
            return;
        const auto index = static_cast<std::size_t>(column_ - 1);
        cells_[index] = value(texts_[index]);
        rowInBlock_ = true;
    }

    // The cell's value; its text, when it has one of its own, kept in `text`.
    CellValue value(std::string& text) const
    {
        // textOf reuses the column's buffer and refuses text past MaxCellText.
        const auto textOf = [&](std::string_view utf8) {
            text.clear();
            appendOoxmlText(utf8, text);
            checkCellText(text);
            return CellValue::makeText(text);
        };
        if (type_ == "s") {
            // A shared-string cell with a blank <v> is an empty value. An index past the strings
            // read is refused, and so is any s cell when the workbook has no shared-strings part.
            if (value_.find_first_not_of(" \t\r\n") == std::string::npos)
                return {};
            const auto index = parseCount(value_);
            if (!index || *index >= book_.sharedStrings.size())
                throw WorkbookError("a cell names a shared string that does not exist");
            return CellValue::makeText(book_.sharedStrings[*index]);
        }
        if (type_ == "str")
            return textOf(value_);
        // Uses the <is> text when the cell had one, otherwise the <v> text.
        if (type_ == "inlineStr")
            return textOf(inlineString_ ? inline_.utf8() : value_);
        if (type_ == "b") {
            const auto number = parseNumber(value_);
            if (!number && value_ != "true" && value_ != "false")
                throw WorkbookError("a boolean cell holds no boolean");
            // A number is true when nonzero ("1" is true, "0" false). The words "true" and "false"
            // are taken too.
            return CellValue::makeBoolean(number ? *number != 0 : value_ == "true");
        }
        if (type_ == "e")
            return CellValue::makeError(errorCode(value_));
        if (type_ == "d") {
            const auto days = isoDateTime(value_);
            if (!days)
                throw WorkbookError("a date cell holds no date");
            return CellValue::makeDate(*days);
        }
        // A number, or nothing: a cell kept for its format alone.
        if (value_.find_first_not_of(" \t\r\n") == std::string::npos)
            return inlineString_ ? textOf(inline_.utf8()) : CellValue {};
        const auto number = parseNumber(value_);
        if (!number)
            throw WorkbookError("a number cell holds no number");
        // A style past the xf list, or any style when there is no styles part, reads as a plain
        // number. A date format turns the serial into a date in the workbook's date system, and a
        // serial that dateFromSerial refuses stays a number.
        const FormatKind kind = style_ < book_.cellFormats.size() ? book_.cellFormats[style_] : FormatKind::Number;
        if (kind != FormatKind::Number)
            if (const auto date = xls::dateFromSerial(*number, book_.dates1904, kind))
                return CellValue::makeDate(*date);
        return CellValue::makeNumber(*number);
    }

    const XlsxServer::Book& book_;
    const int32_t columns_;
    SheetRows& rows_;
    const XmlParser* parser_ = nullptr;
    const uint64_t partSize_;

    int depth_ = 0; // of the element being read
    // Each holds the depth of the open element of that kind, counting the root as 1.
    int sheetDataDepth_ = 0, rowDepth_ = 0, cellDepth_ = 0, inlineDepth_ = 0; // 0: not inside
    int32_t row_ = 0, previousRow_ = 0, lastRow_ = 0;
    int32_t column_ = 0, previousColumn_ = 0;
    bool rowInBlock_ = false; // the row has a cell in the columns handed over

    // The cell being read.
    std::string type_;
    uint32_t style_ = 0;
    bool inValue_ = false;
    std::string value_; // the text of <v>
    bool inlineString_ = false;
    StringText inline_; // the text of <is>

    std::vector<CellValue> cells_;
    std::vector<std::string> texts_; // the row's own texts, by column
};

} // namespace

XlsxServer::XlsxServer() = default;
XlsxServer::~XlsxServer() = default;

void XlsxServer::openWorkbook(const std::filesystem::path& path) { openPackage(std::make_unique<ZipPackage>(path)); }

void XlsxServer::openPackage(std::unique_ptr<ZipPackage> package)
{
    // The old state is cleared first, so a throw below leaves no book behind. activateFirstSheet
    // then refuses, and so does readRows.
    sheetActive_ = false;
    book_.reset();
    package_ = std::move(package);

    // The package's own relationships name the workbook part.
    std::string workbookPart;
    // The first officeDocument relationship of "_rels/.rels" names the workbook part. Without one,
    // the usual xl/workbook.xml is tried, and a package holding content.xml is named an
    // OpenDocument spreadsheet.
    for (const Relationship& r : relationshipsOf(*package_, ""))
        if (hasType(r.type, "officeDocument")) {
            workbookPart = resolveTarget("", r.target);
            break;
        }
    if (workbookPart.empty()) {
        if (!package_->has("xl/workbook.xml"))
            throw WorkbookError(package_->has("content.xml") ? "the workbook is an OpenDocument spreadsheet"
                                                             : "the package holds no workbook");
        workbookPart = "xl/workbook.xml";
    }

    auto book = std::make_unique<Book>();
    // The shared strings are built with textLimit(), so limitText must come before openPackage.
    book->sharedStrings = SharedStrings(textLimit());
    WorkbookReader workbook;
    parsePart(*package_, workbookPart, workbook);
    if (!workbook.hasSheet)
        throw WorkbookError("the workbook has no sheet");
    book->dates1904 = workbook.dates1904;

    // However many relationships name a part, it is read once; a workbook has one part
    // of shared strings and one of styles, and naming two is refused.
    std::string sharedStringsPart, stylesPart;
    // Targets are compared by partKey, so two relationships to the same key count as one part, and
    // only a different second part is refused.
    const auto onePart = [](std::string& part, const std::string& target, const char* what) {
        if (!part.empty() && part != partKey(target))
            throw WorkbookError(std::string("the workbook names more than one part of ") + what);
        part = partKey(target);
    };
    for (const Relationship& r : relationshipsOf(*package_, workbookPart)) {
        const std::string target = resolveTarget(workbookPart, r.target);
        // The first sheet's relationship must be a worksheet; a chart sheet, for one, is refused.
        if (r.id == workbook.firstSheetId) {
            if (!hasType(r.type, "worksheet"))
                throw WorkbookError("the sheet holds no cells");
            book->sheetPart = target;
        } else if (hasType(r.type, "sharedStrings") && package_->has(target)) {
            onePart(sharedStringsPart, target, "shared strings");
        } else if (hasType(r.type, "styles") && package_->has(target)) {
            onePart(stylesPart, target, "styles");
        }
    }
    if (!sharedStringsPart.empty()) {
        SharedStringsReader strings(book->sharedStrings);
        parsePart(*package_, sharedStringsPart, strings);
    }
    if (!stylesPart.empty()) {
        StylesReader styles;
        parsePart(*package_, stylesPart, styles);
        book->cellFormats = styles.cellFormats();
    }
    // This is checked after the loop, so the sheet's relationship may stand anywhere in the list.
    if (book->sheetPart.empty())
        throw WorkbookError("the workbook does not say where its first sheet is");
    book_ = std::move(book);
}

void XlsxServer::activateFirstSheet()
{
    if (!book_)
        throw WorkbookError("no workbook is open");
    // The sheet part is only checked here; readRows opens it each time it is called.
    if (!package_->has(book_->sheetPart))
        throw WorkbookError("the workbook has no part " + book_->sheetPart);
    sheetActive_ = true;
}

int32_t XlsxServer::readRows(int32_t columns, SheetRows& rows)
{
    if (!sheetActive_)
        throw WorkbookError("no sheet is active");
    // The block must span 1 to MaxColumns columns.
    if (columns < 1 || columns > MaxColumns)
        throw WorkbookError("the block lies outside the sheet");
    const std::unique_ptr<ZipPart> part = package_->open(book_->sheetPart);
    SheetReader sheet(*book_, columns, rows, part->size());
    XmlParser parser(sheet, Namespaces);
    // readBy must come before parse because endRow asks the parser how far it has read. Each call
    // reads the sheet from its start and hands its rows in order.
    sheet.readBy(parser);
    parser.parse(*part);
    // A sheet without cells still has A1 as its last cell.
    return std::max<int32_t>(sheet.lastRow(), 1);
}

void XlsxServer::quit()
{
    // After quit every other call is refused until a package is opened again.
    package_.reset();
    book_.reset();
    sheetActive_ = false;
}

std::unique_ptr<SpreadsheetServer> startXlsxServer() { return std::make_unique<XlsxServer>(); }

} // namespace records::zipxml
