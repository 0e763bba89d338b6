#include "PrintPages.h"

namespace output {

std::vector<PrintPage> printPages(std::span<const CardTexts> cards, Sides sides, SideOrder order)
{
    std::vector<PrintPage> pages;
    pages.reserve(cards.size() * (sides == Sides::Both ? 2 : 1));
    if (sides == Sides::Both && order == SideOrder::CardByCard) {
        for (std::size_t i = 0; i < cards.size(); ++i) {
            pages.push_back({cards[i], false, i});
            pages.push_back({cards[i], true, i});
        }
        return pages;
    }
    if (hasFronts(sides))
        for (std::size_t i = 0; i < cards.size(); ++i)
            pages.push_back({cards[i], false, i});
    if (hasBacks(sides))
        for (std::size_t i = 0; i < cards.size(); ++i)
            pages.push_back({cards[i], true, i});
    return pages;
}

} // namespace output
