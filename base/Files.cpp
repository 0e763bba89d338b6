#include "Files.h"

#include "Errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace base {

namespace fs = std::filesystem;

namespace {

FileTestHooks& fileHooks()
{
    static FileTestHooks hooks;
    return hooks;
}

// Closes a descriptor when it goes out of scope, unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; false when the system reports an error (a delayed write failing).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string sizeText(std::uint64_t bytes)
{
    if (bytes >= (1u << 30) && bytes % (1u << 30) == 0)
        return std::to_string(bytes >> 30) + " GB";
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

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

// The umask at start-up, for a system without /proc. Read here, before main and so
// before any thread exists: between the two calls the mask is briefly another one.
const mode_t StartupUmask = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}();

// The process's umask. umask() can only be read by setting it, which would open a moment
// in which files that other threads create get the wrong mode; /proc tells it as it is.
mode_t currentUmask()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return StartupUmask;
    Descriptor status(fd);
    char text[4096];
    size_t used = 0;
    for (ssize_t n; used + 1 < sizeof text && (n = ::read(fd, text + used, sizeof text - 1 - used)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        used += static_cast<size_t>(n);
    }
    text[used] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line)
        return StartupUmask;
    return static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
}

// ---- Temporary files removed when a signal ends the process

enum SlotState { Free, Filling, Armed };

} // namespace

// The temporary files being written, in a fixed table the signal handler can read
// without allocating or locking.
struct CleanupSlot {
    std::atomic<int> state {Free};
    char path[PATH_MAX] {};
};

namespace {

CleanupSlot cleanupSlots[16];

constexpr int EndingSignals[] {SIGTERM, SIGINT, SIGHUP, SIGXFSZ};

// Async-signal-safe: unlink() and raise() only.
void removeTemporaryFilesAndEnd(int signal)
{
    for (CleanupSlot& slot : cleanupSlots)
        if (slot.state.load() == Armed)
            ::unlink(slot.path);
    // SA_RESETHAND has put the default action back: once this handler returns, the signal
    // raised again ends the process as it would have without the cleanup.
    ::raise(signal);
}

void installCleanupHandlers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int signal : EndingSignals) {
            // A handler of the program's own, or a signal ignored (nohup), stays as it is.
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = removeTemporaryFilesAndEnd;
            sigemptyset(&action.sa_mask);
            for (const int other : EndingSignals)
                sigaddset(&action.sa_mask, other);
            action.sa_flags = SA_RESETHAND;
            ::sigaction(signal, &action, nullptr);
        }
    });
}

// Holds back the ending signals while a temporary file is created and registered, so
// none can end the process between the two and leave the file behind.
class EndingSignalsHeld {
public:
    EndingSignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : EndingSignals)
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// ---- Writing

[[noreturn]] void failCreating(const fs::path& path, int error)
{
    throw AppError(cannotCreateFile(path, systemReason(error)));
}

// The name the write replaces: `path`, or the file its chain of symbolic links ends at
// (which need not exist yet).
fs::path linkTarget(const fs::path& path)
{
    fs::path name = path;
    for (int hops = 0; hops < 40; ++hops) {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(name.c_str(), link, sizeof link);
        if (n < 0) // not a link, or no such name: the chain ends here
            return name;
        if (static_cast<size_t>(n) == sizeof link)
            failCreating(path, ENAMETOOLONG);
        const fs::path next(std::string(link, static_cast<size_t>(n)));
        name = next.is_absolute() ? next : name.parent_path() / next;
    }
    failCreating(path, ELOOP);
}

using Producer = std::function<void(const ByteSink&)>;

// The whole content at once, for the writes that need it complete before they begin.
std::string collect(const Producer& produce)
{
    std::string bytes;
    produce([&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

// A device or a FIFO takes the bytes as they come, like a shell's redirection.
void writeThrough(const fs::path& path, const Producer& produce)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        failCreating(path, errno);
    Descriptor out(fd);
    produce([&](std::string_view piece) {
        if (!writeAll(fd, piece))
            failCreating(path, errno);
    });
    if (!out.close())
        failCreating(path, errno);
}

// Rewrites the regular file `target` in place. This keeps every hard link to it and
// needs no right to create files in its folder, but gives up the all-or-nothing write:
// the new content is complete in memory and the disk space for it is reserved before
// the first old byte is overwritten, so only a failing disk or a kill in the middle of
// the write can leave the file part old, part new.
void rewriteInPlace(const fs::path& path, const fs::path& target, std::string_view bytes)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        failCreating(path, errno);
    Descriptor file(fd);
    const auto size = static_cast<off_t>(bytes.size());
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS
        && errno != EINVAL)
        failCreating(path, errno);
    if (!writeAll(fd, bytes) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0 || !file.close())
        failCreating(path, errno);
}

