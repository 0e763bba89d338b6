#pragma once
// Texts that shrink to fit their box: the one rule of which size a text is drawn at,
// used by the drawing and by the check before printing.
#include "CardArtwork.h"
#include "CardLayout.h"
#include "Surface.h"

#include <cstdint>
#include <string_view>

namespace output {

struct FittedSize {
    int halfPoints = 0; // the size the text is drawn at
    bool shrunk = false; // smaller than the slot's own size: set with setFontHalfPoints
    bool operator==(const FittedSize&) const = default;
};

// The size of a slot's text in a box of `boxWidth` device pixels, on a surface whose
// font is the slot's own (setSlotFont). A text that fits at the slot's own size
// (one the long-text rule does not warn of), or whose slot does not shrink, keeps it;
// else the largest size in steps of 0.5 pt down to the minimum at which it fits, or the
// minimum when it fits at none. The surface is left at the size answered.
FittedSize fitTextSize(Surface& surface, const layout::CardLayout& card, int slot, const layout::TextShrink& shrink,
                       std::int64_t boxWidth, std::int32_t dpiX, std::string_view text);

} // namespace output
