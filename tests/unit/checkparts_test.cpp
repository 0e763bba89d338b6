// The check of a batch in parts gives what the whole check gives.
#include "CheckParts.h"
#include "Cp1251.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace output;

namespace output {
void PrintTo(const CheckProblem& p, std::ostream* os)
{
    *os << "row " << p.row << " kind " << static_cast<int>(p.kind) << " slot " << p.slot;
}
} // namespace output

TEST(CheckParts, TheCardsPartAndTheBackTextGiveTheWholeCheck)
{
    const std::string longTitle(120, '\xC1');
    const auto card = [](int row, const std::string& name, const std::string& title, const std::string& back) {
        return RowCard {row, {{"K-1", title, "S", name, "01.02.2003"}, back}};
    };
    const layout::CardLayout layout;
    const PhotoCheck noPhotoForRowFour = [](const RowCard& c) -> std::optional<CheckProblem> {
        if (c.row != 4)
            return std::nullopt;
        return CheckProblem {0, CheckProblem::Kind::PhotoMissing, 0, "K-1"};
    };
    for (const std::string& back : {std::string("short"), std::string(170, '\xC2'), std::string()}) {
        std::vector<RowCard> cards {card(2, "Ivan Ivanov", "T", back), card(4, "  ", longTitle, back),
                                    card(7, "Petar", longTitle, back), card(9, "Maria", "T", back)};
        const std::vector<int> rows {2, 4, 7, 9};
        RecordingSurface surface(10);
        const std::vector<CheckProblem> cardsPart
            = checkCards(surface, layout, 204, {600, 600}, cards, Sides::Front, noPhotoForRowFour);
        const RowCard probe = card(0, "x", "", back);
        const bool backTooLong = !checkCards(surface, layout, 204, {600, 600}, {&probe, 1}, Sides::Back).empty();
        for (const Sides sides : {Sides::Front, Sides::Back, Sides::Both})
            EXPECT_EQ(batchProblems(cardsPart, rows, backTooLong, sides),
                      checkCards(surface, layout, 204, {600, 600}, cards, sides, noPhotoForRowFour))
                << "back of " << back.size() << " bytes, sides " << static_cast<int>(sides);
    }
}
