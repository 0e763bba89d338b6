// The register in an SQLite file of the desk's own.
//
// The file is made whole or not at all: its tables are written into a new file beside it,
// which then takes the register's name only if nothing has it yet, so a register file
// either holds the tables or was never made by the program. A file that is there but is
// no sound register is refused and never written: not replaced, not "repaired".
//
// Writes are synchronous in full (a recorded card survives a power cut) through a
// write-ahead log, so that readers never wait for a writer, and writers wait for one
// another, long enough that two print runs at once never fail on the lock.
#include "SqliteStore.h"

#include "Errors.h"
#include "RegisterText.h"
#include "SqlStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace issuing {

namespace {

namespace fs = std::filesystem;

// "MRVL": the file is a Morvel register.
constexpr int ApplicationId = 0x4D52564C;
// How long a writer waits for another to finish.
constexpr int BusyMilliseconds = 120000;

const char* const Schema = R"sql(
CREATE TABLE register_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO register_meta (key, value) VALUES ('schema', '1');
CREATE TABLE issue (
    id INTEGER PRIMARY KEY,
    job INTEGER NOT NULL,
    issued_at TEXT NOT NULL,
    number TEXT NOT NULL,
    number_key TEXT NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    title TEXT NOT NULL,
    department TEXT NOT NULL,
    sides TEXT NOT NULL,
    printer TEXT NOT NULL,
    reason TEXT NOT NULL,
    note TEXT NOT NULL,
    operator_name TEXT NOT NULL,
    desk TEXT NOT NULL,
    list_file TEXT NOT NULL,
    list_row INTEGER NOT NULL
);
CREATE INDEX issue_by_number ON issue (number_key, job, issued_at);
CREATE INDEX issue_by_time ON issue (issued_at);
CREATE INDEX issue_by_job ON issue (job);
CREATE TABLE job_event (
    id INTEGER PRIMARY KEY,
    job INTEGER NOT NULL,
    noted_at TEXT NOT NULL,
    print_job INTEGER,
    outcome TEXT NOT NULL
);
CREATE INDEX job_event_by_job ON job_event (job, id, outcome, print_job);
)sql";

class SqliteError : public base::AppError {
public:
    explicit SqliteError(sqlite3* db) : base::AppError(sqlite3_errmsg(db)) {}
};

class SqliteRow : public SqlRow {
public:
    explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}
    bool isNull(int column) const override { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::string_view view(int column) const override
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                    : std::string_view();
    }
    std::int64_t integer(int column) const override { return sqlite3_column_int64(statement_, column); }

private:
    sqlite3_stmt* statement_;
};

// The statement ready for its next run, whatever ended this one.
struct Rewind {
    sqlite3_stmt* statement;
    ~Rewind()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override
    {
        for (const auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }

    void run(const std::string& sql, const std::vector<SqlValue>& parameters,
             const std::function<void(const SqlRow&)>& row = {}, Fetch = Fetch::Whole) override
    {
        sqlite3_stmt* statement = prepared(sql);
        const Rewind rewind {statement};
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            int status = SQLITE_OK;
            if (const auto* text = std::get_if<std::string>(&parameters[i]))
                status = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            else if (const auto* number = std::get_if<std::int64_t>(&parameters[i]))
                status = sqlite3_bind_int64(statement, index, *number);
            else
                status = sqlite3_bind_null(statement, index);
            if (status != SQLITE_OK)
                throw SqliteError(db_);
        }
        for (;;) {
            const int status = sqlite3_step(statement);
            if (status == SQLITE_DONE)
                return;
            if (status != SQLITE_ROW)
                throw SqliteError(db_);
            if (row)
                row(SqliteRow(statement));
        }
    }

    // Statements of several parts, with no parameters: the tables, the settings.
    void script(const char* sql)
    {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw SqliteError(db_);
    }

    std::int64_t number(const char* sql)
    {
        std::int64_t value = 0;
        run(sql, {}, [&](const SqlRow& r) { value = r.integer(0); });
        return value;
    }

    // The write lock at once, so that two writers never both read and then both wait.
    void begin() override { script("BEGIN IMMEDIATE"); }
    void commit() override { script("COMMIT"); }
    void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    // The writers take turns, so the next key is free.
    JobKey newJobKey() override { return number("SELECT coalesce(max(job), 0) + 1 FROM issue"); }
    // Each card's job looked up in the covering index of the events: cheaper here than
    // looking each job up once and joining.
    std::string marksQuery() const override
    {
        return "SELECT w.key, i.issued_at,"
               " (SELECT e.outcome FROM job_event e WHERE e.job = i.job ORDER BY e.id DESC LIMIT 1)"
               " FROM json_each($1) w JOIN issue i ON i.number_key = w.value";
    }
    // A JSON array of the keys.
    std::string keysParameter(const std::vector<std::string_view>& keys) const override
    {
        std::string array = "[";
        for (const std::string_view key : keys)
            array += (array.size() > 1 ? "," : "") + jsonString(key);
        return array + "]";
    }

private:
    sqlite3_stmt* prepared(const std::string& sql)
    {
        if (const auto found = statements_.find(sql); found != statements_.end())
            return found->second;
        // The queries number their parameters as PostgreSQL does ($1); SQLite's form is ?1.
        std::string own = sql;
        for (std::size_t i = 0; i + 1 < own.size(); ++i)
            if (own[i] == '$' && own[i + 1] >= '0' && own[i + 1] <= '9')
                own[i] = '?';
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, own.c_str(), static_cast<int>(own.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                               nullptr)
            != SQLITE_OK)
            throw SqliteError(db_);
        statements_.emplace(sql, statement);
        return statement;
    }

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> statements_;
};

