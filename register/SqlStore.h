#pragma once
// The register's queries, written once for both databases over a small connection
// interface. Every value is a parameter ($1, $2 ...); the texts of the queries are fixed.
#include "Store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace issuing {

// A parameter: NULL, a whole number or UTF-8 text.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

// A row of a result.
class SqlRow {
public:
    virtual ~SqlRow() = default;
    virtual bool isNull(int column) const = 0;
    // The text of a column, valid until the next row.
    virtual std::string_view view(int column) const = 0;
    std::string text(int column) const { return std::string(view(column)); }
    virtual std::int64_t integer(int column) const = 0;
};

// A connection in the database's own terms. Each call throws base::AppError with the
// database's reason alone; the store adds what it was doing and where.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;
    // How a result comes: whole (a query's rows at once: the fastest) or row by row (a
    // listing of any length, never held whole in memory).
    enum class Fetch { Whole, RowByRow };
    // Runs one statement with its parameters, handing each row of its result over.
    virtual void run(const std::string& sql, const std::vector<SqlValue>& parameters,
                     const std::function<void(const SqlRow&)>& row = {}, Fetch fetch = Fetch::Whole) = 0;
    // A transaction that writes; SQLite takes its write lock at once.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // A new job key, inside the transaction that writes the job.
    virtual JobKey newJobKey() = 0;
    // The query of a list's marks, in the database's fastest form: for the distinct
    // service number keys of its parameter ($1, made by keysParameter), one row per card
    // of any of them: the key's place in the parameter (from 0), the card's time and its
    // job's latest outcome (NULL for a job with no news).
    virtual std::string marksQuery() const = 0;
    virtual std::string keysParameter(const std::vector<std::string_view>& keys) const = 0;
};

class SqlStore : public Store {
public:
    SqlStore(std::unique_ptr<SqlConnection> connection, std::string where);

    const std::string& where() const override { return where_; }
    JobKey recordJob(const std::vector<IssueRow>& rows) override;
    void recordEvent(JobKey job, const JobEvent& event) override;
    void forEachRow(const ListFilter& filter, const std::function<void(const IssueRow&)>& row) override;
    std::vector<IssueMark> marks(const std::vector<std::string>& numbers) override;
    std::vector<UnfinishedJob> unfinishedJobs(const std::string& desk) override;

    // "the register X cannot be written (reason)".
    [[noreturn]] void fail(const char* doing, const std::exception& reason) const;

private:
    std::unique_ptr<SqlConnection> connection_;
    std::string where_;
};

// The version of the tables this program makes and reads.
inline constexpr int SchemaVersion = 1;

// Checks the version the register's meta table gives: refuses (base::AppError with the
// reason) a register of another version, whose rows this program might not understand.
void checkSchemaVersion(SqlConnection& connection);

// Text as stored: UTF-8 from Windows-1251, a NUL byte (which a PostgreSQL text cannot
// hold) as U+FFFD.
std::string storedText(std::string_view cp1251Text);
// Text of the system (a printer or file name): valid UTF-8 as it is, other bytes \xNN.
std::string storedSystemText(std::string_view text);
// Stored text back in Windows-1251.
std::string cp1251Text(std::string_view stored);

} // namespace issuing
