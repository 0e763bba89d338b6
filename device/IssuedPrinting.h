#pragma once
// Printing cards with the issuing register: the one step of the window and of
// morvel-batch that turns a print job into issued cards.
//
// A job's rows are written, in one transaction, while its pages are drawn, and the job is
// handed to the print system only once they are: no card ever reaches it without its
// row, and a register that cannot be written stops the job at the next page. What became
// of the job follows as the job's events: its print system job id once taken, cancelled
// or failed otherwise, and later what the print system reports (refreshOutcomes).
//
// A job to a PDF file (morvel-batch cards, the print dialog's print to file) issues no
// card: it is printed with printCards alone and writes nothing here.
#include "CardPrinting.h"
#include "OptionsFile.h"
#include "PrintCheck.h"
#include "Store.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The register's file when the settings name none: register.sqlite in the user's
// "Morvel" data folder (~/.local/share/Morvel), for the window and morvel-batch alike.
std::string standardRegisterFile();

// The register of this desk: `given` when not empty (morvel-batch's --register);
// nothing when Options.ini says register=off; otherwise Options.ini's register-database
// (a file named relative to the settings folder), or the standard file.
std::optional<std::string> registerSpec(const layout::Options& options, const std::filesystem::path& settingsFolder,
                                        const std::string& given = {});

// The register opened as this desk opens it: waited for as Options.ini says
// (registerTimeout), and the outcomes kept in the spool for it written into it
// (EventSpool.h). `made` says that its file was made now, `replayed` how many outcomes
// were written from the spool. Throws base::AppError.
struct OpenedRegister {
    std::unique_ptr<issuing::Store> store;
    bool made = false;
    int replayed = 0;
};
// `forReading`: a register that must exist, opened to be read (issuing::openStore).
OpenedRegister openRegister(const std::string& spec, const layout::Options& options, bool forReading = false);

// The marks of the cards' service numbers (Store::marks), in the cards' order.
std::vector<issuing::IssueMark> cardMarks(issuing::Store& store, const output::CardList& cards);

// The first moment of a day of the local calendar given as YYYY-MM-DD, as the register
// writes times (UTC), for a listing's since and until; `dayAfter` for the first moment
// after the day (nothing after 9999-12-31: no bound). Nothing when the text is no such
// day.
std::optional<std::string> dayStartTime(const std::string& day, bool dayAfter);

// The desk's name in the register: Options.ini's desk=, or the machine's host name.
std::string deskName(const layout::Options& options);
// Where and when a job is printed now, by whom, and the desk's last job in the register.
issuing::PlanContext planContext(issuing::Store& store, const layout::Options& options);
// How long the cards printed now are valid (Options.ini validity= and validity-field=).
// Throws base::AppError naming a bad value.
issuing::Validity cardValidity(const layout::Options& options);
// How long the register is waited for (Options.ini register-timeout=, in seconds).
int registerTimeout(const layout::Options& options);

// The register's plan of a job's cards: their marks and what each card will be.
struct CardsPlan {
    std::vector<issuing::IssueMark> marks;
    std::vector<issuing::PlannedCard> cards;
    // The positions of the cards that are reprints: they need a reason.
    std::vector<std::size_t> reprints() const;
};
CardsPlan planJob(issuing::Store& store, const output::CardList& cards, output::Sides sides,
                  const issuing::PlanContext& context);
// The positions of the cards that are not reprints, for a job that leaves the issued
// cards out; the plan of what is left is made again from them.
std::vector<std::size_t> withoutReprints(const CardsPlan& plan);

// What a job's rows say besides the cards.
struct IssueDetails {
    std::string printer;
    output::Sides sides = output::Sides::Front;
    int copies = 1;
    std::string listFile; // the record file the cards come from
    // For the cards the plan makes reprints: why they are printed again, and a note
    // (Windows-1251).
    issuing::Reason reprintReason = issuing::Reason::Other;
    std::string note;
    issuing::Validity validity;
};

// The rows of a job: one for each card and copy, as the plan has them (a card printed on
// its other side keeps its reason and last valid day). Throws base::AppError when a card
// has no last valid day to take from its record.
std::vector<issuing::IssueRow> issueRows(const output::CardList& cards, const CardsPlan& plan,
                                         const IssueDetails& details, const issuing::PlanContext& context);

// The register's part of a print job: the register, the rows of the job's cards, and
// where and when they were planned.
struct IssuedCards {
    std::unique_ptr<issuing::Store> store;
    std::vector<issuing::IssueRow> rows;
    issuing::PlanContext context;
};

// Records the rows (on another thread, while the pages are drawn: the register checks
// their plan again as it writes them), prints the request's pages through printCards,
// sending them once the rows are written, and records what became of the job: its print
// system job id (outcome sent), or cancelled, or failed. Throws base::AppError when the
// rows cannot be written (the job is aborted: nothing printed; issuing::IssuedMeanwhile
// when another desk issued one of its cards meanwhile), and as printCards does. When the
// job was sent but its outcome could not be recorded, the outcome is kept in the spool
// (EventSpool.h) for the register's next opening, and the outcome's note says so. The
// store is not to be used elsewhere until this returns.
PrintOutcome printIssuedCards(IssuedCards& issued, PrintJob& job, const CardPrintRequest& request,
                              const PrintProgress& progress = {}, const CancelCheck& cancelled = {});

// An unfinished job and what it has become.
struct RefreshedJob {
    issuing::UnfinishedJob job;
    issuing::Outcome now = issuing::Outcome::Unknown;
};

// Asks the print system about the unfinished jobs of this desk and operator and records
// each outcome that changed. Returns every job asked about. Throws base::AppError when
// the register or the print system fails.
std::vector<RefreshedJob> refreshOutcomes(issuing::Store& store, const std::string& desk);
