#pragma once
// The check before printing: what would come out wrong on the cards of a job.
//
// Each problem names a row of the list and what is wrong with it. The texts are
// measured on a surface at the printer's resolution, so "too long" means too long on
// that printer. Further kinds of problems (a card's photo, for instance) join the list
// as further kinds, found by their own checks and told in problemText.
#include "CardDrawing.h"
#include "Placement.h"
#include "PrintPages.h"

#include <span>
#include <string>
#include <vector>

namespace output {

// A card of the job, with the list grid row its texts come from.
struct RowCard {
    int row = 0;
    CardTexts texts;
};

struct CheckProblem {
    enum class Kind {
        TextTooLong, // the slot's text runs out of its box (the preview's long-text rule)
        NameEmpty,   // the full name holds nothing but spaces
    };
    int row = 0;
    Kind kind = Kind::TextTooLong;
    int slot = -1; // the slot of the text
    bool operator==(const CheckProblem&) const = default;
};

// Checks the sides of the cards that a job prints, in the order of the cards and, in
// a card, of its slots. An empty text is never too long: nothing of it is printed.
std::vector<CheckProblem> checkCards(Surface& measure, const layout::CardLayout& card, int charset, Dpi dpi,
                                     std::span<const RowCard> cards, Sides sides);

// One line for a problem, Windows-1251, with the field's caption as the layout panel's
// field list shows it: row 12: "Фамилия" is too long
std::string problemText(const CheckProblem& problem);
// The same in the window's language, after the preview's own warning:
// Ред 12: текстът в поле "Фамилия" е много дълъг.
std::string problemTextBg(const CheckProblem& problem);

} // namespace output
