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

#include <charconv>
#include <map>
#include <memory>

namespace issuing {

namespace {

// Serialises the first use of a new database by several desks at once.
constexpr const char* SchemaLock = "SELECT pg_advisory_xact_lock(7165002)";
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

// The parts of the address a message may show.
std::string shownAddress(const PQconninfoOption* options)
{
    std::map<std::string, std::string> value;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val)
            value[o->keyword] = o->val;
    std::string shown = "postgresql://";
    if (value.contains("user"))
        shown += value["user"] + "@";
    const std::string host = value.contains("host") ? value["host"] : value["hostaddr"];
    const bool socket = host.starts_with('/');
    if (!socket)
        shown += host;
    if (value.contains("port"))
        shown += ":" + value["port"];
    shown += "/" + value["dbname"];
    if (socket)
        shown += "?host=" + host;
    return base::shownPath(shown);
}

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
    explicit PostgresConnection(PGconn* connection) : connection_(connection) {}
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
        // Every result is taken, whatever happens to one: the connection is free after.
        struct Drain {
            PGconn* connection;
            ~Drain()
            {
                while (PGresult* rest = PQgetResult(connection))
                    PQclear(rest);
            }
        } drain {connection_};
        std::optional<PostgresError> failure;
        while (PGresult* result = PQgetResult(connection_)) {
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
    }
    void commit() override
    {
        inTransaction_ = false;
        script("COMMIT");
    }
    void rollback() noexcept override
    {
        inTransaction_ = false;
        if (PQstatus(connection_) == CONNECTION_OK)
            PQclear(PQexec(connection_, "ROLLBACK"));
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
        return "SELECT k.place - 1, h.issued_at, o.outcome"
               " FROM unnest($1::text[]) WITH ORDINALITY k(key, place)"
               " CROSS JOIN LATERAL (SELECT i.job, i.issued_at FROM issue i WHERE i.number_key = k.key OFFSET 0) h"
               " LEFT JOIN LATERAL (SELECT e.outcome FROM job_event e WHERE e.job = h.job ORDER BY e.id DESC LIMIT 1) o"
               " ON true";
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
        const std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection_, sql), PQclear);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && PQresultStatus(result.get()) != PGRES_TUPLES_OK)
            throw resultError(result.get());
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

    // A server that went away and came back serves again; its prepared statements are
    // gone with the old connection.
    void reconnectIfLost()
    {
        if (PQstatus(connection_) == CONNECTION_OK)
            return;
        // What a transaction wrote went with the old connection: none of the rest may be
        // written without it.
        if (inTransaction_)
            throw connectionError();
        names_.clear();
        PQreset(connection_);
        if (PQstatus(connection_) != CONNECTION_OK)
            throw connectionError();
    }

    PostgresError connectionError() const { return PostgresError(oneLine(PQerrorMessage(connection_)), {}); }

    PostgresError resultError(const PGresult* result) const
    {
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        if (!primary)
            return connectionError();
        return PostgresError(oneLine(primary), state ? state : "");
    }

    PGconn* connection_;
    std::map<std::string, std::string> names_;
    bool inTransaction_ = false;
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
    if (present == 4)
        return;
    if (present > 0)
        throw base::AppError("its tables are incomplete: " + missing + " missing");
    try {
        connection.begin();
        connection.script(SchemaLock);
        connection.script(PostgresSchema);
        connection.commit();
    } catch (const PostgresError& e) {
        connection.rollback();
        if (e.state() == PermissionDenied)
            throw base::AppError("it has no register tables, and the role '" + connection.role()
                                 + "' may not make them (" + e.what()
                                 + "): an administrator makes them with morvel-register.sql");
        throw;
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

std::unique_ptr<Store> openPostgresStore(const std::string& address)
{
    char* parseError = nullptr;
    const std::unique_ptr<PQconninfoOption, ParsedFree> options(PQconninfoParse(address.c_str(), &parseError));
    if (!options) {
        const std::string reason = parseError ? oneLine(parseError) : "not enough memory";
        PQfreemem(parseError);
        throw base::AppError("the register's address is not a PostgreSQL URI (" + withoutSecrets(reason, address)
                             + ")");
    }
    const std::string where = shownAddress(options.get());
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (std::string_view(o->keyword) == "password" && o->val && *o->val)
            throw base::AppError("the register " + where
                                 + " is named with a password: keep the password in ~/.pgpass (or the file "
                                   "PGPASSFILE names), never in the address");

    // A server that does not answer is given up after a while rather than waited on for
    // minutes; the address's own connect_timeout, when it gives one, counts.
    // The memory to sort and hash in: the marks of a long list fit. No compiling of
    // queries to machine code: the register's queries are short, and compiling one takes
    // longer than running it.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "options", "dbname", nullptr};
    const char* values[] = {"15", "morvel", "-c work_mem=64MB -c jit=off", address.c_str(), nullptr};
    PGconn* raw = PQconnectdbParams(keywords, values, 1);
    if (!raw)
        throw base::AppError("the register " + where + " cannot be reached (not enough memory)");
    auto connection = std::make_unique<PostgresConnection>(raw);
    // The server's notices ("relation exists, skipping") are not the operator's business.
    PQsetNoticeProcessor(raw, [](void*, const char*) {}, nullptr);
    if (PQstatus(raw) != CONNECTION_OK)
        throw base::AppError("the register " + where + " cannot be reached ("
                             + withoutSecrets(oneLine(PQerrorMessage(raw)), address) + ")");
    try {
        checkTables(*connection);
        checkSchemaVersion(*connection);
    } catch (const base::AppError& e) {
        throw base::AppError("the register " + where + " cannot be opened (" + e.what() + ")");
    }
    return std::make_unique<SqlStore>(std::move(connection), where);
}

} // namespace issuing
