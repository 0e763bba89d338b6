#include "SqlStore.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ServiceNumber.h"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_map>

namespace issuing {

namespace {

// The outcomes isUnfinished() names, as an SQL list of the stored names.
std::string unfinishedOutcomes()
{
    std::string list;
    for (int i = 0; i <= static_cast<int>(Outcome::Unknown); ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (isUnfinished(outcome))
            list += (list.empty() ? "'" : ", '") + std::string(outcomeName(outcome)) + "'";
    }
    return list;
}

constexpr std::size_t RowColumns = 16;
// The most rows one statement writes: a round trip to a server for every 128 cards.
constexpr std::size_t RowsAtOnce = 128;

// The statement that writes `count` rows (a power of two up to RowsAtOnce), each of
// RowColumns parameters.
const std::string& insertRows(std::size_t count)
{
    static const std::map<std::size_t, std::string> statements = [] {
        std::map<std::size_t, std::string> made;
        for (std::size_t rows = 1; rows <= RowsAtOnce; rows *= 2) {
            std::string sql = "INSERT INTO issue (job, issued_at, number, number_key, name, name_key, title,"
                              " department, sides, printer, reason, note, operator_name, desk, list_file, list_row)"
                              " VALUES ";
            for (std::size_t row = 0; row < rows; ++row) {
                sql += row == 0 ? "(" : ", (";
                for (std::size_t column = 1; column <= RowColumns; ++column)
                    sql += (column == 1 ? "$" : ", $") + std::to_string(row * RowColumns + column);
                sql += ")";
            }
            made.emplace(rows, std::move(sql));
        }
        return made;
    }();
    return statements.at(count);
}

const std::string InsertEvent = "INSERT INTO job_event (job, noted_at, print_job, outcome) VALUES ($1, $2, $3, $4)";

// The rows with their job's latest news.
const std::string SelectRows =
    "SELECT i.issued_at, i.number, i.name, i.title, i.department, i.sides, i.printer, e.print_job, e.outcome,"
    " i.reason, i.note, i.operator_name, i.desk, i.list_file, i.list_row"
    " FROM issue i LEFT JOIN job_event e ON e.id = (SELECT max(f.id) FROM job_event f WHERE f.job = i.job)";

const std::string SelectUnfinished =
    "SELECT e.job, e.print_job, e.outcome, (SELECT i.printer FROM issue i WHERE i.job = e.job LIMIT 1)"
    " FROM job_event e WHERE e.id IN (SELECT max(id) FROM job_event GROUP BY job)"
    " AND e.print_job IS NOT NULL AND e.outcome IN (" + unfinishedOutcomes() + ")"
    " AND EXISTS (SELECT 1 FROM issue i WHERE i.job = e.job AND i.desk = $1) ORDER BY e.job";

// A text for LIKE that matches itself alone: its wildcards and the escape escaped.
std::string likeLiteral(std::string_view text)
{
    std::string literal;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            literal += '\\';
        literal += c;
    }
    return literal;
}

SqlValue printJobValue(int printJob) { return printJob ? SqlValue(std::int64_t(printJob)) : SqlValue(); }

// A stored name that this program does not know (a newer program's) reads as the
// closest it has.
Outcome outcomeOf(const SqlRow& row, int column)
{
    return row.isNull(column) ? Outcome::Unknown : parseOutcome(row.view(column)).value_or(Outcome::Unknown);
}

} // namespace

std::string storedText(std::string_view cp1251Text)
{
    std::string text = cp1251::toUtf8(cp1251Text);
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at))
        text.replace(at, 1, "\xEF\xBF\xBD");
    return text;
}

std::string storedSystemText(std::string_view text) { return base::shownPath(text); }

std::string cp1251Text(std::string_view stored)
{
    std::string text;
    cp1251::appendFromUtf8(stored, text);
    return text;
}

SqlStore::SqlStore(std::unique_ptr<SqlConnection> connection, std::string where)
    : connection_(std::move(connection)), where_(std::move(where))
{
}

void SqlStore::fail(const char* doing, const std::exception& reason) const
{
    throw base::AppError("the register " + where_ + " cannot be " + doing + " (" + reason.what() + ")");
}

