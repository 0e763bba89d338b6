// The check of a batch in parts gives what the whole check gives.
#include "CheckParts.h"
#include "Cp1251.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace output;

namespace output {
// Lets GoogleTest print a problem as its row, kind and slot when two lists differ, instead of as
// raw bytes.
void PrintTo(const CheckProblem& p, std::ostream* os)
{
    *os << "row " << p.row << " kind " << static_cast<int>(p.kind) << " slot " << p.slot;
}
} // namespace output

// Compares batchProblems with the whole check of cards that have back texts. batchProblems builds
// its answer from three things: a check of the same cards without backs, the list of rows, and one
// probe of the back text alone. The comparison is repeated with the code on either side, for three
// back texts (short, 170 bytes, empty) and for every choice of printed sides.
TEST(CheckParts, TheCardsPartAndTheBackTextGiveTheWholeCheck)
{
    const std::string longTitle(120, '\xC1');
    const auto card = [](int row, const std::string& name, const std::string& title, const std::string& back) {
        return RowCard {row, {{"K-1", title, "S", name, "01.02.2003"}, back}};
    };
    const layout::CardLayout layout;
    // Only row 4 reports a missing photo; the other rows pass.
    const PhotoCheck noPhotoForRowFour = [](const RowCard& c) -> std::optional<CheckProblem> {
        if (c.row != 4)
            return std::nullopt;
        return CheckProblem {0, CheckProblem::Kind::PhotoMissing, 0, "K-1"};
    };
    // The backgrounds, no row's, come first of the device's check: both sides' in the
    // cards' part, the printed sides' in the whole check.
    const CheckProblem frontBackground {0, CheckProblem::Kind::BackgroundUnreadable, -1, "front.svg"};
    const CheckProblem backBackground {0, CheckProblem::Kind::BackgroundUnreadable, layout::BackSlot, "back.svg"};
    // Puts the background problems, which belong to no row, ahead of the rest. Only the sides
    // asked for get one, matching the order the device's check reports them in.
    const auto withBackgrounds = [&](std::vector<CheckProblem> problems, Sides sides) {
        std::vector<CheckProblem> all;
        if (hasFronts(sides))
            all.push_back(frontBackground);
        if (hasBacks(sides))
            all.push_back(backBackground);
        all.insert(all.end(), problems.begin(), problems.end());
        return all;
    };
    // Code 39 of the name: small letters it cannot hold, on rows 2, 7 and 9.
    layout::CodeSettings code;
    code.symbology = layout::Symbology::Code39;
    code.field = "{4}";
    for (const bool codeOnBack : {false, true})
        for (const std::string& back : {std::string("short"), std::string(170, '\xC2'), std::string()}) {
            code.back = codeOnBack;
            // Row 4's name is only spaces, rows 4 and 7 carry the long title, and the lower-case
            // names on rows 2, 7 and 9 are what Code 39 cannot hold. So problems of several kinds
            // mix on the rows.
            std::vector<RowCard> cards {card(2, "Ivan Ivanov", "T", back), card(4, "  ", longTitle, back),
                                        card(7, "Petar", longTitle, back), card(9, "Maria", "T", back)};
            // The cards' part sees no back text at all. The back is checked once, through the
            // probe, because every card here shares it.
            std::vector<RowCard> withoutBack = cards;
            for (RowCard& c : withoutBack)
                c.texts.back.clear();
            const std::vector<int> rows {2, 4, 7, 9};
            RecordingSurface surface(10);
            // Always checked on both sides, so batchProblems can keep from it whatever the
            // requested sides need.
            const std::vector<CheckProblem> cardsPart = withBackgrounds(
                checkCards(surface, layout, 204, {600, 600}, withoutBack, Sides::Both, noPhotoForRowFour, code),
                Sides::Both);
            const RowCard probe = card(0, "x", "", back);
            // Checks one card, back side only, with the shared back text. A non-empty result is
            // read as the back text being too long.
            const bool backTooLong = !checkCards(surface, layout, 204, {600, 600}, {&probe, 1}, Sides::Back).empty();
            for (const Sides sides : {Sides::Front, Sides::Back, Sides::Both})
                EXPECT_EQ(batchProblems(cardsPart, rows, backTooLong, sides, codeOnBack),
                          withBackgrounds(checkCards(surface, layout, 204, {600, 600}, cards, sides, noPhotoForRowFour,
                                                     code),
                                          sides))
                    << "back of " << back.size() << " bytes, sides " << static_cast<int>(sides) << ", code on the "
                    << (codeOnBack ? "back" : "front");
        }
}
