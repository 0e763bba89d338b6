#pragma once
// Whole-file reads and all-or-nothing writes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace base {

// A file open for reading, read piece by piece; closed with the object.
class FileReader {
public:
    // Throws AppError("Cannot open file <path>") when the file cannot be opened.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads up to `size` bytes into `buffer`; answers how many, 0 at the end of the file.
    // Throws AppError("Cannot open file <path>") when the file cannot be read.
    std::size_t read(char* buffer, std::size_t size);
    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }
    int descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string path_;
};

// The file's bytes. Throws AppError("Cannot open file <path>") when it cannot be read.
std::string readFileBytes(const std::filesystem::path& path);

// Takes the next piece of a file being written.
using ByteSink = std::function<void(std::string_view)>;

// Writes the bytes to a temporary file beside `path`, flushes it to disk and renames
// it over `path`, so the old file stays whole when anything fails on the way.
// Throws AppError("Cannot create file <path>") on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
// The same for content made piece by piece: `produce` hands the pieces to the sink it
// is given. An exception from `produce` leaves the old file as it was and passes on.
void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce);

} // namespace base
