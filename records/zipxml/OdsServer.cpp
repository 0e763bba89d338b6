/*
 * Opens an OpenDocument package, checks its mimetype, manifest and content part, then reads
 * content.xml with a streaming XML handler that tracks element depths. TableReader keeps one depth
 * for each context it is inside (spreadsheet, table, row, cell, paragraph, skipped subtree), with
 * 0 meaning outside it. Each end event compares the closing depth with these to leave that
 * context. Cells fill a row buffer of the requested columns, which endRow hands to SheetRows once
 * per repeat, together with a percent from the bytes the parser has read. The parse stops at the
 * end of the first table.
 */
#include "OdsServer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CellText.h"
#include "Cp1251.h"
#include "Biff8Reader.h"
#include "SharedStrings.h"
#include "SheetText.h"
#include "XmlParser.h"
#include "ZipPackage.h"

namespace records::zipxml {
namespace {

// The namespaces told apart, by their index in the list.
constexpr std::string_view Namespaces[] = {
    "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0",
    "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0",
};
// Indices into Namespaces, in the same order; the ns of elements and attributes is compared with
// them.
enum : int { OfficeNs, TableNs, TextNs, CalcExtNs, ManifestNs };

constexpr std::string_view SpreadsheetType = "application/vnd.oasis.opendocument.spreadsheet";

// A repeat count attribute: 1 when missing, unreadable or 0.
int64_t repeatCount(const XmlElement& e, std::string_view name)
{
    const auto* value = e.attribute(name, TableNs);
    const auto count = value ? parseCount(*value) : std::nullopt;
    // A count of 0 counts as 1, so every row and cell moves the position on by at least one.
    return count && *count > 0 ? *count : 1;
}

// The manifest says which parts are encrypted.
class ManifestReader : public XmlHandler {
public:
    // Set by any encryption-data element in the manifest namespace, wherever it stands.
    bool encrypted = false;
    void start(const XmlElement& e) override
    {
        if (e.name == "encryption-data" && e.ns == ManifestNs)
            encrypted = true;
    }
    void end(std::string_view, int) override {}
    void text(std::string_view) override {}
};

class TableReader : public XmlHandler {
public:
    // partSize_ is at least 1, so the percent in endRow never divides by zero; cells_ and texts_
    // hold one entry per requested column.
    TableReader(int32_t columns, SheetRows& rows, uint64_t partSize)
        : columns_(columns), rows_(rows), partSize_(std::max<uint64_t>(partSize, 1)),
          cells_(static_cast<std::size_t>(columns)), texts_(static_cast<std::size_t>(columns))
    {
    }

    // The parser reading the part, to stop at the end of the first table and to tell how
    // much has been read.
    void readBy(XmlParser& parser) { parser_ = &parser; }
    // True once a table has been entered, even when the part ends before its end tag.
    bool foundTable() const { return tableDepth_ > 0 || tableDone_; }
    int32_t lastRow() const { return static_cast<int32_t>(lastRow_); }

    void start(const XmlElement& e) override
    {
        // Every element is counted, skipped ones too, so the saved depths match again when those
        // elements close.
        ++depth_;
        if (tableDepth_ == 0) {
            // The tables are the children of office:spreadsheet in office:body.
            if (e.name == "spreadsheet" && e.ns == OfficeNs)
                spreadsheetDepth_ = depth_;
            else if (spreadsheetDepth_ > 0 && depth_ == spreadsheetDepth_ + 1 && e.name == "table"
                     && e.ns == TableNs)
                tableDepth_ = depth_;
            // Before the first table nothing else is looked at, and only a table directly inside
            // office:spreadsheet counts.
            return;
        }
        if (cellDepth_ > 0) {
            // Inside a cell, every element goes to startInCell, whatever its depth.
            startInCell(e);
        } else if (rowDepth_ > 0) {
            // Only cells directly inside the row count; other children add depth and nothing else.
            if (depth_ == rowDepth_ + 1 && e.ns == TableNs
                && (e.name == "table-cell" || e.name == "covered-table-cell"))
                startCell(e);
        } else if (e.name == "table-row" && e.ns == TableNs) {
            // Rows may stand in groups and header blocks, at any depth of the table.
            rowDepth_ = depth_;
            row_ = nextRow_;
            rowRepeat_ = repeatCount(e, "number-rows-repeated");
            // The position moves on by the whole repeat before any cell is seen: a row at 5
            // repeated 3 times covers rows 5 to 7, and the next row is 8.
            nextRow_ += rowRepeat_;
            nextColumn_ = 1;
            rowHasContent_ = rowInBlock_ = false;
            // Columns this row leaves unset are then empty, not the previous row's values.
            std::fill(cells_.begin(), cells_.end(), CellValue {});
        }
    }

