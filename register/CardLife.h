#pragma once
// A card's life: its identity, what happened to it since it was printed, the day it
// runs out, and what it is on a given day. Whether a new card of a person is the first,
// a reprint or the other side of the card just printed is decided here too. One rule
// each, used by the stores, the window, morvel-batch and the exports alike.
#include "IssueRow.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace issuing {

// The names the register stores and shows: "lost", "reinstated"; "valid", "expired".
const char* changeName(Change change);
std::optional<Change> parseChange(std::string_view name);
const char* stateName(CardState state);

// One card as the register knows it: printed once, or on both sides in two jobs.
struct CardFacts {
    int issue = 0;           // its issue number: 1 for a person's first card, and so on
    std::string time;        // when it was first printed (UTC, ISO 8601)
    JobKey job = 0;          // the job that first printed it
    Outcome outcome = Outcome::Unknown; // that job's
    Reason reason = Reason::First;
    bool front = false;      // the sides printed so far
    bool back = false;
    std::string desk;        // where and by whom it was first printed
    std::string operatorName;
    std::string validUntil;  // its last valid day, YYYY-MM-DD; empty for a card without an end
    std::optional<Change> change; // the latest change recorded, and when
    std::string changedAt;
    bool replaced = false;   // a newer card replaces it

    bool operator==(const CardFacts&) const = default;
};

// The state of a card on `day` (YYYY-MM-DD). The one rule of what is valid: printed, its
// job completed or still possibly so, not replaced, no blocking change unless reinstated
// since, and not past its last day.
CardState stateOn(const CardFacts& card, std::string_view day);
// Whether the state keeps the card from opening a gate while the card exists.
bool isBlocked(CardState state);

// Why `change` cannot be recorded for a card in `state` (English); nothing when it can.
std::optional<std::string> changeRefusal(CardState state, Change change);

// Whether a new card printed for `reason` replaces the person's earlier cards.
bool replacesEarlier(Reason reason);

// A card's identity, "К-1001/2": the service number and the issue number (Windows-1251).
std::string cardIdentity(std::string_view number, int issue);
// "К-1001" or "К-1001/2": the number, and the issue when given (0 when not). Nothing when
// the issue part is not a whole number of 1 and more.
struct CardName {
    std::string number;
    int issue = 0;
};
std::optional<CardName> parseCardName(std::string_view text);

// What the register shows of one service number: its cards, oldest first, each with
// `replaced` set.
struct IssueMark {
    std::vector<CardFacts> cards;
    int completed = 0;         // cards whose job printed
    std::string lastCompleted; // when the last of them was printed; empty when none
    bool pending = false;      // a card still in the print system's hands
    int issued = 0;            // cards that count as issued (countsAsIssued)

    // Whether another card for the number is a reprint.
    bool isIssued() const { return issued > 0; }
    // The highest issue number given to the number; 0 when none.
    int lastIssue() const { return cards.empty() ? 0 : cards.back().issue; }
    // The newest card that counts as issued; nothing when none does.
    const CardFacts* newest() const;
    // Whether any of the cards is valid on `day`.
    bool hasValidCard(std::string_view day) const;
    bool operator==(const IssueMark&) const = default;
};

// Sets a mark's counts and each card's `replaced` from its cards (given oldest first).
void completeMark(IssueMark& mark);

// Where and when a job is printed, for the rule of the other side.
struct PlanContext {
    std::string desk;
    std::string operatorName;
    std::string dayStart;   // the first moment of today, local time, as the register writes times
    JobKey desksLastJob = 0; // the latest job of this desk and operator that counts as issued
};

struct PlannedCard {
    CardKind kind = CardKind::First;
    int issue = 1;
    bool operator==(const PlannedCard&) const = default;
};

// Plans the cards of a job, in order, from the marks of their numbers (in the same
// order) and the sides the job prints: the other side of the card this desk and
// operator printed last, today, of one side only, is that card; any other card is a new
// one with the next issue number. A number that comes again in the job gets a new card
// each time.
std::vector<PlannedCard> planCards(const std::vector<std::string>& numbers, const std::vector<IssueMark>& marks,
                                   Sides sides, const PlanContext& context);

// Dates as the register keeps them, YYYY-MM-DD, from 0001-01-01 to 9999-12-31.
bool isDate(std::string_view day);
// Today on the local calendar.
std::string localToday();
// The first moment of a local day as the register writes times (UTC, ISO 8601); for
// `dayAfter`, of the day after it; nothing for the day after 9999-12-31 or no date.
std::optional<std::string> localDayStart(std::string_view day, bool dayAfter = false);
// A register time (UTC) as a local day.
std::string localDayOf(std::string_view time);
// A register time (UTC) in local time with the zone's offset, "2026-12-18 12:04:05 +0200";
// the text itself when it is no such time.
std::string localTimeText(std::string_view time);

// How long a card is valid: a span from the day it is printed, a date from a field of
// the record, or without an end.
struct Validity {
    int months = 0; // the span; 0 with field 0: no end
    int field = 0;  // the record's field (1 to 5) that holds the last day, dd.mm.yyyy
    bool operator==(const Validity&) const = default;
};
// Options.ini's validity= ("3y", "18m", "0", empty) and validity-field= ("", "1".."5");
// nothing, with the reason, when either is no such value.
std::optional<Validity> parseValidity(std::string_view span, std::string_view field, std::string* reason = nullptr);
// The last valid day of a card printed on `day` (YYYY-MM-DD), given the text of the
// validity's field (Windows-1251); empty for no end. A span ends on the same day of the
// month (the month's last day where it has no such day). Throws base::AppError when the
// field holds no date.
std::string validUntil(const Validity& validity, std::string_view day, std::string_view fieldText);

} // namespace issuing
