#include "PrintPages.h"

namespace output {

std::vector<PrintPage> printPages(std::span<const CardTexts> cards, Sides sides, SideOrder order)
{
    std::vector<PrintPage> pages;
    pages.reserve(cards.size() * (sides == Sides::Both ? 2 : 1));
    if (sides == Sides::Both && order == SideOrder::CardByCard) {
        for (const CardTexts& card : cards) {
            pages.push_back({card, false});
            pages.push_back({card, true});
        }
        return pages;
    }
    if (hasFronts(sides))
        for (const CardTexts& card : cards)
            pages.push_back({card, false});
    if (hasBacks(sides))
        for (const CardTexts& card : cards)
            pages.push_back({card, true});
    return pages;
}

} // namespace output
