#include "RecordEncoding.h"

#include "Cp1251.h"
#include "Files.h"
#include "Utf8.h"

#include <algorithm>
#include <cstring>

namespace records {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";
constexpr std::string_view Utf16BeMark = "\xFE\xFF";

// How far the ASCII bytes from p reach, eight at a time.
std::size_t asciiRun(const unsigned char* p, std::size_t size)
{
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t block;
        std::memcpy(&block, p + i, sizeof block);
        if (block & 0x8080808080808080u)
            break;
    }
    while (i < size && p[i] < 0x80)
        ++i;
    return i;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

const char* encodingName(FoundEncoding found) { return found == FoundEncoding::Utf8 ? "UTF-8" : "UTF-16"; }

} // namespace

// ---- Finding the encoding

namespace {

// The line breaks in `bytes` by the record text's rules (CR LF, a lone CR, a lone LF);
// `afterCr` tells whether the byte before them was a CR, and then what the last is.
uint64_t lineBreaks(std::string_view bytes, bool& afterCr)
{
    if (bytes.empty())
        return 0;
    uint64_t count = 0, crLf = afterCr && bytes.front() == '\n' ? 1 : 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        count += (bytes[i] == '\r') + (bytes[i] == '\n');
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        crLf += (bytes[i] == '\r') & (bytes[i + 1] == '\n');
    afterCr = bytes.back() == '\r';
    return count - crLf;
}

bool holdsLineBreak(std::string_view bytes)
{
    return bytes.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool EncodingDetector::settle(FoundEncoding found)
{
    found_ = found;
    settled_ = true;
    head_.clear();
    carry_.clear();
    return true;
}

bool EncodingDetector::checkHead()
{
    headChecked_ = true;
    if (startsWith(head_, Utf8Mark))
        return settle(FoundEncoding::Utf8);
    if (startsWith(head_, Utf16LeMark))
        return settle(FoundEncoding::Utf16LE);
    if (startsWith(head_, Utf16BeMark))
        return settle(FoundEncoding::Utf16BE);
    // UTF-16 without a mark: the NULs of its ASCII characters stand at one kind of place
    // only (a character such as U+0400 may put a rare one at the other).
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i < head_.size(); ++i)
        if (head_[i] == '\0')
            ++(i % 2 == 0 ? even : odd);
    const std::size_t places = head_.size() / 2 + 1;
    if (odd >= 2 && even * 16 <= odd && odd * 8 >= places)
        return settle(FoundEncoding::Utf16LE);
    if (even >= 2 && odd * 16 <= even && even * 8 >= places)
        return settle(FoundEncoding::Utf16BE);
    return false;
}

bool EncodingDetector::takeHead()
{
    if (checkHead())
        return true;
    const std::string head = std::move(head_);
    head_.clear();
    return scan(head);
}

bool EncodingDetector::feed(std::string_view piece)
{
    if (settled_)
        return true;
    if (!headChecked_) {
        const std::size_t taken = std::min(piece.size(), HeadSize - head_.size());
        head_.append(piece.substr(0, taken));
        piece.remove_prefix(taken);
        if (head_.size() < HeadSize)
            return false;
        if (takeHead())
            return true;
    }
    return scan(piece);
}

template <class Line>
bool EncodingDetector::invalid(uint64_t count, Line line)
{
    if (invalidLine_ == 0) {
        // Before any multi-byte sequence: Windows-1251, as most such files are at once.
        if (multiByte_ == 0)
            return settle(FoundEncoding::Cp1251);
        invalidLine_ = line();
    } else if (lineEndedSinceInvalid_) {
        return settle(FoundEncoding::Cp1251); // bad bytes on more than one line
    }
    invalidBytes_ += count;
    return false;
}

bool EncodingDetector::scan(std::string_view piece)
{
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t size = piece.size();
    std::size_t i = 0;
    // The line of bytes at `at` in this piece, while no bad bytes were met before.
    const auto lineAt = [&](std::size_t at) {
        bool afterCr = afterCr_;
        return lineBreaks_ + lineBreaks(piece.substr(0, at), afterCr) + 1;
    };
    // A sequence cut by the end of the last piece ends in this one.
    while (!carry_.empty() && i < size) {
        carry_ += static_cast<char>(p[i++]);
        char32_t codePoint;
        const int length = base::utf8Sequence(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size(), codePoint);
        if (length > 0) {
            ++multiByte_;
            carry_.clear();
        } else if (length < 0) {
            // The byte just added is no continuation: what came before it is bad, and
            // the byte is read again on its own.
            const uint64_t bad = carry_.size() - 1;
            carry_.clear();
            --i;
            if (invalid(bad, [&] { return lineAt(0); }))
                return true;
        }
    }
    while (i < size) {
        const std::size_t ascii = asciiRun(p + i, size - i);
        if (ascii > 0) {
            if (invalidLine_ != 0 && !lineEndedSinceInvalid_)
                lineEndedSinceInvalid_ = holdsLineBreak(piece.substr(i, ascii));
            i += ascii;
            continue;
        }
        char32_t codePoint;
        const int length = base::utf8Sequence(p + i, size - i, codePoint);
        if (length == 0) {
            carry_.assign(piece.substr(i));
            break;
        }
        if (length > 0) {
            ++multiByte_;
        } else if (invalid(static_cast<uint64_t>(-length), [&] { return lineAt(i); })) {
            return true;
        }
        i += static_cast<std::size_t>(length > 0 ? length : -length);
    }
    if (invalidLine_ == 0)
        lineBreaks_ += lineBreaks(piece, afterCr_);
    return false;
}

FoundEncoding EncodingDetector::finish()
{
    if (settled_)
        return found_;
    if (!headChecked_ && takeHead()) // a file shorter than the head
        return found_;
    // A sequence cut off by the end of the file is bad bytes on its last line.
    if (!carry_.empty() && invalid(carry_.size(), [&] { return lineBreaks_ + 1; }))
        return found_;
    if (invalidLine_ != 0)
        settle(invalidBytes_ < multiByte_ ? FoundEncoding::Utf8 : FoundEncoding::Cp1251);
    else
        settle(multiByte_ > 0 ? FoundEncoding::Utf8 : FoundEncoding::Cp1251);
    return found_;
}

FoundEncoding detectEncoding(std::string_view bytes)
{
    EncodingDetector detector;
    detector.feed(bytes);
    return detector.finish();
}

FoundEncoding encodingToRead(TextEncoding asked, std::string_view firstBytes, FoundEncoding detected)
{
    switch (asked) {
    case TextEncoding::Auto:
        return detected;
    case TextEncoding::Utf8:
        return FoundEncoding::Utf8;
    case TextEncoding::Utf16:
        return startsWith(firstBytes, Utf16BeMark) ? FoundEncoding::Utf16BE : FoundEncoding::Utf16LE;
    case TextEncoding::Cp1251:
        break;
    }
    return FoundEncoding::Cp1251;
}

// ---- Converting

RecordTextDecoder::RecordTextDecoder(FoundEncoding encoding, uint64_t invalidLine)
{
    report_.found = encoding;
    report_.invalidLine = invalidLine;
}

void RecordTextDecoder::unmapped(std::string& out)
{
    out += '?';
    afterCr_ = false;
    if (report_.unmapped++ == 0)
        report_.firstUnmappedLine = line_;
}

void RecordTextDecoder::put(char32_t codePoint, std::string& out)
{
    if (codePoint < 0x80) {
        const char c = static_cast<char>(codePoint);
        out += c;
        // The line rules of the record text: CR LF, a lone CR and a lone LF each end a line.
        if (c == '\n' && !afterCr_)
            ++line_;
        else if (c == '\r')
            ++line_;
        afterCr_ = c == '\r';
        return;
    }
    const unsigned char byte = cp1251::encode(codePoint);
    if (byte == '?') {
        unmapped(out);
        return;
    }
    out += static_cast<char>(byte);
    afterCr_ = false;
}

void RecordTextDecoder::decode(std::string_view piece, std::string& out)
{
    if (report_.found == FoundEncoding::Cp1251) {
        out += piece;
        return;
    }
    const bool utf8 = report_.found == FoundEncoding::Utf8;
    const bool bigEndian = report_.found == FoundEncoding::Utf16BE;
    // The bytes of an unfinished character come first.
    std::string joined;
    if (!carry_.empty()) {
        joined = std::move(carry_);
        joined.append(piece);
        carry_.clear();
        piece = joined;
    }
    if (atStart_) {
        const std::string_view mark = utf8 ? Utf8Mark : bigEndian ? Utf16BeMark : Utf16LeMark;
        if (piece.size() < mark.size() && mark.substr(0, piece.size()) == piece) {
            carry_.assign(piece);
            return; // the mark, maybe: too soon to tell
        }
        atStart_ = false;
        if (startsWith(piece, mark))
            piece.remove_prefix(mark.size());
    }

    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const std::size_t size = piece.size();
    out.reserve(out.size() + (utf8 ? size : size / 2));
    std::size_t i = 0;
    if (utf8) {
        while (i < size) {
            char32_t codePoint;
            const int length = base::utf8Sequence(p + i, size - i, codePoint);
            if (length == 0)
                break;
            if (length < 0) {
                unmapped(out);
                i += static_cast<std::size_t>(-length);
                continue;
            }
            put(codePoint, out);
            i += static_cast<std::size_t>(length);
        }
    } else {
        const auto unit = [&](std::size_t at) {
            return static_cast<char32_t>(bigEndian ? p[at] << 8 | p[at + 1] : p[at] | p[at + 1] << 8);
        };
        while (size - i >= 2) {
            const char32_t u = unit(i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (size - i < 4)
                    break; // its partner may come with the next piece
                const char32_t next = unit(i + 2);
                // A character outside the Basic Multilingual Plane has no Windows-1251 form.
                unmapped(out);
                i += next >= 0xDC00 && next <= 0xDFFF ? 4 : 2;
                continue;
            }
            if (u >= 0xDC00 && u <= 0xDFFF)
                unmapped(out);
            else
                put(u, out);
            i += 2;
        }
    }
    carry_.assign(piece.substr(i));
}

void RecordTextDecoder::finish(std::string& out)
{
    if (report_.found == FoundEncoding::Cp1251)
        return;
    if (atStart_) {
        // A file shorter than its mark: what it holds is text.
        atStart_ = false;
        const std::string rest = std::move(carry_);
        carry_.clear();
        decode(rest, out);
    }
    // Whatever is left is a character cut off by the end of the file.
    if (!carry_.empty()) {
        // UTF-8: one '?'; UTF-16: an odd byte or a high surrogate alone, or both.
        unmapped(out);
        if (report_.found != FoundEncoding::Utf8 && carry_.size() == 3)
            unmapped(out);
        carry_.clear();
    }
}

std::string recordFileText(std::string bytes, TextEncoding encoding, EncodingReport& report)
{
    EncodingDetector detector;
    FoundEncoding detected = FoundEncoding::Cp1251;
    if (encoding == TextEncoding::Auto) {
        detector.feed(bytes);
        detected = detector.finish();
    }
    const FoundEncoding found = encodingToRead(encoding, bytes, detected);
    report = EncodingReport();
    report.found = found;
    report.invalidLine = detector.invalidLine();
    if (found == FoundEncoding::Cp1251)
        return bytes;
    RecordTextDecoder decoder(found, detector.invalidLine());
    std::string text;
    decoder.decode(bytes, text);
    decoder.finish(text);
    report = decoder.report();
    return text;
}

namespace {

// The encoding to read `file` in, found by reading it as far as it takes, for the
// decoder; the file is then back at its start.
RecordTextDecoder decoderOfFile(base::FileReader& file, TextEncoding asked)
{
    constexpr std::size_t Piece = 1 << 16;
    std::string piece(Piece, '\0');
    std::string first;
    EncodingDetector detector;
    for (;;) {
        const std::size_t got = file.read(piece.data(), Piece);
        if (first.size() < 2)
            first.append(piece, 0, std::min<std::size_t>(got, 2 - first.size()));
        if (got == 0 || asked != TextEncoding::Auto || detector.feed(std::string_view(piece).substr(0, got)))
            break;
    }
    const FoundEncoding detected = asked == TextEncoding::Auto ? detector.finish() : FoundEncoding::Cp1251;
    file.rewind();
    return RecordTextDecoder(encodingToRead(asked, first, detected), detector.invalidLine());
}

} // namespace

RecordFileReader::RecordFileReader(base::FileReader& file, TextEncoding encoding)
    : file_(file), decoder_(decoderOfFile(file, encoding))
{
}

std::size_t RecordFileReader::read(char* buffer, std::size_t size)
{
    if (!report().converted())
        return file_.read(buffer, size);
    constexpr std::size_t Piece = 1 << 20;
    while (handedOut_ == text_.size()) {
        if (ended_)
            return 0;
        text_.clear();
        handedOut_ = 0;
        raw_.resize(Piece);
        const std::size_t got = file_.read(raw_.data(), Piece);
        if (got == 0) {
            decoder_.finish(text_);
            ended_ = true;
        } else {
            decoder_.decode(std::string_view(raw_).substr(0, got), text_);
        }
    }
    const std::size_t n = std::min(size, text_.size() - handedOut_);
    std::memcpy(buffer, text_.data() + handedOut_, n);
    handedOut_ += n;
    return n;
}

std::string conversionMessage(const EncodingReport& report)
{
    std::string text;
    if (report.converted()) {
        text = std::string("Файлът е в ") + encodingName(report.found) + " и е преобразуван в Windows-1251.";
        if (report.unmapped == 1)
            text += "\n1 знак няма форма в Windows-1251 и е заменен с \"?\" (на ред "
                + std::to_string(report.firstUnmappedLine) + ").";
        else if (report.unmapped > 1)
            text += "\n" + std::to_string(report.unmapped)
                + " знака нямат форма в Windows-1251 и са заменени с \"?\" (първият на ред "
                + std::to_string(report.firstUnmappedLine) + ").";
    }
    if (report.invalidLine != 0) {
        const std::string line = std::to_string(report.invalidLine);
        if (!text.empty())
            text += "\n";
        if (report.found == FoundEncoding::Utf8)
            text += "Ред " + line + " съдържа байтове, които не са UTF-8: заменени са с \"?\". Ако файлът не е в UTF-8, "
                "запишете го в Windows-1251 и го отворете отново.";
        else
            text += "Файлът е в UTF-8 до ред " + line + ", а след него байтове, които не са UTF-8, има на повече от "
                "един ред: прочетен е като Windows-1251. Ако файлът е в UTF-8, запишете го отново в UTF-8 и го отворете "
                "отново.";
    }
    return text;
}

std::string conversionNote(const EncodingReport& report)
{
    std::string text;
    if (report.converted()) {
        text = std::string("was in ") + encodingName(report.found) + " and was converted to Windows-1251";
        if (report.unmapped > 0)
            text += "; " + std::to_string(report.unmapped)
                + (report.unmapped == 1 ? " character had" : " characters had")
                + " no Windows-1251 form and became '?' (the first on line " + std::to_string(report.firstUnmappedLine)
                + ")";
    }
    if (report.invalidLine != 0) {
        const std::string line = std::to_string(report.invalidLine);
        if (report.found == FoundEncoding::Utf8)
            text += "; line " + line + " holds bytes that are no UTF-8, which became '?' (--encoding cp1251 reads the "
                "file as Windows-1251)";
        else
            text = "is UTF-8 up to line " + line + ", but bytes that are no UTF-8 follow on more than one line: it was "
                "read as Windows-1251 (--encoding utf-8 reads it as UTF-8)";
    }
    return text;
}

} // namespace records
