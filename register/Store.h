#pragma once
// Where the issuing register is kept: an SQLite file on one desk, or a PostgreSQL
// database that several desks share. Both behind one interface, append-only: rows and
// job events are only ever added.
//
// Every failure throws base::AppError naming the file or the server (never a password)
// and the database's own reason. A store serves one thread at a time (a window may ask
// it from a worker thread, but never from two at once).
#include "CardLife.h"
#include "Errors.h"
#include "IssueRow.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace issuing {

// A card of a job that another desk issued after the job was planned: the job is
// refused whole, nothing of it written or printed.
class IssuedMeanwhile : public base::AppError {
public:
    using base::AppError::AppError;
};

// A change of a card that makes no sense in its state, or of a card that is not there.
class ChangeRefused : public base::AppError {
public:
    using base::AppError::AppError;
};

// A card as the register lists it (register cards): the person's data as printed, and
// what the register knows of the card.
struct CardRow {
    std::string number; // Windows-1251, as printed
    std::string name;
    std::string title;
    std::string department;
    CardFacts facts;
    std::string replacedAt; // when the newer card that replaced it was printed
};

// Which cards a listing of cards shows.
struct CardFilter {
    std::string number {}; // one service number's cards, matched by its key
};

class Store {
public:
    virtual ~Store() = default;

    // The file or server, as messages name it: a path, or a PostgreSQL address without
    // any password.
    virtual const std::string& where() const = 0;

    // Writes the rows of one job in one transaction: all of them or none. Their time,
    // outcome and print job are not taken from the rows: they are the job's.
    // Under the register's write lock, the job's cards are planned again (planCards) from
    // the marks of their numbers as they are now, the context's desk, operator and day,
    // and the desk's last job as it is now: a row whose issue number (or whose kind, for
    // a first card or another side) the plan no longer gives throws IssuedMeanwhile, and
    // nothing is written. A row of issue 0 takes the plan's number. Without a context
    // no card is another side. Returns the job's key for its events.
    virtual JobKey recordJob(const std::vector<IssueRow>& rows, const PlanContext* context = nullptr) = 0;
    // Adds a job's news; the latest is the outcome of the job's rows.
    virtual void recordEvent(JobKey job, const JobEvent& event) = 0;

    // The rows the filter lets through, newest first, each with its job's outcome (a job
    // with no news yet is Unknown) and its card's state today.
    virtual void forEachRow(const ListFilter& filter, const std::function<void(const IssueRow&)>& row) = 0;
    std::vector<IssueRow> rows(const ListFilter& filter);

    // The marks of a list's service numbers, one for each number given, in their order,
    // in one query: numbers match by their key (ServiceNumber.h).
    virtual std::vector<IssueMark> marks(const std::vector<std::string>& numbers) = 0;
    // The latest job of a desk and operator that counts as issued; 0 when none.
    virtual JobKey desksLastJob(const std::string& desk, const std::string& operatorName) = 0;

    // The jobs printed from `desk` by `operatorName` that the print system may not have
    // finished with: the latest news gives a print job and an unfinished outcome.
    virtual std::vector<UnfinishedJob> unfinishedJobs(const std::string& desk, const std::string& operatorName) = 0;

    // Records a change of a card (the person's newest card that counts as issued when
    // the name gives no issue) in a transaction under the write lock, after checking it
    // makes sense in the card's state on `day` (changeRefusal). `details` gives the
    // change's note (Windows-1251), operator and desk. Returns the card as it is then.
    // Throws base::AppError naming the card and the reason.
    virtual CardRow recordChange(const CardName& card, Change change, const IssueRow& details,
                                 const std::string& day) = 0;

    // Waits until the register is known sound (its file checked page by page, which the
    // reads and writes that rely on it wait for too); throws base::AppError when not.
    // Marks read before the verdict may be of a damaged file.
    virtual void verify() {}

    // Every card the filter lets through, by number key and then issue, each with its
    // facts (replaced set): one person's cards held at a time.
    virtual void forEachCard(const CardFilter& filter, const std::function<void(const CardRow&)>& card) = 0;
};

// Whether a register's name is a PostgreSQL address (postgresql:// or postgres://, the
// scheme in any letter case) rather than an SQLite file.
bool isServerAddress(const std::string& spec);

// Why a register's name is neither a PostgreSQL URI nor a file name: another scheme or a
// scheme mistyped ("postgresql:/host", "pgsql://"), or libpq's keyword form
// ("host=db dbname=morvel"), which would otherwise become a private file of this desk.
// Nothing when it is one of the two. The reason never repeats the name.
std::optional<std::string> misnamedRegister(const std::string& spec);

// A PostgreSQL address as messages show it: nothing of its user-info part beyond the user
// name (up to the first ':'), nothing between that ':' and the last '@', and no password
// parameter; the scheme in small letters.
std::string shownAddress(std::string_view address);

// Opens the register named by `spec`: a PostgreSQL connection URI (libpq's: a password
// comes from ~/.pgpass, PGPASSFILE, or peer or GSS authentication, and a URI holding one
// is refused), or the path of an SQLite file, made with its folder when it does not
// exist (`made` then says so). The tables are made when missing, and brought to this
// program's version when older. A misnamed register is refused (misnamedRegister).
// Every statement (and every wait for another desk's write) is given up after
// `timeoutSeconds`, saying so.
inline constexpr int DefaultTimeoutSeconds = 30;
// `forReading` opens an SQLite file that must exist, to be read alone: a listing writes
// nothing into the file or beside it.
std::unique_ptr<Store> openStore(const std::string& spec, bool* made = nullptr,
                                 int timeoutSeconds = DefaultTimeoutSeconds, bool forReading = false);

// The positions in `numbers` whose service number the register shows as issued (the
// rows that would be reprints), from their marks.
std::vector<std::size_t> issuedPositions(const std::vector<IssueMark>& marks);

} // namespace issuing
