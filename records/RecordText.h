#pragma once
// The record text: the one store of the records, one record per line, single-byte
// Windows-1251. A text that ends with a line break has an empty line after it, and
// that final empty line is not a record line.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace records {

class RecordText {
public:
    RecordText();

    // Each CR LF, lone CR and lone LF ends a line. The bytes are taken over, not copied.
    static RecordText fromBytes(std::string bytes);
    // The whole text with CR LF between lines.
    std::string toBytes() const;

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
        return starts_ == other.starts_ && *bytes_ == *other.bytes_;
    }

    // The lines' bytes, one after another without line breaks, and where each line
    // begins in them: a snapshot such as the list grid's shares them instead of copying.
    // The record text copies them before it next changes while they are shared.
    std::shared_ptr<const std::string> sharedBytes() const { return bytes_; }
    const std::vector<std::size_t>& lineStarts() const { return starts_; }

private:
    std::size_t lineCount() const { return starts_.size() - 1; } // the final empty line included
    std::string_view rawLine(std::size_t i) const;
    std::string& ownBytes();

    std::shared_ptr<std::string> bytes_;
    std::vector<std::size_t> starts_; // where each line begins in *bytes_, then its size
};

// Reads a record file: its bytes exactly, no byte-order mark recognised.
// Throws base::AppError("Cannot open file ...").
RecordText loadRecordFile(const std::string& path);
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
