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

// Which card of a job, and which of its sides, a page prints: each card's front then its
// back (both sides, card by card), or every front and then every back.
struct PageOfJob {
    std::size_t card = 0;
    bool back = false;
    bool operator==(const PageOfJob&) const = default;
};
std::size_t pageCount(std::size_t cards, Sides sides);
PageOfJob pageOfJob(std::size_t page, std::size_t cards, Sides sides, SideOrder order);

// The pages for the cards, in the order of `cards`.
std::vector<PrintPage> printPages(std::span<const CardTexts> cards, Sides sides, SideOrder order);

// A card of the job, with the list grid row its texts come from.
struct RowCard {
    int row = 0;
    CardTexts texts;
};

// The cards of a job, read one at a time when their turn comes: a job holds one card's
// texts at a time, however long its list or its fields.
class CardList {
public:
    virtual ~CardList() = default;
    virtual std::size_t size() const = 0;
    // Card i (0-based), a copy of its texts.
    virtual RowCard card(std::size_t i) const = 0;
    // Its service number (field 1) alone, and its row alone.
    virtual std::string serviceNumber(std::size_t i) const { return card(i).texts.cells[0]; }
    virtual int row(std::size_t i) const { return card(i).row; }
};

// Cards held in memory: the window's few, a sample card.
class CardsInMemory : public CardList {
public:
    explicit CardsInMemory(std::span<const RowCard> cards) : cards_(cards) {}
    std::size_t size() const override { return cards_.size(); }
    RowCard card(std::size_t i) const override { return cards_[i]; }
    std::string serviceNumber(std::size_t i) const override { return cards_[i].texts.cells[0]; }
    int row(std::size_t i) const override { return cards_[i].row; }

private:
    std::span<const RowCard> cards_;
};

// Whether the sides hold fronts (or backs).
constexpr bool hasFronts(Sides sides) { return sides != Sides::Back; }
constexpr bool hasBacks(Sides sides) { return sides != Sides::Front; }

} // namespace output
