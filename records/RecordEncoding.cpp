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

bool EncodingDetector::settle(FoundEncoding found)
{
    found_ = found;
    settled_ = true;
    head_.clear();
    carry_.clear();
    return true;
}

bool EncodingDetector::feed(std::string_view piece)
{
    if (settled_)
        return true;
    if (!markChecked_) {
        // The mark is told by the first three bytes, which may come in several pieces.
        if (!head_.empty() || piece.size() < Utf8Mark.size()) {
            head_.append(piece);
            if (head_.size() < Utf8Mark.size())
                return false;
            piece = head_;
        }
        markChecked_ = true;
        if (startsWith(piece, Utf8Mark))
            return settle(FoundEncoding::Utf8);
        if (startsWith(piece, Utf16LeMark))
            return settle(FoundEncoding::Utf16LE);
        if (startsWith(piece, Utf16BeMark))
            return settle(FoundEncoding::Utf16BE);
    }

    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    std::size_t size = piece.size(), i = 0;
    // A sequence cut by the end of the last piece ends in this one.
    while (!carry_.empty() && i < size) {
        carry_ += static_cast<char>(p[i++]);
        char32_t codePoint;
        const int length = base::utf8Sequence(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size(), codePoint);
        if (length < 0)
            return settle(FoundEncoding::Cp1251);
        if (length > 0) {
            multiByte_ = true;
            carry_.clear();
        }
    }
    while (i < size) {
        i += asciiRun(p + i, size - i);
        if (i == size)
            break;
        char32_t codePoint;
        const int length = base::utf8Sequence(p + i, size - i, codePoint);
        if (length < 0)
            return settle(FoundEncoding::Cp1251);
        if (length == 0) {
            carry_.assign(piece.substr(i));
            break;
        }
        multiByte_ = true;
        i += static_cast<std::size_t>(length);
    }
    head_.clear();
    return false;
}

FoundEncoding EncodingDetector::finish()
{
    if (settled_)
        return found_;
    if (!markChecked_) {
        // Fewer than three bytes: a UTF-16 mark, or too little to be anything but
        // Windows-1251 or ASCII.
        const std::string head = std::move(head_);
        head_.clear();
        markChecked_ = true;
        if (head == Utf16LeMark)
            return found_ = FoundEncoding::Utf16LE;
        if (head == Utf16BeMark)
            return found_ = FoundEncoding::Utf16BE;
        if (feed(head))
            return found_;
    }
    // A sequence cut off by the end of the file is no UTF-8.
    settle(carry_.empty() && multiByte_ ? FoundEncoding::Utf8 : FoundEncoding::Cp1251);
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

RecordTextDecoder::RecordTextDecoder(FoundEncoding encoding) { report_.found = encoding; }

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
    const FoundEncoding found
        = encodingToRead(encoding, bytes, encoding == TextEncoding::Auto ? detectEncoding(bytes) : FoundEncoding::Cp1251);
    report = EncodingReport();
    report.found = found;
    if (found == FoundEncoding::Cp1251)
        return bytes;
    RecordTextDecoder decoder(found);
    std::string text;
    decoder.decode(bytes, text);
    decoder.finish(text);
    report = decoder.report();
    return text;
}

namespace {

// The encoding to read `file` in, found by reading it as far as it takes; the file is
// then back at its start.
FoundEncoding encodingOfFile(base::FileReader& file, TextEncoding asked)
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
    return encodingToRead(asked, first, detected);
}

} // namespace

RecordFileReader::RecordFileReader(base::FileReader& file, TextEncoding encoding)
    : file_(file), decoder_(encodingOfFile(file, encoding))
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
    if (!report.converted())
        return {};
    std::string text = std::string("Файлът е в ") + encodingName(report.found) + " и е преобразуван в Windows-1251.";
    if (report.unmapped == 1)
        text += "\n1 знак няма форма в Windows-1251 и е заменен с \"?\" (на ред "
            + std::to_string(report.firstUnmappedLine) + ").";
    else if (report.unmapped > 1)
        text += "\n" + std::to_string(report.unmapped)
            + " знака нямат форма в Windows-1251 и са заменени с \"?\" (първият на ред "
            + std::to_string(report.firstUnmappedLine) + ").";
    return text;
}

std::string conversionNote(const EncodingReport& report)
{
    if (!report.converted())
        return {};
    std::string text = std::string("was in ") + encodingName(report.found) + " and was converted to Windows-1251";
    if (report.unmapped > 0)
        text += "; " + std::to_string(report.unmapped)
            + (report.unmapped == 1 ? " character had" : " characters had")
            + " no Windows-1251 form and became '?' (the first on line " + std::to_string(report.firstUnmappedLine)
            + ")";
    return text;
}

} // namespace records
