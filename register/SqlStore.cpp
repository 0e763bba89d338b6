/*
 * Keeps the register in SQL tables reached through an SqlConnection. The issue table holds the
 * printed rows and the card table the cards. The job_event and card_event tables hold later news,
 * and queries read only the entry with the highest id. Statements are built once from the enums'
 * stored names and take numbered parameters. Text is held in cp1251 in the program and stored as
 * UTF-8. recordJob and recordChange work inside a transaction: they re-read what they depend on
 * before writing and roll back on any exception. Reads stream rows to a caller's callback.
 * Connection errors go through fail(), which names the register, while errors from the callback
 * pass through unchanged.
 */
#include "SqlStore.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ServiceNumber.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <unordered_map>

namespace issuing {

namespace {

// The outcomes isUnfinished() names, as an SQL list of the stored names.
std::string unfinishedOutcomes()
{
    // Walks every value from 0 through Outcome::Unknown and quotes the stored name of each
    // unfinished one, giving a list of the form 'name', 'name'. The list is pasted into SQL text,
    // not bound as a parameter.
    std::string list;
    for (int i = 0; i <= static_cast<int>(Outcome::Unknown); ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (isUnfinished(outcome))
            list += (list.empty() ? "'" : ", '") + std::string(outcomeName(outcome)) + "'";
    }
    return list;
}

// Must equal the number of columns in insertRows' statement and of the values recordJob appends
// per issue row (18). CardColumns must likewise match insertCards and the card values (10), or
// every later parameter shifts.
constexpr std::size_t RowColumns = 18;
constexpr std::size_t CardColumns = 10;
// The most rows one statement writes: a round trip to a server for every 128 cards.
constexpr std::size_t RowsAtOnce = 128;

// The statement that writes `count` rows (a power of two up to RowsAtOnce) of `columns`
// parameters each into `table`.
std::string insertStatement(const char* into, std::size_t columns, std::size_t rows)
{
    // Placeholders are numbered across rows: 3 rows of 2 columns give VALUES ($1, $2), ($3, $4),
    // ($5, $6).
    std::string sql = into;
    sql += " VALUES ";
    for (std::size_t row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (std::size_t column = 1; column <= columns; ++column)
            sql += (column == 1 ? "$" : ", $") + std::to_string(row * columns + column);
        sql += ")";
    }
    return sql;
}

const std::string& insertRows(std::size_t count)
{
    // Built on first use: eight statements, for 1, 2, 4 ... 128 rows. at() throws for any other
    // count, and insertInParts asks only for these.
    static const std::map<std::size_t, std::string> statements = [] {
        std::map<std::size_t, std::string> made;
        for (std::size_t rows = 1; rows <= RowsAtOnce; rows *= 2)
            made.emplace(rows, insertStatement("INSERT INTO issue (job, issued_at, number, number_key, name, name_key, "
                                               "title, department, sides, printer, reason, note, operator_name, desk, "
                                               "list_file, list_row, issue_no, valid_until)",
                                               RowColumns, rows));
        return made;
    }();
    return statements.at(count);
}

const std::string& insertCards(std::size_t count)
{
    // The same eight row counts, for the card table.
    static const std::map<std::size_t, std::string> statements = [] {
        std::map<std::size_t, std::string> made;
        for (std::size_t rows = 1; rows <= RowsAtOnce; rows *= 2)
            made.emplace(rows, insertStatement("INSERT INTO card (number_key, issue_no, number, name, title, "
                                               "department, job, issued_at, reason, valid_until)",
                                               CardColumns, rows));
        return made;
    }();
    return statements.at(count);
}

// Writes `values` of `count` rows in statements of 128, 64, 32 ... rows: few round trips,
// few statements.
template <typename Values>
void insertInParts(SqlConnection& connection, std::size_t count, std::size_t columns,
                   const std::string& (*statement)(std::size_t), const Values& valuesOf)
{
    // Each pass takes the largest power of two that is no more than what is left, capped at 128.
    // For example, 300 rows go as 128, 128, 32, 8 and 4, in five statements. A count of 0 runs
    // nothing.
    for (std::size_t done = 0; done < count;) {
        std::size_t part = RowsAtOnce;
        while (part > count - done)
            part /= 2;
        std::vector<SqlValue> values;
        values.reserve(part * columns);
        // valuesOf must append exactly `columns` values for row i, or the parameters stop lining
        // up with the placeholders.
        for (std::size_t i = done; i < done + part; ++i)
            valuesOf(i, values);
        connection.run(statement(part), values);
        done += part;
    }
}

// Job key, time, print job (or the empty value for none) and outcome name.
const std::string InsertEvent = "INSERT INTO job_event (job, noted_at, print_job, outcome) VALUES ($1, $2, $3, $4)";
const std::string InsertChange = "INSERT INTO card_event (number_key, issue_no, change, noted_at, note, operator_name,"
                                 " desk) VALUES ($1, $2, $3, $4, $5, $6, $7)";

// A job's latest outcome, of the job named `job`.
std::string latestOutcome(const std::string& job)
{
    // The argument is pasted into SQL, so it is always a column expression here. A job with no
    // event gives NULL.
    return "(SELECT e.outcome FROM job_event e WHERE e.job = " + job + " ORDER BY e.id DESC LIMIT 1)";
}
// A card's latest change and its time ("lost 2026-12-18T10:00:00Z"), of the card of
// `key` and `issue`.
std::string latestChange(const std::string& key, const std::string& issue)
{
    // readChange splits this text at the first space, so a change's stored name must hold none. A
    // card with no event gives NULL.
    return "(SELECT s.change || ' ' || s.noted_at FROM card_event s WHERE s.number_key = " + key
        + " AND s.issue_no = " + issue + " ORDER BY s.id DESC LIMIT 1)";
}
// The outcomes of a job that never issued its cards, as an SQL list.
std::string voidOutcomes()
{
    // Used in NOT IN lists: a job counts as having issued its cards unless its latest outcome is
    // one of these.
    std::string list;
    for (int i = 0; i <= static_cast<int>(Outcome::Unknown); ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (!countsAsIssued(outcome))
            list += (list.empty() ? "'" : ", '") + std::string(outcomeName(outcome)) + "'";
    }
    return list;
}
// The reasons whose cards replace the earlier ones, as an SQL list.
std::string replacingReasons()
{
    std::string list;
    // Covers the values 0 through Reason::Other.
    for (int i = 0; i <= static_cast<int>(Reason::Other); ++i) {
        const auto reason = static_cast<Reason>(i);
        if (replacesEarlier(reason))
            list += (list.empty() ? "'" : ", '") + std::string(reasonName(reason)) + "'";
    }
    return list;
}

// The rows with their job's latest news, their card's first job's outcome, its latest
// change, and whether a newer card replaced it.
const std::string SelectRows =
    "SELECT i.issued_at, i.number, i.name, i.title, i.department, i.sides, i.printer, e.print_job, e.outcome,"
    " i.reason, i.note, i.operator_name, i.desk, i.list_file, i.list_row, i.issue_no, i.valid_until, i.id, "
    + latestOutcome("c.job") + ", " + latestChange("i.number_key", "i.issue_no")
    + ", EXISTS (SELECT 1 FROM card n WHERE n.number_key = i.number_key AND n.issue_no > i.issue_no"
      " AND n.reason IN (" + replacingReasons() + ") AND coalesce(" + latestOutcome("n.job") + ", 'unknown') NOT IN ("
    + voidOutcomes() + "))"
      " FROM issue i LEFT JOIN job_event e ON e.id = (SELECT max(f.id) FROM job_event f WHERE f.job = i.job)"
      " LEFT JOIN card c ON c.number_key = i.number_key AND c.issue_no = i.issue_no";

// Picks the highest job key of this desk and operator whose latest outcome is not void. A job with
// no event is compared as 'unknown'.
const std::string SelectDesksLastJob = "SELECT i.job FROM issue i WHERE i.desk = $1 AND i.operator_name = $2"
                                       " AND coalesce(" + latestOutcome("i.job") + ", 'unknown') NOT IN ("
    + voidOutcomes() + ") ORDER BY i.job DESC LIMIT 1";

// Only each job's newest event (the max id per job) is looked at. It qualifies when it names a
// print job and an unfinished outcome, and when the job has a row of this desk and operator. The
// printer comes from any one of the job's rows.
const std::string SelectUnfinished =
    "SELECT e.job, e.print_job, e.outcome, (SELECT i.printer FROM issue i WHERE i.job = e.job LIMIT 1)"
    " FROM job_event e WHERE e.id IN (SELECT max(id) FROM job_event GROUP BY job)"
    " AND e.print_job IS NOT NULL AND e.outcome IN (" + unfinishedOutcomes() + ")"
    " AND EXISTS (SELECT 1 FROM issue i WHERE i.job = e.job AND i.desk = $1 AND i.operator_name = $2) ORDER BY e.job";

// Every card, by key and issue, with its first job's outcome and its latest change.
const std::string SelectCards =
    "SELECT c.number_key, c.issue_no, c.number, c.name, c.title, c.department, c.issued_at, c.valid_until, c.reason,"
    " c.job, " + latestOutcome("c.job") + ", " + latestChange("c.number_key", "c.issue_no") + " FROM card c";

// A text for LIKE that matches itself alone: its wildcards and the escape escaped.
std::string likeLiteral(std::string_view text)
{
    // "50%_a" becomes "50\%\_a". forEachRow pairs this with ESCAPE '\'.
    std::string literal;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return literal;
}

// A print job of 0 is written as a default SqlValue rather than a number, and forEachRow reads a
// NULL print_job back as 0.
SqlValue printJobValue(int printJob) { return printJob ? SqlValue(std::int64_t(printJob)) : SqlValue(); }

// A stored name that this program does not know (a newer program's) reads as the
// closest it has.
Outcome outcomeOf(const SqlRow& row, int column)
{
    // A NULL outcome, that of a job with no event yet, also reads as Unknown.
    return row.isNull(column) ? Outcome::Unknown : parseOutcome(row.view(column)).value_or(Outcome::Unknown);
}

} // namespace

std::string storedText(std::string_view cp1251Text)
{
    std::string text = cp1251::toUtf8(cp1251Text);
    // Each NUL byte becomes a three-byte sequence, so the stored text holds no NUL. The search
    // resumes at the replacement, which itself holds none.
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
        text.replace(at, 1, "\xEF\xBF\xBD");
    return text;
}

// System texts (printer, operator, desk, list file) skip the cp1251 conversion and go through
// base::shownPath instead.
std::string storedSystemText(std::string_view text) { return base::shownPath(text); }

std::string cp1251Text(std::string_view stored)
{
    std::string text;
    // Turns stored UTF-8 back into the cp1251 the program's own fields hold.
    cp1251::appendFromUtf8(stored, text);
    return text;
}

namespace {

// A stored change and its time, "lost 2026-12-18T10:00:00Z", into a card's facts.
void readChange(const SqlRow& r, int column, CardFacts& card)
{
    // A NULL column, meaning the card has no change, leaves the facts as they were.
    if (r.isNull(column))
        return;
    const std::string_view text = r.view(column);
    const std::size_t space = text.find(' ');
    card.change = parseChange(text.substr(0, space));
    // Text without a space becomes the whole change name, with no time.
    card.changedAt = space == std::string_view::npos ? std::string() : std::string(text.substr(space + 1));
}

// The cards of a person from the rows that printed them: a card's first job gives its
// facts, and the sides it printed are those of its rows whose job issued them.
class CardsOfRows {
public:
    void add(int issue, const std::string& time, JobKey job, Outcome outcome, Sides sides, std::string desk,
             std::string operatorName, Reason reason, std::string validUntil, const SqlRow& r, int changeColumn)
    {
        // The rows of one issue arrive in any order, so the card takes its facts from the row with
        // the lowest job key. That is the first job that printed it, and later reprints do not
        // overwrite it.
        auto [place, added] = cards_.try_emplace(issue);
        CardFacts& card = place->second;
        if (added || job < card.job) {
            card.issue = issue;
            card.time = time;
            card.job = job;
            card.outcome = outcome;
            card.reason = reason;
            card.desk = std::move(desk);
            card.operatorName = std::move(operatorName);
            card.validUntil = std::move(validUntil);
            readChange(r, changeColumn, card);
        }
        // Sides are gathered from every row whose outcome counts as issued. A Front row sets
        // front, a Back row sets back, and any other value sets both.
        if (countsAsIssued(outcome)) {
            card.front = card.front || sides != Sides::Back;
            card.back = card.back || sides != Sides::Front;
        }
    }
    void into(IssueMark& mark)
    {
        mark.cards.clear();
        // The map keeps issues ascending, so the mark's cards come oldest first. The facts are
        // moved out, so into() is called once per object.
        for (auto& [issue, card] : cards_)
            mark.cards.push_back(std::move(card));
        completeMark(mark);
    }

private:
    std::map<int, CardFacts> cards_;
};

} // namespace

// `where` appears only in failure messages.
SqlStore::SqlStore(std::unique_ptr<SqlConnection> connection, std::string where)
    : connection_(std::move(connection)), where_(std::move(where))
{
}

void SqlStore::fail(const char* doing, const std::exception& reason) const
{
    // An IssuedMeanwhile keeps its type, so a caller can tell an overtaken plan from a failing
    // register. Anything else becomes "the register <where> cannot be <doing> (<reason>)".
    if (dynamic_cast<const IssuedMeanwhile*>(&reason))
        throw IssuedMeanwhile(reason.what());
    throw base::AppError("the register " + where_ + " cannot be " + doing + " (" + reason.what() + ")");
}

void SqlStore::checkPlan(const std::vector<IssueRow>& rows, std::vector<IssueRow>& planned,
                         const PlanContext* context)
{
    // The job's cards, each once: the rows of one card (its copies) follow one another.
    std::vector<std::size_t> firstRowOfCard;
    std::vector<std::size_t> cardOfRow(rows.size());
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Two rows are one card when both carry the same nonzero issue and the same service number
        // key. Rows with no issue yet must instead share the same number, list file and list row.
        // Only the first row of a card adds its number.
        const bool sameCard = i > 0 && rows[i].issue == rows[i - 1].issue && rows[i].issue != 0
            ? records::serviceNumberKey(rows[i].number) == records::serviceNumberKey(rows[i - 1].number)
            : i > 0 && rows[i].issue == 0 && rows[i - 1].issue == 0 && rows[i].number == rows[i - 1].number
                && rows[i].listRow == rows[i - 1].listRow && rows[i].listFile == rows[i - 1].listFile;
        if (!sameCard) {
            firstRowOfCard.push_back(i);
            numbers.push_back(rows[i].number);
        }
        cardOfRow[i] = firstRowOfCard.size() - 1;
    }
    PlanContext now;
    if (context) {
        now = *context;
        // The desk's last job is read again, within recordJob's transaction, rather than taken
        // from the caller's copy.
        now.desksLastJob = readDesksLastJob(now.desk, now.operatorName);
    } else {
        now.dayStart = "~"; // after every time: no card is another side
    }
    const std::vector<IssueMark> marks = readMarks(numbers);
    // The job's sides are those of its first row, so rows must not be empty; recordJob returns
    // early for none.
    const std::vector<PlannedCard> plans = planCards(numbers, marks, rows.front().sides, now);
    planned = rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PlannedCard& plan = plans[cardOfRow[i]];
        IssueRow& row = planned[i];
        // A row planned without an issue takes the issue and kind worked out now.
        if (row.issue == 0) {
            row.issue = plan.issue;
            row.kind = plan.kind;
            continue;
        }
        // A reprint that is now a first card (the earlier one's job was cancelled
        // meanwhile) is still the same card.
        const bool sameKind
            = row.kind == plan.kind || (row.kind == CardKind::Reprint && plan.kind == CardKind::First);
        // A row that came with an issue must still get that same issue now. Otherwise another card
        // was recorded for the person since the rows were planned, and the throw below lets
        // recordJob roll back before anything is written.
        if (row.issue == plan.issue && sameKind)
            continue;
        const IssueMark& mark = marks[cardOfRow[i]];
        std::string said = cp1251::toUtf8(row.number) + " was issued meanwhile";
        if (const CardFacts* newest = mark.newest())
            said += " (card " + cp1251::toUtf8(cardIdentity(row.number, newest->issue)) + ", " + newest->time
                + ", desk " + newest->desk + ", operator " + newest->operatorName + ")";
        throw IssuedMeanwhile(said + ": nothing was printed");
    }
}

