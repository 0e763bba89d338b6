#pragma once
// What Card.ini says about the artwork behind the texts and the texts that shrink to fit
// their boxes. The keys:
//
//     background-front=/path/logo.svg   the front's background image (UTF-8); empty: none
//     background-back=/path/band.png    the back's
//     shrink-3=1                        slot 3's text shrinks to fit its box (0: it does not)
//     shrink-min=6                      the smallest size a text shrinks to, in points
//
// Values that are not understood keep the defaults: no background, no shrinking, 6 pt.
// Kept in Card.ini with the code's keys (CodeSettings.h).
#include "CardLayout.h"
#include "OptionsFile.h"
#include "PrinterProfile.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace layout {

inline constexpr const char* BackgroundFrontOption = "background-front";
inline constexpr const char* BackgroundBackOption = "background-back";
inline constexpr const char* ShrinkMinimumOption = "shrink-min";
// "shrink-N" for slot N.
std::string shrinkOption(int slot);

// Font sizes in half points: texts shrink in steps of 0.5 pt.
inline constexpr int HalfPointsPerPoint = 2;
inline constexpr int DefaultShrinkMinimum = 6 * HalfPointsPerPoint;
inline constexpr int SmallestShrinkMinimum = 1; // 0.5 pt
inline constexpr int LargestShrinkMinimum = 72 * HalfPointsPerPoint;

struct TextShrink {
    std::array<bool, SlotCount> bySlot {}; // the slots whose text shrinks
    int minimumHalfPoints = DefaultShrinkMinimum;
    bool operator==(const TextShrink&) const = default;
};

struct CardArtwork {
    std::array<std::string, 2> backgrounds; // front, back: image files (UTF-8); empty: none
    TextShrink shrink;
    bool operator==(const CardArtwork&) const = default;
};

// A value given that is not taken ("shrink-3=yes") adds a line to `bad` naming the key,
// its value and what is used instead, as codeSettings does.
CardArtwork cardArtwork(const Options& cardOptions, std::vector<std::string>* bad = nullptr);
// Puts the artwork's keys into `cardOptions`, keeping the other keys there.
void setCardArtwork(Options& cardOptions, const CardArtwork& artwork);

// A size in points ("6", "6.5", "7,5") as half points, rounded to the nearest half point;
// nothing for text that is not such a number or lies outside 0.5 to 72 pt.
std::optional<int> parseShrinkMinimum(std::string_view text);
// Half points as the file writes them: "6", "6.5".
std::string halfPointsText(int halfPoints);

// Whether the profile's page is the card itself (a card printer's CR80, or a paper no
// larger than the card by more than its overhang): a background then fills the whole
// page, bleeding past the card's edge, so that no white line is left where the card
// and the page do not meet exactly.
bool pageIsTheCard(const PrinterProfile& profile, Millimetres card);

} // namespace layout
