#include "Biff8Reader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include "CellText.h"
#include "Cp1251.h"
#include "NumberFormats.h"

namespace records::xls {
namespace {

using records::CellValue;

// Record ids.
enum : uint16_t {
    Formula = 0x0006,
    CodePage = 0x0042,
    Eof = 0x000A,
    DateMode = 0x0022,
    FilePass = 0x002F,
    Continue = 0x003C,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Rk = 0x027E,
    Format = 0x041E,
    // A formula under the record id of Excel 4.0, which some writers still use.
    Formula4 = 0x0406,
    Bof = 0x0809,
    // The beginning of a BIFF2, BIFF3 and BIFF4 stream.
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,
};

// The BOF record's version and kind of block.
constexpr uint16_t Biff5Version = 0x0500;
constexpr uint16_t GlobalsBlock = 0x0005;
constexpr uint16_t WorksheetBlock = 0x0010;
constexpr uint16_t ChartBlock = 0x0020;
constexpr uint16_t MacroSheetBlock = 0x0040;

[[noreturn]] void fail(const char* what) { throw WorkbookError(what); }

bool isCellRecord(uint16_t id)
{
    switch (id) {
    case LabelSst:
    case Label:
    case RString:
    case Number:
    case Rk:
    case BoolErr:
    case Blank:
    case Formula:
    case Formula4:
    case MulRk:
    case MulBlank:
        return true;
    default:
        return false;
    }
}

// The fixed fields of a record, little-endian, checked against its length.
struct Fields {
    std::string_view data;

