#pragma once
// Where the issuing register is kept: an SQLite file on one desk, or a PostgreSQL
// database that several desks share. Both behind one interface, append-only: rows and
// job events are only ever added.
//
// Every failure throws base::AppError naming the file or the server (never a password)
// and the database's own reason. A store serves one thread at a time (a window may ask
// it from a worker thread, but never from two at once).
#include "IssueRow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace issuing {

class Store {
public:
    virtual ~Store() = default;

    // The file or server, as messages name it: a path, or a PostgreSQL address without
    // any password.
    virtual const std::string& where() const = 0;

    // Writes the rows of one job in one transaction: all of them or none. Their time,
    // outcome and print job are not taken from the rows: they are the job's. Returns the
    // job's key for its events.
    virtual JobKey recordJob(const std::vector<IssueRow>& rows) = 0;
    // Adds a job's news; the latest is the outcome of the job's rows.
    virtual void recordEvent(JobKey job, const JobEvent& event) = 0;

    // The rows the filter lets through, newest first, each with its job's outcome (a job
    // with no news yet is Unknown).
    virtual void forEachRow(const ListFilter& filter, const std::function<void(const IssueRow&)>& row) = 0;
    std::vector<IssueRow> rows(const ListFilter& filter);

    // The marks of a list's service numbers, one for each number given, in their order,
    // in one query: numbers match by their key (ServiceNumber.h).
    virtual std::vector<IssueMark> marks(const std::vector<std::string>& numbers) = 0;

    // The jobs printed from `desk` that the print system may not have finished with:
    // the latest news gives a print job and an unfinished outcome.
    virtual std::vector<UnfinishedJob> unfinishedJobs(const std::string& desk) = 0;
};

// Whether a register's name is a PostgreSQL address (postgresql:// or postgres://)
// rather than an SQLite file.
bool isServerAddress(const std::string& spec);

// Opens the register named by `spec`: a PostgreSQL connection URI (libpq's: a password
// comes from ~/.pgpass, PGPASSFILE, or peer or GSS authentication, and a URI holding one
// is refused), or the path of an SQLite file, made with its folder when it does not
// exist. The tables are made when missing.
std::unique_ptr<Store> openStore(const std::string& spec);

// The positions in `numbers` whose service number the register shows as issued (the
// rows that would be reprints), from their marks.
std::vector<std::size_t> issuedPositions(const std::vector<IssueMark>& marks);

} // namespace issuing
