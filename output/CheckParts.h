#pragma once
// The check of a batch in the two parts that change apart. What each card holds (its
// texts, its photo, its code, its name) is measured once for a printer's resolution,
// both sides at once; the back text, the same on every card of a batch, once for
// itself. A change of the side or of the back text then takes no new measuring of the
// cards.
#include "PrintCheck.h"
#include "PrintPages.h"

#include <span>
#include <vector>

namespace output {

// The problems of a batch whose cards all carry one back text, for `sides`, in the order
// the check of those sides gives them (checkBeforePrinting). `cardProblems` is that check
// of both sides of the cards with no back text, in the order of `rows`, the cards' rows,
// led by the problems of no row (the backgrounds, row 0); `codeOnBack` whether the code's
// problems are the back's; `backTooLong` whether the back text runs out of its box. A
// problem of the whole card (no name, a heading row) is kept whichever sides print.
std::vector<CheckProblem> batchProblems(std::span<const CheckProblem> cardProblems, std::span<const int> rows,
                                        bool backTooLong, Sides sides, bool codeOnBack);

} // namespace output
