#pragma once
// The issuing register's data: one row for every card printed for a person, written
// before the card's job reaches the print system and never changed after; what became
// of the job follows in events of the job.
//
// Texts of the card (number, name, title, department) and the note are Windows-1251, as
// everywhere in the program; the register stores them as UTF-8. The names the system
// gives (printer, operator, desk, list file) are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace issuing {

enum class Sides { Front, Back, Both };

// Why a card was printed: the first card of a number, or a new one for a card lost,
// damaged, or with changed data.
enum class Reason { First, Lost, Damaged, Changed, Other };

// What became of a card's job, as far as the register knows.
enum class Outcome {
    Sent,      // handed to the print system, nothing heard since
    Pending,   // waiting or printing in the print system's queue
    Held,      // held in the queue, or stopped there
    Completed, // printed
    Cancelled, // cancelled, in the program or in the print system
    Aborted,   // given up by the print system
    Failed,    // never reached the print system
    Unknown,   // recorded, but it is not known whether it reached the print system (the
               // program ended before it could say), or the print system forgot it
};

// What an operator records of a card after it was printed.
enum class Change { Lost, Stolen, Damaged, Returned, Revoked, Suspended, Reinstated };

// A card's state on a day.
enum class CardState {
    Valid,     // printed (or sent and not known otherwise), nothing against it
    Lost,      // the blocking changes, as recorded
    Stolen,
    Damaged,
    Returned,
    Revoked,
    Suspended,
    Replaced,  // a newer card of the person was printed for a reason that replaces it
    Expired,   // past its last valid day
    Void,      // its job was cancelled, aborted or never reached the print system
};

// How a new card of a person is recorded.
enum class CardKind {
    First,     // the person has no card that counts as issued
    Reprint,   // a new card while another counts as issued: it needs a reason
    OtherSide, // the other side of the card this desk printed last today: the same card
};

// The names the register stores and shows: "front", "lost", "completed".
const char* sidesName(Sides sides);
const char* reasonName(Reason reason);
const char* outcomeName(Outcome outcome);
std::optional<Sides> parseSides(std::string_view name);
std::optional<Reason> parseReason(std::string_view name);
std::optional<Outcome> parseOutcome(std::string_view name);

// Whether a card counts as issued, so that another for the same number is a reprint:
// every card but those of a job that was cancelled, aborted or never reached the print
// system.
bool countsAsIssued(Outcome outcome);
// Whether the print system may still change the outcome: the job is in its hands.
bool isUnfinished(Outcome outcome);

struct IssueRow {
    std::string time;       // when recorded: UTC, ISO 8601 ("2026-12-17T10:04:05Z")
    std::string number;     // the service number as printed
    std::string name;       // the full name as printed
    std::string title;      // the job title as printed
    std::string department; // the department as printed
    Sides sides = Sides::Front;
    std::string printer;
    int printJob = 0; // the print system's job id; 0 while none is known
    Outcome outcome = Outcome::Unknown;
    Reason reason = Reason::First;
    std::string note;
    std::string operatorName; // the system user who printed
    std::string desk;         // the host name of the machine
    std::string listFile;     // the record file the card came from
    int listRow = 0;          // its row in the list grid (1 is the first record)
    std::int64_t id = 0;      // the register's own number of the row, as read from it
    int issue = 0;            // the card's issue number (CardLife.h)
    std::string validUntil;   // the card's last valid day, YYYY-MM-DD; empty for none
    // Read from the register: the card's state today. Not stored.
    CardState state = CardState::Valid;
    // Given when a job is planned, checked when its rows are written. Not stored.
    CardKind kind = CardKind::First;

    bool operator==(const IssueRow&) const = default;
};

// The register's own number of a recorded job, which its events name.
using JobKey = std::int64_t;

// A job's news: its print system job id, when known, and its outcome.
struct JobEvent {
    std::string time;
    int printJob = 0;
    Outcome outcome = Outcome::Unknown;
};

// Which rows a listing shows; every part given narrows it.
struct ListFilter {
    std::string number {}; // a service number, matched by its key (ServiceNumber.h)
    std::string name {};   // part of the full name, letter case aside
    std::string since {};  // from this time on (UTC, ISO 8601, or a prefix such as a date)
    std::string until {};  // before this time
    std::size_t limit = 0; // the newest rows only; 0 for all
    // The rows listed after a row already read (a listing is newest first): older than
    // its time, or of its time and recorded before it. Empty for the first page.
    std::string afterTime {};
    std::int64_t afterId = 0;
};

// A job of this desk that the print system has not finished with, as far as the
// register knows.
struct UnfinishedJob {
    JobKey job = 0;
    int printJob = 0;
    std::string printer;
    Outcome outcome = Outcome::Sent;
};

// The time now, as the register writes it.
std::string utcNow();
// The system user running the program, and the machine's host name.
std::string thisOperator();
std::string thisDesk();

} // namespace issuing
