/*
 * Tracks an issued card through its life and works out the dates around it. Text names of changes
 * and states are looked up both ways in the two tables. stateOn derives a card's state on a day
 * from its facts, and changeRefusal uses that state to say whether a change may be recorded.
 * completeMark refreshes a mark's totals and replaced flags from its cards, and planCards uses
 * those marks to choose each new card's kind and issue number. The remaining helpers convert
 * between yyyy-mm-dd days, UTC register times and the local calendar, and turn a validity setting
 * into a card's last valid day.
 */
#include "CardLife.h"

#include "Cp1251.h"
#include "Errors.h"
#include "ServiceNumber.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>

namespace issuing {

namespace {

// Serves both changeName and parseChange by a linear search; a value or text not listed gives ""
// or nothing.
constexpr std::array<std::pair<Change, const char*>, 7> ChangeNames {{{Change::Lost, "lost"},
                                                                      {Change::Stolen, "stolen"},
                                                                      {Change::Damaged, "damaged"},
                                                                      {Change::Returned, "returned"},
                                                                      {Change::Revoked, "revoked"},
                                                                      {Change::Suspended, "suspended"},
                                                                      {Change::Reinstated, "reinstated"}}};

constexpr std::array<std::pair<CardState, const char*>, 10> StateNames {{{CardState::Valid, "valid"},
                                                                         {CardState::Lost, "lost"},
                                                                         {CardState::Stolen, "stolen"},
                                                                         {CardState::Damaged, "damaged"},
                                                                         {CardState::Returned, "returned"},
                                                                         {CardState::Revoked, "revoked"},
                                                                         {CardState::Suspended, "suspended"},
                                                                         {CardState::Replaced, "replaced"},
                                                                         {CardState::Expired, "expired"},
                                                                         {CardState::Void, "void"}}};

// Reinstated leaves no blocking state, so it falls through to Valid; stateOn never asks for it,
// because a reinstated card counts as unchanged.
CardState blockingState(Change change)
{
    switch (change) {
    case Change::Lost: return CardState::Lost;
    case Change::Stolen: return CardState::Stolen;
    case Change::Damaged: return CardState::Damaged;
    case Change::Returned: return CardState::Returned;
    case Change::Revoked: return CardState::Revoked;
    case Change::Suspended: return CardState::Suspended;
    case Change::Reinstated: break;
    }
    return CardState::Valid;
}

// A whole number of the text, or nothing.
std::optional<int> wholeNumber(std::string_view text)
{
    // from_chars takes an optional '-' but no spaces, and the whole text must be used, so "12a"
    // and "" both give nothing while "-3" gives -3.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Only the form yyyy-mm-dd with a year of at least 1 is accepted; date.ok() then refuses days such
// as "2023-02-29", which accepting "2024-02-29" shows is a real day check.
std::optional<std::chrono::year_month_day> parseDate(std::string_view day)
{
    if (day.size() != 10 || day[4] != '-' || day[7] != '-')
        return std::nullopt;
    const auto year = wholeNumber(day.substr(0, 4));
    const auto month = wholeNumber(day.substr(5, 2));
    const auto dayOfMonth = wholeNumber(day.substr(8, 2));
    if (!year || !month || !dayOfMonth || *year < 1 || day[0] == '+' || day[5] == '+' || day[8] == '+')
        return std::nullopt;
    const std::chrono::year_month_day date {std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                            std::chrono::day(unsigned(*dayOfMonth))};
    if (!date.ok())
        return std::nullopt;
    return date;
}

std::string dateText(const std::chrono::year_month_day& date)
{
    char text[16];
    // The zero padding keeps every day ten characters wide, so days compare correctly as plain
    // text (year 5 gives "0005-...").
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

// The fixed width gives a 20-character text whose order as text is the order in time; planCards
// compares card times with a day start in this form.
std::string utcText(std::time_t time)
{
    std::tm utc {};
    ::gmtime_r(&time, &utc);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

} // namespace

const char* changeName(Change change)
{
    for (const auto& [value, name] : ChangeNames)
        if (value == change)
            return name;
    return "";
}

std::optional<Change> parseChange(std::string_view name)
{
    for (const auto& [value, n] : ChangeNames)
        if (name == n)
            return value;
    return std::nullopt;
}

const char* stateName(CardState state)
{
    for (const auto& [value, name] : StateNames)
        if (value == state)
            return name;
    return "";
}

// The checks run in order of weight: a job that never printed, then a blocking change, then
// replacement, then expiry. validUntil is compared as text, so a card valid until "2025-03-31" is
// still Valid on that day and Expired on "2025-04-01"; an empty validUntil never expires.
CardState stateOn(const CardFacts& card, std::string_view day)
{
    if (!countsAsIssued(card.outcome))
        return CardState::Void;
    if (card.change && *card.change != Change::Reinstated)
        return blockingState(*card.change);
    if (card.replaced)
        return CardState::Replaced;
    if (!card.validUntil.empty() && card.validUntil < day)
        return CardState::Expired;
    return CardState::Valid;
}

// Expired and Replaced count as blocked too, not only states set by a change.
bool isBlocked(CardState state) { return state != CardState::Valid; }

// Nothing means the change is allowed; otherwise the text is the reason for refusing it. Void,
// Replaced, Returned and Revoked refuse every change. Reinstated is allowed only from Lost, Stolen
// or Suspended. A Valid card takes any other change.
std::optional<std::string> changeRefusal(CardState state, Change change)
{
    const std::string now = stateName(state);
    switch (state) {
    case CardState::Void: return "the card was never issued: its job did not print";
    case CardState::Replaced: return "the card was replaced by a newer one";
    case CardState::Returned:
    case CardState::Revoked: return "the card is " + now + " already";
    default: break;
    }
    if (change == Change::Reinstated) {
        if (state == CardState::Lost || state == CardState::Stolen || state == CardState::Suspended)
            return std::nullopt;
        return "only a lost, stolen or suspended card can be reinstated, and the card is " + now;
    }
    if (state == CardState::Valid)
        return std::nullopt;
    // What is no longer at hand can only end: be revoked, or come back.
    if (change == Change::Revoked || change == Change::Returned)
        return std::nullopt;
    if (state == CardState::Expired)
        return "the card is expired";
    // This return also lets Suspended be recorded again on a card that is already suspended.
    if (state == CardState::Suspended)
        return std::nullopt; // a suspended card may still be lost, stolen or damaged
    return "the card is " + now + " already";
}

// An issued card with one of these reasons makes every older card of its mark Replaced (see
// completeMark).
bool replacesEarlier(Reason reason)
{
    return reason == Reason::Lost || reason == Reason::Damaged || reason == Reason::Changed;
}

// Gives text such as "A123/2", which parseCardName reads back.
std::string cardIdentity(std::string_view number, int issue) { return std::string(number) + "/" + std::to_string(issue); }

// rfind splits at the last '/', so slashes inside the number are kept. Text without a slash is a
// bare number with issue 0, while "A/0" or "A/x" gives nothing.
std::optional<CardName> parseCardName(std::string_view text)
{
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return CardName {std::string(text), 0};
    const auto issue = wholeNumber(text.substr(slash + 1));
    if (!issue || *issue < 1)
        return std::nullopt;
    return CardName {std::string(text.substr(0, slash)), *issue};
}

// Walks from the end of the list and skips cards whose outcome does not count as issued; gives
// nullptr when no card counts.
const CardFacts* IssueMark::newest() const
{
    for (auto card = cards.rbegin(); card != cards.rend(); ++card)
        if (countsAsIssued(card->outcome))
            return &*card;
    return nullptr;
}

bool IssueMark::hasValidCard(std::string_view day) const
{
    for (const CardFacts& card : cards)
        if (stateOn(card, day) == CardState::Valid)
            return true;
    return false;
}

// Recomputes every derived field from scratch, so it may be called again after cards change. The
// walk runs newest to oldest, and each card's flag is set before its own reason is seen. Example:
// with cards 1, 2 (issued, reason Lost) and 3, cards 3 and 2 stay unreplaced and card 1 becomes
// replaced.
void completeMark(IssueMark& mark)
{
    mark.completed = 0;
    mark.lastCompleted.clear();
    mark.pending = false;
    mark.issued = 0;
    bool replacedFromHere = false;
    for (auto card = mark.cards.rbegin(); card != mark.cards.rend(); ++card) {
        card->replaced = replacedFromHere;
        const bool counts = countsAsIssued(card->outcome);
        if (counts && replacesEarlier(card->reason))
            replacedFromHere = true;
        if (card->outcome == Outcome::Completed) {
            ++mark.completed;
            // Register times are fixed-width UTC text, so the larger text is the later time.
            if (card->time > mark.lastCompleted)
                mark.lastCompleted = card->time;
        }
        if (isUnfinished(card->outcome))
            mark.pending = true;
        if (counts)
            ++mark.issued;
    }
}

// numbers and marks run in parallel; marks.at throws when marks is shorter. Numbers with the same
// serviceNumberKey share one count of new cards within the job.
std::vector<PlannedCard> planCards(const std::vector<std::string>& numbers, const std::vector<IssueMark>& marks,
                                   Sides sides, const PlanContext& context)
{
    // The numbers met so far in this job, by key: the kind of their first card, and how
    // many new cards they were given.
    std::map<std::string, std::pair<CardKind, int>> met;
    std::vector<PlannedCard> plans;
    plans.reserve(numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const IssueMark& mark = marks.at(i);
        const auto [place, first] = met.try_emplace(records::serviceNumberKey(numbers[i]));
        auto& [kind, newCards] = place->second;
        if (first) {
            const CardFacts* newest = mark.newest();
            // Printing only the missing side of the newest card counts as finishing that card, not
            // making a new one. This holds only when the card was printed since the day start, at
            // this desk, by this operator and in the desk's last job.
            const bool otherSide = newest && sides != Sides::Both
                && (sides == Sides::Back ? newest->front && !newest->back : newest->back && !newest->front)
                && newest->time >= context.dayStart && newest->desk == context.desk
                && newest->operatorName == context.operatorName && newest->job == context.desksLastJob;
            kind = otherSide ? CardKind::OtherSide : mark.isIssued() ? CardKind::Reprint : CardKind::First;
            if (otherSide) {
                // The other side reuses the existing issue number, so it takes no new one and
                // newCards stays 0.
                plans.push_back({kind, newest->issue});
                continue;
            }
        } else if (kind == CardKind::OtherSide) {
            kind = CardKind::Reprint; // a second card of the person in this job is a new one
        }
        // Each new card takes the next issue after the mark's last one: with a last issue of 3, a
        // number listed twice gets 4 and then 5.
        plans.push_back({kind, mark.lastIssue() + ++newCards});
    }
    return plans;
}

bool isDate(std::string_view day) { return parseDate(day).has_value(); }

std::string localToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

// Gives, as UTC register text, the moment the local day begins (or the next day, with dayAfter),
// so register times can be compared against it. Years past 9999 are refused because the text holds
// four year digits.
std::optional<std::string> localDayStart(std::string_view day, bool dayAfter)
{
    auto date = parseDate(day);
    if (!date)
        return std::nullopt;
    if (dayAfter) {
        const std::chrono::sys_days next = std::chrono::sys_days(*date) + std::chrono::days(1);
        date = std::chrono::year_month_day(next);
        if (int(date->year()) > 9999)
            return std::nullopt;
    }
    std::tm local {};
    local.tm_year = int(date->year()) - 1900;
    local.tm_mon = int(unsigned(date->month())) - 1;
    local.tm_mday = int(unsigned(date->day()));
    // A value of -1 lets mktime decide whether daylight saving time applies at that local
    // midnight.
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    // mktime returns -1 both on failure and for one real moment, so -1 is accepted only when the
    // normalized local date is 1969-12-31.
    if (start == std::time_t(-1) && !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31))
        return std::nullopt;
    return utcText(start);
}

namespace {

// A register time as the local calendar has it; nothing when it is no such time.
std::optional<std::tm> localTime(std::string_view time)
{
    std::tm utc {};
    const std::string text(time);
    if (text.size() != 20 || text[10] != 'T' || text[19] != 'Z'
        || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &utc.tm_year, &utc.tm_mon, &utc.tm_mday, &utc.tm_hour,
                       &utc.tm_min, &utc.tm_sec)
            != 6)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t moment = ::timegm(&utc);
    std::tm local {};
    ::localtime_r(&moment, &local);
    return local;
}

} // namespace

// Text that is no register time falls back to its first ten characters. For example,
// "2024-03-01T22:30:00Z" in a zone three hours ahead of UTC gives "2024-03-02".
std::string localDayOf(std::string_view time)
{
    const auto local = localTime(time);
    if (!local)
        return std::string(time.substr(0, 10));
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return day;
}

// %z adds the zone offset, such as "+0300", so the shown local time stays unambiguous.
std::string localTimeText(std::string_view time)
{
    const auto local = localTime(time);
    if (!local)
        return std::string(time);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &*local);
    return text;
}

// A field, when given, wins over the span: it names record field 1 to 5 holding the last valid
// day. Otherwise "3y" gives 36 months and "18m" gives 18, with at most 1200 of either unit. An
// empty span or "0" gives the default Validity, meaning no end. reason may be null.
std::optional<Validity> parseValidity(std::string_view span, std::string_view field, std::string* reason)
{
    Validity validity;
    if (!field.empty()) {
        const auto number = wholeNumber(field);
        if (!number || *number < 1 || *number > 5) {
            if (reason)
                *reason = "validity-field is a field of the record, 1 to 5, not '" + std::string(field) + "'";
            return std::nullopt;
        }
        validity.field = *number;
        return validity;
    }
    if (span.empty() || span == "0")
        return validity;
    const char unit = span.back();
    const auto count = wholeNumber(span.substr(0, span.size() - 1));
    if ((unit != 'y' && unit != 'm') || !count || *count < 1 || *count > 1200) {
        if (reason)
            *reason = "validity is a span such as 3y or 18m, or 0, not '" + std::string(span) + "'";
        return std::nullopt;
    }
    validity.months = unit == 'y' ? *count * 12 : *count;
    return validity;
}

std::string validUntil(const Validity& validity, std::string_view day, std::string_view fieldText)
{
    if (validity.field > 0) {
        // dd.mm.yyyy (d.m.yyyy too), spaces around it aside.
        std::string text(fieldText);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        while (!text.empty() && text.front() == ' ')
            text.erase(0, 1);
        int d = 0, m = 0, y = 0;
        char tail = 0;
        // The trailing %c fills a fourth field when anything follows the year, so "1.2.2025x"
        // fails. %2d also lets one-digit days and months through.
        if (std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &tail) == 3 && y >= 1) {
            const std::chrono::year_month_day date {std::chrono::year(y), std::chrono::month(unsigned(m)),
                                                    std::chrono::day(unsigned(d))};
            if (date.ok())
                return dateText(date);
        }
        // The field's bytes are in cp1251 and are converted so the message is UTF-8.
        throw base::AppError("field " + std::to_string(validity.field) + " holds no date (dd.mm.yyyy) for the card's "
                             "last valid day: '" + cp1251::toUtf8(text) + "'");
    }
    // An empty result means the card has no last valid day, which stateOn reads as never expiring;
    // a printing day that does not parse gives the same.
    if (validity.months == 0)
        return {};
    const auto printed = parseDate(day);
    if (!printed)
        return {};
    // Months are added to the printing month, and the day is then clamped to that month's last
    // day. For example, 2024-01-31 plus 1 month gives 2024-02-29, and 2023-08-31 plus 18 months
    // gives 2025-02-28.
    const std::chrono::year_month month = printed->year() / printed->month() + std::chrono::months(validity.months);
    const std::chrono::year_month_day_last last {month.year(), std::chrono::month_day_last(month.month())};
    const std::chrono::day dayOfMonth = std::min(printed->day(), last.day());
    return dateText({month.year(), month.month(), dayOfMonth});
}

} // namespace issuing