// Makes a rename in `folder` lasting; a failure leaves the rename done all the same.
void syncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes a temporary file beside `target` and renames it over `target`. `old` is the
// file being replaced, nullptr for a new file.
void replace(const fs::path& path, const fs::path& target, const Producer& produce, const struct stat* old)
{
    TemporaryFile temp(target.native() + ".XXXXXX");
    if (temp.fd() < 0) {
        const int error = temp.error();
        // A folder that forbids new files, holding a file the user may write.
        if (old && (error == EACCES || error == EPERM || error == EROFS)) {
            rewriteInPlace(path, target, collect(produce));
            return;
        }
        failCreating(path, error);
    }
    produce([&](std::string_view piece) {
        if (!writeAll(temp.fd(), piece))
            failCreating(path, errno);
    });
    if (::fsync(temp.fd()) != 0)
        failCreating(path, errno);
    if (fileHooks().temporaryFileWritten)
        fileHooks().temporaryFileWritten(temp.path());

    if (old) {
        // Owner and group first, as a change of owner clears set-ID bits the mode restores.
        // Only root may give a file away; a user may still keep a group of their own.
        if (::fchown(temp.fd(), old->st_uid, old->st_gid) != 0 && ::fchown(temp.fd(), -1, old->st_gid) != 0) {
            // The file becomes the user's own, as any file they write.
        }
        ::fchmod(temp.fd(), old->st_mode & 07777);
    } else {
        ::fchmod(temp.fd(), 0666 & ~currentUmask());
    }
    if (!temp.close())
        failCreating(path, errno);
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        failCreating(path, errno);
    temp.keep();
    syncFolder(target.parent_path());
}

} // namespace

TemporaryFile::TemporaryFile(std::string pattern) : path_(std::move(pattern))
{
    installCleanupHandlers();
    EndingSignalsHeld held;
    if (fileHooks().temporaryFileError != 0) {
        error_ = fileHooks().temporaryFileError;
        return;
    }
    fd_ = ::mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    for (CleanupSlot& slot : cleanupSlots) {
        int expected = Free;
        if (path_.size() < sizeof slot.path && slot.state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(slot.path, path_.c_str(), path_.size() + 1);
            slot.state.store(Armed);
            slot_ = &slot;
            break;
        }
    }
}

TemporaryFile::~TemporaryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!kept_ && error_ == 0)
        ::unlink(path_.c_str());
    if (slot_)
        slot_->state.store(Free);
}

bool TemporaryFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
}

FileReader::FileReader(const fs::path& path, std::uint64_t limit, Links links) : limit_(limit), path_(path)
{
    // Without blocking: opening a FIFO would otherwise wait for a writer.
    const int noFollow = links == Links::NotFollowed ? O_NOFOLLOW : 0;
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow);
    if (fd_ < 0)
        fail(noFollow && errno == ELOOP ? "a symbolic link, which is not followed" : systemReason(errno));
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        fail(systemReason(errno));
    if (S_ISDIR(info.st_mode))
        fail(systemReason(EISDIR));
    if (!S_ISREG(info.st_mode))
        fail("not a regular file");
    size_ = static_cast<std::uint64_t>(info.st_size);
    identity_ = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    if (size_ > limit_)
        fail("larger than " + sizeText(limit_));
}

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void FileReader::fail(const std::string& reason) const { throw AppError(cannotOpenFile(path_, reason)); }

std::size_t FileReader::read(char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(systemReason(errno));
        }
        // A file that grows meanwhile (or a file of the kernel's, whose size says 0) is
        // read on to its end, within the limit.
        read_ += static_cast<std::uint64_t>(n);
        if (read_ > limit_)
            fail("larger than " + sizeText(limit_));
        return static_cast<std::size_t>(n);
    }
}

void FileReader::rewind()
{
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        fail(systemReason(errno));
    read_ = 0;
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

std::string readFileBytes(const fs::path& path, std::uint64_t limit)
{
    return FileReader(path, limit).readAll();
}

std::string FileReader::readAll()
{
    // Read straight into a buffer of the file's size, and on past it for a file that
    // grew meanwhile.
    std::string bytes = fileBuffer(static_cast<size_t>(size_ - std::min(size_, read_)));
    size_t used = 0;
    char chunk[1 << 16];
    for (;;) {
        const bool intoBuffer = used < bytes.size();
        char* target = intoBuffer ? bytes.data() + used : chunk;
        const size_t room = intoBuffer ? bytes.size() - used : sizeof chunk;
        const size_t n = read(target, room);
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

void writeFileAtomically(const fs::path& path, std::string_view bytes)
{
    writeFileAtomically(path, [bytes](const ByteSink& write) { write(bytes); });
}

void writeFileAtomically(const fs::path& path, const Producer& produce)
{
    // What the name stands for, through any links; a missing file is made anew.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
            writeThrough(path, produce);
            return;
        }
        if (S_ISDIR(info.st_mode))
            failCreating(path, EISDIR);
        if (!S_ISREG(info.st_mode))
            throw AppError(cannotCreateFile(path, "not a regular file, a character device or a FIFO"));
    }

    const fs::path target = linkTarget(path);
    struct stat old {};
    if (::lstat(target.c_str(), &old) != 0) {
        if (errno != ENOENT)
            failCreating(path, errno);
        replace(path, target, produce, nullptr);
    } else if (!S_ISREG(old.st_mode)) { // changed since it was looked at
        throw AppError(cannotCreateFile(path, "not a regular file"));
    } else if (old.st_nlink > 1) {
        // A new file renamed over one of its names would split it from the others.
        rewriteInPlace(path, target, collect(produce));
    } else {
        replace(path, target, produce, &old);
    }
}

void setFileTestHooks(FileTestHooks hooks) { fileHooks() = std::move(hooks); }

} // namespace base
