#pragma once
// The rules of the layout panel that do not depend on its controls: its size for a
// card, which field box a click on the preview hits, the 0.1 mm and font-size steps of
// the nudge buttons, their auto-repeat, and the card size the size edits allow.
#include "CardLayout.h"
#include "CodeSettings.h"
#include "Placement.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace output {

// The largest preview image drawn, in pixels each way: a card of a metre and more is
// still shown (cut at this size) instead of asking for gigabytes.
inline constexpr std::int32_t MaxPreviewPixels = 8192;

// The panel's size and places when it opens for a card.
struct PanelGeometry {
    ImageSize image;           // the preview image: the card at the image's resolution,
                               // held to 0..MaxPreviewPixels each way
    std::int32_t clientWidth;  // image width + 60, at least 384
    std::int32_t clientHeight; // image height + 134 in print mode, + 180 in setup mode
    std::int32_t groupBoxTop;  // setup mode: the two size group boxes sit at image height + 126
    ImageSize view {};         // the part of the image in sight: all of it, unless fitted
                               // below; the sizes and places above follow the view
};
PanelGeometry panelGeometry(const layout::CardLayout& card, Dpi imageDpi, bool setupMode);

// The smallest view of the preview that a fitted panel keeps.
inline constexpr ImageSize MinPreviewView {120, 80};

// The panel fitted into `room`, the most its window can give it on the screen: when it
// would not fit, the preview is shown in a smaller view that scrolls, and the controls
// below the preview move up with the view's bottom, so every control stays in reach.
PanelGeometry fitPanelGeometry(PanelGeometry wanted, bool setupMode, ImageSize room);

// The slot whose field box holds the point (x, y) of the preview image, or -1. Every
// comparison is strict, so a click on a box's edge selects nothing. The back tests
// slot 6 alone; the front tests slots 0 to 5 and 7, the lower slot winning.
int slotAt(const layout::CardLayout& card, bool back, std::int32_t x, std::int32_t y, Dpi imageDpi);

// The element under (x, y): the code when it is on the side shown (drawn over the texts,
// it is hit first), else slotAt's slot; CodeElement (CardDrawing.h) for the code.
int elementAt(const layout::CardLayout& card, const layout::CodeSettings& code, bool back, std::int32_t x,
              std::int32_t y, Dpi imageDpi);

// The ten nudge buttons.
enum class Nudge { Up, Down, Left, Right, WidthUp, WidthDown, HeightUp, HeightDown, FontUp, FontDown };

// One step of a button on the slot: geometry by 0.1 mm (summed in extended precision,
// stored as a double, no bounds), the font size by one point on the whole spec. The
// size stays within 0 to 1023: a step that would carry into the bold flag, or borrow
// from it, is not taken.
void applyNudge(layout::CardLayout& card, int slot, Nudge button);

// One step of a button on the code's box, from where it is drawn (a code at its default
// place is pinned there by its first step): the place and size by 0.1 mm as a slot's.
// A size is never stepped down to nothing, and the font buttons do nothing.
void applyCodeNudge(layout::CodeSettings& code, const layout::CardLayout& card, Nudge button);

// Auto-repeat of a held nudge button, on tick `tick` (1, 2, ... every 50 ms): geometry
// buttons repeat from tick 10, the font buttons on every sixth tick from there.
bool repeatsOnTick(Nudge button, int tick);

// The card size the size edits take: tenths of a millimetre, from a tenth up to the
// bounds below (a height above 120 mm is no card).
inline constexpr int CardSizeDecimals = 1;
inline constexpr double MinCardSize = 0.1;
inline constexpr double MaxCardWidth = 10000;
inline constexpr double MaxCardHeight = 120;

} // namespace output
