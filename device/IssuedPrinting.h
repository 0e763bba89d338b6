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

// The marks of the cards' service numbers (Store::marks), in the cards' order.
std::vector<issuing::IssueMark> cardMarks(issuing::Store& store, const output::CardList& cards);

// The first moment of a day of the local calendar given as YYYY-MM-DD, as the register
// writes times (UTC), for a listing's since and until; `dayAfter` for the first moment
// after the day. Nothing when the text is no such day.
std::optional<std::string> dayStartTime(const std::string& day, bool dayAfter);

// What a job's rows say besides the cards.
struct IssueDetails {
    std::string printer;
    output::Sides sides = output::Sides::Front;
    int copies = 1;
    std::string listFile; // the record file the cards come from
    // For the cards whose number the register shows as issued: why they are printed
    // again, and a note (Windows-1251).
    issuing::Reason reprintReason = issuing::Reason::Other;
    std::string note;
};

// The rows of a job: one for each card and copy, a first issue unless the card's mark
// (Store::marks of the cards' numbers, in their order) shows its number issued.
std::vector<issuing::IssueRow> issueRows(const output::CardList& cards,
                                         const std::vector<issuing::IssueMark>& marks, const IssueDetails& details);

// The register's part of a print job: the register, and the rows of the job's cards.
struct IssuedCards {
    std::unique_ptr<issuing::Store> store;
    std::vector<issuing::IssueRow> rows;
};

// Records the rows (on another thread, while the pages are drawn), prints the request's
// pages through printCards, sending them once the rows are written, and records what
// became of the job: its print system job id (outcome sent), or cancelled, or failed.
// Throws base::AppError when the rows cannot be written (the job is aborted: nothing
// printed), and as printCards does. When the job was sent but its id could not be
// recorded, the outcome's note says so (its rows then show as unknown). The store is
// not to be used elsewhere until this returns.
PrintOutcome printIssuedCards(issuing::Store& store, const std::vector<issuing::IssueRow>& rows, PrintJob& job,
                              const CardPrintRequest& request, const PrintProgress& progress = {},
                              const CancelCheck& cancelled = {});

// An unfinished job and what it has become.
struct RefreshedJob {
    issuing::UnfinishedJob job;
    issuing::Outcome now = issuing::Outcome::Unknown;
};

// Asks the print system about this desk's unfinished jobs and records each outcome that
// changed. Returns every job asked about. Throws base::AppError when the register or the
// print system fails.
std::vector<RefreshedJob> refreshOutcomes(issuing::Store& store);