    void need(size_t at, size_t count) const
    {
        if (at > data.size() || count > data.size() - at)
            fail("a record is shorter than its fields");
    }
    uint8_t u8(size_t at) const
    {
        need(at, 1);
        return static_cast<uint8_t>(data[at]);
    }
    uint16_t u16(size_t at) const
    {
        need(at, 2);
        return static_cast<uint16_t>(u8(at) | u8(at + 1) << 8);
    }
    uint32_t u32(size_t at) const
    {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }
    double f64(size_t at) const
    {
        const uint64_t bits = static_cast<uint64_t>(u32(at)) | static_cast<uint64_t>(u32(at + 4)) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

struct Record {
    uint16_t id = 0;
    std::string_view data;
};

// Walks the records of the stream from an offset, reading it in pieces. The CONTINUE
// records after a record carry the rest of its data: continuation() hands them over
// one by one, and next() passes over those nobody asked for. The data handed out is
// valid until the next call of either.
class RecordCursor {
public:
    RecordCursor(ByteSource& source, uint64_t offset, ReadWork* work)
        : source_(source), buffer_(BufferSize), offset_(offset), work_(work)
    {
        if (!source.seek(offset))
            fail("a sheet starts past the end of the workbook");
    }

    // The next record that is no CONTINUE of the one before; a stream that ends inside
    // a record, or before the block's EOF record, is cut short.
    Record next()
    {
        if (afterRecord_)
            while (peekId() == Continue)
                raw();
        afterRecord_ = true;
        return raw();
    }

    // The data of the next CONTINUE record of the current record, if one follows.
    std::optional<std::string_view> continuation()
    {
        if (peekId() != Continue)
            return std::nullopt;
        return raw().data;
    }

    // How far into the stream the records read reach.
    uint64_t position() const { return offset_ + begin_; }

private:
    static constexpr size_t BufferSize = 1 << 17; // twice the longest record
    static constexpr size_t Piece = 1 << 16;

    // At least `count` bytes ready from begin_; false when the stream ends sooner.
    bool ensure(size_t count)
    {
        if (end_ - begin_ >= count)
            return true;
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        offset_ += begin_;
        end_ -= begin_;
        begin_ = 0;
        while (end_ < count) {
            const size_t got = source_.read(buffer_.data() + end_, std::min(Piece, buffer_.size() - end_));
            if (got == 0)
                return false;
            end_ += got;
        }
        return true;
    }

    // The id of the next record; 0 when fewer than the four bytes of a header remain.
    uint16_t peekId()
    {
        if (!ensure(4))
            return 0;
        return Fields {std::string_view(buffer_.data() + begin_, 4)}.u16(0);
    }

    Record raw()
    {
        if (!ensure(4))
            fail("the workbook ends before its last record");
        const Fields header {std::string_view(buffer_.data() + begin_, 4)};
        Record record;
        record.id = header.u16(0);
        const size_t length = header.u16(2);
        if (!ensure(4 + length))
            fail("a record runs past the end of the workbook");
        record.data = std::string_view(buffer_.data() + begin_ + 4, length);
        begin_ += 4 + length;
        if (work_)
            ++work_->partsVisited;
        return record;
    }

    ByteSource& source_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0; // the bytes read and not yet used
    uint64_t offset_;            // where buffer_[0] lies in the stream
    bool afterRecord_ = false;   // CONTINUE records that follow belong to the last record
    ReadWork* work_;
};

// Reads across a record and its CONTINUE records. Plain fields run on from one
// record into the next; a string's characters start each continuation with one byte
// that tells whether they go on in one or two bytes each.
class ContinuedReader {
public:
    ContinuedReader(RecordCursor& cursor, std::string_view data, size_t skip = 0) : cursor_(cursor), part_(data)
    {
        this->skip(skip);
    }

    bool atEnd()
    {
        settle();
        return exhausted_;
    }

    uint8_t u8()
    {
        settle();
        if (exhausted_)
            fail("a string runs past the end of its record");
        return static_cast<uint8_t>(part_[pos_++]);
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }

    void skip(uint64_t count)
    {
        while (count > 0) {
            settle();
            if (exhausted_)
                fail("a string runs past the end of its record");
            const size_t step = static_cast<size_t>(std::min<uint64_t>(count, left()));
            pos_ += step;
            count -= step;
        }
    }

    // `count` characters into `text` (emptied first), each one or two bytes wide.
    void characters(size_t count, bool wide, std::u16string& text)
    {
        text.clear();
        while (text.size() < count) {
            if (left() == 0) {
                // The characters go on in the next CONTINUE record, after its own
                // width byte.
                if (!nextPart())
                    fail("a string runs past the end of its record");
                wide = (u8() & 0x01) != 0;
                continue;
            }
            const size_t wanted = count - text.size();
            const auto* p = reinterpret_cast<const unsigned char*>(part_.data() + pos_);
            const size_t have = text.size();
            if (wide) {
                if (left() < 2)
                    fail("a character is split between two records");
                const size_t n = std::min(wanted, left() / 2);
                text.resize(have + n);
                for (size_t i = 0; i < n; ++i)
                    text[have + i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
                pos_ += 2 * n;
            } else {
                // One byte a character: the low byte of a Unicode character.
                const size_t n = std::min(wanted, left());
                text.resize(have + n);
                for (size_t i = 0; i < n; ++i)
                    text[have + i] = static_cast<char16_t>(p[i]);
                pos_ += n;
            }
        }
    }

private:
    size_t left() const { return part_.size() - pos_; }
    bool nextPart()
    {
        const std::optional<std::string_view> next = cursor_.continuation();
        if (!next) {
            exhausted_ = true;
            return false;
        }
        part_ = *next;
        pos_ = 0;
        return true;
    }
    // Moves past exhausted parts for plain fields.
    void settle()
    {
        while (!exhausted_ && left() == 0)
            nextPart();
    }

    RecordCursor& cursor_;
    std::string_view part_;
    size_t pos_ = 0;
    bool exhausted_ = false; // past the last part
};

// A BIFF8 string into `text`: its length (one or two bytes), a flags byte, the counts
// of its formatting runs and of its phonetic data when the flags announce them, the
// characters, then the runs and the phonetic data, which are skipped.
void readString(ContinuedReader& in, std::u16string& text, bool byteLength = false)
{
    const size_t count = byteLength ? in.u8() : in.u16();
    const uint8_t flags = in.u8();
    const uint16_t runs = (flags & 0x08) ? in.u16() : 0;
    const uint32_t phonetic = (flags & 0x04) ? in.u32() : 0;
    in.characters(count, (flags & 0x01) != 0, text);
    in.skip(uint64_t {runs} * 4 + phonetic);
}

// A BIFF5 string: its length (one or two bytes), then its bytes in the workbook's code
// page, all in the record.
std::string_view byteString(const Fields& f, size_t at, bool byteLength)
{
    const size_t count = byteLength ? f.u8(at) : f.u16(at);
    const size_t start = at + (byteLength ? 1 : 2);
    f.need(start, count);
    return f.data.substr(start, count);
}

// A string of a cell or of a formula's result in Windows-1251, appended to `out`:
// `scratch` holds the characters of a BIFF8 string on the way.
void readCellString(RecordCursor& cursor, const Record& record, size_t at, const Globals& globals,
                    std::string& out, std::u16string& scratch)
{
    if (globals.biffVersion == 5) {
        globals.codePage.append(byteString(Fields {record.data}, at, false), out);
        return;
    }
    ContinuedReader in(cursor, record.data, at);
    readString(in, scratch);
    appendCellText(scratch, out);
}

// The BIFF version of a BOF record: 8 or 5; throws for the BOF of Excel 2.x to 4.0 and
// for a record that is no BOF.
int checkBof(const Record& record)
{
    switch (record.id) {
    case Bof:
        break;
    case Bof2:
    case Bof3:
    case Bof4:
        fail(TooOldFormat);
    default:
        fail("not a workbook");
    }
    return Fields {record.data}.u16(0) == Biff5Version ? 5 : 8;
}

// A number packed into 30 bits: a signed integer, or the high 30 bits of a double;
// divided by 100 when the lowest bit says so.
double rkNumber(uint32_t rk)
{
    double value;
    if (rk & 0x02) {
        value = static_cast<int32_t>(rk) >> 2;
    } else {
        const uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100 : value;
}

void readSharedStrings(RecordCursor& cursor, const Record& record, SharedStrings& strings)
{
    ContinuedReader in(cursor, record.data);
    in.u32(); // how often strings are used
    const uint32_t unique = in.u32();
    std::u16string scratch;
    // Some programs count more strings than they write: the table ends with its data.
    for (uint32_t n = 0; n < unique && !in.atEnd(); ++n) {
        readString(in, scratch);
        // A character takes one byte in Windows-1251, or none (a surrogate pair).
        strings.add(scratch.size(), [&](std::string& block) { appendCellText(scratch, block); });
    }
}

const SheetEntry& sheetEntry(const Globals& globals, size_t sheetIndex)
{
    if (sheetIndex >= globals.sheets.size())
        fail("the workbook has no such sheet");
    const SheetEntry& entry = globals.sheets[sheetIndex];
    if (entry.type != SheetEntry::Type::Cells)
        fail("the sheet holds no cells");
    return entry;
}

// Reads the sheet's BOF record and checks that it starts a sheet of cells.
void startSheet(RecordCursor& cursor)
{
    const Record bof = cursor.next();
    checkBof(bof);
    const uint16_t block = Fields {bof.data}.u16(2);
    if (block == ChartBlock)
        fail("the sheet holds no cells");
    if (block != WorksheetBlock && block != MacroSheetBlock)
        fail("the sheet's records do not start a sheet");
}

// Calls visit(record) for each record of the sheet's own block after its BOF, up to
// its EOF; charts placed on the sheet come as blocks of their own and are passed over.
// visit answers false to stop early.
template <class Visit>
void forEachSheetRecord(RecordCursor& cursor, Visit visit)
{
    int nested = 0;
    for (;;) {
        const Record record = cursor.next();
        if (record.id == Bof) {
            ++nested;
            continue;
        }
        if (record.id == Eof) {
            if (nested == 0)
                return;
            --nested;
            continue;
        }
        if (nested == 0 && !visit(record))
            return;
    }
}

// Whether the cells in columns 0 to columns - 1 come row by row: a walk over the
// sheet's records that reads no values.
bool cellsComeRowByRow(RecordCursor& cursor, int32_t columns)
{
    int32_t lastRow = 0;
    bool ordered = true;
    forEachSheetRecord(cursor, [&](const Record& record) {
        if (!isCellRecord(record.id) || record.data.size() < 4)
            return true;
        const Fields f {record.data};
        if (f.u16(2) >= columns)
            return true;
        const int32_t row = f.u16(0);
        ordered = row >= lastRow;
        lastRow = row;
        return ordered;
    });
    return ordered;
}

// The cells of columns 0 to columns - 1 as they are read, handed over row by row.
class SheetCells {
public:
    // percentRead() tells how much of the sheet has been read.
    SheetCells(int32_t columns, bool rowByRow, records::SheetRows& rows, std::function<int()> percentRead)
        : columns_(static_cast<size_t>(columns)), rowByRow_(rowByRow), rows_(rows), percentRead_(std::move(percentRead))
    {
    }

    // The cell's value, its text (when it has one of its own) kept with the row.
    void put(uint16_t row, uint16_t column, CellValue value)
    {
        Row& r = rowOf(row);
        r.cells[column] = value;
    }
    void putText(uint16_t row, uint16_t column, std::string text)
    {
        Row& r = rowOf(row);
        r.texts[column] = std::move(text);
        r.cells[column] = CellValue::makeText(r.texts[column]);
    }

    // Hands over what is left.
    void finish()
    {
        if (rowByRow_) {
            if (reading_)
                hand(current_, 100);
        } else {
            for (const auto& [row, cells] : gathered_)
                hand(cells, 100);
        }
    }

private:
    struct Row {
        uint16_t row = 0;
        std::vector<CellValue> cells;
        std::vector<std::string> texts;
    };

    Row& rowOf(uint16_t row)
    {
        if (!rowByRow_) {
            Row& r = gathered_[row];
            if (r.cells.empty())
                start(r, row);
            return r;
        }
        if (reading_ && current_.row != row) {
            hand(current_, percentRead_());
            reading_ = false;
        }
        if (!reading_) {
            start(current_, row);
            reading_ = true;
        }
        return current_;
    }

    void start(Row& r, uint16_t row) const
    {
        // A row's texts stay where they are until the row is handed over; the next row
        // takes their place.
        r.row = row;
        r.cells.assign(columns_, CellValue {});
        r.texts.resize(columns_);
    }

    void hand(const Row& r, int percentRead) { rows_.row(r.row + 1, r.cells, percentRead); }

    size_t columns_;
    bool rowByRow_;
    records::SheetRows& rows_;
    std::function<int()> percentRead_;
    Row current_; // row by row: the row being read, when reading_
    bool reading_ = false;
    std::map<uint16_t, Row> gathered_; // otherwise: every row, handed over at the end
};

} // namespace

bool startsAsOldWorkbook(std::string_view bytes)
{
    if (bytes.size() < 8)
        return false;
    const Fields f {bytes};
    const uint16_t id = f.u16(0), length = f.u16(2), kind = f.u16(6);
    // The BOF of a BIFF2 stream holds a version and a kind; those of BIFF3 and BIFF4
    // also a build number. The kind: 0x0010 a worksheet, 0x0100 a BIFF4 workbook.
    return (id == Bof2 || id == Bof3 || id == Bof4) && length >= 4 && length <= 16
        && (kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100);
}

std::size_t MemorySource::read(char* buffer, std::size_t size)
{
    const std::size_t n = std::min(size, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

bool MemorySource::seek(uint64_t offset)
{
    if (offset > bytes_.size())
        return false;
    position_ = static_cast<std::size_t>(offset);
    return true;
}

Globals readGlobals(ByteSource& stream, ReadWork* work, uint64_t textLimit)
{
    RecordCursor cursor(stream, 0, work);
    const Record bof = cursor.next();
    Globals globals;
    globals.biffVersion = checkBof(bof);
    if (Fields {bof.data}.u16(2) != GlobalsBlock)
        fail("the workbook does not start with its global records");

    std::map<uint16_t, FormatKind> formats; // FORMAT records: number -> kind
    std::vector<uint16_t> cellFormats;    // the format number of each XF record
    std::u16string scratch;
    for (;;) {
        const Record record = cursor.next();
        const Fields f {record.data};
        if (record.id == Eof)
            break;
        switch (record.id) {
        case FilePass:
            fail(PasswordProtected);
        case CodePage:
            // BIFF8 keeps every text in Unicode, so the code page tells it nothing.
            if (globals.biffVersion == 5)
                globals.codePage = CodePageText(f.u16(0));
            break;
        case DateMode:
            globals.dates1904 = f.u16(0) == 1;
            break;
        case Format: {
            const uint16_t number = f.u16(0);
            // A code that cannot be read (longer than its record, odd flags) is General.
            try {
                if (globals.biffVersion == 5) {
                    formats[number] = formatKind(globals.codePage.toUtf16(byteString(f, 2, true)));
                } else {
                    ContinuedReader in(cursor, record.data, 2);
                    readString(in, scratch);
                    formats[number] = formatKind(scratch);
                }
            } catch (const WorkbookError&) {
                formats[number] = FormatKind::Number;
            }
            break;
        }
        case Xf:
            cellFormats.push_back(f.u16(2));
            break;
        case Sst:
            globals.sharedStrings = SharedStrings(textLimit);
            readSharedStrings(cursor, record, globals.sharedStrings);
            break;
        case BoundSheet: {
            SheetEntry sheet;
            sheet.offset = f.u32(0);
            const uint8_t type = f.u8(5);
            sheet.type = type == 0 || type == 1 ? SheetEntry::Type::Cells
                : type == 2                     ? SheetEntry::Type::Chart
                                                : SheetEntry::Type::Other;
            globals.sheets.push_back(sheet);
            break;
        }
        default:
            break;
        }
    }
    if (globals.sheets.empty())
        fail("the workbook has no sheet");

    globals.cellFormats.reserve(cellFormats.size());
    for (const uint16_t format : cellFormats) {
        const auto defined = formats.find(format);
        globals.cellFormats.push_back(defined != formats.end() ? defined->second : builtInFormatKind(format));
    }
    return globals;
}

void checkSheet(ByteSource& stream, const Globals& globals, size_t sheetIndex)
{
    RecordCursor cursor(stream, sheetEntry(globals, sheetIndex).offset, nullptr);
    startSheet(cursor);
}

int32_t readSheetRows(ByteSource& stream, const Globals& globals, size_t sheetIndex, int32_t columns,
                      records::SheetRows& rows, ReadWork* work)
{
    if (columns < 0 || columns > MaxColumns)
        fail("the block lies outside the sheet");
    const SheetEntry& entry = sheetEntry(globals, sheetIndex);

    bool rowByRow;
    {
        RecordCursor cursor(stream, entry.offset, work);
        startSheet(cursor);
        rowByRow = cellsComeRowByRow(cursor, columns);
    }

    RecordCursor cursor(stream, entry.offset, work);
    startSheet(cursor);
    const uint64_t start = entry.offset;
    const uint64_t length = std::max<uint64_t>(stream.size() - std::min<uint64_t>(start, stream.size()), 1);
    SheetCells cells(columns, rowByRow, rows, [&] {
        return static_cast<int>(std::min<uint64_t>((cursor.position() - start) * 100 / length, 100));
    });

    const auto numberValue = [&](double number, uint16_t xf) {
        const FormatKind kind = xf < globals.cellFormats.size() ? globals.cellFormats[xf] : FormatKind::Number;
        if (kind != FormatKind::Number)
            if (const auto date = dateFromSerial(number, globals.dates1904, kind))
                return CellValue::makeDate(*date);
        return CellValue::makeNumber(number);
    };
    const auto inBlock = [&](uint16_t column) { return column < columns; };
    const auto put = [&](uint16_t row, uint16_t column, CellValue value) {
        if (inBlock(column))
            cells.put(row, column, value);
    };
    int32_t lastRow = 0;
    // The sheet's extent comes from its cells. Its DIMENSION record is not read: some
    // programs write it larger or smaller than the cells they write.
    const auto touch = [&](uint16_t row) { lastRow = std::max<int32_t>(lastRow, row + 1); };

    // A formula with a text result leaves the text to the STRING record after it.
    std::optional<std::pair<uint16_t, uint16_t>> awaitingString;
    std::u16string scratch;
    forEachSheetRecord(cursor, [&](const Record& record) {
        const Fields f {record.data};
        if (record.id == String) {
            if (awaitingString) {
                const auto [row, column] = *awaitingString;
                if (inBlock(column)) {
                    std::string text;
                    readCellString(cursor, record, 0, globals, text, scratch);
                    cells.putText(row, column, std::move(text));
                }
                awaitingString.reset();
            }
            return true;
        }
        if (!isCellRecord(record.id))
            return true;
        if (awaitingString)
            fail("a formula's text result is missing");
        touch(f.u16(0));

        const uint16_t row = f.u16(0);
        const uint16_t column = f.u16(2);
        const uint16_t xf = f.u16(4);
        switch (record.id) {
        case LabelSst: {
            const uint32_t index = f.u32(6);
            if (index >= globals.sharedStrings.size())
                fail("a cell names a shared string that does not exist");
            put(row, column, CellValue::makeText(globals.sharedStrings[index]));
            break;
        }
        case Label:
        case RString:
            if (inBlock(column)) {
                std::string text;
                readCellString(cursor, record, 6, globals, text, scratch);
                cells.putText(row, column, std::move(text));
            }
            break;
        case Number:
            put(row, column, numberValue(f.f64(6), xf));
            break;
        case Rk:
            put(row, column, numberValue(rkNumber(f.u32(6)), xf));
            break;
        case BoolErr:
            put(row, column,
                f.u8(7) == 0 ? CellValue::makeBoolean(f.u8(6) != 0) : CellValue::makeError(f.u8(6)));
            break;
        case Blank:
            put(row, column, CellValue {});
            break;
        case MulRk:
        case MulBlank: {
            // First column, then one entry per cell, then the last column.
            const size_t entrySize = record.id == MulRk ? 6 : 2;
            if (record.data.size() < 6 || (record.data.size() - 6) % entrySize != 0)
                fail("a run of cells has a broken length");
            const size_t count = (record.data.size() - 6) / entrySize;
            const uint16_t last = f.u16(record.data.size() - 2);
            if (count == 0 || last < column || size_t {last} - column + 1 != count)
                fail("a run of cells does not match its columns");
            for (size_t i = 0; i < count; ++i) {
                const size_t at = 4 + i * entrySize;
                const auto c = static_cast<uint16_t>(column + i);
                if (record.id == MulRk)
                    put(row, c, numberValue(rkNumber(f.u32(at + 2)), f.u16(at)));
                else
                    put(row, c, CellValue {});
            }
            break;
        }
        case Formula:
        case Formula4: {
            // The cached result: a number, or a kind in the first byte with 0xFFFF in
            // the last two.
            if (f.u16(12) != 0xFFFF) {
                put(row, column, numberValue(f.f64(6), xf));
                break;
            }
            switch (f.u8(6)) {
            case 0:
                awaitingString = {row, column};
                break;
            case 1:
                put(row, column, CellValue::makeBoolean(f.u8(8) != 0));
                break;
            case 2:
                put(row, column, CellValue::makeError(f.u8(8)));
                break;
            case 3:
                put(row, column, CellValue::makeText(""));
                break;
            default:
                fail("a formula has a result of no known kind");
            }
            break;
        }
        }
        return true;
    });
    if (awaitingString)
        fail("a formula's text result is missing");
    cells.finish();
    return lastRow;
}

} // namespace records::xls
