// The register in a PostgreSQL database that several desks share, through libpq.
//
// The address is libpq's connection URI. A password never comes from Morvel: libpq finds
// it in ~/.pgpass or PGPASSFILE, or the server trusts the peer or GSS. A URI that holds
// one is refused, so none is ever kept in Options.ini or shown in a message.
#include "PostgresStore.h"

#include "Errors.h"
#include "PostgresSchema.h"
#include "SqlStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <poll.h>
#include <map>
#include <memory>

namespace issuing {

namespace {

// Serialises the first use of a new database (and an upgrade) by several desks at once.
constexpr const char* SchemaLock = "SELECT pg_advisory_xact_lock(7165002)";
// The register's write lock: the desks' writing transactions take turns, so that what a
// job's plan read is still so when its rows are written.
constexpr const char* WriteLock = "SELECT pg_advisory_xact_lock(7165003)";
constexpr const char* QueryCanceled = "57014";
constexpr const char* LockNotAvailable = "55P03";
constexpr const char* TimedOut = "timeout";
// Also "must be owner of table", which an upgrade by another role meets.
constexpr const char* PermissionDenied = "42501";

// libpq's texts on one line.
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\t' || c == '\r') {
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

struct ParsedFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

class PostgresError : public base::AppError {
public:
    PostgresError(const std::string& text, std::string state) : base::AppError(text), state_(std::move(state)) {}
    const std::string& state() const { return state_; }

private:
    std::string state_;
};

class PostgresRow : public SqlRow {
public:
    PostgresRow(const PGresult* result, int row) : result_(result), row_(row) {}
    bool isNull(int column) const override { return PQgetisnull(result_, row_, column) == 1; }
    std::string_view view(int column) const override
    {
        return std::string_view(PQgetvalue(result_, row_, column),
                                static_cast<std::size_t>(PQgetlength(result_, row_, column)));
    }
    std::int64_t integer(int column) const override
    {
        const std::string_view digits = view(column);
        std::int64_t value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value;
    }

private:
    const PGresult* result_;
    int row_;
};

class PostgresConnection : public SqlConnection {
public:
    PostgresConnection(PGconn* connection, int timeoutSeconds) : connection_(connection), timeout_(timeoutSeconds)
    {
        // Sending never blocks either: a server that stops reading is waited on with the
        // same bound as one that stops answering.
        PQsetnonblocking(connection_, 1);
    }
    ~PostgresConnection() override { PQfinish(connection_); }

    // Each statement prepared once; every row handed over as it arrives, so that a long
    // listing is never held whole in memory.
    void run(const std::string& sql, const std::vector<SqlValue>& parameters,
             const std::function<void(const SqlRow&)>& row = {}, Fetch fetch = Fetch::Whole) override
    {
        reconnectIfLost();
        const std::string& name = prepared(sql);
        std::vector<std::string> texts(parameters.size());
        std::vector<const char*> values(parameters.size(), nullptr);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (const auto* text = std::get_if<std::string>(&parameters[i]))
                values[i] = text->c_str();
            else if (const auto* number = std::get_if<std::int64_t>(&parameters[i]))
                values[i] = (texts[i] = std::to_string(*number)).c_str();
        }
        if (!PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0))
            throw connectionError();
        if (fetch == Fetch::RowByRow)
            PQsetSingleRowMode(connection_);
        takeResults(row);
    }

