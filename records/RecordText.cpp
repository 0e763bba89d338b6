#include "RecordText.h"

#include "Files.h"

#include <cstring>

namespace records {

RecordText::RecordText() : bytes_(std::make_shared<std::string>()), starts_ {0, 0} {}

RecordText RecordText::fromBytes(std::string bytes)
{
    // The line breaks are squeezed out in place, so a large file is held once.
    RecordText text;
    std::size_t breaks = 0;
    for (const char c : bytes)
        breaks += (c == '\r' || c == '\n');
    text.starts_.clear();
    text.starts_.reserve(breaks + 2);
    text.starts_.push_back(0);

    char* const data = bytes.data();
    const std::size_t size = bytes.size();
    auto find = [&](char c, std::size_t from, std::size_t to) {
        const void* found = std::memchr(data + from, c, to - from);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - data) : to;
    };
    std::size_t read = 0, written = 0;
    std::size_t lf = find('\n', 0, size);
    while (read < size) {
        if (lf < read)
            lf = find('\n', read, size);
        // A lone CR also ends a line: look for one before the next LF.
        const std::size_t end = find('\r', read, lf);
        std::memmove(data + written, data + read, end - read);
        written += end - read;
        if (end == size)
            break;
        text.starts_.push_back(written);
        read = end + 1;
        if (data[end] == '\r' && read < size && data[read] == '\n')
            ++read;
    }
    bytes.resize(written);
    text.starts_.push_back(written);
    *text.bytes_ = std::move(bytes);
    return text;
}

std::string RecordText::toBytes() const
{
    std::string out;
    out.reserve(bytes_->size() + 2 * lineCount());
    for (std::size_t i = 0; i < lineCount(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += rawLine(i);
    }
    return out;
}

std::string_view RecordText::rawLine(std::size_t i) const
{
    return std::string_view(*bytes_).substr(starts_[i], starts_[i + 1] - starts_[i]);
}

std::string& RecordText::ownBytes()
{
    if (bytes_.use_count() > 1)
        bytes_ = std::make_shared<std::string>(*bytes_);
    return *bytes_;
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
    ownBytes().replace(begin, oldLength, text);
    const auto shift = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(oldLength);
    for (std::size_t k = i + 1; k < starts_.size(); ++k)
        starts_[k] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts_[k]) + shift);
}

void RecordText::appendLine(std::string_view text)
{
    std::string& bytes = ownBytes();
    const bool finalLineEmpty = rawLine(lineCount() - 1).empty();
    bytes += text;
    if (finalLineEmpty) // fill the final empty line and open a new one after it
        starts_.back() = bytes.size();
    starts_.push_back(bytes.size());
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
