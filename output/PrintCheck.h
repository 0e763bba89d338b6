#pragma once
// The check before printing: what would come out wrong on the cards of a job.
//
// Each problem names a row of the list and what is wrong with it. The texts are
// measured on a surface at the printer's resolution, so "too long" means too long on
// that printer. When photos are printed, the device that reads them tells what is
// wrong with each card's photo.
#include "CardCode.h"
#include "CardDrawing.h"
#include "Placement.h"
#include "PrintPages.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace output {

struct CheckProblem {
    enum class Kind {
        TextTooLong, // the slot's text runs out of its box (the preview's long-text rule)
        NameEmpty,   // the full name holds nothing but spaces
        PhotoMissing,    // no photo in the folder for the service number
        PhotoUnreadable, // the photo's file cannot be read
        HeadingRow,      // the list's first row holds the columns' titles, not an employee
        PhotoNotAFile,   // the name of the photo is a folder, a FIFO, a device or a link
        CodeFault,       // the code cannot hold the card's value (codeFault), its slot CodeElement
        BackgroundUnreadable, // a side's background image: every card's, its row 0; slot 6 for the back's
    };
    int row = 0;
    Kind kind = Kind::TextTooLong;
    int slot = -1; // the slot of the text, or the photo's
    // Windows-1251: for a missing photo the service number looked for, for an
    // unreadable one its file name, and then why it cannot be read (or what is there);
    // for a heading row its service-number cell.
    std::string detail {};
    std::string reason {};
    // For CodeFault: what stops the code, of which symbology; `detail` the value.
    CodeFault codeFault = CodeFault::None;
    layout::Symbology symbology = layout::Symbology::None;
    bool operator==(const CheckProblem&) const = default;
};

// What is wrong with a card's photo, if anything, told by whoever reads the photos:
// a PhotoMissing or PhotoUnreadable problem of the card, its row and slot filled in
// by checkCards.
using PhotoCheck = std::function<std::optional<CheckProblem>(const RowCard& card)>;

// Checks the sides of the cards that a job prints, in the order of the cards and, in
// a card, of its slots. An empty text is never too long: nothing of it is printed.
// With a `photoCheck`, the photo of every card whose front is printed is checked too,
// after the card's texts.
// The cards are read one at a time.
// With a `code`, the code of every card whose code side is printed too, after that side's
// texts (and photo). A slot that shrinks its text (`shrink`) is too long only when its
// text does not fit even at the smallest size.
std::vector<CheckProblem> checkCards(Surface& measure, const layout::CardLayout& card, int charset, Dpi dpi,
                                     const CardList& cards, Sides sides, const PhotoCheck& photoCheck = {},
                                     const layout::CodeSettings& code = {}, const layout::TextShrink& shrink = {});
// The same for cards held in memory.
std::vector<CheckProblem> checkCards(Surface& measure, const layout::CardLayout& card, int charset, Dpi dpi,
                                     std::span<const RowCard> cards, Sides sides,
                                     const PhotoCheck& photoCheck = {}, const layout::CodeSettings& code = {},
                                     const layout::TextShrink& shrink = {});

// The caption of the problem's field: the field list's, "Код" for the code, nothing for
// the front's background.
const std::string& problemField(const CheckProblem& problem);

// One line for a problem, Windows-1251, with the field's caption as the layout panel's
// field list shows it: row 12: "Фамилия" is too long
//   row 4: no photo "К-5000" in the photo folder
//   row 9: the photo К-5001.jpg cannot be read (not a JPEG or PNG image)
//   row 1: looks like the columns' headings ("Сл. №"), not an employee
//   row 2: К-5002.jpg is not a regular file (a FIFO)
//   row 3: "Код" (К-5111) holds characters Code 128 cannot hold
// A background is no row's: the front's background art.svg cannot be read (reason)
std::string problemText(const CheckProblem& problem);
// What problemText says after "row 12: ": "Фамилия" is too long
std::string problemWords(const CheckProblem& problem);
// The same in the window's language, after the preview's own warning:
// Ред 12: текстът в поле "Фамилия" е много дълъг.
//   Ред 4: няма снимка "К-5000" в папката със снимки.
//   Ред 9: снимката не може да бъде прочетена: К-5001.jpg (not a JPEG or PNG image)
//   Ред 1: прилича на ред със заглавия на колоните ("Сл. №"), а не на служител.
//   Ред 2: К-5002.jpg не е обикновен файл (a FIFO).
//   Ред 3: "Код" (К-5111) съдържа знаци, които Code 128 не може да кодира.
//   Фонът на лицето не може да бъде прочетен: art.svg (reason).
std::string problemTextBg(const CheckProblem& problem);

} // namespace output