    // Every result of the statement sent, each row handed over; the connection is free
    // after, or given up when the server did not answer in time.
    void takeResults(const std::function<void(const SqlRow&)>& row)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_);
        send(deadline);
        struct Drain {
            PostgresConnection& connection;
            std::chrono::steady_clock::time_point deadline;
            ~Drain()
            {
                try {
                    while (!connection.broken_) {
                        connection.await(deadline);
                        PGresult* rest = PQgetResult(connection.connection_);
                        if (!rest)
                            break;
                        PQclear(rest);
                    }
                } catch (const std::exception&) {
                    connection.broken_ = true;
                }
            }
        } drain {*this, deadline};
        const auto& deadline_ = drain.deadline;
        std::optional<PostgresError> failure;
        for (;;) {
            await(deadline_);
            PGresult* result = PQgetResult(connection_);
            if (!result)
                break;
            // The bound is on the wait for the server: a long listing may go on.
            drain.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_);
            const std::unique_ptr<PGresult, void (*)(PGresult*)> owned(result, PQclear);
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                if (row && !failure)
                    for (int i = 0; i < PQntuples(result); ++i)
                        row(PostgresRow(result, i));
            } else if (status != PGRES_COMMAND_OK && !failure) {
                failure = resultError(result);
            }
        }
        if (failure)
            throw *failure;
    }

    void begin() override
    {
        reconnectIfLost();
        script("BEGIN");
        inTransaction_ = true;
        // A write waits no longer for the server than for its lock.
        script(("SET LOCAL statement_timeout = " + std::to_string(timeout_ * 1000)).c_str());
        script(WriteLock);
    }
    void commit() override
    {
        inTransaction_ = false;
        script("COMMIT");
    }
    void rollback() noexcept override
    {
        inTransaction_ = false;
        if (PQstatus(connection_) != CONNECTION_OK || broken_)
            return; // the server ends the transaction with the connection
        try {
            script("ROLLBACK");
        } catch (const std::exception&) {
        }
    }
    JobKey newJobKey() override
    {
        JobKey key = 0;
        run("SELECT nextval('issue_job_key')", {}, [&](const SqlRow& r) { key = r.integer(0); });
        return key;
    }
    // Each key looked up in the covering index of the numbers (OFFSET 0 keeps the
    // planner from reading the whole table for a hash join instead), and each card's job
    // in the covering index of the events, as a join that the server remembers for the
    // next card of the same job.
    std::string marksQuery() const override
    {
        return "SELECT k.place - 1, h.issue_no, h.issued_at, h.job, h.sides, h.desk, h.operator_name, h.reason,"
               " h.valid_until, o.outcome, c.change"
               " FROM unnest($1::text[]) WITH ORDINALITY k(key, place)"
               " CROSS JOIN LATERAL (SELECT i.number_key, i.issue_no, i.job, i.issued_at, i.sides, i.desk,"
               " i.operator_name, i.reason, i.valid_until FROM issue i WHERE i.number_key = k.key OFFSET 0) h"
               " LEFT JOIN LATERAL (SELECT e.outcome FROM job_event e WHERE e.job = h.job ORDER BY e.id DESC LIMIT 1) o"
               " ON true"
               " LEFT JOIN LATERAL (SELECT s.change || ' ' || s.noted_at AS change FROM card_event s"
               " WHERE s.number_key = h.number_key AND s.issue_no = h.issue_no ORDER BY s.id DESC LIMIT 1) c ON true";
    }

    // A text array of the keys, which the planner counts (it cannot see into JSON):
    // {"key","key"}, each in quotes, its quotes and backslashes escaped.
    std::string keysParameter(const std::vector<std::string_view>& keys) const override
    {
        std::string array = "{";
        for (const std::string_view key : keys) {
            array += array.size() > 1 ? ",\"" : "\"";
            for (const char c : key) {
                if (c == '"' || c == '\\')
                    array += '\\';
                array += c;
            }
            array += '"';
        }
        return array + "}";
    }

    // Statements of several parts, with no parameters: the tables.
    void script(const char* sql)
    {
        reconnectIfLost();
        if (!PQsendQuery(connection_, sql))
            throw connectionError();
        takeResults({});
    }

    std::string role() const { return PQuser(connection_); }

private:
    const std::string& prepared(const std::string& sql)
    {
        if (const auto found = names_.find(sql); found != names_.end())
            return found->second;
        const std::string name = "morvel_" + std::to_string(names_.size() + 1);
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
            PQprepare(connection_, name.c_str(), sql.c_str(), 0, nullptr), PQclear);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
            throw resultError(result.get());
        return names_.emplace(sql, name).first->second;
    }

    // Sends what libpq holds of the statement, waiting for the server to read it.
    void send(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            const int left = PQflush(connection_);
            if (left == 0)
                return;
            if (left < 0)
                throw connectionError();
            wait(POLLOUT, deadline);
        }
    }
    // Waits until a result can be taken without blocking.
    void await(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            if (!PQconsumeInput(connection_))
                throw connectionError();
            if (!PQisBusy(connection_))
                return;
            wait(POLLIN, deadline);
        }
    }
    void wait(short event, std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // The statement is given up, and the connection with it: what the server
                // does with it later is its own.
                if (PGcancel* cancel = PQgetCancel(connection_)) {
                    char error[256];
                    PQcancel(cancel, error, sizeof error);
                    PQfreeCancel(cancel);
                }
                broken_ = true;
                throw PostgresError("it did not answer in " + std::to_string(timeout_) + " s", TimedOut);
            }
            pollfd socket {PQsocket(connection_), event, 0};
            const int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                return;
        }
    }

    // A server that went away and came back serves again; its prepared statements are
    // gone with the old connection. So does one given up for not answering.
    void reconnectIfLost()
    {
        if (PQstatus(connection_) == CONNECTION_OK && !broken_)
            return;
        // What a transaction wrote went with the old connection: none of the rest may be
        // written without it.
        if (inTransaction_)
            throw connectionError();
        names_.clear();
        broken_ = false;
        PQreset(connection_);
        if (PQstatus(connection_) != CONNECTION_OK)
            throw connectionError();
        PQsetnonblocking(connection_, 1);
    }

    PostgresError connectionError() const { return PostgresError(oneLine(PQerrorMessage(connection_)), {}); }

    PostgresError resultError(const PGresult* result) const
    {
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (!primary)
            return connectionError();
        // The server's own bounds (statement_timeout, lock_timeout) say the same as ours.
        if (state && (std::string_view(state) == QueryCanceled || std::string_view(state) == LockNotAvailable))
            return PostgresError("it did not answer in " + std::to_string(timeout_) + " s (" + oneLine(primary) + ")",
                                 TimedOut);
        return PostgresError(oneLine(primary), state ? state : "");
    }

    PGconn* connection_;
    int timeout_;
    std::map<std::string, std::string> names_;
    bool inTransaction_ = false;
    bool broken_ = false;
};