JobKey SqlStore::recordJob(const std::vector<IssueRow>& rows, const PlanContext* context)
{
    // An empty job writes nothing and starts no transaction.
    if (rows.empty())
        return 0;
    try {
        connection_->begin();
        try {
            // The check and the plan run after begin(), so they see the same transaction as the
            // writes.
            connection_->verified();
            std::vector<IssueRow> planned;
            checkPlan(rows, planned, context);
            const JobKey job = connection_->newJobKey();
            // One time for the whole job: every row without its own time gets it.
            const std::string now = utcNow();
            // The new cards, each once.
            std::vector<const IssueRow*> newCards;
            // One card row per card. A row of a card's other side adds none, and copies, which
            // follow each other with the same issue and key, add only one between them.
            for (std::size_t i = 0; i < planned.size(); ++i)
                if (planned[i].kind != CardKind::OtherSide
                    && (i == 0 || planned[i].issue != planned[i - 1].issue
                        || records::serviceNumberKey(planned[i].number)
                            != records::serviceNumberKey(planned[i - 1].number)))
                    newCards.push_back(&planned[i]);
            // The cards are written before the rows that print them, each in parts of at most 128.
            insertInParts(*connection_, newCards.size(), CardColumns, insertCards,
                          [&](std::size_t i, std::vector<SqlValue>& values) {
                              const IssueRow& row = *newCards[i];
                              values.insert(values.end(),
                                            {storedText(records::serviceNumberKey(row.number)),
                                             std::int64_t(row.issue), storedText(row.number), storedText(row.name),
                                             storedText(row.title), storedText(row.department), job,
                                             row.time.empty() ? now : row.time, std::string(reasonName(row.reason)),
                                             row.validUntil});
                          });
            insertInParts(*connection_, planned.size(), RowColumns, insertRows,
                          [&](std::size_t i, std::vector<SqlValue>& values) {
                              const IssueRow& row = planned[i];
                              values.insert(values.end(),
                                            {job, row.time.empty() ? now : row.time, storedText(row.number),
                                             storedText(records::serviceNumberKey(row.number)),
                                             storedText(row.name), storedText(records::serviceNumberKey(row.name)),
                                             storedText(row.title), storedText(row.department),
                                             std::string(sidesName(row.sides)), storedSystemText(row.printer),
                                             std::string(reasonName(row.reason)), storedText(row.note),
                                             storedSystemText(row.operatorName), storedSystemText(row.desk),
                                             storedSystemText(row.listFile), std::int64_t(row.listRow),
                                             std::int64_t(row.issue), row.validUntil});
                          });
            connection_->commit();
            return job;
        } catch (...) {
            // Any failure, IssuedMeanwhile from checkPlan included, is rolled back first. fail()
            // then rethrows it, keeping its type.
            connection_->rollback();
            throw;
        }
    } catch (const std::exception& e) {
        fail("written", e);
    }
}

