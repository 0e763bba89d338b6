/*
 * Reads and writes a card's artwork settings in its Options: the front and back backgrounds, a
 * shrink flag for each slot, and the smallest size shrinking may reach, held in half points.
 * cardArtwork parses these settings and adds each value it cannot accept to an optional list.
 * setCardArtwork writes them back in the same text forms that cardArtwork reads. pageIsTheCard
 * tells whether a printer profile's paper, turned for landscape, is no larger than the card plus
 * its overhang.
 */
#include "CardArtwork.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace layout {

std::string shrinkOption(int slot) { return "shrink-" + std::to_string(slot); }

std::optional<int> parseShrinkMinimum(std::string_view text)
{
    std::string number(text);
    // A decimal comma counts as a point, so "10,5" and "10.5" both read as 10.5.
    std::replace(number.begin(), number.end(), ',', '.');
    const auto first = number.find_first_not_of(' ');
    const auto last = number.find_last_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    double points = 0;
    // from_chars, not strtod: the same in every locale.
    const auto [end, error] = std::from_chars(number.data() + first, number.data() + last + 1, points);
    if (error != std::errc() || end != number.data() + last + 1 || !std::isfinite(points))
        return std::nullopt;
    // The size is rounded to whole half points: 10.3 pt gives lround(20.6) = 21, which is 10.5 pt.
    // Values outside the allowed range are refused.
    const long halves = std::lround(points * HalfPointsPerPoint);
    if (halves < SmallestShrinkMinimum || halves > LargestShrinkMinimum)
        return std::nullopt;
    return static_cast<int>(halves);
}

std::string halfPointsText(int halfPoints)
{
    // For example, 21 gives "10.5" and 20 gives "10", and parseShrinkMinimum reads both back.
    return std::to_string(halfPoints / HalfPointsPerPoint) + (halfPoints % HalfPointsPerPoint ? ".5" : "");
}

CardArtwork cardArtwork(const Options& cardOptions, std::vector<std::string>* bad)
{
    const auto notTaken = [bad](const std::string& key, const std::string& value, const std::string& takes,
                                const std::string& used) {
        if (bad)
            bad->push_back(key + " is '" + value + "', not " + takes + "; " + used);
    };
    CardArtwork artwork;
    artwork.backgrounds = {cardOptions.get(BackgroundFrontOption), cardOptions.get(BackgroundBackOption)};
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::string key = shrinkOption(slot);
        const std::string value = cardOptions.get(key);
        // Only "1" turns shrinking on; an empty value means off without a report, and any value
        // other than "1" or "0" is off and reported.
        artwork.shrink.bySlot[static_cast<std::size_t>(slot)] = value == "1";
        if (!value.empty() && value != "1" && value != "0")
            notTaken(key, value, "1 or 0", "its text does not shrink");
    }
    // A value made only of spaces or tabs counts as unset and keeps the minimum the artwork starts
    // with.
    if (const std::string value = cardOptions.get(ShrinkMinimumOption);
        value.find_first_not_of(" \t") != std::string::npos) {
        if (const auto minimum = parseShrinkMinimum(value))
            artwork.shrink.minimumHalfPoints = *minimum;
        else
            notTaken(ShrinkMinimumOption, value, "a size of 0.5 to 72 pt", "the default "
                     + halfPointsText(DefaultShrinkMinimum) + " pt is used");
    }
    return artwork;
}

void setCardArtwork(Options& cardOptions, const CardArtwork& artwork)
{
    cardOptions.set(BackgroundFrontOption, artwork.backgrounds[0]);
    cardOptions.set(BackgroundBackOption, artwork.backgrounds[1]);
    for (int slot = 0; slot < SlotCount; ++slot)
        cardOptions.set(shrinkOption(slot), artwork.shrink.bySlot[static_cast<std::size_t>(slot)] ? "1" : "0");
    cardOptions.set(ShrinkMinimumOption, halfPointsText(artwork.shrink.minimumHalfPoints));
}

bool pageIsTheCard(const PrinterProfile& profile, Millimetres card)
{
    std::optional<Millimetres> paper = paperSize(profile.paper);
    if (!paper)
        return false;
    if (profile.landscape)
        *paper = {paper->y, paper->x};
    // Both sides must fit within the card plus CardOverhangMm; a paper name with no known size
    // never counts as the card.
    return paper->x <= card.x + CardOverhangMm && paper->y <= card.y + CardOverhangMm;
}

} // namespace layout
