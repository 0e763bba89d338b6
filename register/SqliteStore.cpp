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
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <iterator>
#include <future>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace issuing {

namespace {

namespace fs = std::filesystem;

// "MRVL": the file is a Morvel register.
constexpr int ApplicationId = 0x4D52564C;

// The tables as the first version made them. A new file is made as they were, then
// brought up by the same steps as an older file.
const char* const SchemaVersion1 = R"sql(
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

// The steps from each version to the next, each run in one transaction: Upgrades[0]
// takes a register of version 1 to version 2.
//
// Version 2: every card is a card of its own. A row names its card by the person's issue
// number; `card` holds each card once (its first job, its reason and last valid day), and
// `card_event` what happened to a card after it was printed. The rows of version 1 get
// their issue numbers in print order, one card for each job of a person.
const char* const Upgrades[] = {R"sql(
ALTER TABLE issue ADD COLUMN issue_no INTEGER NOT NULL DEFAULT 0;
ALTER TABLE issue ADD COLUMN valid_until TEXT NOT NULL DEFAULT '';
CREATE TABLE card (
    number_key TEXT NOT NULL,
    issue_no INTEGER NOT NULL,
    number TEXT NOT NULL,
    name TEXT NOT NULL,
    title TEXT NOT NULL,
    department TEXT NOT NULL,
    job INTEGER NOT NULL,
    issued_at TEXT NOT NULL,
    reason TEXT NOT NULL,
    valid_until TEXT NOT NULL,
    PRIMARY KEY (number_key, issue_no)
);
CREATE TABLE card_event (
    id INTEGER PRIMARY KEY,
    number_key TEXT NOT NULL,
    issue_no INTEGER NOT NULL,
    change TEXT NOT NULL,
    noted_at TEXT NOT NULL,
    note TEXT NOT NULL,
    operator_name TEXT NOT NULL,
    desk TEXT NOT NULL
);
CREATE INDEX card_event_by_card ON card_event (number_key, issue_no, id);
CREATE INDEX issue_by_desk ON issue (desk, operator_name, job);
CREATE TEMP TABLE numbered AS
    SELECT number_key, job, min(id) AS first_id,
           row_number() OVER (PARTITION BY number_key ORDER BY min(id)) AS issue_no
    FROM issue GROUP BY number_key, job;
UPDATE issue SET issue_no = n.issue_no FROM temp.numbered n WHERE n.number_key = issue.number_key AND n.job = issue.job;
INSERT INTO card (number_key, issue_no, number, name, title, department, job, issued_at, reason, valid_until)
    SELECT n.number_key, n.issue_no, i.number, i.name, i.title, i.department, i.job, i.issued_at, i.reason, ''
    FROM temp.numbered n JOIN issue i ON i.id = n.first_id;
DROP TABLE temp.numbered;
UPDATE register_meta SET value = '2' WHERE key = 'schema';
)sql"};

static_assert(std::size(Upgrades) + 1 == SchemaVersion, "a step for each version");

// What a register file holds, and nothing else: a trigger or view another hand put in
// could change or hide what the register says.
const char* const KnownObjects[] = {
    "table register_meta", "table issue",          "table job_event",          "table card",
    "table card_event",    "index issue_by_number", "index issue_by_time",      "index issue_by_job",
    "index job_event_by_job", "index card_event_by_card", "index issue_by_desk",
};

// SQLite's reason, or the system's where SQLite names only its own kind of failure: a full
// disk is "no space left on device", not "disk I/O error".
std::string sqliteReason(sqlite3* db)
{
    const int system = sqlite3_system_errno(db);
    if (system == ENOSPC || system == EDQUOT)
        return base::systemReason(system);
    const int code = sqlite3_errcode(db);
    if (code == SQLITE_FULL)
        return base::systemReason(ENOSPC);
    if ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) && system != 0)
        return std::string(sqlite3_errmsg(db)) + ": " + base::systemReason(system);
    return sqlite3_errmsg(db);
}

class SqliteError : public base::AppError {
public:
    explicit SqliteError(sqlite3* db) : base::AppError(sqliteReason(db)) {}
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

// SQLite's verdict on every page and index of a file: "ok", or the first fault found.
std::string quickCheck(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    std::string verdict;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr) == SQLITE_OK) {
        const int status = sqlite3_step(statement);
        if (status == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        else
            verdict = sqlite3_errmsg(db);
    } else {
        verdict = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return verdict;
}

class SqliteConnection : public SqlConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override
    {
        if (verdict_.valid())
            verdict_.wait();
        for (const auto& [sql, statement] : statements_)
            sqlite3_finalize(statement);
        sqlite3_close_v2(db_);
    }

    // Checks every page and index of the file on a connection of its own, while this one
    // serves: the first read or write that must be sure of the file waits for the verdict
    // (a register of a million cards takes about 0.6 s).
    void startCheck(const fs::path& file, int timeoutSeconds)
    {
        verdict_ = std::async(std::launch::async, [file, timeoutSeconds] {
            sqlite3* db = nullptr;
            if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
                const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
                sqlite3_close_v2(db);
                return reason;
            }
            sqlite3_busy_timeout(db, timeoutSeconds * 1000);
            const std::string verdict = quickCheck(db);
            sqlite3_close_v2(db);
            return verdict;
        }).share();
    }
    // The file's pages and indexes sound, or why not.
    void verified() override
    {
        if (!verdict_.valid())
            return;
        const std::string& verdict = verdict_.get();
        if (verdict != "ok")
            throw base::AppError("database disk image is malformed: " + verdict);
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
        return "SELECT w.key, i.issue_no, i.issued_at, i.job, i.sides, i.desk, i.operator_name, i.reason,"
               " i.valid_until, (SELECT e.outcome FROM job_event e WHERE e.job = i.job ORDER BY e.id DESC LIMIT 1),"
               " (SELECT s.change || ' ' || s.noted_at FROM card_event s WHERE s.number_key = i.number_key"
               " AND s.issue_no = i.issue_no ORDER BY s.id DESC LIMIT 1)"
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

    sqlite3* db() const { return db_; }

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
    std::shared_future<std::string> verdict_;
};