void SqlStore::recordEvent(JobKey job, const JobEvent& event)
{
    try {
        connection_->verified();
        // A single statement with no transaction of its own. An empty event time means now.
        connection_->run(InsertEvent, {job, event.time.empty() ? utcNow() : event.time, printJobValue(event.printJob),
                                       std::string(outcomeName(event.outcome))});
    } catch (const std::exception& e) {
        fail("written", e);
    }
}

void SqlStore::forEachRow(const ListFilter& filter, const std::function<void(const IssueRow&)>& handle)
{
    std::string sql = SelectRows;
    std::vector<SqlValue> parameters;
    // Each filter appends its value and names it by the count so far. The first condition opens
    // WHERE and later ones use AND: number and since give "WHERE i.number_key = $1 AND i.issued_at
    // >= $2".
    const auto narrow = [&](const char* condition, std::string value) {
        parameters.emplace_back(std::move(value));
        sql += (parameters.size() == 1 ? " WHERE " : " AND ") + std::string(condition) + " $"
            + std::to_string(parameters.size());
    };
    if (!filter.number.empty())
        narrow("i.number_key =", storedText(records::serviceNumberKey(filter.number)));
    if (!filter.name.empty()) {
        // Names are folded as service numbers are, for a search that ignores letter case.
        narrow("i.name_key LIKE", "%" + likeLiteral(storedText(records::serviceNumberKey(filter.name))) + "%");
        // ESCAPE follows the placeholder just added, so it belongs to that LIKE.
        sql += " ESCAPE '\\'";
    }
    if (!filter.since.empty())
        narrow("i.issued_at >=", filter.since);
    if (!filter.until.empty())
        narrow("i.issued_at <", filter.until);
    if (!filter.afterTime.empty()) {
        // Both parameters at once: (time, id) before the row read last.
        parameters.emplace_back(filter.afterTime);
        parameters.emplace_back(filter.afterId);
        const std::string time = "$" + std::to_string(parameters.size() - 1);
        const std::string id = "$" + std::to_string(parameters.size());
        // Paging follows the ORDER BY below. After a row at time T with id 42, the next page holds
        // rows before T, or at T with an id below 42. A count of 2 means no condition came before.
        sql += (parameters.size() == 2 ? " WHERE " : " AND ") + std::string("(i.issued_at < ") + time
            + " OR (i.issued_at = " + time + " AND i.id < " + id + "))";
    }
    // The id breaks ties between equal times, which the paging above relies on.
    sql += " ORDER BY i.issued_at DESC, i.id DESC";
    if (filter.limit > 0) {
        parameters.emplace_back(std::int64_t(filter.limit));
        sql += " LIMIT $" + std::to_string(parameters.size());
    }
    // Read once, so every row's state is judged on the same day.
    const std::string today = localToday();
    // What the caller does with a row may fail too: that failure is its own, not the
    // register's.
    struct CallerFailure {
        std::exception_ptr error;
    };
    try {
        connection_->verified();
        // The result is streamed and columns are read by position in SelectRows' order. Columns 7
        // and 8 come from the job's newest event and are NULL when the job has none.
        connection_->run(sql, parameters, [&](const SqlRow& r) {
            IssueRow row;
            row.time = r.text(0);
            row.number = cp1251Text(r.view(1));
            row.name = cp1251Text(r.view(2));
            row.title = cp1251Text(r.view(3));
            row.department = cp1251Text(r.view(4));
            // Stored names that cannot be read fall back: sides to Front, reason to Other, outcome
            // to Unknown.
            row.sides = parseSides(r.view(5)).value_or(Sides::Front);
            row.printer = r.text(6);
            row.printJob = r.isNull(7) ? 0 : static_cast<int>(r.integer(7));
            row.outcome = outcomeOf(r, 8);
            row.reason = parseReason(r.view(9)).value_or(Reason::Other);
            row.note = cp1251Text(r.view(10));
            row.operatorName = r.text(11);
            row.desk = r.text(12);
            row.listFile = r.text(13);
            row.listRow = static_cast<int>(r.integer(14));
            row.issue = static_cast<int>(r.integer(15));
            row.validUntil = r.text(16);
            row.id = r.integer(17);
            CardFacts card;
            // Columns 18 to 20 describe the card, not this row. They give the outcome of the job
            // that made the card, its latest change, and whether a later replacing issue of the
            // same number exists whose job is not void.
            card.outcome = outcomeOf(r, 18);
            readChange(r, 19, card);
            // The EXISTS flag is taken as a nonzero integer or as the text "t", so either way a
            // connection hands over a boolean is read.
            card.replaced = r.integer(20) != 0 || r.view(20) == "t";
            card.validUntil = row.validUntil;
            row.state = stateOn(card, today);
            try {
                handle(row);
            } catch (...) {
                // Wrapping the caller's exception keeps the AppError handler below from
                // relabelling it as the register's failure.
                throw CallerFailure {std::current_exception()};
            }
        }, SqlConnection::Fetch::RowByRow);
    } catch (const CallerFailure& failure) {
        std::rethrow_exception(failure.error);
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

std::vector<IssueMark> SqlStore::readMarks(const std::vector<std::string>& numbers)
{
    // Each key once, for the query to look up; each number's place among them.
    std::unordered_map<std::string, std::size_t> placeOfKey;
    placeOfKey.reserve(numbers.size());
    std::vector<std::string_view> distinct;
    std::vector<std::size_t> placeOfNumber;
    placeOfNumber.reserve(numbers.size());
    for (const std::string& number : numbers) {
        // Numbers with the same key share one place. distinct holds views into the map's keys, and
        // an unordered_map keeps its elements in place as it grows.
        const auto [place, added] = placeOfKey.try_emplace(storedText(records::serviceNumberKey(number)), distinct.size());
        if (added)
            distinct.push_back(place->first);
        placeOfNumber.push_back(place->second);
    }
    std::vector<CardsOfRows> cards(distinct.size());
    // All distinct keys go as one parameter. Column 0 of each result row is the index of its key
    // in distinct, and a row with any other index is dropped.
    connection_->run(connection_->marksQuery(), {connection_->keysParameter(distinct)}, [&](const SqlRow& r) {
        const std::int64_t place = r.integer(0);
        if (place < 0 || static_cast<std::size_t>(place) >= cards.size())
            return;
        // Columns by position: 1 issue, 2 time, 3 job, 4 sides, 5 desk, 6 operator, 7 reason, 8
        // last valid day, 9 outcome, 10 change.
        cards[static_cast<std::size_t>(place)].add(
            static_cast<int>(r.integer(1)), r.text(2), r.integer(3), outcomeOf(r, 9),
            parseSides(r.view(4)).value_or(Sides::Front), r.text(5), r.text(6),
            parseReason(r.view(7)).value_or(Reason::Other), r.text(8), r, 10);
    });
    std::vector<IssueMark> found(distinct.size());
    for (std::size_t i = 0; i < found.size(); ++i)
        cards[i].into(found[i]);
    std::vector<IssueMark> marks;
    marks.reserve(numbers.size());
    // One mark per number asked, in the same order; a number given twice gets a copy of the same
    // mark.
    for (const std::size_t place : placeOfNumber)
        marks.push_back(found[place]);
    return marks;
}

std::vector<IssueMark> SqlStore::marks(const std::vector<std::string>& numbers)
{
    try {
        // readMarks wraps no error itself, so inside checkPlan its failures reach recordJob's
        // handler. This public entry adds fail().
        return readMarks(numbers);
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

JobKey SqlStore::readDesksLastJob(const std::string& desk, const std::string& operatorName)
{
    // Stays 0 when no job matches.
    JobKey job = 0;
    connection_->run(SelectDesksLastJob, {storedSystemText(desk), storedSystemText(operatorName)},
                     [&](const SqlRow& r) { job = r.integer(0); });
    return job;
}

JobKey SqlStore::desksLastJob(const std::string& desk, const std::string& operatorName)
{
    try {
        return readDesksLastJob(desk, operatorName);
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

std::vector<UnfinishedJob> SqlStore::unfinishedJobs(const std::string& desk, const std::string& operatorName)
{
    std::vector<UnfinishedJob> jobs;
    try {
        connection_->verified();
        connection_->run(SelectUnfinished, {storedSystemText(desk), storedSystemText(operatorName)},
                         [&](const SqlRow& r) {
                             // A NULL printer gives an empty name.
                             jobs.push_back({r.integer(0), static_cast<int>(r.integer(1)),
                                             r.isNull(3) ? std::string() : r.text(3), outcomeOf(r, 2)});
                         });
    } catch (const base::AppError& e) {
        fail("read", e);
    }
    return jobs;
}

namespace {

// A person's cards read one row at a time, oldest first, and handed over once the
// person's last card is read, newest first as `replaced` is known from the newer ones.
class PersonsCards {
public:
    explicit PersonsCards(std::function<void(const CardRow&)> handle) : handle_(std::move(handle)) {}

    void add(const std::string& key, CardRow card)
    {
        // Rows must arrive ordered by key and then by issue. A new key hands over the previous
        // person's cards before collecting the next person's.
        if (key != key_)
            flush();
        key_ = key;
        cards_.push_back(std::move(card));
    }
    void flush()
    {
        bool replaced = false;
        std::string replacedAt;
        // Walking from the newest card, a card is marked replaced when a newer card counts as
        // issued and was made for a replacing reason. replacedAt is the time of the newest such
        // card. With issues 1, 2 and 3 where only 3 replaces, cards 1 and 2 are replaced at 3's
        // time, and 3 is not replaced.
        for (auto card = cards_.rbegin(); card != cards_.rend(); ++card) {
            card->facts.replaced = replaced;
            card->replacedAt = replacedAt;
            if (countsAsIssued(card->facts.outcome) && replacesEarlier(card->facts.reason) && !replaced) {
                replaced = true;
                replacedAt = card->facts.time;
            }
        }
        // The cards are then handed over in issue order, oldest first.
        for (const CardRow& card : cards_)
            handle_(card);
        cards_.clear();
    }

private:
    std::function<void(const CardRow&)> handle_;
    std::string key_;
    std::vector<CardRow> cards_;
};

CardRow cardRowOf(const SqlRow& r)
{
    // Columns by position in SelectCards' order. Column 0, the key, is read by the caller for
    // grouping.
    CardRow card;
    card.facts.issue = static_cast<int>(r.integer(1));
    card.number = cp1251Text(r.view(2));
    card.name = cp1251Text(r.view(3));
    card.title = cp1251Text(r.view(4));
    card.department = cp1251Text(r.view(5));
    card.facts.time = r.text(6);
    card.facts.validUntil = r.text(7);
    card.facts.reason = parseReason(r.view(8)).value_or(Reason::Other);
    card.facts.job = r.integer(9);
    card.facts.outcome = outcomeOf(r, 10);
    readChange(r, 11, card.facts);
    return card;
}

} // namespace

void SqlStore::forEachCard(const CardFilter& filter, const std::function<void(const CardRow&)>& handle)
{
    struct CallerFailure {
        std::exception_ptr error;
    };
    // Wraps the handler as forEachRow does, so its exceptions leave past the AppError handler
    // unchanged.
    const std::function<void(const CardRow&)> guarded = [&](const CardRow& card) {
        try {
            handle(card);
        } catch (...) {
            throw CallerFailure {std::current_exception()};
        }
    };
    PersonsCards persons(guarded);
    std::string sql = SelectCards;
    std::vector<SqlValue> parameters;
    if (!filter.number.empty()) {
        sql += " WHERE c.number_key = $1";
        parameters.emplace_back(storedText(records::serviceNumberKey(filter.number)));
    }
    // PersonsCards needs this order to group a person's cards and to learn replacement from the
    // newer ones.
    sql += " ORDER BY c.number_key, c.issue_no";
    try {
        connection_->verified();
        connection_->run(sql, parameters, [&](const SqlRow& r) { persons.add(r.text(0), cardRowOf(r)); },
                         SqlConnection::Fetch::RowByRow);
        // Hands over the last person's cards, which no change of key flushed.
        persons.flush();
    } catch (const CallerFailure& failure) {
        std::rethrow_exception(failure.error);
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

CardRow SqlStore::recordChange(const CardName& name, Change change, const IssueRow& details, const std::string& day)
{
    // The name shown in refusals: the card's identity when an issue is given, the bare number
    // otherwise.
    const std::string shown = cp1251::toUtf8(name.issue ? cardIdentity(name.number, name.issue) : name.number);
    try {
        connection_->begin();
        try {
            connection_->verified();
            std::vector<CardRow> cards;
            // The person's cards are read inside the transaction, so the state checked is the one
            // the change is written against.
            std::string sql = SelectCards + " WHERE c.number_key = $1 ORDER BY c.number_key, c.issue_no";
            PersonsCards persons([&](const CardRow& card) { cards.push_back(card); });
            const std::string key = storedText(records::serviceNumberKey(name.number));
            connection_->run(sql, {key}, [&](const SqlRow& r) { persons.add(r.text(0), cardRowOf(r)); });
            persons.flush();
            const CardRow* card = nullptr;
            // With an issue, that card is chosen. Without one, the last card in issue order that
            // counts as issued is chosen.
            for (const CardRow& c : cards)
                if (name.issue ? c.facts.issue == name.issue : countsAsIssued(c.facts.outcome))
                    card = &c;
            if (!card)
                throw ChangeRefused(name.issue ? "there is no card " + shown
                                               : "there is no card of " + shown + " that was issued");
            const std::string identity = cp1251::toUtf8(cardIdentity(card->number, card->facts.issue));
            // The card's state on `day` decides, and any reason changeRefusal gives refuses the
            // change.
            if (const auto refusal = changeRefusal(stateOn(card->facts, day), change))
                throw ChangeRefused("the card " + identity + " cannot be marked " + changeName(change) + ": "
                                    + *refusal);
            // The card read, with only its change and time set to those just recorded.
            CardRow changed = *card;
            changed.facts.change = change;
            changed.facts.changedAt = details.time.empty() ? utcNow() : details.time;
            connection_->run(InsertChange, {key, std::int64_t(card->facts.issue), std::string(changeName(change)),
                                            changed.facts.changedAt, storedText(details.note),
                                            storedSystemText(details.operatorName), storedSystemText(details.desk)});
            connection_->commit();
            return changed;
        } catch (...) {
            connection_->rollback();
            throw;
        }
    } catch (const ChangeRefused&) {
        throw;
    } catch (const base::AppError& e) {
        fail("written", e);
    }
}

void SqlStore::verify()
{
    try {
        // Runs the connection's own check and reports a failure as the register not being
        // readable.
        connection_->verified();
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

int schemaVersion(SqlConnection& connection)
{
    std::optional<std::string> version;
    // If several rows matched, the last one read would stand.
    connection.run("SELECT value FROM register_meta WHERE key = 'schema'", {},
                   [&](const SqlRow& r) { version = r.text(0); });
    if (!version)
        throw base::AppError("its table register_meta gives no version");
    int number = 0;
    const auto [end, error] = std::from_chars(version->data(), version->data() + version->size(), number);
    // The whole value must be a number of 1 or more: "3" gives 3, while "3a", "0" and an empty
    // value are refused.
    if (error != std::errc() || end != version->data() + version->size() || number < 1)
        throw base::AppError("its table register_meta gives no version it knows ('" + *version + "')");
    return number;
}

void refuseNewerSchema(int version)
{
    // Only a newer version is refused; an equal or older one passes here.
    if (version > SchemaVersion)
        throw base::AppError("its tables are of version " + std::to_string(version)
                             + ", newer than this Morvel, which reads version " + std::to_string(SchemaVersion)
                             + ": print with a newer Morvel");
}

} // namespace issuing
