/*
 * Maps the register's enums to the names it stores and back, tells from a job's outcome whether
 * its card counts as issued or is still in the print system's hands, and supplies the current UTC
 * time, the running account and the host name for new rows. Lookups scan small fixed tables, so
 * each table must list every value of its enum.
 */
#include "IssueRow.h"

#include "Errors.h"

#include <array>
#include <ctime>
#include <pwd.h>
#include <unistd.h>
#include <utility>

namespace issuing {

namespace {

template <typename Value, std::size_t N>
using Names = std::array<std::pair<Value, const char*>, N>;

constexpr Names<Sides, 3> SidesNames {{{Sides::Front, "front"}, {Sides::Back, "back"}, {Sides::Both, "both"}}};

constexpr Names<Reason, 5> ReasonNames {{{Reason::First, "first"},
                                         {Reason::Lost, "lost"},
                                         {Reason::Damaged, "damaged"},
                                         {Reason::Changed, "changed"},
                                         {Reason::Other, "other"}}};

constexpr Names<Outcome, 8> OutcomeNames {{{Outcome::Sent, "sent"},
                                           {Outcome::Pending, "pending"},
                                           {Outcome::Held, "held"},
                                           {Outcome::Completed, "completed"},
                                           {Outcome::Cancelled, "cancelled"},
                                           {Outcome::Aborted, "aborted"},
                                           {Outcome::Failed, "failed"},
                                           {Outcome::Unknown, "unknown"}}};

// A linear scan; a value missing from the table gets an empty name rather than an error.
template <typename Value, std::size_t N>
const char* nameOf(const Names<Value, N>& names, Value value)
{
    for (const auto& [v, name] : names)
        if (v == value)
            return name;
    return "";
}

// An exact, case-sensitive match: "Front" or " front" gives nothing.
template <typename Value, std::size_t N>
std::optional<Value> valueOf(const Names<Value, N>& names, std::string_view name)
{
    for (const auto& [v, n] : names)
        if (name == n)
            return v;
    return std::nullopt;
}

} // namespace

const char* sidesName(Sides sides) { return nameOf(SidesNames, sides); }
const char* reasonName(Reason reason) { return nameOf(ReasonNames, reason); }
const char* outcomeName(Outcome outcome) { return nameOf(OutcomeNames, outcome); }
std::optional<Sides> parseSides(std::string_view name) { return valueOf(SidesNames, name); }
std::optional<Reason> parseReason(std::string_view name) { return valueOf(ReasonNames, name); }
std::optional<Outcome> parseOutcome(std::string_view name) { return valueOf(OutcomeNames, name); }

// Unknown and the unfinished outcomes count as issued, so a card whose job may still have printed
// makes the next card of the number a reprint.
bool countsAsIssued(Outcome outcome)
{
    return outcome != Outcome::Cancelled && outcome != Outcome::Aborted && outcome != Outcome::Failed;
}

bool isUnfinished(Outcome outcome)
{
    return outcome == Outcome::Sent || outcome == Outcome::Pending || outcome == Outcome::Held;
}

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    // A four-digit year gives 20 characters, e.g. "2026-12-17T10:04:05Z", which fits the buffer
    // with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string thisOperator()
{
    // The account itself rather than $USER, which anyone may set.
    passwd entry {};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return base::shownPath(found->pw_name);
    // An account with no passwd entry is shown by its effective uid, e.g. "uid 1000".
    return "uid " + std::to_string(::geteuid());
}

std::string thisDesk()
{
    char name[256] = {};
    // One byte less than the buffer is passed, so the zeroed last byte keeps a truncated name
    // terminated; a failure gives an empty desk.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return base::shownPath(name);
}

} // namespace issuing