[[noreturn]] void refuse(const std::string& where, const std::string& reason)
{
    throw base::AppError("the register " + where + " cannot be opened (" + reason + ")");
}

// Throws base::AppError with SQLite's reason.
std::unique_ptr<SqliteConnection> connect(const fs::path& file)
{
    sqlite3* db = nullptr;
    // An existing file only: a register that vanished is not made again behind the
    // caller's back.
    // A connection serves one thread at a time, so SQLite's own locking of it is left out.
    const int status = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(status);
        sqlite3_close_v2(db);
        throw base::AppError(reason);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyMilliseconds);
    auto connection = std::make_unique<SqliteConnection>(db);
    // A cache of 64 MB: the indexes a list's marks are read from stay in memory between
    // two lookups.
    connection->script("PRAGMA cache_size = -65536");
    connection->script("PRAGMA synchronous = FULL");
    return connection;
}

// The folders of `dir` that are missing, made for the user alone.
void makeFolders(const fs::path& dir, const std::string& where)
{
    if (dir.empty())
        return;
    struct stat status {};
    if (::stat(dir.c_str(), &status) == 0)
        return;
    makeFolders(dir.parent_path() == dir ? fs::path() : dir.parent_path(), where);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw base::AppError("the register " + where + " cannot be made (folder " + base::shownPath(dir) + ": "
                             + base::systemReason(errno) + ")");
}

void syncFolder(const fs::path& dir)
{
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeTables(SqliteConnection& connection)
{
    connection.script(("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
    connection.script("PRAGMA journal_mode = WAL");
    connection.begin();
    try {
        connection.script(Schema);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// Makes the register file: its tables in a new file of the user's alone (mode 0600),
// which then takes the register's name unless another process made one first.
void makeRegisterFile(const fs::path& file, const std::string& where)
{
    const fs::path dir = file.parent_path();
    makeFolders(dir, where);
    std::string temporary = (dir / (file.filename().native() + ".new-XXXXXX")).native();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw base::AppError("the register " + where + " cannot be made (" + base::systemReason(errno) + ")");
    ::close(fd);
    struct RemoveTemporary {
        const std::string& path;
        ~RemoveTemporary() { ::unlink(path.c_str()); }
    } removeTemporary {temporary};
    try {
        writeTables(*connect(temporary));
    } catch (const base::AppError& e) {
        throw base::AppError("the register " + where + " cannot be made (" + e.what() + ")");
    }
    if (::link(temporary.c_str(), file.c_str()) != 0 && errno != EEXIST)
        throw base::AppError("the register " + where + " cannot be made (" + base::systemReason(errno) + ")");
    syncFolder(dir);
}

// Checks that the file is a sound register before anything is written to it; an empty
// database (a file of no bytes, or one made with no tables) gets the tables. Throws
// base::AppError with the reason.
void checkRegister(SqliteConnection& connection)
{
    const std::int64_t id = connection.number("PRAGMA application_id");
    if (id != ApplicationId) {
        if (id != 0 || connection.number("SELECT count(*) FROM sqlite_master") != 0)
            throw base::AppError("it is another program's database, not a Morvel register");
        writeTables(connection);
    }
    checkSchemaVersion(connection);
    // The pages new rows go to, read before anything is written: the last of each table
    // and of the indexes in the order of time and of job. (A check of every page would
    // cost a read of the whole file at each start; SQLite checks each page it reads.)
    // (One maximum a query: SQLite finds a single one at the end of its index.)
    for (const char* last : {"SELECT max(id) FROM issue", "SELECT max(issued_at) FROM issue",
                             "SELECT max(job) FROM issue", "SELECT max(id) FROM job_event",
                             "SELECT max(job) FROM job_event"})
        connection.run(last, {});
    std::string journal;
    connection.run("PRAGMA journal_mode", {}, [&](const SqlRow& r) { journal = r.text(0); });
    if (journal != "wal")
        connection.script("PRAGMA journal_mode = WAL");
}

} // namespace

std::unique_ptr<Store> openSqliteStore(const fs::path& file)
{
    const std::string where = base::shownPath(file);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno != ENOENT)
            refuse(where, base::systemReason(errno));
        makeRegisterFile(file, where);
    } else if (!S_ISREG(status.st_mode)) {
        refuse(where, "not a regular file");
    }
    try {
        auto connection = connect(file);
        checkRegister(*connection);
        return std::make_unique<SqlStore>(std::move(connection), where);
    } catch (const base::AppError& e) {
        refuse(where, e.what());
    }
}

} // namespace issuing
