/*
 * Keeps job events that could not reach a register in one per-user text file and replays them
 * later. Each event becomes one tab-separated line: lineOf writes it, parseLine reads it back, and
 * field removes tabs and line breaks from the free text. spoolEvent and replaySpool both hold
 * SpoolLock while they read the whole file and write it back atomically, so programs taking turns
 * on the file do not lose each other's lines. replaySpool writes only the lines of the store it is
 * given and keeps every other line in its order.
 */
#include "EventSpool.h"

#include "Errors.h"
#include "Files.h"

#include <QFile>
#include <QStandardPaths>

#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A field of a line: tabs and line breaks would split it.
std::string field(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// The line's five fields are the register, the job key, the time, the print system's job id and
// the outcome's name, so parseLine can split on exactly four tabs.
std::string lineOf(const std::string& where, issuing::JobKey job, const issuing::JobEvent& event)
{
    return field(where) + '\t' + std::to_string(job) + '\t' + field(event.time) + '\t' + std::to_string(event.printJob)
        + '\t' + issuing::outcomeName(event.outcome) + '\n';
}

struct SpoolLine {
    std::string where;
    issuing::JobKey job = 0;
    issuing::JobEvent event;
};

std::optional<SpoolLine> parseLine(std::string_view line)
{
    std::string_view parts[5];
    for (int i = 0; i < 5; ++i) {
        // The first four fields end at a tab and the fifth runs to the end of the line. A line
        // with fewer than four tabs is rejected.
        const std::size_t tab = i < 4 ? line.find('\t') : line.size();
        if (tab == std::string_view::npos)
            return std::nullopt;
        parts[i] = line.substr(0, tab);
        line.remove_prefix(std::min(line.size(), tab + 1));
    }
    SpoolLine parsed;
    parsed.where = parts[0];
    parsed.event.time = parts[2];
    const auto outcome = issuing::parseOutcome(parts[4]);
    // The job key, the print job id and the outcome must all parse, or the whole line counts as
    // damaged.
    if (std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), parsed.job).ec != std::errc()
        || std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), parsed.event.printJob).ec != std::errc()
        || !outcome)
        return std::nullopt;
    parsed.event.outcome = *outcome;
    return parsed;
}

// The spool's lock, held while it is read and written.
class SpoolLock {
public:
    SpoolLock()
    {
        const std::filesystem::path file = spoolFile();
        std::error_code ignored;
        std::filesystem::create_directories(file.parent_path(), ignored);
        // The lock is a separate ".lock" file beside the spool. The spool itself is replaced by
        // atomic writes, so a lock taken on the spool would not outlast the replacement.
        fd_ = ::open((file.native() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw base::AppError("the spool " + base::shownPath(file) + " cannot be locked ("
                                 + base::systemReason(errno) + ")");
        // The exclusive lock is retried when a signal interrupts it. Closing the descriptor in the
        // destructor releases the lock.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~SpoolLock() { ::close(fd_); }

private:
    int fd_ = -1;
};

std::string spoolBytes()
{
    std::error_code missing;
    if (!std::filesystem::exists(spoolFile(), missing))
        return {};
    return base::readFileBytes(spoolFile());
}

} // namespace

std::filesystem::path spoolFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw base::AppError("the system names no data folder for the user");
    return std::filesystem::path(QFile::encodeName(data + QStringLiteral("/Morvel/unwritten-events")).toStdString());
}

void spoolEvent(const std::string& where, issuing::JobKey job, const issuing::JobEvent& event)
{
    const SpoolLock lock;
    // The whole spool is rewritten with the new line appended, under the lock, so a line appended
    // at the same time from another program is not dropped.
    base::writeFileAtomically(spoolFile(), spoolBytes() + lineOf(where, job, event));
}

int replaySpool(issuing::Store& store)
{
    std::error_code missing;
    // With no spool file the lock is never taken, so neither the folder nor the lock file is
    // created.
    if (!std::filesystem::exists(spoolFile(), missing))
        return 0;
    const SpoolLock lock;
    const std::string bytes = spoolBytes();
    std::string kept;
    int written = 0;
    bool failed = false;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        const auto parsed = parseLine(line);
        if (!parsed)
            continue; // a damaged line tells nothing
        // Lines are matched against the store's name as it was written, after field. Once one
        // event has failed, all the later events of this register are kept as well, so the replay
        // order stays oldest first.
        if (parsed->where != field(store.where()) || failed) {
            kept += std::string(line) + '\n';
            continue;
        }
        try {
            store.recordEvent(parsed->job, parsed->event);
            ++written;
        } catch (const std::exception&) {
            failed = true; // the rest waits, in its order
            kept += std::string(line) + '\n';
        }
    }
    // The file is rewritten only when something changed: events were written or damaged lines were
    // dropped.
    if (written > 0 || kept.size() != bytes.size())
        base::writeFileAtomically(spoolFile(), kept);
    return written;
}