    void end(std::string_view, int) override
    {
        // depth is the closing element's depth, taken before the decrement.
        const int depth = depth_--;
        if (tableDepth_ == 0)
            return;
        if (depth == tableDepth_) {
            tableDepth_ = 0;
            tableDone_ = true;
            // stop keeps the parser from reading the tables that follow.
            parser_->stop(); // the first table is all the import reads
        } else if (depth == cellDepth_) {
            endCell();
        } else if (cellDepth_ > 0) {
            // Closing the skipped element resumes reading the cell; closing the paragraph ends its
            // text.
            if (depth == skipDepth_)
                skipDepth_ = 0;
            else if (depth == paragraphDepth_)
                paragraphDepth_ = 0;
        } else if (depth == rowDepth_) {
            // A row ends only when no cell is open within it.
            endRow();
        }
    }

    void text(std::string_view utf8) override
    {
        // Text directly in the cell, between paragraphs or inside a skipped subtree is dropped.
        if (paragraphDepth_ > 0 && skipDepth_ == 0)
            append(utf8);
    }

private:
    void append(std::string_view utf8) { appendCellXml(text_, utf8); }

    void startCell(const XmlElement& e)
    {
        cellDepth_ = depth_;
        column_ = nextColumn_;
        columnRepeat_ = repeatCount(e, "number-columns-repeated");
        // Columns advance the same way as rows: a cell at column 3 repeated 4 times covers columns
        // 3 to 6.
        nextColumn_ += columnRepeat_;
        text_.clear();
        paragraphs_ = 0;
        // One pass over the attributes: every cell has several.
        std::string_view valueType, value, dateValue, timeValue, booleanValue;
        // A pointer, so that a string-value present but empty can be told from one that is
        // missing.
        const std::string_view* stringValue = nullptr;
        isError_ = false;
        for (const XmlAttribute& a : e.attributes) {
            if (a.ns == OfficeNs) {
                if (a.name == "value-type")
                    valueType = a.value;
                else if (a.name == "value")
                    value = a.value;
                else if (a.name == "date-value")
                    dateValue = a.value;
                else if (a.name == "time-value")
                    timeValue = a.value;
                else if (a.name == "boolean-value")
                    booleanValue = a.value;
                else if (a.name == "string-value")
                    stringValue = &a.value;
            } else if (a.ns == CalcExtNs && a.name == "value-type") {
                // The calcext value type marks an error; office:value-type is still read for the
                // same cell.
                isError_ = a.value == "error";
            }
        }
        valueType_.assign(valueType);
        // value_ is the attribute that belongs to the type; float, percentage and currency, and
        // any other type, take office:value.
        value_.assign(valueType == "date"  ? dateValue
                      : valueType == "time"    ? timeValue
                      : valueType == "boolean" ? booleanValue
                      : valueType == "string"  ? (stringValue ? *stringValue : std::string_view())
                                               : value);
        hasStringValue_ = valueType == "string" && stringValue;
    }

