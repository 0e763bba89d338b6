#include "Biff8Reader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "NumberFormats.h"

namespace records::xls {
namespace {

using records::CellBlock;
using records::CellValue;

// Record ids.
enum : uint16_t {
    Formula = 0x0006,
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
    Bof = 0x0809,
    // The beginning of a BIFF2, BIFF3 and BIFF4 stream.
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,
};

// The BOF record's version and kind of block.
constexpr uint16_t Biff8Version = 0x0600;
constexpr uint16_t GlobalsBlock = 0x0005;
constexpr uint16_t WorksheetBlock = 0x0010;
constexpr uint16_t ChartBlock = 0x0020;
constexpr uint16_t MacroSheetBlock = 0x0040;

[[noreturn]] void fail(const char* what) { throw WorkbookError(what); }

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

// A record with the data of the CONTINUE records that follow it.
struct Record {
    uint16_t id = 0;
    std::string_view data;
    std::vector<std::string_view> continues;
};

class RecordCursor {
public:
    RecordCursor(std::string_view stream, size_t offset) : stream_(stream), pos_(offset)
    {
        if (offset > stream.size())
            fail("a sheet starts past the end of the workbook");
    }

    // The next record; a stream that ends inside a record, or before the block's
    // EOF record, is cut short.
    Record next()
    {
        Record record;
        std::tie(record.id, record.data) = raw();
        while (stream_.size() - pos_ >= 4 && Fields{stream_.substr(pos_)}.u16(0) == Continue)
            record.continues.push_back(raw().second);
        return record;
    }

private:
    std::pair<uint16_t, std::string_view> raw()
    {
        if (stream_.size() - pos_ < 4)
            fail("the workbook ends before its last record");
        const Fields header{stream_.substr(pos_, 4)};
        const uint16_t id = header.u16(0);
        const size_t length = header.u16(2);
        pos_ += 4;
        if (stream_.size() - pos_ < length)
            fail("a record runs past the end of the workbook");
        const std::string_view data = stream_.substr(pos_, length);
        pos_ += length;
        return {id, data};
    }

    std::string_view stream_;
    size_t pos_;
};

// Reads across a record and its CONTINUE records. Plain fields run on from one
// record into the next; a string's characters start each continuation with one byte
// that tells whether they go on in one or two bytes each.
class ContinuedReader {
public:
    explicit ContinuedReader(const Record& record, size_t skip = 0)
    {
        parts_.push_back(record.data);
        parts_.insert(parts_.end(), record.continues.begin(), record.continues.end());
        this->skip(skip);
    }

    bool atEnd()
    {
        settle();
        return part_ == parts_.size();
    }

    uint8_t u8()
    {
        settle();
        if (part_ == parts_.size())
            fail("a string runs past the end of its record");
        return static_cast<uint8_t>(parts_[part_][pos_++]);
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }

    void skip(uint64_t count)
    {
        while (count > 0) {
            settle();
            if (part_ == parts_.size())
                fail("a string runs past the end of its record");
            const size_t step = static_cast<size_t>(std::min<uint64_t>(count, left()));
            pos_ += step;
            count -= step;
        }
    }

    std::u16string characters(size_t count, bool wide)
    {
        std::u16string text;
        text.reserve(std::min<size_t>(count, totalLeft()));
        while (text.size() < count) {
            if (part_ < parts_.size() && left() == 0) {
                // The characters go on in the next CONTINUE record, after its own
                // width byte.
                ++part_;
                pos_ = 0;
                wide = (u8() & 0x01) != 0;
                continue;
            }
            if (part_ == parts_.size())
                fail("a string runs past the end of its record");
            if (wide) {
                if (left() < 2)
                    fail("a character is split between two records");
                const std::string_view p = parts_[part_];
                text += static_cast<char16_t>(static_cast<uint8_t>(p[pos_])
                                              | static_cast<uint8_t>(p[pos_ + 1]) << 8);
                pos_ += 2;
            } else {
                // One byte a character: the low byte of a Unicode character.
                text += static_cast<char16_t>(static_cast<uint8_t>(parts_[part_][pos_]));
                pos_ += 1;
            }
        }
        return text;
    }

private:
    size_t left() const { return parts_[part_].size() - pos_; }
    size_t totalLeft() const
    {
        size_t total = 0;
        for (size_t i = part_; i < parts_.size(); ++i)
            total += parts_[i].size() - (i == part_ ? pos_ : 0);
        return total;
    }
    // Moves past exhausted parts for plain fields.
    void settle()
    {
        while (part_ < parts_.size() && left() == 0) {
            ++part_;
            pos_ = 0;
        }
    }

