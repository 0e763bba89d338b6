/*
 * Draws one side of a card on a printed page or on the setup preview image. Both paths take each
 * slot's text (the samples in setup mode, otherwise the record's cells, with field 4 split into
 * first and last name), set the card face and the slot's size, shrink it to fit and place it in
 * its box. The preview also outlines each box, shows the selected one in blue and warns of text
 * too long for its box. When the code belongs on the side shown, the side is drawn without it and
 * the code goes on top. Warning messages are built here in Windows-1251.
 */
#include "CardDrawing.h"

#include "CardCode.h"
#include "Cp1251.h"
#include "FontSpec.h"
#include "Placement.h"
#include "ShrinkToFit.h"

namespace output {

namespace {

// The printed front draws slots 0 to 5; the preview adds slot 7, the photo's place. The back is
// drawn through its own slot.
constexpr int FrontSlotsPrinted[] {0, 1, 2, 3, 4, 5};
constexpr int FrontSlotsPreviewed[] {0, 1, 2, 3, 4, 5, 7};

// Empty text draws nothing; it is still measured, since its offset may warn.
void drawTextIfAny(Surface& surface, Point at, std::string_view text)
{
    if (!text.empty())
        surface.drawText(at, text);
}

void drawBox(Surface& image, const FieldBox& box)
{
    // The four corners in order round the box; drawPolygon joins the last back to the first.
    const Point corners[] {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    // A clear brush draws only the outline, so the text already drawn inside the box stays
    // visible.
    image.setClearBrush();
    image.drawPolygon(corners);
}

void drawPhoto(Surface& surface, const FieldBox& box, const Image& photo)
{
    // No image is drawn when fitImage leaves no area, for instance for a photo of zero size.
    const Rect target = fitImage(box, photo.width(), photo.height());
    if (target.width > 0 && target.height > 0)
        surface.drawImage(target, photo);
}

// The text's place in its box, measured no further than decides it.
PlacedOffset placeInBox(Surface& surface, std::int64_t box, std::string_view text, std::int32_t dpiX)
{
    return placedOffset(box, surface.measureText(text, decidingTextWidth(box, dpiX)), dpiX);
}

void setBoxPen(Surface& image, bool selected)
{
    image.setPenWidth(selected ? 2 : 1);
    image.setPenColor(selected ? Blue : Black);
}

} // namespace

void setCardFont(Surface& surface, int charset)
{
    surface.setFontFace(CardFontFace);
    surface.setFontCharset(charset);
}

namespace {

// The name's two parts, as views of it.
std::pair<std::string_view, std::string_view> nameParts(std::string_view fullName)
{
    // Splits at the last space: "Anna Maria Petrova" gives "Anna Maria" and "Petrova"; with no
    // space the first part is empty and the whole name is the last.
    const auto space = fullName.rfind(' ');
    if (space == std::string_view::npos)
        return {{}, fullName};
    return {fullName.substr(0, space), fullName.substr(space + 1)};
}

} // namespace

NameParts splitName(std::string_view fullName)
{
    const auto [first, last] = nameParts(fullName);
    // Copied, since the views point into the caller's text.
    return {std::string(first), std::string(last)};
}

std::array<std::string_view, layout::SlotCount> slotTexts(const CardTexts& record, bool setupMode)
{
    const auto& samples = layout::SampleText();
    // In setup mode the eight sample texts are shown whatever the record holds.
    if (setupMode)
        return {samples[0], samples[1], samples[2], samples[3], samples[4], samples[5], samples[6], samples[7]};
    // The returned views point into `record` and the samples, so the array is valid only while
    // `record` lives.
    const auto [first, last] = nameParts(record.cells[3]);
    return {record.cells[0], record.cells[1], record.cells[2], first, last,
            record.cells[4], record.back,     samples[layout::PhotoSlot]};
}

namespace {

// The slot's point size and weight, in the face and charset set for the card.
void setSlotSize(Surface& surface, const layout::CardLayout& card, int slot)
{
    surface.setFontSize(layout::fontPointSize(card.FieldFont[slot]));
    surface.setFontBold(layout::fontDrawsBold(card.FieldFont[slot]));
}

} // namespace

void setSlotFont(Surface& surface, const layout::CardLayout& card, int slot, int charset)
{
    setCardFont(surface, charset);
    setSlotSize(surface, card, slot);
}

bool textTooLong(Surface& surface, const layout::CardLayout& card, int slot, int charset, std::int32_t dpiX,
                 std::string_view text, const layout::TextShrink& shrink)
{
    setSlotFont(surface, card, slot, charset);
    const std::int64_t box = boxWidth(card, slot, dpiX);
    // The size may be shrunk before measuring, so the check sees the same font the drawing uses.
    fitTextSize(surface, card, slot, shrink, box, dpiX, text);
    return placeInBox(surface, box, text, dpiX).tooLong;
}

namespace {

bool codeOnSide(const layout::CodeSettings* code, const layout::PanelState& panel)
{
    // A null code or Symbology::None draws nothing, and a code is drawn only on the side its
    // `back` flag names.
    return code && code->symbology != layout::Symbology::None && code->back == showsBack(panel);
}

const CardTexts& codeTexts(const CardTexts& record, bool setupMode)
{
    // Built once, on first use, and shared by every setup-mode drawing.
    static const CardTexts sample = sampleCodeTexts();
    return setupMode ? sample : record;
}

void drawBackground(Surface& surface, const SideArt& art, Rect card)
{
    if (!art.background)
        return;
    // Without an area of its own the background fills the whole card.
    const Rect area = art.backgroundArea.value_or(card);
    if (area.width > 0 && area.height > 0)
        surface.drawImage(area, *art.background);
}

Rect outlineRect(const CardOutline& outline)
{
    // The outline's corners turned into an origin with a width and height.
    return {outline.x0, outline.y0, outline.x1 - outline.x0, outline.y1 - outline.y0};
}

} // namespace

void printCardSide(Surface& page, const layout::CardLayout& card, const layout::PanelState& panel,
                   int charset, const CardTexts& record, PageOffset offset, const Image* photo, const SideArt& art,
                   const layout::CodeSettings* code)
{
    if (codeOnSide(code, panel)) {
        // The side is drawn first without its code argument, taking the branch below, so the code
        // lies over background, photo and texts.
        printCardSide(page, card, panel, charset, record, offset, photo, art);
        const FieldBox box = printedCodeBox(card, *code, printerDpi(panel), offset);
        // A code encoded ahead of time is drawn as it is, without encoding the record again.
        if (art.code)
            drawCode(page, *art.code, box);
        else
            drawCode(page, *code, codeTexts(record, panel.SetupMode), box);
        return;
    }
    const Dpi dpi = printerDpi(panel);
    const auto texts = slotTexts(record, panel.SetupMode);
    // The background goes first, so everything else is drawn over it.
    drawBackground(page, art, outlineRect(cardOutline(card, dpi, offset)));
    setCardFont(page, charset);

    auto printSlot = [&](int slot) {
        const std::int32_t left = printedTextLeft(card, slot, dpi.x, offset.x);
        const std::int32_t top = printedTextTop(card, slot, dpi.y, offset.y);
        setSlotSize(page, card, slot);
        const std::string_view text = texts[slot];
        const std::int64_t box = boxWidth(card, slot, dpi.x);
        // The size is shrunk before the measurement, since the place in the box depends on the
        // final width.
        fitTextSize(page, card, slot, art.shrink, box, dpi.x, text);
        const PlacedOffset placed = placeInBox(page, box, text, dpi.x);
        drawTextIfAny(page, {textLeft(left, placed.offset), top}, text);
    };

    // The back shows only its one slot: no photo, no setup outline.
    if (showsBack(panel)) {
        printSlot(layout::BackSlot);
        return;
    }
    // Under the texts, should a layout lay one over the photo.
    if (photo && !panel.SetupMode)
        drawPhoto(page, printedBox(card, layout::PhotoSlot, dpi, offset), *photo);
    for (int slot : FrontSlotsPrinted)
        printSlot(slot);
    // In setup mode a 4-pixel outline marks the card's edges on the page.
    if (panel.SetupMode) {
        const CardOutline outline = cardOutline(card, dpi, offset);
        page.setPenColor(Black);
        page.setPenStyle(PenStyle::Solid);
        page.setPenWidth(4);
        page.moveTo({outline.x0, outline.y0});
        page.lineTo({outline.x1, outline.y0});
        page.lineTo({outline.x1, outline.y1});
        page.lineTo({outline.x0, outline.y1});
        page.lineTo({outline.x0, outline.y0});
    }
}

std::string longTextMessage(int slot)
{
    // The literals are kept in UTF-8 and converted to Windows-1251, the card's encoding; \r\n
    // breaks the message into two lines.
    return cp1251::fromUtf8("Текстът в поле \"") + layout::SlotNames()[slot]
        + cp1251::fromUtf8("\" е много дълъг.\r\nВъзможно е да излезе извън границите на полето.");
}

std::string backLongTextMessage()
{
    return cp1251::fromUtf8("Текстът в поле \"Допълнителен текст\" е много дълъг.\r\n"
                            "Възможно е да излезе извън границите на полето.");
}

std::string unreadablePhotoMessage(const std::string& file, const std::string& reason)
{
    std::string message = cp1251::fromUtf8("Снимката не може да бъде прочетена: ") + file;
    // The reason is added in parentheses only when one is given.
    if (!reason.empty())
        message += " (" + reason + ")";
    return message;
}

std::string backgroundWarning(bool back, const std::string& file, const std::string& reason)
{
    std::string message = cp1251::fromUtf8(back ? "Фонът на гърба не може да бъде прочетен: "
                                                 : "Фонът на лицето не може да бъде прочетен: ")
        + file;
    if (!reason.empty())
        message += " (" + reason + ")";
    // This message ends with a full stop, unlike the photo's.
    return message + ".";
}

void drawPreview(Surface& image, const layout::CardLayout& card, const layout::PanelState& panel,
                 int charset, const CardTexts& record, int selectedSlot,
                 const LongTextWarning& warn, const Image* photo, const SideArt& art, const layout::CodeSettings* code)
{
    if (codeOnSide(code, panel)) {
        drawPreview(image, card, panel, charset, record, selectedSlot, warn, photo, art);
        // The box is outlined after the code is drawn, so the outline stays on top.
        const FieldBox box = previewCodeBox(card, *code, imageDpi(panel));
        // Both resolutions are passed so that the preview shows the module size the printer would
        // print.
        drawPreviewCode(image, card, *code, codeTexts(record, panel.SetupMode), imageDpi(panel), printerDpi(panel));
        setBoxPen(image, selectedSlot == CodeElement);
        drawBox(image, box);
        return;
    }
    const Dpi dpi = imageDpi(panel);
    const bool setupMode = panel.SetupMode;
    const auto texts = slotTexts(record, setupMode);
    const ImageSize size = previewImageSize(card, dpi);
    drawBackground(image, art, {0, 0, size.width, size.height});
    setCardFont(image, charset);

    // Measures and places a slot's text; in print mode a text too long for its box
    // warns here, before the text is drawn.
    auto placeText = [&](int slot, const FieldBox& box) {
        const std::int64_t width = boxWidth(card, slot, dpi.x);
        fitTextSize(image, card, slot, art.shrink, width, dpi.x, texts[slot]);
        const PlacedOffset placed = placeInBox(image, width, texts[slot], dpi.x);
        // `warn` may be empty. Warnings come only in print mode, since setup mode shows the
        // samples rather than a record.
        if (!setupMode && placed.tooLong && warn)
            warn(slot == layout::BackSlot ? backLongTextMessage() : longTextMessage(slot));
        // The text's left edge is the box's left moved by the offset worked out for it.
        return textLeft(box.left, placed.offset);
    };

    // One slot: its text, coloured as selected where `colourText` (setup mode, and the
    // back), then its box over it.
    auto drawSlot = [&](int slot, bool colourText) {
        const bool selected = selectedSlot == slot;
        const FieldBox box = fieldBox(card, slot, dpi);
        // In print mode a record's photo takes the place of slot 7's sample text.
        if (slot == layout::PhotoSlot && photo && !setupMode) {
            drawPhoto(image, box, *photo);
            setBoxPen(image, selected);
            drawBox(image, box);
            return;
        }
        setSlotSize(image, card, slot);
        const std::int32_t top = previewTextTop(card, slot, dpi.y);
        const std::int32_t left = placeText(slot, box);
        // When colourText is false the surface's current text colour is kept.
        if (colourText)
            image.setTextColor(selected ? Blue : Black);
        drawTextIfAny(image, {left, top}, texts[slot]);
        setBoxPen(image, selected);
        drawBox(image, box);
    };

    // The back preview draws its single slot, always coloured as selected or not.
    if (showsBack(panel)) {
        drawSlot(layout::BackSlot, true);
        return;
    }
    // In print mode the front's texts keep the image's default colour.
    for (int slot : FrontSlotsPreviewed)
        drawSlot(slot, setupMode);
}

} // namespace output
