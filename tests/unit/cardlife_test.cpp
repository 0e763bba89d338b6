// A card's life: its state on a day, the changes that make sense, how long it is valid,
// and whether a new card of a person is the first, a reprint or the other side of the
// card just printed. The rules alone; the stores run them in register_test.cpp.
#include "CardLife.h"
#include "Cp1251.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace issuing;

namespace {

// A completed first issue of job 7; that job number matches the desk's last job in the planning
// context below.
CardFacts printed(Outcome outcome = Outcome::Completed)
{
    CardFacts card;
    card.issue = 1;
    card.time = "2026-03-01T09:00:00Z";
    card.job = 7;
    card.outcome = outcome;
    return card;
}

} // namespace

TEST(CardLife, AStateIsReadFromTheJobTheChangesTheNewerCardAndTheDay)
{
    // Copies the printed card and applies one change to it, so each case differs from printed() in
    // just the fields it sets.
    const auto with = [](auto change) {
        CardFacts card = printed();
        change(card);
        return card;
    };
    const struct {
        const char* name;
        CardFacts card;
        const char* day;
        CardState state;
    } cases[] = {
        {"printed", printed(), "2026-12-18", CardState::Valid},
        {"sent, nothing heard since", printed(Outcome::Sent), "2026-12-18", CardState::Valid},
        {"of unknown outcome", printed(Outcome::Unknown), "2026-12-18", CardState::Valid},
        {"its job cancelled", printed(Outcome::Cancelled), "2026-12-18", CardState::Void},
        {"its job failed", printed(Outcome::Failed), "2026-12-18", CardState::Void},
        {"lost", with([](CardFacts& c) { c.change = Change::Lost; }), "2026-12-18", CardState::Lost},
        {"suspended", with([](CardFacts& c) { c.change = Change::Suspended; }), "2026-12-18", CardState::Suspended},
        {"reinstated", with([](CardFacts& c) { c.change = Change::Reinstated; }), "2026-12-18", CardState::Valid},
        {"replaced", with([](CardFacts& c) { c.replaced = true; }), "2026-12-18", CardState::Replaced},
        {"lost, then replaced: the change tells more",
         with([](CardFacts& c) {
             c.change = Change::Lost;
             c.replaced = true;
         }),
         "2026-12-18", CardState::Lost},
        {"on its last day", with([](CardFacts& c) { c.validUntil = "2026-12-18"; }), "2026-12-18", CardState::Valid},
        {"the day after", with([](CardFacts& c) { c.validUntil = "2026-12-18"; }), "2026-12-19", CardState::Expired},
        {"expired, but never issued",
         with([](CardFacts& c) {
             c.validUntil = "2026-01-01";
             c.outcome = Outcome::Aborted;
         }),
         "2026-12-19", CardState::Void},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stateOn(c.card, c.day), c.state);
    }
}

TEST(CardLife, AChangeThatMakesNoSenseIsRefused)
{
    using S = CardState;
    using C = Change;
    const struct {
        CardState state;
        Change change;
        bool allowed;
    } cases[] = {
        {S::Valid, C::Lost, true},         {S::Valid, C::Reinstated, false}, {S::Valid, C::Revoked, true},
        {S::Lost, C::Reinstated, true},    {S::Lost, C::Stolen, false},      {S::Lost, C::Revoked, true},
        {S::Suspended, C::Reinstated, true}, {S::Suspended, C::Lost, true},  {S::Damaged, C::Returned, true},
        {S::Damaged, C::Reinstated, false}, {S::Returned, C::Lost, false},   {S::Returned, C::Revoked, false},
        {S::Revoked, C::Reinstated, false}, {S::Replaced, C::Lost, false},   {S::Void, C::Lost, false},
        {S::Expired, C::Returned, true},   {S::Expired, C::Lost, false},     {S::Expired, C::Reinstated, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(stateName(c.state)) + " -> " + changeName(c.change));
        // changeRefusal returns no value when the change is allowed, and otherwise the reason as
        // text.
        EXPECT_EQ(!changeRefusal(c.state, c.change).has_value(), c.allowed);
    }
    EXPECT_EQ(changeRefusal(S::Returned, C::Lost), "the card is returned already");
}