    std::vector<std::string_view> parts_;
    size_t part_ = 0;
    size_t pos_ = 0;
};

// A BIFF8 string: its length (one or two bytes), a flags byte, the counts of its
// formatting runs and of its phonetic data when the flags announce them, the
// characters, then the runs and the phonetic data, which are skipped.
std::u16string readString(ContinuedReader& in, bool byteLength = false)
{
    const size_t count = byteLength ? in.u8() : in.u16();
    const uint8_t flags = in.u8();
    const uint16_t runs = (flags & 0x08) ? in.u16() : 0;
    const uint32_t phonetic = (flags & 0x04) ? in.u32() : 0;
    std::u16string text = in.characters(count, (flags & 0x01) != 0);
    in.skip(uint64_t{runs} * 4 + phonetic);
    return text;
}

void checkBof(const Record& record)
{
    switch (record.id) {
    case Bof:
        break;
    case Bof2:
    case Bof3:
    case Bof4:
        fail("the workbook is in a format older than BIFF8");
    default:
        fail("not a workbook");
    }
    if (Fields{record.data}.u16(0) != Biff8Version)
        fail("the workbook is in a format older than BIFF8");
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

std::vector<std::u16string> readSharedStrings(const Record& record)
{
    ContinuedReader in(record);
    in.u32(); // how often strings are used
    const uint32_t unique = in.u32();
    std::vector<std::u16string> strings;
    // Each string takes three bytes at least, whatever count the table claims.
    strings.reserve(std::min<size_t>(unique, record.data.size() / 3 + 1));
    // Some programs count more strings than they write: the table ends with its data.
    while (strings.size() < unique && !in.atEnd())
        strings.push_back(readString(in));
    return strings;
}

} // namespace

Globals readGlobals(std::string_view stream)
{
    RecordCursor cursor(stream, 0);
    const Record bof = cursor.next();
    checkBof(bof);
    if (Fields{bof.data}.u16(2) != GlobalsBlock)
        fail("the workbook does not start with its global records");

    Globals globals;
    std::map<uint16_t, bool> dateFormats; // FORMAT records: number -> is a date
    std::vector<uint16_t> cellFormats;    // the format number of each XF record
    for (;;) {
        const Record record = cursor.next();
        const Fields f{record.data};
        if (record.id == Eof)
            break;
        switch (record.id) {
        case FilePass:
            fail("the workbook is encrypted");
        case DateMode:
            globals.dates1904 = f.u16(0) == 1;
            break;
        case Format: {
            ContinuedReader in(record, 2);
            dateFormats[f.u16(0)] = isDateFormatCode(readString(in));
            break;
        }
        case Xf:
            cellFormats.push_back(f.u16(2));
            break;
        case Sst:
            globals.sharedStrings = readSharedStrings(record);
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
            // CODEPAGE among others: BIFF8 keeps every text in Unicode, so the code
            // page changes nothing here.
            break;
        }
    }
    if (globals.sheets.empty())
        fail("the workbook has no sheet");

    globals.dateFormatted.reserve(cellFormats.size());
    for (const uint16_t format : cellFormats) {
        const auto defined = dateFormats.find(format);
        globals.dateFormatted.push_back(defined != dateFormats.end() ? defined->second
                                                                     : isBuiltInDateFormat(format));
    }
    return globals;
}

SheetReadout readSheet(std::string_view stream, const Globals& globals, size_t sheetIndex,
                       int32_t blockRows, int32_t blockColumns)
{
    if (blockRows < 0 || blockRows > MaxRows || blockColumns < 0 || blockColumns > MaxColumns)
        fail("the block lies outside the sheet");
    if (sheetIndex >= globals.sheets.size())
        fail("the workbook has no such sheet");
    const SheetEntry& entry = globals.sheets[sheetIndex];
    if (entry.type != SheetEntry::Type::Cells)
        fail("the sheet holds no cells");

    RecordCursor cursor(stream, entry.offset);
    const Record bof = cursor.next();
    checkBof(bof);
    const uint16_t block = Fields{bof.data}.u16(2);
    if (block == ChartBlock)
        fail("the sheet holds no cells");
    if (block != WorksheetBlock && block != MacroSheetBlock)
        fail("the sheet's records do not start a sheet");

    SheetReadout out;
    out.block = CellBlock(blockRows, blockColumns);

    const auto isDate = [&](uint16_t xf) {
        return xf < globals.dateFormatted.size() && globals.dateFormatted[xf];
    };
    const auto numberValue = [&](double number, uint16_t xf) {
        if (isDate(xf))
            if (const auto date = dateFromSerial(number, globals.dates1904))
                return CellValue::makeDate(*date);
        return CellValue::makeNumber(number);
    };
    const auto inBlock = [&](uint16_t row, uint16_t column) {
        return row < blockRows && column < blockColumns;
    };
    const auto put = [&](uint16_t row, uint16_t column, CellValue value) {
        if (inBlock(row, column))
            out.block.at(row + 1, column + 1) = std::move(value);
    };
    // The sheet's extent comes from its cells. Its DIMENSION record is not read: some
    // programs write it larger or smaller than the cells they write.
    const auto touch = [&](uint16_t row) { out.lastRow = std::max<int32_t>(out.lastRow, row + 1); };

    // A formula with a text result leaves the text to the STRING record after it.
    std::optional<std::pair<uint16_t, uint16_t>> awaitingString;
    int nested = 0; // charts placed on the sheet come as blocks of their own
    for (;;) {
        const Record record = cursor.next();
        if (record.id == Bof) {
            ++nested;
            continue;
        }
        if (record.id == Eof) {
            if (nested == 0)
                break;
            --nested;
            continue;
        }
        if (nested > 0)
            continue;

        const Fields f{record.data};
        if (record.id == String) {
            if (awaitingString) {
                const auto [row, column] = *awaitingString;
                if (inBlock(row, column)) {
                    ContinuedReader in(record);
                    put(row, column, CellValue::makeText(readString(in)));
                }
                awaitingString.reset();
            }
            continue;
        }

        switch (record.id) {
        case LabelSst:
        case Label:
        case RString:
        case Number:
        case Rk:
        case BoolErr:
        case Blank:
        case Formula:
        case MulRk:
        case MulBlank:
            if (awaitingString)
                fail("a formula's text result is missing");
            touch(f.u16(0));
            break;
        default:
            continue;
        }

        const uint16_t row = f.u16(0);
        const uint16_t column = f.u16(2);
        const uint16_t xf = f.u16(4);
        switch (record.id) {
        case LabelSst: {
            const uint32_t index = f.u32(6);
            if (index >= globals.sharedStrings.size())
                fail("a cell names a shared string that does not exist");
            if (inBlock(row, column))
                put(row, column, CellValue::makeText(globals.sharedStrings[index]));
            break;
        }
        case Label:
        case RString:
            if (inBlock(row, column)) {
                ContinuedReader in(record, 6);
                put(row, column, CellValue::makeText(readString(in)));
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
            const size_t entry = record.id == MulRk ? 6 : 2;
            if (record.data.size() < 6 || (record.data.size() - 6) % entry != 0)
                fail("a run of cells has a broken length");
            const size_t count = (record.data.size() - 6) / entry;
            const uint16_t last = f.u16(record.data.size() - 2);
            if (count == 0 || last < column || size_t{last} - column + 1 != count)
                fail("a run of cells does not match its columns");
            for (size_t i = 0; i < count; ++i) {
                const size_t at = 4 + i * entry;
                const auto c = static_cast<uint16_t>(column + i);
                if (record.id == MulRk)
                    put(row, c, numberValue(rkNumber(f.u32(at + 2)), f.u16(at)));
                else
                    put(row, c, CellValue {});
            }
            break;
        }
        case Formula: {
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
                put(row, column, CellValue::makeText(u""));
                break;
            default:
                fail("a formula has a result of no known kind");
            }
            break;
        }
        }
    }
    if (awaitingString)
        fail("a formula's text result is missing");
    return out;
}

} // namespace records::xls
