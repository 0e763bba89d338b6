#pragma once
// Record files written in UTF-8 or UTF-16, as current spreadsheets and HR systems export
// them, read as the Windows-1251 text the program keeps.
//
// The encoding of a file is found from its bytes:
// - a UTF-8 byte-order mark means UTF-8, a UTF-16 mark (little- or big-endian) UTF-16;
// - without a mark, NUL bytes in the file's first 4 KB that stand at odd places only mean
//   UTF-16 little-endian, at even places only big-endian (text of mostly ASCII and
//   Cyrillic has every other byte NUL or nearly so; no other text holds NULs);
// - bytes that are valid UTF-8 and hold at least one multi-byte sequence mean UTF-8
//   (Windows-1251 Cyrillic is practically never valid UTF-8);
// - bytes that are valid UTF-8 up to a point, with multi-byte sequences before it, are
//   UTF-8 with some bad bytes when the bytes that are no UTF-8 stand on one line and are
//   fewer than the multi-byte characters (a list with one line pasted in another
//   encoding, a character cut off at the end), and Windows-1251 otherwise; either way
//   the user is told (EncodingReport::invalidLine);
// - anything else is Windows-1251, read as it is.
// Text in UTF-8 or UTF-16 becomes Windows-1251, each character the code page lacks (and
// each run of bytes that are no UTF-8) a '?'; the line rules of the record text apply
// afterwards.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {
class FileReader;
}

namespace records {

// How a record file is to be read: its encoding found from its bytes, or the one given.
enum class TextEncoding { Auto, Utf8, Utf16, Cp1251 };

// The encoding a record file was read in.
enum class FoundEncoding { Cp1251, Utf8, Utf16LE, Utf16BE };

// What reading a record file did to its text.
struct EncodingReport {
    FoundEncoding found = FoundEncoding::Cp1251;
    // Characters without a Windows-1251 form (and, read as UTF-8 or UTF-16 on request,
    // byte sequences that are none), each now a '?'.
    uint64_t unmapped = 0;
    // The record line (from 1) that held the first of them; 0 when there was none.
    uint64_t firstUnmappedLine = 0;
    // When the file's bytes were valid UTF-8 up to a line with bytes that are no UTF-8
    // (found by the rule above): that line, from 1; `found` tells how it was read. 0
    // otherwise.
    uint64_t invalidLine = 0;

    // Whether the text was converted: the file is in UTF-8 or UTF-16.
    bool converted() const { return found != FoundEncoding::Cp1251; }
    bool operator==(const EncodingReport&) const = default;
};

// The encoding of a whole file's bytes, by the rule above.
FoundEncoding detectEncoding(std::string_view bytes);

// The same rule over a file read piece by piece: feed() each piece until it answers true
// (the encoding is settled; a Windows-1251 file is mostly settled by its first letter),
// or finish() at the end of the file.
class EncodingDetector {
public:
    bool feed(std::string_view piece);
    FoundEncoding finish();
    // The line of the first bytes that are no UTF-8 after valid UTF-8 (EncodingReport).
    uint64_t invalidLine() const { return invalidLine_; }

private:
    static constexpr std::size_t HeadSize = 4096;

    bool settle(FoundEncoding found);
    // A mark, or NULs, in the first bytes; true when they settle the encoding.
    bool checkHead();
    // The first bytes, once they are all there or the file ends: checkHead(), then the
    // UTF-8 rule over them; true when they settle the encoding.
    bool takeHead();
    // The UTF-8 rule over the next bytes; true when they settle the encoding.
    bool scan(std::string_view piece);
    // `count` bytes that are no UTF-8, on the line `line()` gives; true when they settle
    // the encoding.
    template <class Line>
    bool invalid(uint64_t count, Line line);

    std::string head_;  // the first bytes, until HeadSize of them are there
    std::string carry_; // an unfinished UTF-8 sequence at the end of the last piece
    bool headChecked_ = false;
    bool settled_ = false;
    FoundEncoding found_ = FoundEncoding::Cp1251;
    uint64_t multiByte_ = 0;   // valid multi-byte UTF-8 sequences
    uint64_t lineBreaks_ = 0;  // before the bytes scanned, until bytes that are no UTF-8
    bool afterCr_ = false;     // the last byte counted was a CR
    uint64_t invalidLine_ = 0; // the line of the first bytes that are no UTF-8
    uint64_t invalidBytes_ = 0;
    bool lineEndedSinceInvalid_ = false;
};

// What the encoding asked for means for a file: the one found in it (Auto), or the one
// given, UTF-16 in the byte order of its mark (little-endian without one).
FoundEncoding encodingToRead(TextEncoding asked, std::string_view firstBytes, FoundEncoding detected);

// Converts text in the encoding found to Windows-1251, piece by piece: a character
// split between two pieces is joined. A byte-order mark at the start is dropped.
class RecordTextDecoder {
public:
    // `invalidLine`: what the detection found (EncodingReport::invalidLine).
    explicit RecordTextDecoder(FoundEncoding encoding, uint64_t invalidLine = 0);

    // The piece converted, appended to `out`.
    void decode(std::string_view piece, std::string& out);
    // The end of the file: a character left unfinished becomes a '?'.
    void finish(std::string& out);

    const EncodingReport& report() const { return report_; }

private:
    void put(char32_t codePoint, std::string& out);
    void unmapped(std::string& out);

    EncodingReport report_;
    std::string carry_; // bytes of a character not yet complete
    bool atStart_ = true;
    uint64_t line_ = 1;
    bool afterCr_ = false;
};

// Bytes of a record file as Windows-1251 text, converted when they are in UTF-8 or
// UTF-16; `report` tells what was done. Windows-1251 bytes are handed back untouched.
std::string recordFileText(std::string bytes, TextEncoding encoding, EncodingReport& report);

// A record file read piece by piece as Windows-1251 text, for a pass in constant memory.
// Its encoding is found first, reading as far as it takes (for a Windows-1251 file mostly
// its first piece, for a UTF-8 file all of it); read() then hands out the text, a
// Windows-1251 file as it is read, any other converted on the way.
class RecordFileReader {
public:
    RecordFileReader(base::FileReader& file, TextEncoding encoding);

    // Fills `buffer` with up to `size` bytes of the text; 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size);
    // What the reading did; complete once read() has answered 0.
    const EncodingReport& report() const { return decoder_.report(); }

private:
    base::FileReader& file_;
    RecordTextDecoder decoder_;
    std::string raw_, text_; // converting: a piece as read, and as text
    std::size_t handedOut_ = 0; // of text_
    bool ended_ = false;
};

// What to tell the user about a converted file, once. The window's message box (in
// Bulgarian): "Файлът е в UTF-8 и е преобразуван в Windows-1251. ..."; morvel-batch's
// line on standard error (in English, after the file's name): "was in UTF-8 and was
// converted to Windows-1251; ...". Both say on which line a file that was UTF-8 up to
// there holds bytes that are no UTF-8, how it was read, and how to read it otherwise.
// Both UTF-8; empty for a file that was neither converted nor so.
std::string conversionMessage(const EncodingReport& report);
std::string conversionNote(const EncodingReport& report);

} // namespace records
