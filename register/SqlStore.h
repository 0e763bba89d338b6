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
    // A transaction that writes, under the register's write lock, taken at once: writers
    // take turns, so that what a job's plan read is still so when its rows are written.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // A new job key, inside the transaction that writes the job.
    virtual JobKey newJobKey() = 0;
    // Waits until the database is known sound; throws base::AppError when it is not.
    virtual void verified() {}
    // The query of a list's marks, in the database's fastest form: for the distinct
    // service number keys of its parameter ($1, made by keysParameter), one row per
    // printed row of any of them: the key's place in the parameter (from 0), then
    // MarkColumns (SqlStore.cpp) of the row.
    virtual std::string marksQuery() const = 0;
    virtual std::string keysParameter(const std::vector<std::string_view>& keys) const = 0;
};

class SqlStore : public Store {
public:
    SqlStore(std::unique_ptr<SqlConnection> connection, std::string where);

    const std::string& where() const override { return where_; }
    JobKey recordJob(const std::vector<IssueRow>& rows, const PlanContext* context = nullptr) override;
    void recordEvent(JobKey job, const JobEvent& event) override;
    void forEachRow(const ListFilter& filter, const std::function<void(const IssueRow&)>& row) override;
    std::vector<IssueMark> marks(const std::vector<std::string>& numbers) override;
    JobKey desksLastJob(const std::string& desk, const std::string& operatorName) override;
    std::vector<UnfinishedJob> unfinishedJobs(const std::string& desk, const std::string& operatorName) override;
    CardRow recordChange(const CardName& card, Change change, const IssueRow& details, const std::string& day) override;
    void forEachCard(const CardFilter& filter, const std::function<void(const CardRow&)>& card) override;
    void verify() override;

    // "the register X cannot be written (reason)".
    [[noreturn]] void fail(const char* doing, const std::exception& reason) const;

private:
    std::vector<IssueMark> readMarks(const std::vector<std::string>& numbers);
    JobKey readDesksLastJob(const std::string& desk, const std::string& operatorName);
    void checkPlan(const std::vector<IssueRow>& rows, std::vector<IssueRow>& planned, const PlanContext* context);

    std::unique_ptr<SqlConnection> connection_;
    std::string where_;
};

// The version of the tables this program makes and reads. A register of an earlier
// version is brought to it by the numbered steps of its store; one of a later version is
// refused.
inline constexpr int SchemaVersion = 2;

// The version the register's meta table gives; throws base::AppError when it gives none.
int schemaVersion(SqlConnection& connection);
// Refuses (base::AppError with both versions) a register newer than this program.
void refuseNewerSchema(int version);

// Text as stored: UTF-8 from Windows-1251, a NUL byte (which a PostgreSQL text cannot
// hold) as U+FFFD.
std::string storedText(std::string_view cp1251Text);
// Text of the system (a printer or file name): valid UTF-8 as it is, other bytes \xNN.
std::string storedSystemText(std::string_view text);
// Stored text back in Windows-1251.
std::string cp1251Text(std::string_view stored);

} // namespace issuing
