#pragma once
// The pages of a print job of many cards: which sides, in which order.
#include "CardDrawing.h"

#include <span>
#include <vector>

namespace output {

enum class Sides { Front, Back, Both };

enum class SideOrder {
    CardByCard,      // each card's front, then its back: for two-sided printing
    FrontsThenBacks, // every front, then every back: for printers that print one side
};

// One page of a job: one side of one card.
struct PrintPage {
    CardTexts texts;
    bool back = false;
    std::size_t card = 0; // the card's place among the cards the pages were made of
};

// The pages for the cards, in the order of `cards`.
std::vector<PrintPage> printPages(std::span<const CardTexts> cards, Sides sides, SideOrder order);

// Whether the sides hold fronts (or backs).
constexpr bool hasFronts(Sides sides) { return sides != Sides::Back; }
constexpr bool hasBacks(Sides sides) { return sides != Sides::Front; }

} // namespace output
