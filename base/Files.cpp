#include "Files.h"

#include "Errors.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

std::string cannotOpenFile(const std::string& path) { return "Cannot open file " + path; }
std::string cannotCreateFile(const std::string& path) { return "Cannot create file " + path; }

FileReader::FileReader(const std::filesystem::path& path) : path_(path.string())
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw AppError(cannotOpenFile(path_));
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && info.st_size > 0)
        size_ = static_cast<std::uint64_t>(info.st_size);
}

FileReader::~FileReader() { ::close(fd_); }

std::size_t FileReader::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw AppError(cannotOpenFile(path_));
    }
}

namespace {

// A buffer of `size` bytes to read a file into. A large one asks the system for huge
// pages first: a list of a million records then takes a few dozen page faults instead
// of tens of thousands, and the open goes several times faster.
std::string fileBuffer(size_t size)
{
    constexpr size_t HugePage = size_t {2} << 20;
    std::string bytes;
    if (size >= 2 * HugePage) {
        bytes.reserve(size);
        const auto start = reinterpret_cast<uintptr_t>(bytes.data());
        const uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
        const uintptr_t end = (start + size) & ~(HugePage - 1);
        if (end > first)
            ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    bytes.resize(size);
    return bytes;
}

} // namespace

std::string readFileBytes(const std::filesystem::path& path)
{
    FileReader file(path);
    // Read straight into a buffer of the file's size; a file that grows meanwhile is
    // read to its end all the same.
    std::string bytes = fileBuffer(static_cast<size_t>(file.size()));
    size_t used = 0;
    char chunk[1 << 16];
    for (;;) {
        const bool intoBuffer = used < bytes.size();
        char* target = intoBuffer ? bytes.data() + used : chunk;
        const size_t room = intoBuffer ? bytes.size() - used : sizeof chunk;
        const size_t n = file.read(target, room);
        if (n == 0)
            break;
        if (!intoBuffer) {
            bytes.resize(used);
            bytes.append(chunk, n);
        }
        used += n;
    }
    bytes.resize(used);
    return bytes;
}

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    writeFileAtomically(path, [bytes](const ByteSink& write) { write(bytes); });
}

void writeFileAtomically(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce)
{
    // A directory or an unwritable target must fail before anything is written.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw AppError(cannotCreateFile(path.string()));

    std::filesystem::path temp = path;
    temp += ".XXXXXX";
    std::string pattern = temp.string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        throw AppError(cannotCreateFile(path.string()));

    // Keep the permissions of the file being replaced; a new file gets the usual 0666
    // less the umask instead of mkstemp's 0600.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }

    try {
        produce([&](std::string_view piece) {
            if (!writeAll(fd, piece))
                throw AppError(cannotCreateFile(path.string()));
        });
    } catch (...) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw;
    }
    const bool ok = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed || ::rename(pattern.c_str(), path.c_str()) != 0) {
        ::unlink(pattern.c_str());
        throw AppError(cannotCreateFile(path.string()));
    }
}

} // namespace base