// The tables, made when the database has none of them.
void checkTables(PostgresConnection& connection)
{
    int present = 0;
    std::string missing;
    connection.run("SELECT to_regclass('register_meta') IS NOT NULL, to_regclass('issue') IS NOT NULL,"
                   " to_regclass('job_event') IS NOT NULL, to_regclass('issue_job_key') IS NOT NULL",
                   {}, [&](const SqlRow& r) {
                       const char* names[] = {"register_meta", "issue", "job_event", "issue_job_key"};
                       for (int i = 0; i < 4; ++i) {
                           if (r.text(i) == "t")
                               ++present;
                           else
                               missing += (missing.empty() ? "" : ", ") + std::string(names[i]);
                       }
                   });
    if (present > 0 && present < 4)
        throw base::AppError("its tables are incomplete: " + missing + " missing");
    int version = 0;
    if (present == 4) {
        version = schemaVersion(connection);
        refuseNewerSchema(version);
        if (version == SchemaVersion)
            return;
    }
    // The tables made, or brought up to this version, by the administrator's own file.
    try {
        connection.begin();
        connection.script(SchemaLock);
        connection.script(PostgresSchema);
        connection.commit();
    } catch (const PostgresError& e) {
        connection.rollback();
        if (e.state() != PermissionDenied)
            throw;
        if (version == 0)
            throw base::AppError("it has no register tables, and the role '" + connection.role()
                                 + "' may not make them (" + e.what()
                                 + "): an administrator makes them with morvel-register.sql");
        throw base::AppError("its tables are of version " + std::to_string(version) + ", and the role '"
                             + connection.role() + "' may not upgrade them to version "
                             + std::to_string(SchemaVersion) + " (" + e.what()
                             + "): an administrator upgrades them with morvel-register.sql");
    }
}

// The secrets a text might echo from the address: its password, in either form.
std::string withoutSecrets(std::string text, const std::string& address)
{
    std::vector<std::string> secrets;
    const std::size_t scheme = address.find("://");
    if (scheme != std::string::npos) {
        const std::size_t at = address.find('@', scheme + 3);
        const std::size_t colon = address.find(':', scheme + 3);
        if (at != std::string::npos && colon < at)
            secrets.push_back(address.substr(colon + 1, at - colon - 1));
    }
    for (std::size_t at = address.find("password="); at != std::string::npos; at = address.find("password=", at + 1))
        secrets.push_back(address.substr(at + 9, address.find('&', at) - at - 9));
    for (const std::string& secret : secrets)
        if (!secret.empty())
            for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
                text.replace(at, secret.size(), "***");
    return text;
}

} // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& givenAddress, int timeoutSeconds)
{
    // libpq knows its schemes in small letters only.
    std::string address = givenAddress;
    for (std::size_t i = 0; i < address.size() && address[i] != ':'; ++i)
        if (address[i] >= 'A' && address[i] <= 'Z')
            address[i] = static_cast<char>(address[i] - 'A' + 'a');
    const std::string where = shownAddress(address);
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, ParsedFree> options(PQconninfoParse(address.c_str(), &parseError));
    if (!options) {
        const std::string reason = parseError ? oneLine(parseError) : "not enough memory";
        PQfreemem(parseError);
        throw base::AppError("the register's address is not a PostgreSQL URI (" + withoutSecrets(reason, address)
                             + ")");
    }
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            throw base::AppError("the register " + where
                                 + " is named with a password: keep the password in ~/.pgpass (or the file "
                                   "PGPASSFILE names), never in the address");

    // A server that does not answer is given up after a while rather than waited on for
    // minutes; the address's own connect_timeout, when it gives one, counts. Each wait
    // for a lock is bounded by the server too, and so is each write (begin()).
    // The memory to sort and hash in: the marks of a long list fit. No compiling of
    // queries to machine code: the register's queries are short, and compiling one takes
    // longer than running it.
    const std::string timeout = std::to_string(std::max(1, timeoutSeconds) * 1000);
    const std::string settings = "-c work_mem=64MB -c jit=off -c lock_timeout=" + timeout;
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "options", "dbname", nullptr};
    const char* values[] = {"15", "morvel", settings.c_str(), address.c_str(), nullptr};
    PGconn* raw = PQconnectdbParams(keywords, values, 1);
    if (!raw)
        throw base::AppError("the register " + where + " cannot be reached (not enough memory)");
    auto connection = std::make_unique<PostgresConnection>(raw, std::max(1, timeoutSeconds));
    // The server's notices ("relation exists, skipping") are not the operator's business.
    PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
    if (PQstatus(raw) != CONNECTION_OK)
        throw base::AppError("the register " + where + " cannot be reached ("
                             + withoutSecrets(oneLine(PQerrorMessage(raw)), address) + ")");
    try {
        checkTables(*connection);
        refuseNewerSchema(schemaVersion(*connection));
    } catch (const base::AppError& e) {
        throw base::AppError("the register " + where + " cannot be opened (" + e.what() + ")");
    }
    return std::make_unique<SqlStore>(std::move(connection), where);
}

} // namespace issuing