TEST(CardLife, ValidityIsASpanFromThePrintingOrAFieldOfTheRecord)
{
    const struct {
        const char* span;
        const char* field;
        const char* printedOn;
        std::string fieldText;
        std::string until;
    } cases[] = {
        {"", "", "2026-12-18", "", ""},
        {"0", "", "2026-12-18", "", ""},
        {"3y", "", "2026-12-18", "", "2029-12-18"},
        {"18m", "", "2026-08-31", "", "2028-02-29"}, // a leap year's last day of February
        {"18m", "", "2027-08-31", "", "2029-02-28"},
        {"1m", "", "2026-01-31", "", "2026-02-28"},
        {"3y", "", "2028-02-29", "", "2031-02-28"},
        {"", "5", "2026-12-18", " 31.12.2028 ", "2028-12-31"},
        {"", "5", "2026-12-18", "1.2.2027", "2027-02-01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.span) + "/" + c.field + " " + c.printedOn);
        const auto validity = parseValidity(c.span, c.field);
        ASSERT_TRUE(validity);
        EXPECT_EQ(validUntil(*validity, c.printedOn, c.fieldText), c.until);
    }
    // Refused: a number without a unit, a unit without a number, a negative span, an unknown unit,
    // and the fields "6" and "x". Each refusal fills in a reason.
    for (const auto& [span, field] : {std::pair {"3", ""}, {"y", ""}, {"-1y", ""}, {"3w", ""}, {"", "6"}, {"", "x"}}) {
        SCOPED_TRACE(std::string(span) + "/" + field);
        std::string reason;
        EXPECT_FALSE(parseValidity(span, field, &reason));
        EXPECT_FALSE(reason.empty());
    }
    for (const char* text : {"", "31.02.2028", "2028-12-31", "31.12.28x"}) {
        SCOPED_TRACE(text);
        // A bad field text throws instead of returning an empty date, because empty means no end.
        EXPECT_THROW(validUntil({0, 5}, "2026-12-18", text), base::AppError);
    }
}

TEST(CardLife, DatesRunFromTheFirstToTheLastDayOfTheCalendar)
{
    ::setenv("TZ", "Europe/Sofia", 1);
    ::tzset();
    // Four-digit years 0001 to 9999 only, each checked against the real calendar.
    for (const char* day : {"0001-01-01", "2026-02-28", "2028-02-29", "9999-12-31"})
        EXPECT_TRUE(isDate(day)) << day;
    for (const char* day : {"-001-01-01", "+001-01-01", "0000-12-31", "2026-02-29", "2026-13-01", "2026-1-01",
                            "10000-01-01", "2026-12-18T00:00"})
        EXPECT_FALSE(isDate(day)) << day;
    // A local day starts at local midnight: in Sofia two hours before UTC's in winter.
    EXPECT_EQ(localDayStart("2026-12-18"), "2026-12-17T22:00:00Z");
    // With true, the start of the next day, which is this day's end.
    EXPECT_EQ(localDayStart("2026-12-18", true), "2026-12-18T22:00:00Z");
    EXPECT_EQ(localDayStart("2026-07-01"), "2026-06-30T21:00:00Z");
    // After the last day there is no day to start.
    EXPECT_EQ(localDayStart("9999-12-31", true), std::nullopt);
    // 23:18 UTC is 01:18 the next day in Sofia, two hours ahead in winter.
    EXPECT_EQ(localDayOf("2026-12-17T23:18:00Z"), "2026-12-18");
    EXPECT_EQ(localTimeText("2026-12-17T23:18:00Z"), "2026-12-18 01:18:00 +0200");
    ::unsetenv("TZ");
    ::tzset();
}

TEST(CardLife, ACardIsNamedByItsNumberAndIssue)
{
    EXPECT_EQ(cardIdentity(cp1251::fromUtf8("К-1001"), 2), cp1251::fromUtf8("К-1001/2"));
    const auto named = parseCardName(cp1251::fromUtf8("К-1001/12"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->number, cp1251::fromUtf8("К-1001"));
    EXPECT_EQ(named->issue, 12);
    // Splits at the last slash, so the number may contain slashes. With no slash, the issue is 0.
    EXPECT_EQ(parseCardName("A/B/3")->number, "A/B");
    EXPECT_EQ(parseCardName("K-7")->issue, 0);
    // An issue after the slash must be a positive integer.
    for (const char* bad : {"K-7/", "K-7/0", "K-7/x", "K-7/-1"})
        EXPECT_FALSE(parseCardName(bad)) << bad;
}

TEST(CardLife, ANewCardIsTheFirstAReprintOrTheOtherSideOfTheCardJustPrinted)
{
    // K-1 printed today, its front only, by this desk and operator in its last job.
    CardFacts front = printed();
    front.time = "2026-12-18T08:00:00Z";
    front.front = true;
    front.desk = "desk-1";
    front.operatorName = "ivan";
    IssueMark printedToday;
    printedToday.cards = {front};
    completeMark(printedToday);
    // Desk, operator, the UTC start of today's local day in Sofia, and the desk's last job, which
    // must equal the card's job for an other side.
    const PlanContext here {"desk-1", "ivan", "2026-12-17T22:00:00Z", 7};

    const auto plan = [](const IssueMark& mark, Sides sides, PlanContext context) {
        return planCards({"K-1"}, {mark}, sides, context).at(0);
    };
    const auto otherwise = [&](auto change) {
        PlanContext context = here;
        IssueMark mark = printedToday;
        change(context, mark.cards[0]);
        completeMark(mark);
        return mark;
    };
    // No earlier card: the first, issue 1. Asking for the front again, or both sides, is a reprint
    // with the next issue.
    EXPECT_EQ(plan({}, Sides::Front, here), (PlannedCard {CardKind::First, 1}));
    EXPECT_EQ(plan(printedToday, Sides::Back, here), (PlannedCard {CardKind::OtherSide, 1}));
    EXPECT_EQ(plan(printedToday, Sides::Front, here), (PlannedCard {CardKind::Reprint, 2}));
    EXPECT_EQ(plan(printedToday, Sides::Both, here), (PlannedCard {CardKind::Reprint, 2}));
    const struct {
        const char* name;
        void (*change)(PlanContext&, CardFacts&);
    } notTheOtherSide[] = {
        {"printed yesterday", [](PlanContext&, CardFacts& c) { c.time = "2026-12-17T21:59:59Z"; }},
        {"at another desk", [](PlanContext& p, CardFacts&) { p.desk = "desk-2"; }},
        {"by another operator", [](PlanContext& p, CardFacts&) { p.operatorName = "maria"; }},
        {"another card printed since", [](PlanContext& p, CardFacts&) { p.desksLastJob = 8; }},
        {"both sides printed already", [](PlanContext&, CardFacts& c) { c.back = true; }},
    };
    for (const auto& c : notTheOtherSide) {
        SCOPED_TRACE(c.name);
        PlanContext context = here;
        IssueMark mark = printedToday;
        c.change(context, mark.cards[0]);
        completeMark(mark);
        EXPECT_EQ(plan(mark, Sides::Back, context), (PlannedCard {CardKind::Reprint, 2}));
    }
    // A card whose job was cancelled is no card: the next is the first, with the next number.
    const IssueMark cancelled = otherwise([](PlanContext&, CardFacts& c) { c.outcome = Outcome::Cancelled; });
    EXPECT_EQ(plan(cancelled, Sides::Back, here), (PlannedCard {CardKind::First, 2}));

    // A number twice in one job: a card of its own each time.
    const std::vector<PlannedCard> twice
        = planCards({"K-1", "K-2", " k-1"}, {printedToday, {}, printedToday}, Sides::Back, here);
    EXPECT_EQ(twice, (std::vector<PlannedCard> {{CardKind::OtherSide, 1}, {CardKind::First, 1}, {CardKind::Reprint, 2}}));
    const std::vector<PlannedCard> firstTwice = planCards({"K-2", "K-2"}, {{}, {}}, Sides::Front, here);
    // A repeated new number gets First each time, with rising issues.
    EXPECT_EQ(firstTwice, (std::vector<PlannedCard> {{CardKind::First, 1}, {CardKind::First, 2}}));
}

TEST(CardLife, ANewerCardForALostDamagedOrChangedOneReplacesTheEarlier)
{
    const auto card = [](int issue, Reason reason, Outcome outcome) {
        CardFacts facts = printed(outcome);
        facts.issue = issue;
        facts.reason = reason;
        return facts;
    };
    IssueMark mark;
    // Reason::Other completions replace nothing, and the lost card's reprint was cancelled.
    mark.cards = {card(1, Reason::First, Outcome::Completed), card(2, Reason::Other, Outcome::Completed),
                  card(3, Reason::Lost, Outcome::Cancelled), card(4, Reason::Other, Outcome::Completed)};
    completeMark(mark);
    // The lost card's reprint never printed: nothing is replaced.
    for (const CardFacts& c : mark.cards)
        EXPECT_FALSE(c.replaced) << c.issue;
    // Issued counts the non-cancelled cards: issues 1, 2 and 4.
    EXPECT_EQ(mark.issued, 3);
    EXPECT_EQ(mark.newest()->issue, 4);

    // A damaged-card reprint replaces even while only sent. Its own outcome leaves the mark
    // pending, yet a valid card exists.
    mark.cards.push_back(card(5, Reason::Damaged, Outcome::Sent));
    completeMark(mark);
    EXPECT_EQ(mark.cards[0].replaced, true);
    EXPECT_EQ(mark.cards[3].replaced, true);
    EXPECT_EQ(mark.cards[4].replaced, false);
    EXPECT_TRUE(mark.hasValidCard("2026-12-18"));
    EXPECT_TRUE(mark.pending);
}
