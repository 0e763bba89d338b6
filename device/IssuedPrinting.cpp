#include "IssuedPrinting.h"

#include "Errors.h"
#include "PrintSystem.h"

#include <QFile>
#include <QStandardPaths>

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

std::vector<issuing::IssueRow> issueRows(const std::vector<output::RowCard>& cards,
                                         const std::vector<issuing::IssueMark>& marks, const IssueDetails& details)
{
    const std::string time = issuing::utcNow();
    const std::string operatorName = issuing::thisOperator();
    const std::string desk = issuing::thisDesk();
    std::vector<issuing::IssueRow> rows;
    rows.reserve(cards.size() * static_cast<std::size_t>(details.copies));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const auto& cells = cards[i].texts.cells;
        issuing::IssueRow row;
        row.time = time;
        row.number = cells[0];
        row.title = cells[1];
        row.department = cells[2];
        row.name = cells[3];
        row.sides = issuedSides(details.sides);
        row.printer = details.printer;
        row.outcome = Outcome::Sent;
        if (i < marks.size() && marks[i].issued > 0) {
            row.reason = details.reprintReason;
            row.note = details.note;
        }
        row.operatorName = operatorName;
        row.desk = desk;
        row.listFile = details.listFile;
        row.listRow = cards[i].row;
        for (int copy = 0; copy < details.copies; ++copy)
            rows.push_back(row);
    }
    return rows;
}

PrintOutcome printIssuedCards(issuing::Store& store, const std::vector<issuing::IssueRow>& rows, PrintJob& job,
                              const CardPrintRequest& request, const PrintProgress& progress,
                              const CancelCheck& cancelled)
{
    issuing::JobKey key = 0;
    try {
        key = store.recordJob(rows);
    } catch (const std::exception& e) {
        job.abort();
        throw base::AppError(std::string(e.what()) + ": nothing was printed");
    }
    PrintOutcome outcome;
    try {
        outcome = printCards(job, request, progress, cancelled);
    } catch (...) {
        recordQuietly(store, key, Outcome::Failed);
        throw;
    }
    if (outcome.cancelled) {
        recordQuietly(store, key, Outcome::Cancelled);
        return outcome;
    }
    try {
        store.recordEvent(key, {issuing::utcNow(), outcome.printJob, Outcome::Sent});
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
