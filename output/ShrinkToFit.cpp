/*
 * Picks the font size, in half points, at which a slot's text fits its box, shrinking it step by
 * step when the layout allows this for that slot. Each fit test measures on the surface and
 * applies placedOffset's too-long rule.
 */
#include "ShrinkToFit.h"

#include "FontSpec.h"
#include "Placement.h"

namespace output {

namespace {

bool fitsInBox(Surface& surface, std::int64_t boxWidth, std::int32_t dpiX, std::string_view text)
{
    const std::int64_t width = surface.measureText(text, decidingTextWidth(boxWidth, dpiX));
    return !placedOffset(boxWidth, width, dpiX).tooLong;
}

} // namespace

FittedSize fitTextSize(Surface& surface, const layout::CardLayout& card, int slot, const layout::TextShrink& shrink,
                       std::int64_t boxWidth, std::int32_t dpiX, std::string_view text)
{
    const int points = layout::fontPointSize(card.FieldFont[static_cast<std::size_t>(slot)]);
    const int own = points * layout::HalfPointsPerPoint;
    // The slot's own size is kept, unshrunk and without touching the surface's font, when
    // shrinking is off for the slot, when the size is already at or below the minimum, when the
    // text is empty, or when the text fits.
    if (!shrink.bySlot[static_cast<std::size_t>(slot)] || own <= shrink.minimumHalfPoints || text.empty()
        || fitsInBox(surface, boxWidth, dpiX, text))
        return {own, false};
    int size = own - 1;
    // Tries one half point smaller at a time: with an own size of 20 and a minimum of 12, it tries
    // 19 down to 13 and then settles on 12.
    for (; size > shrink.minimumHalfPoints; --size) {
        surface.setFontHalfPoints(size);
        if (fitsInBox(surface, boxWidth, dpiX, text))
            return {size, true};
    }
    // Ends at the minimum, marked as shrunk even if the text still overflows; the surface's font
    // is left at the returned size.
    surface.setFontHalfPoints(size);
    return {size, true};
}

} // namespace output
