/*
 * writeData collects Qt's writes in gathered_ and passes them to flushGathered once 64 KiB have
 * built up. flushGathered writes them to the temporary file's descriptor, adds the bytes to
 * written_ and keeps the first errno in writeErrno_. After a failure, every later write returns
 * -1. verify() flushes what is left, syncs the file, compares its size on disk with written_, and
 * reads the header and the last bytes back through readAt.
 */
#include "PdfFile.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The amount gathered before a real write: 65536 bytes.
constexpr std::size_t GatherBytes = 1 << 16;

std::string reasonOf(int error) { return std::strerror(error); }

// Reads up to `size` bytes at `offset`.
std::string readAt(int fd, off_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    std::size_t used = 0;
    while (used < size) {
        const ssize_t n = ::pread(fd, bytes.data() + used, size - used, offset + static_cast<off_t>(used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    // A short read, at end of file or on an error, shrinks the result, so the caller's comparison
    // fails rather than matching padding.
    bytes.resize(used);
    return bytes;
}

} // namespace

PdfFile::PdfFile(const QString& folder) : file_(QFile::encodeName(folder).toStdString() + "/morvel-cards-XXXXXX")
{
    if (file_.fd() < 0)
        throw base::AppError("cannot make the PDF of the job in " + QFile::encodeName(folder).toStdString() + " ("
                             + reasonOf(file_.error()) + ")");
    // Unbuffered sends each of Qt's writes straight to writeData, which does the gathering itself.
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 PdfFile::writeData(const char* data, qint64 length)
{
    if (writeErrno_ != 0)
        return -1;
    gathered_.append(data, static_cast<std::size_t>(length));
    if (gathered_.size() >= GatherBytes && !flushGathered())
        return -1;
    return length;
}

bool PdfFile::flushGathered()
{
    std::size_t done = 0;
    while (done < gathered_.size() && writeErrno_ == 0) {
        const ssize_t n = ::write(file_.fd(), gathered_.data() + done, gathered_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            writeErrno_ = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<std::size_t>(n);
    }
    written_ += static_cast<qint64>(done);
    // After a failure the unwritten rest is dropped; the kept errno makes verify() report it.
    gathered_.clear();
    return writeErrno_ == 0;
}

std::optional<std::string> PdfFile::verify()
{
    if (!flushGathered())
        return reasonOf(writeErrno_);
    if (::fsync(file_.fd()) != 0)
        return reasonOf(errno);
    struct stat info {};
    if (::fstat(file_.fd(), &info) != 0)
        return reasonOf(errno);
    if (info.st_size != written_)
        return "the PDF on disk is " + std::to_string(info.st_size) + " bytes, not the "
            + std::to_string(written_) + " written";
    // A PDF starts with its header and ends with "%%EOF" after the cross-reference
    // offset; a writer that stopped half-way leaves no such end.
    const std::string head = readAt(file_.fd(), 0, 5);
    // The tail is the last 64 bytes, or the whole file when it is shorter: 1000 bytes written
    // gives bytes 936 to 999, and 40 bytes written gives bytes 0 to 39.
    const std::size_t tailSize = static_cast<std::size_t>(std::min<qint64>(written_, 64));
    const std::string tail = readAt(file_.fd(), static_cast<off_t>(written_) - static_cast<off_t>(tailSize), tailSize);
    // Trailing CR and LF are cut so that "%%EOF\r\n" still counts as the end; a tail made only of
    // line breaks leaves an empty view, which then fails the check.
    const std::string_view end = std::string_view(tail).substr(0, tail.find_last_not_of("\r\n") + 1);
    if (head != "%PDF-" || !end.ends_with("%%EOF") || tail.find("startxref") == std::string::npos)
        return std::string("the PDF is incomplete");
    return std::nullopt;
}