[[noreturn]] void refuse(const std::string& where, const std::string& reason)
{
    throw base::AppError("the register " + where + " cannot be opened (" + reason + ")");
}

// Throws base::AppError with SQLite's reason.
std::unique_ptr<SqliteConnection> connect(const fs::path& file, int timeoutSeconds, bool readOnly = false)
{
    sqlite3* db = nullptr;
    // An existing file only: a register that vanished is not made again behind the
    // caller's back.
    // A connection serves one thread at a time, so SQLite's own locking of it is left out.
    const int status = sqlite3_open_v2(file.c_str(), &db,
                                       (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX,
                                       nullptr);
    if (status != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(status);
        sqlite3_close_v2(db);
        throw base::AppError(reason);
    }
    sqlite3_extended_result_codes(db, 1);
    // How long a writer waits for another to finish.
    sqlite3_busy_timeout(db, timeoutSeconds * 1000);
    auto connection = std::make_unique<SqliteConnection>(db);
    // A cache of 64 MB: the indexes a list's marks are read from stay in memory between
    // two lookups.
    connection->script("PRAGMA cache_size = -65536");
    if (!readOnly)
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

// Runs a script in one transaction under the write lock.
void inTransaction(SqliteConnection& connection, const char* script)
{
    connection.begin();
    try {
        connection.script(script);
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

// Brings the tables from `version` to this program's, a step at a time. Each step checks
// the version again under the write lock: another program may have taken it meanwhile.
void upgrade(SqliteConnection& connection, int version)
{
    for (; version < SchemaVersion; ++version) {
        connection.begin();
        try {
            if (schemaVersion(connection) == version)
                connection.script(Upgrades[version - 1]);
            connection.commit();
        } catch (...) {
            connection.rollback();
            throw;
        }
    }
}

void writeTables(SqliteConnection& connection)
{
    connection.script(("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
    connection.script("PRAGMA journal_mode = WAL");
    inTransaction(connection, SchemaVersion1);
    upgrade(connection, 1);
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
        writeTables(*connect(temporary, 30));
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
// Nothing in the file that the program did not make.
void checkObjects(SqliteConnection& connection)
{
    connection.run("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_autoindex_%'", {},
                   [&](const SqlRow& r) {
                       const std::string object = r.text(0);
                       if (std::find(std::begin(KnownObjects), std::end(KnownObjects), object)
                           == std::end(KnownObjects))
                           throw base::AppError("it holds the " + object + ", which Morvel did not make");
                   });
}

// Whether a register must be made or upgraded before it can be read.
bool needsWriting(SqliteConnection& connection)
{
    return connection.number("PRAGMA application_id") != ApplicationId || schemaVersion(connection) < SchemaVersion;
}

void checkRegister(SqliteConnection& connection, bool readOnly)
{
    const std::int64_t id = connection.number("PRAGMA application_id");
    if (id != ApplicationId) {
        if (id != 0 || connection.number("SELECT count(*) FROM sqlite_master") != 0)
            throw base::AppError("it is another program's database, not a Morvel register");
        writeTables(connection);
    }
    const int version = schemaVersion(connection);
    refuseNewerSchema(version);
    if (readOnly)
        return checkObjects(connection);
    checkObjects(connection);
    // Every page and index sound before anything is written or relied on: a damaged
    // page would otherwise answer with another person's row. An older register is
    // checked before it is upgraded; a current one while the connection serves.
    if (version < SchemaVersion) {
        const std::string verdict = quickCheck(connection.db());
        if (verdict != "ok")
            throw base::AppError("database disk image is malformed: " + verdict);
        upgrade(connection, version);
    }
    std::string journal;
    connection.run("PRAGMA journal_mode", {}, [&](const SqlRow& r) { journal = r.text(0); });
    if (journal != "wal")
        connection.script("PRAGMA journal_mode = WAL");
}

} // namespace

std::unique_ptr<Store> openSqliteStore(const fs::path& file, bool* made, int timeoutSeconds, bool readOnly)
{
    const std::string where = base::shownPath(file);
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno != ENOENT || readOnly)
            refuse(where, base::systemReason(errno));
        // A link whose target is missing is named, not followed to make a file there.
        struct stat link {};
        if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            std::error_code unread;
            refuse(where, "a symbolic link to " + base::shownPath(fs::read_symlink(file, unread))
                              + ", which does not exist");
        }
        makeRegisterFile(file, where);
        if (made)
            *made = true;
    } else if (!S_ISREG(status.st_mode)) {
        refuse(where, "not a regular file");
    }
    try {
        // A register to read is opened to read alone, so that reading writes nothing, on a
        // full disk too; one that must first be made or upgraded is not.
        bool reading = readOnly;
        std::unique_ptr<SqliteConnection> connection = connect(file, std::max(1, timeoutSeconds), reading);
        if (reading && needsWriting(*connection)) {
            connection.reset();
            reading = false;
            connection = connect(file, std::max(1, timeoutSeconds));
        }
        checkRegister(*connection, reading);
        connection->startCheck(file, std::max(1, timeoutSeconds));
        return std::make_unique<SqlStore>(std::move(connection), where);
    } catch (const base::AppError& e) {
        refuse(where, e.what());
    }
}

} // namespace issuing
