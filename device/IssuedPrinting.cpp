/*
 * Connects the issuing register to printing. It finds and opens the register (replaying the
 * spool), plans each card against the register's marks, and builds one row for each card and copy.
 * printIssuedCards starts writing the rows on another thread through RowsBeingWritten and hands
 * printCards a RecordedJob. That wrapper checks the writing at each new page and waits for it
 * before the job is ended, so the job is sent only after its rows exist. Afterwards the job's
 * event (sent, cancelled or failed) is recorded, falling back to the spool. refreshOutcomes later
 * turns print system states into outcomes.
 */
#include "IssuedPrinting.h"

#include "EventSpool.h"
#include "Errors.h"
#include "PrintSystem.h"
#include "Seams.h"

#include <QFile>
#include <QStandardPaths>

#include <charconv>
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

// Pending and Processing both count as pending, and Held and Stopped both count as held.
// Forgotten, or any value outside the switch, gives Unknown.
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
    // The task captures the store, rows and context by reference, so they must outlive this
    // object. The store is used from the writing thread meanwhile.
    RowsBeingWritten(issuing::Store& store, const std::vector<issuing::IssueRow>& rows,
                     const issuing::PlanContext& context)
        : writing_(std::async(std::launch::async, [&store, &rows, &context] {
            const issuing::JobKey key = store.recordJob(rows, &context);
            seams::reach("rows-written");
            return key;
        }))
    {
    }

    // Throws the register's failure once the writing has ended with one; never waits.
    void throwIfFailed()
    {
        // A zero-second wait only polls: settle runs once the writing is ready, so a new page
        // never blocks on the register.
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
        // The future can be read only once. Later calls find it invalid and reuse the stored key
        // or failure, so every caller sees the same result.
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
        // A failed write surfaces at the next page, which makes printCards abort the job before
        // anything is sent.
        rows_.throwIfFailed();
        job_.newPage();
    }
    void end() override
    {
        // The rows are waited for before the job is ended. If they failed, key throws and the real
        // job's end is never reached.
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
// it waits in the spool for the register's next opening, and the failure the operator
// sees is the job's own.
void recordQuietly(issuing::Store& store, issuing::JobKey job, Outcome outcome)
{
    // The event carries no print system job id (0), since the job never reached the print system.
    const issuing::JobEvent event {issuing::utcNow(), 0, outcome};
    try {
        store.recordEvent(job, event);
    } catch (const std::exception&) {
        try {
            // A failure to spool is swallowed, so the exception that propagates is still the job's
            // own.
            spoolEvent(store.where(), job, event);
        } catch (const std::exception&) {
        }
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
    // The register is on unless register= is "off" or "0".
    if (on == "off" || on == "0")
        return std::nullopt;
    const std::string database = options.get(layout::RegisterDatabaseOption);
    if (database.empty())
        return standardRegisterFile();
    if (issuing::isServerAddress(database) || std::filesystem::path(database).is_absolute())
        return database;
    // A relative name is joined to the settings folder: "reg.sqlite" with the folder /etc/m gives
    // /etc/m/reg.sqlite. Server addresses and absolute paths are returned as they are.
    return (settingsFolder / database).native();
}

OpenedRegister openRegister(const std::string& spec, const layout::Options& options, bool forReading)
{
    OpenedRegister opened;
    opened.store = issuing::openStore(spec, &opened.made, registerTimeout(options), forReading);
    // Spooled events are replayed only into a register opened for writing.
    if (!forReading)
        opened.replayed = replaySpool(*opened.store);
    return opened;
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
    if (!issuing::isDate(day))
        return std::nullopt;
    const auto start = issuing::localDayStart(day, dayAfter);
    // A valid date whose start localDayStart cannot give becomes an empty string, meaning no
    // bound, rather than nothing.
    return start ? *start : std::string();
}

std::string deskName(const layout::Options& options)
{
    const std::string desk = options.get(layout::DeskOption);
    // An empty desk= falls back to issuing::thisDesk.
    return desk.empty() ? issuing::thisDesk() : base::shownPath(desk);
}

issuing::PlanContext planContext(issuing::Store& store, const layout::Options& options)
{
    issuing::PlanContext context;
    context.desk = deskName(options);
    context.operatorName = issuing::thisOperator();
    context.dayStart = issuing::localDayStart(issuing::localToday()).value_or(std::string());
    context.desksLastJob = store.desksLastJob(context.desk, context.operatorName);
    return context;
}

issuing::Validity cardValidity(const layout::Options& options)
{
    std::string reason;
    const auto validity
        = issuing::parseValidity(options.get(layout::ValidityOption), options.get(layout::ValidityFieldOption), &reason);
    if (!validity)
        throw base::AppError("Options.ini: " + reason);
    return *validity;
}

int registerTimeout(const layout::Options& options)
{
    const std::string text = options.get(layout::RegisterTimeoutOption);
    int seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // Only a whole integer from 1 to 3600 is taken. For example, "90" gives 90, while "90s", "0"
    // or "5000" give the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600)
        return issuing::DefaultTimeoutSeconds;
    return seconds;
}

std::vector<std::size_t> CardsPlan::reprints() const
{
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < cards.size(); ++i)
        if (cards[i].kind == issuing::CardKind::Reprint)
            positions.push_back(i);
    return positions;
}

CardsPlan planJob(issuing::Store& store, const output::CardList& cards, output::Sides sides,
                  const issuing::PlanContext& context)
{
    CardsPlan plan;
    plan.marks = cardMarks(store, cards);
    std::vector<std::string> numbers;
    numbers.reserve(cards.size());
    for (std::size_t i = 0; i < cards.size(); ++i)
        numbers.push_back(cards.serviceNumber(i));
    // The numbers and the marks share the cards' indexes, so planCards can pair them by position.
    plan.cards = issuing::planCards(numbers, plan.marks, issuedSides(sides), context);
    return plan;
}

std::vector<std::size_t> withoutReprints(const CardsPlan& plan)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < plan.cards.size(); ++i)
        if (plan.cards[i].kind != issuing::CardKind::Reprint)
            kept.push_back(i);
    return kept;
}

