/*
 * Sizes the layout panel from the card's preview image, maps preview clicks back to millimetres to
 * find the slot or code box hit, and applies the nudge buttons' steps to the layout or the code's
 * box. panelGeometry gives the wanted size, and fitPanelGeometry shrinks the view into the
 * screen's room. Both end in placeControls, so the controls always follow the view. elementAt
 * tests the code box before the slots, because the code is drawn over them.
 */
#include "LayoutPanel.h"

#include "CardDrawing.h"
#include "FontSpec.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace output {

namespace {

// The height of the controls under the preview.
std::int32_t controlsBelow(bool setupMode) { return setupMode ? 180 : 134; }

// The panel's size and the group boxes' place, which follow the preview's view.
PanelGeometry placeControls(PanelGeometry g, bool setupMode)
{
    // The client area is 60 wider than the view, but never below 384. A 300-pixel view gives 384;
    // a 400-pixel view gives 460.
    g.clientWidth = std::max(g.view.width + 60, 384);
    g.clientHeight = g.view.height + controlsBelow(setupMode);
    g.groupBoxTop = g.view.height + 126;
    return g;
}

} // namespace

PanelGeometry panelGeometry(const layout::CardLayout& card, Dpi imageDpi, bool setupMode)
{
    PanelGeometry g {};
    // The preview image's size, T(dpi × card ÷ 25.4) each way; a card too large, or not
    // above zero, is shown within what an image can hold.
    auto shown = [](std::int64_t pixels) {
        // Clamping in 64 bits before the cast keeps negative widths, and saturated INT64_MAX
        // results from truncate, from wrapping in 32 bits.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(pixels, 0, MaxPreviewPixels));
    };
    // A card 85.6 mm wide at 96 dpi gives T(96 × 85.6 ÷ 25.4) = T(323.5) = 323 pixels.
    g.image = {shown(mmToDevice(card.CardW, imageDpi.x)), shown(mmToDevice(card.CardH, imageDpi.y))};
    g.view = g.image;
    return placeControls(g, setupMode);
}

PanelGeometry fitPanelGeometry(PanelGeometry wanted, bool setupMode, ImageSize room)
{
    // The view is only ever shrunk, to the room less the side margin, and never below
    // MinPreviewView. A wanted client width of 860 in a room of 600 gives a view of 540 and a
    // client width of 600.
    if (wanted.clientWidth > room.width)
        wanted.view.width = std::max(MinPreviewView.width, std::min(wanted.view.width, room.width - 60));
    if (wanted.clientHeight > room.height)
        wanted.view.height = std::max(MinPreviewView.height,
                                      std::min(wanted.view.height, room.height - controlsBelow(setupMode)));
    return placeControls(wanted, setupMode);
}

namespace {

double step(double value, int direction)
{
    // The 0.1 step is added in long double and rounded to a double once, so nothing stores the
    // intermediate step as a double.
    return static_cast<double>(static_cast<long double>(value) + direction * 0.1L);
}

// The click in millimetres: the division first, each result stored as a double.
double clickMm(std::int32_t pixels, std::int32_t dpi)
{
    // Dividing by dpi first matters: 96 pixels at 96 dpi is exactly 1 × 25.4 = 25.4 mm.
    return static_cast<double>(static_cast<long double>(pixels) / dpi * MmPerInch);
}

} // namespace

int slotAt(const layout::CardLayout& card, bool back, std::int32_t x, std::int32_t y, Dpi imageDpi)
{
    const double xMm = clickMm(x, imageDpi.x), yMm = clickMm(y, imageDpi.y);
    auto contains = [&](int s) {
        return card.FieldX[s] < xMm && xMm < card.FieldX[s] + card.FieldW[s] && card.FieldY[s] < yMm
            && yMm < card.FieldY[s] + card.FieldH[s];
    };
    if (back)
        return contains(layout::BackSlot) ? layout::BackSlot : -1;
    // The lower slot is tested first, so it wins where boxes overlap. The photo slot is tested
    // last.
    for (int s : {0, 1, 2, 3, 4, 5, layout::PhotoSlot})
        if (contains(s))
            return s;
    return -1;
}


