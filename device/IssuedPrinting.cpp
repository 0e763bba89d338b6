#include "IssuedPrinting.h"

#include "Errors.h"
#include "PrintSystem.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <exception>
#include <future>

using issuing::Outcome;

namespace {

issuing::Sides issuedSides(output::Sides sides)
{
    switch (sides) {
    case output::Sides::Front: return issuing::Sides::Front;
    case output::Sides::Back: return issuing::Sides::Back;
    case output::Sides::Both: return issuing::Sides::Both;
    }
    return issuing::Sides::Front;
}

Outcome outcomeOf(print_system::JobState state)
{
    using print_system::JobState;
    switch (state) {
    case JobState::Pending:
    case JobState::Processing: return Outcome::Pending;
    case JobState::Held:
    case JobState::Stopped: return Outcome::Held;
    case JobState::Cancelled: return Outcome::Cancelled;
    case JobState::Aborted: return Outcome::Aborted;
    case JobState::Completed: return Outcome::Completed;
    case JobState::Forgotten: break;
    }
    return Outcome::Unknown;
}

// A job's rows, written on a thread of their own while the pages are drawn: the one
// fsync a job's rows cost then adds nothing to its time.
class RowsBeingWritten {
public:
    RowsBeingWritten(issuing::Store& store, const std::vector<issuing::IssueRow>& rows)
        : writing_(std::async(std::launch::async, [&store, &rows] { return store.recordJob(rows); }))
    {
    }