    void startInCell(const XmlElement& e)
    {
        if (skipDepth_ > 0)
            return;
        if (paragraphDepth_ == 0) {
            // Paragraphs, in lists too; not those of a comment (office:annotation), a
            // drawing or a table inside the cell.
            if (e.ns == TextNs && (e.name == "p" || e.name == "h")) {
                paragraphDepth_ = depth_;
                // Every paragraph after the first starts on a new line: paragraphs "a" and "b"
                // give "a\nb".
                if (paragraphs_++ > 0)
                    append("\n");
            } else if (e.ns != TextNs) {
                // A non-text element is skipped with everything inside it. Text elements other
                // than p and h, such as lists, are passed through, so their paragraphs are read.
                skipDepth_ = depth_;
            }
            return;
        }
        // Inside a paragraph, any non-text element, a note or a ruby's text is skipped whole.
        if (e.ns != TextNs || e.name == "note" || e.name == "ruby-text") {
            skipDepth_ = depth_; // a frame, a footnote, a ruby's annotation
        } else if (e.name == "s") {
            const auto* count = e.attribute("c", TextNs);
            // A missing or unreadable c gives one space, and c="0" gives none.
            const uint32_t spaces = count ? parseCount(*count).value_or(1) : 1;
            // The cap is one past the limit, so a huge count makes appendCellXml throw before a
            // string of that size is built.
            append(std::string(std::min<uint32_t>(spaces, MaxCellXml + 1), ' '));
        } else if (e.name == "tab") {
            append("\t");
        } else if (e.name == "line-break") {
            append("\n");
        }
    }

    void endCell()
    {
        // Every cell context ends here, even one whose skipped element or paragraph was left open.
        cellDepth_ = skipDepth_ = paragraphDepth_ = 0;
        const bool content = !valueType_.empty() || isError_ || !text_.empty();
        // A cell with no value type, no error mark and no text changes nothing, however often it
        // repeats.
        if (!content)
            return;
        const int64_t last = column_ + columnRepeat_ - 1;
        // Only cells with content are checked, so empty repeats may run past the last column.
        if (last > MaxColumns)
            throw WorkbookError("a cell lies outside the sheet (column " + std::to_string(last) + ")");
        rowHasContent_ = true;
        // Only the requested columns are stored. Content beyond them still marks the row as having
        // content, but not as having any in the block.
        for (int64_t column = column_; column <= std::min<int64_t>(last, columns_); ++column) {
            const auto index = static_cast<std::size_t>(column - 1);
            // Every repeated column gets its own value, with its text in that column's own entry
            // of texts_.
            cells_[index] = value(texts_[index]);
            rowInBlock_ = true;
        }
    }

    // The cell's value; its text, when it has one, kept in `text`.
    CellValue value(std::string& text) const
    {
        const auto textOf = [&](std::string_view utf8) {
            text.clear();
            appendCellTextFromUtf8(utf8, text);
            checkCellText(text);
            // textOf converts the UTF-8 into `text` and checks its length before making the value.
            return CellValue::makeText(text);
        };
        if (isError_)
            return CellValue::makeError(errorCode(text_));
        // A value that cannot be read is shown as the cell shows it: its text.
        if (valueType_ == "float" || valueType_ == "percentage" || valueType_ == "currency") {
            if (const auto number = parseNumber(value_))
                return CellValue::makeNumber(*number);
        } else if (valueType_ == "date") {
            if (const auto days = isoDateTime(value_))
                return CellValue::makeDate(*days);
        } else if (valueType_ == "time") {
            if (const auto days = isoDuration(value_))
                return CellValue::makeDate(*days);
        } else if (valueType_ == "boolean") {
            // Booleans take "true" or "false" and "1" or "0"; anything else falls back to the
            // text.
            if (value_ == "true" || value_ == "1")
                return CellValue::makeBoolean(true);
            if (value_ == "false" || value_ == "0")
                return CellValue::makeBoolean(false);
        } else if (hasStringValue_) {
            // A string-value attribute wins over the paragraphs.
            return textOf(value_);
        }
        return textOf(text_);
    }

    void endRow()
    {
        rowDepth_ = 0;
        // An empty row moves neither lastRow_ nor the block.
        if (!rowHasContent_)
            return; // however often it repeats
        const int64_t last = row_ + rowRepeat_ - 1;
        // Only rows with content are checked, so empty repeats may run past the last row.
        if (last > MaxRows)
            throw WorkbookError("a row lies outside the sheet (row " + std::to_string(last) + ")");
        // lastRow_ counts content in columns past the block too.
        lastRow_ = last;
        if (!rowInBlock_)
            return;
        // 300 bytes read of a 1200-byte part give 25.
        const int percent = static_cast<int>(std::min<uint64_t>(parser_->bytesRead() * 100 / partSize_, 100));
        for (int64_t row = row_; row <= last; ++row)
            rows_.row(static_cast<int32_t>(row), cells_, percent);
    }