int elementAt(const layout::CardLayout& card, const layout::CodeSettings& code, bool back, std::int32_t x,
              std::int32_t y, Dpi imageDpi)
{
    // The code box can be hit only when a symbology is set and the code is on the side shown.
    if (code.symbology != layout::Symbology::None && code.back == back) {
        const layout::CodeBox box = layout::codeBox(card, code);
        const double xMm = clickMm(x, imageDpi.x), yMm = clickMm(y, imageDpi.y);
        if (box.x < xMm && xMm < box.x + box.width && box.y < yMm && yMm < box.y + box.height)
            return CodeElement;
    }
    return slotAt(card, back, x, y, imageDpi);
}

void applyCodeNudge(layout::CodeSettings& code, const layout::CardLayout& card, Nudge button)
{
    // Starts from codeBox, where the code is drawn. Writing the box back pins a code that sat at
    // its default place.
    layout::CodeBox box = layout::codeBox(card, code);
    // A shrink that would leave 0.05 mm or less is not taken: 0.1 stays 0.1, while 0.2 becomes
    // 0.1.
    const auto shrink = [](double size) { return step(size, -1) > 0.05 ? step(size, -1) : size; };
    switch (button) {
    case Nudge::Up: box.y = step(box.y, -1); break;
    case Nudge::Down: box.y = step(box.y, +1); break;
    case Nudge::Left: box.x = step(box.x, -1); break;
    case Nudge::Right: box.x = step(box.x, +1); break;
    case Nudge::WidthUp: box.width = step(box.width, +1); break;
    case Nudge::WidthDown: box.width = shrink(box.width); break;
    case Nudge::HeightUp: box.height = step(box.height, +1); break;
    case Nudge::HeightDown: box.height = shrink(box.height); break;
    case Nudge::FontUp:
    // Returns before code.box is written, so the font buttons do not pin the box.
    case Nudge::FontDown: return;
    }
    code.box = box;
}

void applyNudge(layout::CardLayout& card, int slot, Nudge button)
{
    switch (button) {
    case Nudge::Up: card.FieldY[slot] = step(card.FieldY[slot], -1); break;
    case Nudge::Down: card.FieldY[slot] = step(card.FieldY[slot], +1); break;
    case Nudge::Left: card.FieldX[slot] = step(card.FieldX[slot], -1); break;
    case Nudge::Right: card.FieldX[slot] = step(card.FieldX[slot], +1); break;
    case Nudge::WidthUp: card.FieldW[slot] = step(card.FieldW[slot], +1); break;
    case Nudge::WidthDown: card.FieldW[slot] = step(card.FieldW[slot], -1); break;
    case Nudge::HeightUp: card.FieldH[slot] = step(card.FieldH[slot], +1); break;
    case Nudge::HeightDown: card.FieldH[slot] = step(card.FieldH[slot], -1); break;
    case Nudge::FontUp:
        // The size is kept within SizeMask, so an increment never carries into the flag bits above
        // it; a size of 1023 stays 1023.
        if (layout::fontPointSize(card.FieldFont[slot]) < layout::SizeMask)
            ++card.FieldFont[slot];
        break;
    case Nudge::FontDown:
        if (layout::fontPointSize(card.FieldFont[slot]) > 0)
            --card.FieldFont[slot];
        break;
    }
}

bool repeatsOnTick(Nudge button, int tick)
{
    // Ticks 1 to 9 never repeat. From tick 10, geometry buttons repeat on every tick, while font
    // buttons repeat only on ticks 12, 18, 24 and so on, since 10 and 11 are not multiples of 6.
    if (tick < 10)
        return false;
    if (button == Nudge::FontUp || button == Nudge::FontDown)
        return tick % 6 == 0;
    return true;
}

} // namespace output