    // Throws the register's failure once the writing has ended with one; never waits.
    void throwIfFailed()
    {
        if (writing_.valid() && writing_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            settle();
        if (failure_)
            std::rethrow_exception(failure_);
    }
    // Waits for the rows; throws the register's failure.
    issuing::JobKey key()
    {
        settle();
        if (failure_)
            std::rethrow_exception(failure_);
        return key_;
    }
    // Waits for the rows: their job's key, or nothing when they could not be written.
    std::optional<issuing::JobKey> written()
    {
        settle();
        return failure_ ? std::nullopt : std::optional(key_);
    }

private:
    void settle()
    {
        if (!writing_.valid())
            return;
        try {
            key_ = writing_.get();
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    std::future<issuing::JobKey> writing_; // waited for when it goes
    issuing::JobKey key_ = 0;
    std::exception_ptr failure_;
};

// The print job, sent only once its rows are written. A register that could not write
// them stops the job at the next page, and nothing of it is sent.
class RecordedJob : public PrintJob {
public:
    RecordedJob(PrintJob& job, RowsBeingWritten& rows) : job_(job), rows_(rows) {}

    QPainter& painter() override { return job_.painter(); }
    void newPage() override
    {
        rows_.throwIfFailed();
        job_.newPage();
    }
    void end() override
    {
        rows_.key();
        job_.end();
    }
    void abort() override { job_.abort(); }
    QRectF paper() override { return job_.paper(); }
    std::string note() const override { return job_.note(); }
    int printSystemJob() const override { return job_.printSystemJob(); }

private:
    PrintJob& job_;
    RowsBeingWritten& rows_;
};

// News of a job that already failed or was cancelled: when even that cannot be written,
// the rows show as unknown, and the failure the operator sees is the job's own.
void recordQuietly(issuing::Store& store, issuing::JobKey job, Outcome outcome)
{
    try {
        store.recordEvent(job, {issuing::utcNow(), 0, outcome});
    } catch (const std::exception&) {
    }
}

} // namespace

std::string standardRegisterFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        throw base::AppError("the register has no place: the system names no data folder for the user");
    return QFile::encodeName(data + QStringLiteral("/Morvel/register.sqlite")).toStdString();
}

std::optional<std::string> registerSpec(const layout::Options& options, const std::filesystem::path& settingsFolder,
                                        const std::string& given)
{
    if (!given.empty())
        return given;
    const std::string on = options.get(layout::RegisterOption, "on");
    if (on == "off" || on == "0")
        return std::nullopt;
    const std::string database = options.get(layout::RegisterDatabaseOption);
    if (database.empty())
        return standardRegisterFile();
    if (issuing::isServerAddress(database) || std::filesystem::path(database).is_absolute())
        return database;
    return (settingsFolder / database).native();
}

std::vector<issuing::IssueMark> cardMarks(issuing::Store& store, const output::CardList& cards)
{
    std::vector<std::string> numbers;
    numbers.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        numbers.push_back(cards.serviceNumber(i));
    return store.marks(numbers);
}

std::optional<std::string> dayStartTime(const std::string& day, bool dayAfter)
{
    const QDate date = QDate::fromString(QString::fromStdString(day), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    const QDateTime start = (dayAfter ? date.addDays(1) : date).startOfDay();
    return start.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
}

std::vector<issuing::IssueRow> issueRows(const output::CardList& cards,
                                         const std::vector<issuing::IssueMark>& marks, const IssueDetails& details)
{
    const std::string time = issuing::utcNow();
    const std::string operatorName = issuing::thisOperator();
    const std::string desk = issuing::thisDesk();
    std::vector<issuing::IssueRow> rows;
    rows.reserve(cards.size() * static_cast<std::size_t>(details.copies));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const output::RowCard card = cards.card(i);
        const auto& cells = card.texts.cells;
        issuing::IssueRow row;
        row.time = time;
        row.number = cells[0];
        row.title = cells[1];
        row.department = cells[2];
        row.name = cells[3];
        row.sides = issuedSides(details.sides);
        row.printer = details.printer;
        row.outcome = Outcome::Sent;
        if (i < marks.size() && marks[i].isIssued()) {
            row.reason = details.reprintReason;
            row.note = details.note;
        }
        row.operatorName = operatorName;
        row.desk = desk;
        row.listFile = details.listFile;
        row.listRow = card.row;
        for (int copy = 0; copy < details.copies; ++copy)
            rows.push_back(row);
    }
    return rows;
}

PrintOutcome printIssuedCards(issuing::Store& store, const std::vector<issuing::IssueRow>& rows, PrintJob& job,
                              const CardPrintRequest& request, const PrintProgress& progress,
                              const CancelCheck& cancelled)
{
    RowsBeingWritten writing(store, rows);
    RecordedJob recorded(job, writing);
    PrintOutcome outcome;
    try {
        outcome = printCards(recorded, request, progress, cancelled);
    } catch (...) {
        // Nothing was sent.
        if (const auto key = writing.written()) {
            recordQuietly(store, *key, Outcome::Failed);
            throw;
        }
        // The rows could not be written: that is why.
        try {
            writing.key();
        } catch (const std::exception& e) {
            throw base::AppError(std::string(e.what()) + ": nothing was printed");
        }
        throw;
    }
    // Sent only once its rows were written, so the key is there unless it was cancelled.
    const auto key = writing.written();
    if (outcome.cancelled) {
        if (key)
            recordQuietly(store, *key, Outcome::Cancelled);
        return outcome;
    }
    try {
        store.recordEvent(*key, {issuing::utcNow(), outcome.printJob, Outcome::Sent});
    } catch (const std::exception& e) {
        outcome.note += (outcome.note.empty() ? "" : "; ") + std::string("the job ")
            + std::to_string(outcome.printJob) + " was sent, but " + e.what() + ": its cards show as unknown";
    }
    return outcome;
}

std::vector<RefreshedJob> refreshOutcomes(issuing::Store& store)
{
    const std::vector<issuing::UnfinishedJob> unfinished = store.unfinishedJobs(issuing::thisDesk());
    std::vector<int> ids;
    for (const auto& job : unfinished)
        ids.push_back(job.printJob);
    const std::vector<print_system::JobState> states = print_system::jobStates(ids);
    std::vector<RefreshedJob> refreshed;
    for (std::size_t i = 0; i < unfinished.size(); ++i) {
        const Outcome now = outcomeOf(states[i]);
        if (now != unfinished[i].outcome)
            store.recordEvent(unfinished[i].job, {issuing::utcNow(), unfinished[i].printJob, now});
        refreshed.push_back({unfinished[i], now});
    }
    return refreshed;
}
