#pragma once
// Drawing one side of a card: on the preview image, or on a printer page.
//
// Both draw through a Surface with the font face "Arial" and the charset code of the
// charset list. Checking that a charset is selected at all, and everything about the
// print job (printer, dialog, title, copies, begin and end), is the caller's work.
#include "CodeSettings.h"
#include "CardArtwork.h"
#include "CardLayout.h"
#include "Placement.h"
#include "Surface.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace output {

inline constexpr const char* CardFontFace = "Arial";

// What one record puts on a card in print mode (Windows-1251 text).
struct CardTexts {
    std::array<std::string, 5> cells; // list grid columns 1 to 5 of the record's row
    std::string back;                 // the back text edit
};

// The full name split at its last space: the words before it (slot 3) and the one
// after it (slot 4). No space: everything after it.
struct NameParts {
    std::string first; // first and middle name
    std::string last;  // family name
    bool operator==(const NameParts&) const = default;
};
NameParts splitName(std::string_view fullName);

// The texts of all eight slots: the sample texts in setup mode, else the record's
// (slot 7, the photograph frame, always shows its sample text). They are views of the
// record's texts, which must outlive them: a field of millions of letters is not copied.
std::array<std::string_view, layout::SlotCount> slotTexts(const CardTexts& record, bool setupMode);

struct EncodedCode; // CardCode.h

// Whether the panel shows and prints the back of the card.
inline bool showsBack(const layout::PanelState& panel) { return panel.BackSide == 1; }

// What a side carries besides its texts and photo: the artwork under everything, and
// the slots whose texts shrink to fit their boxes (fitTextSize).
struct SideArt {
    const Image* background = nullptr;
    // Where the background is drawn: the card, unless given (a page that is the card
    // itself, which the background fills to its edges).
    std::optional<Rect> backgroundArea {};
    layout::TextShrink shrink {};
    // The side's code, when it was encoded ahead (a job encodes its codes on another
    // thread); without it, the code is encoded from the record as it is drawn.
    const EncodedCode* code = nullptr;
};

// Prints the side of the card the panel shows, at PrnDpiX/PrnDpiY, from the origin
// of the page's drawing surface plus `offset` (50 mm across and 60 mm down unless a
// printer profile says otherwise). The front gets slots 0 to 5, and in setup mode the
// card's outline; the back gets slot 6 alone. A `photo`, given when photos are to be
// printed, goes on the front in print mode, fitted in slot 7's box (fitImage) and
// drawn before the texts; without one, slot 7 prints nothing. The art's background,
// in either mode, is drawn before anything else, filling the card's outline (or its
// area). A `code` on the side printed is drawn last, over anything under its box (see
// output/CardCode.h); one whose value makes no code draws nothing.
void printCardSide(Surface& page, const layout::CardLayout& card, const layout::PanelState& panel,
                   int charset, const CardTexts& record, PageOffset offset = {}, const Image* photo = nullptr,
                   const SideArt& art = {}, const layout::CodeSettings* code = nullptr);

// The card's font face, "Arial", in the charset.
void setCardFont(Surface& surface, int charset);

// The font of a slot's text: "Arial" in the charset, at the slot's size and weight.
void setSlotFont(Surface& surface, const layout::CardLayout& card, int slot, int charset);

// Whether the slot's text leaves its box on a device of horizontal resolution dpiX:
// the preview's long-text rule, measured on `surface` in the slot's font, or at the
// size it shrinks to when its slot shrinks.
bool textTooLong(Surface& surface, const layout::CardLayout& card, int slot, int charset, std::int32_t dpiX,
                 std::string_view text, const layout::TextShrink& shrink = {});

// Called while the preview is drawn, when a text is too long for its box; drawing
// goes on when it returns. The message is Windows-1251 text.
using LongTextWarning = std::function<void(const std::string& message)>;

// The warning for a front slot, named by its field-list caption, and for the back.
std::string longTextMessage(int slot);
std::string backLongTextMessage();

// The warning of a record's photo file that cannot be read (Windows-1251), with the
// reason after it when there is one.
std::string unreadablePhotoMessage(const std::string& file, const std::string& reason = {});

// The warning of a side's background image that cannot be read (Windows-1251):
// Фонът на лицето не може да бъде прочетен: art.svg (reason).
std::string backgroundWarning(bool back, const std::string& file, const std::string& reason = {});

// Draws the side of the card the panel shows on a blank preview image whose origin
// is the card's top-left corner, at ImgDpiX/ImgDpiY: each slot's text, then its box.
// `selectedSlot` is the field list's selected index (-1: none); its box is drawn in
// blue, two pixels wide. Only print mode warns about long texts. In print mode a
// record's `photo` takes the place of slot 7's sample text, fitted in its box
// (fitImage), and the box is drawn around it; setup mode never shows a photo. The
// art's background fills the whole image first, in either mode.
// A `code` on the side shown is drawn, in setup mode with the sample card's fields, and
// its box around it (blue when `selectedSlot` is CodeElement).
inline constexpr int CodeElement = layout::SlotCount;
void drawPreview(Surface& image, const layout::CardLayout& card, const layout::PanelState& panel,
                 int charset, const CardTexts& record, int selectedSlot,
                 const LongTextWarning& warn, const Image* photo = nullptr, const SideArt& art = {},
                 const layout::CodeSettings* code = nullptr);

} // namespace output
