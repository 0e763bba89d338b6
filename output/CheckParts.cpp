/*
 * Merges a batch's check into one list. The card problems are measured once for both sides with no
 * back text; the back text's verdict is measured once for the batch. Only problems of sides that
 * print are kept. Problems of row 0 go first. Then each row's problems are taken in order from the
 * shared index `next`, so `cardProblems` must list rows in the order of `rows`.
 */
#include "CheckParts.h"

namespace output {

namespace {

enum class Side { Front, Back, WholeCard };

// A code fault belongs to the side the code is on. Any other problem goes by its slot: BackSlot
// means the back.
Side sideOf(const CheckProblem& problem, bool codeOnBack)
{
    if (problem.kind == CheckProblem::Kind::NameEmpty || problem.kind == CheckProblem::Kind::HeadingRow)
        return Side::WholeCard;
    if (problem.kind == CheckProblem::Kind::CodeFault)
        return codeOnBack ? Side::Back : Side::Front;
    return problem.slot == layout::BackSlot ? Side::Back : Side::Front; // the back's background too
}

bool printed(Side side, Sides sides)
{
    return side == Side::WholeCard || (side == Side::Back ? hasBacks(sides) : hasFronts(sides));
}

} // namespace

std::vector<CheckProblem> batchProblems(std::span<const CheckProblem> cardProblems, std::span<const int> rows,
                                        bool backTooLong, Sides sides, bool codeOnBack)
{
    std::vector<CheckProblem> problems;
    std::size_t next = 0;
    for (; next < cardProblems.size() && cardProblems[next].row == 0; ++next)
        if (printed(sideOf(cardProblems[next], codeOnBack), sides))
            problems.push_back(cardProblems[next]);
    for (const int row : rows) {
        // The back text comes first of a card's back, as the check of a card measures it.
        bool backTextSaid = false;
        // Adds the back text's problem at most once per row: before the row's first back problem,
        // or after all of the row's problems when it has none. For example, a row with a front
        // problem and a back problem gives front, back text, back.
        const auto sayBackText = [&] {
            if (!backTextSaid && hasBacks(sides) && backTooLong)
                problems.push_back({row, CheckProblem::Kind::TextTooLong, layout::BackSlot});
            backTextSaid = true;
        };
        for (; next < cardProblems.size() && cardProblems[next].row == row; ++next) {
            const Side side = sideOf(cardProblems[next], codeOnBack);
            if (side == Side::Back)
                sayBackText();
            if (printed(side, sides))
                problems.push_back(cardProblems[next]);
        }
        sayBackText();
    }
    return problems;
}

} // namespace output