std::vector<issuing::IssueRow> issueRows(const output::CardList& cards, const CardsPlan& plan,
                                         const IssueDetails& details, const issuing::PlanContext& context)
{
    const std::string time = issuing::utcNow();
    const std::string today = issuing::localToday();
    std::vector<issuing::IssueRow> rows;
    // Each card gives `copies` identical rows next to each other: 3 cards with copies=2 give 6
    // rows.
    rows.reserve(cards.size() * static_cast<std::size_t>(details.copies));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const output::RowCard card = cards.card(i);
        const auto& cells = card.texts.cells;
        const issuing::PlannedCard& planned = plan.cards.at(i);
        issuing::IssueRow row;
        row.time = time;
        // The first four cells of a record are taken as the number, title, department and name.
        row.number = cells[0];
        row.title = cells[1];
        row.department = cells[2];
        row.name = cells[3];
        row.sides = issuedSides(details.sides);
        row.printer = details.printer;
        row.outcome = Outcome::Sent;
        row.issue = planned.issue;
        row.kind = planned.kind;
        // A card printed on its other side repeats the newest recorded card's reason and last
        // valid day instead of computing new ones.
        if (planned.kind == issuing::CardKind::OtherSide) {
            const issuing::CardFacts* card = plan.marks.at(i).newest();
            row.reason = card->reason;
            row.validUntil = card->validUntil;
        } else {
            if (planned.kind == issuing::CardKind::Reprint) {
                row.reason = details.reprintReason;
                row.note = details.note;
            }
            try {
                // validity.field is a 1-based column, with 0 for none: field 5 reads cells[4].
                row.validUntil = issuing::validUntil(
                    details.validity, today,
                    details.validity.field > 0 ? std::string_view(cells[std::size_t(details.validity.field - 1)])
                                               : std::string_view());
            } catch (const base::AppError& e) {
                // The failure is prefixed with the card's row in the list file, so the operator
                // can find the record.
                throw base::AppError("row " + std::to_string(card.row) + ": " + e.what());
            }
        }
        row.operatorName = context.operatorName;
        row.desk = context.desk;
        row.listFile = details.listFile;
        row.listRow = card.row;
        for (int copy = 0; copy < details.copies; ++copy)
            rows.push_back(row);
    }
    return rows;
}

PrintOutcome printIssuedCards(IssuedCards& issued, PrintJob& job, const CardPrintRequest& request,
                              const PrintProgress& progress, const CancelCheck& cancelled)
{
    issuing::Store& store = *issued.store;
    // Writing starts here, while printCards draws the pages.
    RowsBeingWritten writing(store, issued.rows, issued.context);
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
            // key rethrows the row failure. IssuedMeanwhile passes through unchanged, and any
            // other failure is reworded to say nothing was printed.
            writing.key();
        } catch (const issuing::IssuedMeanwhile&) {
            throw;
        } catch (const std::exception& e) {
            throw base::AppError(std::string(e.what()) + ": nothing was printed");
        }
        // Reached only if key did not throw, in which case the original exception is rethrown.
        throw;
    }
    // Sent only once its rows were written, so the key is there unless it was cancelled.
    const auto key = writing.written();
    if (outcome.cancelled) {
        if (key)
            recordQuietly(store, *key, Outcome::Cancelled);
        return outcome;
    }
    seams::reach("job-sent");
    // The sent event carries the print system's job id, which refreshOutcomes later uses to ask
    // about the job.
    const issuing::JobEvent sent {issuing::utcNow(), outcome.printJob, Outcome::Sent};
    try {
        store.recordEvent(*key, sent);
    } catch (const std::exception& e) {
        std::string kept;
        try {
            // If the register cannot take the event, it is spooled, and the note tells the
            // operator whether it was kept or the cards will show as unknown.
            spoolEvent(store.where(), *key, sent);
            kept = ": it is kept on this desk and written when the register is next opened";
        } catch (const std::exception& spool) {
            kept = std::string(" (nor could it be kept on this desk: ") + spool.what() + "): its cards show as unknown";
        }
        outcome.note += (outcome.note.empty() ? "" : "; ") + std::string("the job ")
            + std::to_string(outcome.printJob) + " was sent, but " + e.what() + kept;
    }
    return outcome;
}

std::vector<RefreshedJob> refreshOutcomes(issuing::Store& store, const std::string& desk)
{
    const std::vector<issuing::UnfinishedJob> unfinished = store.unfinishedJobs(desk, issuing::thisOperator());
    std::vector<int> ids;
    for (const auto& job : unfinished)
        ids.push_back(job.printJob);
    // Each state is read at the same position as its id, one for each unfinished job.
    const std::vector<print_system::JobState> states = print_system::jobStates(ids);
    std::vector<RefreshedJob> refreshed;
    for (std::size_t i = 0; i < unfinished.size(); ++i) {
        const Outcome now = outcomeOf(states[i]);
        // Only a changed outcome is written, but every job asked about is returned.
        if (now != unfinished[i].outcome)
            store.recordEvent(unfinished[i].job, {issuing::utcNow(), unfinished[i].printJob, now});
        refreshed.push_back({unfinished[i], now});
    }
    return refreshed;
}
