#pragma once
// How the window speaks of the issuing register's rows: reasons, outcomes, card states
// and changes, times and days in the operator's words.
#include "CardLife.h"
#include "IssueRow.h"

#include <QString>

#include <array>
#include <optional>
#include <string>

// The reasons a card is printed again, in the order the reprint question offers them.
inline constexpr std::array<issuing::Reason, 4> ReprintReasons {issuing::Reason::Lost, issuing::Reason::Damaged,
                                                                issuing::Reason::Changed, issuing::Reason::Other};

QString reasonWord(issuing::Reason reason);
QString outcomeWord(issuing::Outcome outcome);
QString sidesWord(issuing::Sides sides);
// A register time (UTC, ISO 8601) in local time, "17.12.2026 10:04"; the text itself
// when it is no such time.
QString shownTime(const std::string& time);
// The newest issued card of a number, for the reprint question: "карта К-1/1, отпечатана
// на 17.12.2026 10:04 на работно място desk-1 от ivan, отпечатана".
QString issuedWords(const std::string& number, const issuing::IssueMark& mark);

// A card's state, "валидна", "изгубена" ... "невалидна" (a card whose job never printed).
QString stateWord(issuing::CardState state);
// A change as the card is marked by it, "изгубена" ... "възстановена".
QString changeWord(issuing::Change change);
// A register day (YYYY-MM-DD) as the window shows it, "31.12.2029"; the text itself when
// it is no such day.
QString shownDay(const std::string& day);
// A card's identity as shown, "К-1001/2"; the number alone for a row of no issue number.
QString cardWords(const std::string& number, int issue);

// Why `change` cannot be recorded for a card in `state` (issuing::changeRefusal, the one
// rule), in the operator's words: "картата вече е анулирана"; nothing when it can.
std::optional<QString> refusalWords(issuing::CardState state, issuing::Change change);
// "Картата К-1/1 не може да бъде отбелязана като изгубена: <reason>".
QString refusedChangeText(const QString& card, issuing::Change change, const QString& reason);
