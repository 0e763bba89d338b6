#pragma once
// Whole-file reads and all-or-nothing writes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace base {

// The largest files the program reads.
inline constexpr std::uint64_t RecordFileLimit = std::uint64_t(2) << 30;   // record files, workbooks: 2 GB
inline constexpr std::uint64_t SettingsFileLimit = std::uint64_t(1) << 20; // the settings files: 1 MB

// Which file a name stood for: its device and inode.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A regular file open for reading, read piece by piece; closed with the object. It is
// opened without blocking, so a FIFO or a device named as a file is refused at once
// rather than waited on or read without end, and no more than `limit` bytes are read.
// With `Links::NotFollowed`, a name that is a symbolic link is refused too.
// Throws AppError("Cannot open file <path> (<reason>)"): the system's reason, "not a
// regular file", "a symbolic link" or "larger than 2 GB".
class FileReader {
public:
    enum class Links { Followed, NotFollowed };
    explicit FileReader(const std::filesystem::path& path, std::uint64_t limit = RecordFileLimit,
                        Links links = Links::Followed);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Reads up to `size` bytes into `buffer`; answers how many, 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t size);
    // Goes back to the start of the file, for a second pass over it.
    void rewind();
    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }
    // The file opened.
    FileIdentity identity() const { return identity_; }
    int descriptor() const { return fd_; }
    // Reads the rest of the file.
    std::string readAll();

private:
    [[noreturn]] void fail(const std::string& reason) const;

    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t limit_;
    std::uint64_t read_ = 0;
    FileIdentity identity_;
    std::filesystem::path path_;
};

// The bytes of the regular file `path`, at most `limit` of them. The file is opened
// without blocking, so a FIFO or a device named as a file is refused at once rather
// than waited on or read without end. Throws AppError("Cannot open file <path>
// (<reason>)"): the system's reason, "not a regular file" or "larger than 2 GB".
std::string readFileBytes(const std::filesystem::path& path, std::uint64_t limit = RecordFileLimit);

// Writes `bytes` to `path`, whole or not at all:
// - a regular file (or a new one) is written to a temporary file beside it, mode 0600
//   until complete, flushed to disk and renamed over it; the file replaced keeps its
//   mode, owner and group (as far as the system lets the user keep them);
// - a symbolic link is followed, and the file it leads to is the one replaced;
// - a character device or a FIFO (/dev/null, /dev/stdout, a pipe) is written through;
// - a regular file with more than one hard link, or one whose folder forbids creating
//   the temporary file, is rewritten in place once the new content is ready;
// - anything else (a directory, a socket, a block device) is refused.
// A temporary file is removed when the process is ended by SIGTERM, SIGINT, SIGHUP or
// SIGXFSZ. Throws AppError("Cannot create file <path> (<reason>)") on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Takes the next piece of a file being written.
using ByteSink = std::function<void(std::string_view)>;
// The same for content made piece by piece: `produce` hands the pieces to the sink it
// is given. An exception from `produce` leaves the old file as it was and passes on.
void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce);

// A temporary file of the program's own: made from `pattern`, a path ending in XXXXXX,
// with mode 0600. It is removed with the object, unless kept, and when the process is
// ended by SIGTERM, SIGINT, SIGHUP or SIGXFSZ. A file that cannot be made leaves fd()
// below 0 and error() the errno.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string pattern);
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // Closes the file; false when the system reports an error (a delayed write failing).
    bool close();
    // The file has its final name: nothing to remove any more.
    void keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool kept_ = false;
    struct CleanupSlot* slot_ = nullptr;
};

// Stand-ins for tests, where the real file system cannot show a case (the tests may run
// as root, whom a read-only folder does not stop).
struct FileTestHooks {
    // When not 0, creating a temporary file fails with this errno value.
    int temporaryFileError = 0;
    // Called with the temporary file's path once it holds all its bytes, before it gets
    // its final mode and name.
    std::function<void(const std::filesystem::path&)> temporaryFileWritten;
};
void setFileTestHooks(FileTestHooks hooks);

} // namespace base
