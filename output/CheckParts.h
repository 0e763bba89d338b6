#pragma once
// The check of a batch in the two parts that change apart. What each card holds (its
// front's texts, its photo, its name) is measured once for a printer's resolution; the
// back text, the same on every card of a batch, once for itself. A change of the side or
// of the back text then takes no new measuring of the cards.
#include "PrintCheck.h"
#include "PrintPages.h"

#include <span>
#include <vector>

namespace output {

// The problems of a batch whose cards all carry one back text, for `sides`, in the order
// checkCards gives them: `cardProblems` is checkCards (or the device's check) of the
// cards' fronts, in the order of `rows`, the cards' rows; `backTooLong` whether the back
// text runs out of its box. On the backs alone only what is wrong with a whole card (no
// name, a heading row) is kept of the cards' part.
std::vector<CheckProblem> batchProblems(std::span<const CheckProblem> cardProblems, std::span<const int> rows,
                                        bool backTooLong, Sides sides);

} // namespace output