JobKey SqlStore::recordJob(const std::vector<IssueRow>& rows)
{
    try {
        connection_->begin();
        try {
            const JobKey job = connection_->newJobKey();
            const std::string now = utcNow();
            // In statements of 128, 64, 32 ... rows: few round trips, few statements.
            for (std::size_t done = 0; done < rows.size();) {
                std::size_t count = RowsAtOnce;
                while (count > rows.size() - done)
                    count /= 2;
                std::vector<SqlValue> values;
                values.reserve(count * RowColumns);
                for (std::size_t i = done; i < done + count; ++i) {
                    const IssueRow& row = rows[i];
                    values.insert(values.end(),
                                  {job, row.time.empty() ? now : row.time, storedText(row.number),
                                   storedText(records::serviceNumberKey(row.number)), storedText(row.name),
                                   storedText(records::serviceNumberKey(row.name)), storedText(row.title),
                                   storedText(row.department), std::string(sidesName(row.sides)),
                                   storedSystemText(row.printer), std::string(reasonName(row.reason)),
                                   storedText(row.note), storedSystemText(row.operatorName),
                                   storedSystemText(row.desk), storedSystemText(row.listFile),
                                   std::int64_t(row.listRow)});
                }
                connection_->run(insertRows(count), values);
                done += count;
            }
            connection_->commit();
            return job;
        } catch (...) {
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
        sql += " ESCAPE '\\'";
    }
    if (!filter.since.empty())
        narrow("i.issued_at >=", filter.since);
    if (!filter.until.empty())
        narrow("i.issued_at <", filter.until);
    sql += " ORDER BY i.issued_at DESC, i.id DESC";
    if (filter.limit > 0) {
        parameters.emplace_back(std::int64_t(filter.limit));
        sql += " LIMIT $" + std::to_string(parameters.size());
    }
    // What the caller does with a row may fail too: that failure is its own, not the
    // register's.
    struct CallerFailure {
        std::exception_ptr error;
    };
    try {
        connection_->run(sql, parameters, [&](const SqlRow& r) {
            IssueRow row;
            row.time = r.text(0);
            row.number = cp1251Text(r.view(1));
            row.name = cp1251Text(r.view(2));
            row.title = cp1251Text(r.view(3));
            row.department = cp1251Text(r.view(4));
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
            try {
                handle(row);
            } catch (...) {
                throw CallerFailure {std::current_exception()};
            }
        }, SqlConnection::Fetch::RowByRow);
    } catch (const CallerFailure& failure) {
        std::rethrow_exception(failure.error);
    } catch (const base::AppError& e) {
        fail("read", e);
    }
}

std::vector<IssueMark> SqlStore::marks(const std::vector<std::string>& numbers)
{
    // Each key once, for the query to look up; each number's place among them.
    std::unordered_map<std::string, std::size_t> placeOfKey;
    placeOfKey.reserve(numbers.size());
    std::vector<std::string_view> distinct;
    std::vector<std::size_t> placeOfNumber;
    placeOfNumber.reserve(numbers.size());
    for (const std::string& number : numbers) {
        const auto [place, added] = placeOfKey.try_emplace(storedText(records::serviceNumberKey(number)), distinct.size());
        if (added)
            distinct.push_back(place->first);
        placeOfNumber.push_back(place->second);
    }
    std::vector<IssueMark> found(distinct.size());
    try {
        connection_->run(connection_->marksQuery(), {connection_->keysParameter(distinct)}, [&](const SqlRow& r) {
            const std::int64_t place = r.integer(0);
            if (place < 0 || static_cast<std::size_t>(place) >= found.size())
                return;
            IssueMark& mark = found[static_cast<std::size_t>(place)];
            const Outcome outcome = outcomeOf(r, 2);
            if (outcome == Outcome::Completed) {
                ++mark.completed;
                if (r.view(1) > mark.lastCompleted)
                    mark.lastCompleted = r.view(1);
            }
            if (isUnfinished(outcome))
                mark.pending = true;
            if (countsAsIssued(outcome))
                ++mark.issued;
        });
    } catch (const base::AppError& e) {
        fail("read", e);
    }
    std::vector<IssueMark> marks;
    marks.reserve(numbers.size());
    for (const std::size_t place : placeOfNumber)
        marks.push_back(found[place]);
    return marks;
}

std::vector<UnfinishedJob> SqlStore::unfinishedJobs(const std::string& desk)
{
    std::vector<UnfinishedJob> jobs;
    try {
        connection_->run(SelectUnfinished, {storedSystemText(desk)}, [&](const SqlRow& r) {
            jobs.push_back({r.integer(0), static_cast<int>(r.integer(1)), r.isNull(3) ? std::string() : r.text(3),
                            outcomeOf(r, 2)});
        });
    } catch (const base::AppError& e) {
        fail("read", e);
    }
    return jobs;
}

void checkSchemaVersion(SqlConnection& connection)
{
    std::optional<std::string> version;
    connection.run("SELECT value FROM register_meta WHERE key = 'schema'", {},
                   [&](const SqlRow& r) { version = r.text(0); });
    if (!version)
        throw base::AppError("its table register_meta gives no version");
    if (*version != std::to_string(SchemaVersion))
        throw base::AppError("its tables are of version " + *version + ", and this Morvel reads version "
                             + std::to_string(SchemaVersion));
}

} // namespace issuing