    const int32_t columns_;
    SheetRows& rows_;
    const uint64_t partSize_;
    XmlParser* parser_ = nullptr;

    int depth_ = 0; // of the element being read
    // 0 in any of these means the element is not open.
    int spreadsheetDepth_ = 0, tableDepth_ = 0, rowDepth_ = 0, cellDepth_ = 0; // 0: not inside
    int paragraphDepth_ = 0, skipDepth_ = 0;
    bool tableDone_ = false;

    // Rows and columns count in 64 bits: repeats may reach far past the sheet.
    int64_t nextRow_ = 1, row_ = 0, rowRepeat_ = 1, lastRow_ = 0;
    int64_t nextColumn_ = 1, column_ = 0, columnRepeat_ = 1;
    bool rowHasContent_ = false, rowInBlock_ = false;

    // The cell being read.
    std::string valueType_, value_;
    bool hasStringValue_ = false, isError_ = false;
    std::string text_; // its paragraphs, UTF-8
    int paragraphs_ = 0;

    std::vector<CellValue> cells_;
    std::vector<std::string> texts_; // the row's texts, by column
};

} // namespace

// Both are defined here because ZipPackage is only declared in the header, and unique_ptr's
// deleter needs the complete type.
OdsServer::OdsServer() = default;
OdsServer::~OdsServer() = default;

void OdsServer::openWorkbook(const std::filesystem::path& path) { openPackage(std::make_unique<ZipPackage>(path)); }

void OdsServer::openPackage(std::unique_ptr<ZipPackage> package)
{
    // Cleared first, so any open that throws leaves no sheet active.
    sheetActive_ = false;
    package_ = std::move(package);
    if (package_->has("mimetype")) {
        // At most 256 bytes are read, and anything after the type is accepted.
        const std::string type = package_->readSmallPart("mimetype", 256);
        if (!type.starts_with(SpreadsheetType))
            throw WorkbookError("the package is no OpenDocument spreadsheet (" + base::shownPath(type) + ")");
    }
    if (package_->has("META-INF/manifest.xml")) {
        ManifestReader manifest;
        const std::unique_ptr<ZipPart> part = package_->open("META-INF/manifest.xml");
        XmlParser parser(manifest, Namespaces);
        parser.parse(*part);
        // An encrypted package is refused even when it holds a content.xml.
        if (manifest.encrypted)
            throw WorkbookError(xls::PasswordProtected);
    }
    if (!package_->has("content.xml"))
        throw WorkbookError(package_->has("xl/workbook.xml") ? "the workbook is an Office Open XML workbook"
                                                             : "the workbook has no part content.xml");
}

void OdsServer::activateFirstSheet()
{
    if (!package_)
        throw WorkbookError("no workbook is open");
    // Nothing more is checked here; a missing table is found by readRows.
    sheetActive_ = true;
}

int32_t OdsServer::readRows(int32_t columns, SheetRows& rows)
{
    if (!sheetActive_)
        throw WorkbookError("no sheet is active");
    if (columns < 1 || columns > MaxColumns)
        throw WorkbookError("the block lies outside the sheet");
    // content.xml is opened afresh on each call and read from its start.
    const std::unique_ptr<ZipPart> part = package_->open("content.xml");
    TableReader table(columns, rows, part->size());
    XmlParser parser(table, Namespaces);
    // Needed before parse: the handler calls stop and bytesRead on this parser.
    table.readBy(parser);
    parser.parse(*part);
    if (!table.foundTable())
        throw WorkbookError("the workbook has no sheet");
    // A sheet without cells still has A1 as its last cell.
    return std::max<int32_t>(table.lastRow(), 1);
}

void OdsServer::quit()
{
    package_.reset();
    sheetActive_ = false;
}

std::unique_ptr<SpreadsheetServer> startOdsServer() { return std::make_unique<OdsServer>(); }

} // namespace records::zipxml
