/*
 * Maps a job's page indexes to a card and side, and builds the pages from that mapping.
 */
#include "PrintPages.h"

namespace output {

// Printing both sides doubles the page count.
std::size_t pageCount(std::size_t cards, Sides sides) { return cards * (sides == Sides::Both ? 2 : 1); }

PageOfJob pageOfJob(std::size_t page, std::size_t cards, Sides sides, SideOrder order)
{
    // Card by card, page 5 is card 2's back; fronts then backs with 3 cards, page 4 is card 1's
    // back.
    if (sides == Sides::Both && order == SideOrder::CardByCard)
        return {page / 2, page % 2 == 1};
    if (sides == Sides::Both)
        return {page % cards, page >= cards};
    return {page, sides == Sides::Back};
}

std::vector<PrintPage> printPages(std::span<const CardTexts> cards, Sides sides, SideOrder order)
{
    std::vector<PrintPage> pages;
    const std::size_t count = pageCount(cards.size(), sides);
    pages.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PageOfJob page = pageOfJob(i, cards.size(), sides, order);
        pages.push_back({cards[page.card], page.back, page.card});
    }
    return pages;
}

} // namespace output
