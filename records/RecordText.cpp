#include "RecordText.h"

#include "Files.h"

namespace records {

RecordText::RecordText() : starts_ {0, 0} {}

RecordText RecordText::fromBytes(std::string_view bytes)
{
    RecordText text;
    text.bytes_.reserve(bytes.size());
    text.starts_.clear();
    text.starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            text.starts_.push_back(text.bytes_.size());
        } else {
            text.bytes_ += c;
        }
    }
    text.starts_.push_back(text.bytes_.size());
    return text;
}

std::string RecordText::toBytes() const
{
    std::string out;
    out.reserve(bytes_.size() + 2 * lineCount());
    for (std::size_t i = 0; i < lineCount(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += rawLine(i);
    }
    return out;
}

std::string_view RecordText::rawLine(std::size_t i) const
{
    return std::string_view(bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
}

std::size_t RecordText::count() const
{
    const std::size_t lines = lineCount();
    return rawLine(lines - 1).empty() ? lines - 1 : lines;
}

std::string_view RecordText::line(std::size_t i) const { return rawLine(i); }

void RecordText::replaceLine(std::size_t i, std::string_view text)
{
    if (i >= lineCount())
        return;
    const std::size_t begin = starts_[i];
    const std::size_t oldLength = starts_[i + 1] - begin;
    bytes_.replace(begin, oldLength, text);
    const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(oldLength);
    for (std::size_t k = i + 1; k < starts_.size(); ++k)
        starts_[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts_[k]) + shift);
}

void RecordText::appendLine(std::string_view text)
{
    if (rawLine(lineCount() - 1).empty()) {
        // Fill the final empty line and open a new one after it.
        bytes_ += text;
        starts_.back() = bytes_.size();
        starts_.push_back(bytes_.size());
    } else {
        bytes_ += text;
        starts_.push_back(bytes_.size());
    }
}

void RecordText::clear() { *this = RecordText(); }

RecordText loadRecordFile(const std::string& path)
{
    return RecordText::fromBytes(base::readFileBytes(path));
}

void saveRecordFile(const std::string& path, const RecordText& text)
{
    base::writeFileAtomically(path, text.toBytes());
}

namespace {

// Where the extension starts, or npos when the file name has no dot.
std::size_t extensionStart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string csvPathFor(const std::string& path)
{
    const std::size_t dot = extensionStart(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".csv";
}

std::string lowerExtension(const std::string& path)
{
    const std::size_t dot = extensionStart(path);
    if (dot == std::string::npos)
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace records
