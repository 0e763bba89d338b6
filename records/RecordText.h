#pragma once
// The record text: the one store of the records, one record per line, single-byte
// Windows-1251. A text that ends with a line break has an empty line after it, and
// that final empty line is not a record line.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "RecordEncoding.h"

namespace records {

class RecordText {
public:
    RecordText();

    // Each CR LF, lone CR and lone LF ends a line. The bytes are taken over, not copied;
    // a file whose lines all end with CR LF is kept as it is.
    static RecordText fromBytes(std::string bytes);
    // The whole text with CR LF between lines: the record file's bytes.
    std::string toBytes() const { return *bytes_; }
    std::string_view bytes() const { return *bytes_; }

    // Number of record lines.
    std::size_t count() const;
    // Record line i (0-based) without its line break; i must be below count().
    std::string_view line(std::size_t i) const;
    // Replaces line i. The index of the final empty line makes that line a record
    // line; a higher index does nothing.
    void replaceLine(std::size_t i, std::string_view text);
    // Adds a new last record line; a text that ended with a line break still does.
    void appendLine(std::string_view text);
    void clear();

    bool operator==(const RecordText& other) const
    {
        return *starts_ == *other.starts_ && *bytes_ == *other.bytes_;
    }

    // The text's bytes (CR LF between lines) and where each line begins in them, then
    // where the text ends: a copy of the record text, such as the list grid's snapshot,
    // shares them; the record text copies them before it next changes while they are
    // shared.
    std::shared_ptr<const std::string> sharedBytes() const { return bytes_; }
    const std::vector<std::size_t>& lineStarts() const { return *starts_; }

private:
    // Lines, the final empty line included.
    std::size_t lineCount() const { return starts_->size() - 1; }
    std::size_t lineEnd(std::size_t i) const;
    std::string_view rawLine(std::size_t i) const;
    // The storage, unshared, for a change.
    std::string& ownBytes();
    std::vector<std::size_t>& ownStarts();

    std::shared_ptr<std::string> bytes_;
    std::shared_ptr<std::vector<std::size_t>> starts_;
};

// Where the lines of `bytes` begin (the first at 0), then bytes.size(), with each
// CR LF, lone CR and lone LF ending a line; `allCrLf` tells whether every line break
// is a CR LF. The breaks are found 16 bytes at a time and counted first, so the list
// is made at its final size.
std::vector<std::size_t> findLineStarts(std::string_view bytes, bool& allCrLf);

// The record lines of a record file read piece by piece, with the line breaks of
// RecordText::fromBytes: visit(line) for each, without its line break. `read` fills the
// buffer it is given and answers how many bytes it put there, 0 at the end of the file.
// Holds one piece and the longest line, whatever the size of the file.
void forEachRecordLine(const std::function<std::size_t(char*, std::size_t)>& read,
                       const std::function<void(std::string_view)>& visit);

// Reads a record file: Windows-1251 bytes exactly, a file in UTF-8 or UTF-16 converted
// to Windows-1251 (RecordEncoding.h), by default in the encoding found in it.
// Throws base::AppError("Cannot open file ...").
RecordText loadRecordFile(const std::string& path, TextEncoding encoding = TextEncoding::Auto);
// The same with what the reading did, for telling the user once that the file was
// converted (conversionMessage(), conversionNote()).
struct LoadedRecordFile {
    RecordText text;
    EncodingReport encoding;
};
LoadedRecordFile openRecordFile(const std::string& path, TextEncoding encoding = TextEncoding::Auto);
// Writes the record text whole or not at all.
// Throws base::AppError("Cannot create file ...").
void saveRecordFile(const std::string& path, const RecordText& text);

// The record file that goes with a chosen path: its extension (from the last '.' of
// the file name) replaced by ".csv", or ".csv" appended to a name without a dot.
std::string csvPathFor(const std::string& path);
// The extension of the file name, from its last '.', with ASCII capitals lowered;
// empty when the name has no dot.
std::string lowerExtension(const std::string& path);

} // namespace records
