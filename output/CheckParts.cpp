#include "CheckParts.h"

namespace output {

namespace {

bool aboutTheWholeCard(const CheckProblem& problem)
{
    return problem.kind == CheckProblem::Kind::NameEmpty || problem.kind == CheckProblem::Kind::HeadingRow;
}

} // namespace

std::vector<CheckProblem> batchProblems(std::span<const CheckProblem> cardProblems, std::span<const int> rows,
                                        bool backTooLong, Sides sides)
{
    std::vector<CheckProblem> problems;
    std::size_t next = 0;
    for (const int row : rows) {
        for (; next < cardProblems.size() && cardProblems[next].row == row; ++next)
            if (hasFronts(sides) || aboutTheWholeCard(cardProblems[next]))
                problems.push_back(cardProblems[next]);
        if (hasBacks(sides) && backTooLong)
            problems.push_back({row, CheckProblem::Kind::TextTooLong, layout::BackSlot});
    }
    return problems;
}

} // namespace output
