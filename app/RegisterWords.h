#pragma once
// How the window speaks of the issuing register's rows: reasons, outcomes and times in
// the operator's words.
#include "CardLife.h"
#include "IssueRow.h"

#include <QString>

#include <array>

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
