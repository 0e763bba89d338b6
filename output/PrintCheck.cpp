/*
 * Finds what would print wrong on each card of a job and turns each finding into a line of text.
 * checkCards walks the cards once, in order, and collects CheckProblem values: a blank name, texts
 * too long for their boxes, a photo problem reported by the caller's photoCheck, and a code that
 * cannot hold its value. problemText and problemWords word a problem in English, and problemTextBg
 * words it in Bulgarian. All of them take field captions from the layout's slot names through
 * problemField, and their fixed Bulgarian words are converted from UTF-8 literals to Windows-1251.
 */
#include "PrintCheck.h"

#include "Cp1251.h"

#include <algorithm>

namespace output {

namespace {

// The front's text slots, checked in this order; the back's text slot is checked on its own side.
constexpr int FrontTextSlots[] {0, 1, 2, 3, 4, 5};

std::string quotedCaption(int slot)
{
    // The slot must be a valid index into SlotNames; its name is wrapped in double quotes.
    return "\"" + layout::SlotNames()[static_cast<std::size_t>(slot)] + "\"";
}

// A value is shown with the problem while it is short enough to read in one line.
constexpr std::size_t ShownValue = 40;

// "Код" (value), or "Код" alone for an empty or long value.
std::string codeCaption(const CheckProblem& problem)
{
    std::string caption = "\"" + problemField(problem) + "\"";
    // The value is added in parentheses only when it is 1 to 40 bytes long: a 40-byte value is
    // shown, a 41-byte one is left out, and an empty one adds nothing.
    if (!problem.detail.empty() && problem.detail.size() <= ShownValue)
        caption += " (" + problem.detail + ")";
    return caption;
}

std::string codeFaultWordsBg(const CheckProblem& problem)
{
    const std::string name(layout::symbologyCaption(problem.symbology));
    // Each fault gets its own sentence ending in a full stop, with the symbology's caption spliced
    // between converted parts; None yields an empty string.
    switch (problem.codeFault) {
    case CodeFault::Empty: return cp1251::fromUtf8(" е празен: няма какво да се кодира в ") + name + ".";
    case CodeFault::Unencodable: return cp1251::fromUtf8(" съдържа знаци, които ") + name + cp1251::fromUtf8(" не може да кодира.");
    case CodeFault::TooLong: return cp1251::fromUtf8(" е твърде дълъг за ") + name + ".";
    case CodeFault::TooSmall: return cp1251::fromUtf8(": ") + name + cp1251::fromUtf8(" не се побира в полето си.");
    case CodeFault::OffTheCard: return cp1251::fromUtf8(": полето на кода излиза извън картата.");
    case CodeFault::None: break;
    }
    return {};
}

// An empty reason adds nothing, so callers can append the result without checking it first.
std::string inParentheses(const std::string& reason) { return reason.empty() ? "" : " (" + reason + ")"; }

} // namespace

const std::string& problemField(const CheckProblem& problem)
{
    // Function-local statics, so the returned reference stays valid for the program's life and the
    // conversion runs once.
    static const std::string code = cp1251::fromUtf8("Код");
    static const std::string none;
    // A code fault takes the code's caption whatever its slot holds.
    if (problem.kind == CheckProblem::Kind::CodeFault)
        return code;
    if (problem.slot < 0 || problem.slot >= layout::SlotCount)
        return none; // the front's background is no field's
    return layout::SlotNames()[static_cast<std::size_t>(problem.slot)];
}

std::vector<CheckProblem> checkCards(Surface& measure, const layout::CardLayout& card, int charset, Dpi dpi,
                                     std::span<const RowCard> cards, Sides sides, const PhotoCheck& photoCheck,
                                     const layout::CodeSettings& code, const layout::TextShrink& shrink)
{
    // Wraps the span in CardsInMemory so both overloads share one walk; the span must outlive the
    // call.
    return checkCards(measure, card, charset, dpi, CardsInMemory(cards), sides, photoCheck, code, shrink);
}

std::vector<CheckProblem> checkCards(Surface& measure, const layout::CardLayout& card, int charset, Dpi dpi,
                                     const CardList& cards, Sides sides, const PhotoCheck& photoCheck,
                                     const layout::CodeSettings& code, const layout::TextShrink& shrink)
{
    // Symbology None turns off every code check, whichever side code.back names.
    const bool hasCode = code.symbology != layout::Symbology::None;
    std::vector<CheckProblem> problems;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        // Each card is a copy read now, so only one card's texts are held at a time; the lambdas
        // below capture it by reference and are rebuilt for every card.
        const RowCard rowCard = cards.card(i);
        const auto texts = slotTexts(rowCard.texts, false);
        auto checkCode = [&] {
            // The problem carries the value taken by codeValue from code.field as its detail, plus
            // the fault and symbology that the wording needs.
            const CodeFault fault = codeFault(card, code, rowCard.texts, dpi);
            if (fault != CodeFault::None) {
                CheckProblem problem {rowCard.row, CheckProblem::Kind::CodeFault, CodeElement,
                                      codeValue(code.field, rowCard.texts)};
                problem.codeFault = fault;
                problem.symbology = code.symbology;
                problems.push_back(std::move(problem));
            }
        };
        auto checkSlot = [&](int slot) {
            const std::string_view text = texts[static_cast<std::size_t>(slot)];
            // An empty text is skipped without measuring; the width is measured at the horizontal
            // resolution, and shrink lets textTooLong accept a smaller font size.
            if (!text.empty() && textTooLong(measure, card, slot, charset, dpi.x, text, shrink))
                problems.push_back({rowCard.row, CheckProblem::Kind::TextTooLong, slot});
        };
        // A row without a name is a card for nobody, whichever side is printed.
        const std::string& name = rowCard.texts.cells[3];
        // all_of holds for an empty cell too, so an empty name and an all-space name both count;
        // this is the row's first problem, filed under the surname slot.
        if (std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; }))
            problems.push_back({rowCard.row, CheckProblem::Kind::NameEmpty, layout::SurnameSlot});
        if (hasFronts(sides)) {
            for (int slot : FrontTextSlots)
                checkSlot(slot);
            // photoCheck is optional; the row and slot of the problem it returns are overwritten
            // here with this card's row and the photo slot.
            if (photoCheck)
                if (auto problem = photoCheck(rowCard)) {
                    problem->row = rowCard.row;
                    problem->slot = layout::PhotoSlot;
                    problems.push_back(std::move(*problem));
                }
            // The code is on the front unless code.back, and it is checked only when its side is
            // printed, so a back-only job skips a front code.
            if (hasCode && !code.back)
                checkCode();
        }
        if (hasBacks(sides)) {
            checkSlot(layout::BackSlot);
            if (hasCode && code.back)
                checkCode();
        }
    }
    // Problems come in card order and, within a card, in the order of the checks above; an empty
    // list means nothing was found.
    return problems;
}

std::string problemText(const CheckProblem& problem)
{
    // A background belongs to every card, so its line has no row prefix.
    if (problem.kind == CheckProblem::Kind::BackgroundUnreadable)
        return problemWords(problem);
    // Example: a too-long slot on row 12 reads "row 12: " followed by the quoted caption and "is
    // too long".
    return "row " + std::to_string(problem.row) + ": " + problemWords(problem);
}

std::string problemWords(const CheckProblem& problem)
{
    switch (problem.kind) {
    case CheckProblem::Kind::TextTooLong:
        return quotedCaption(problem.slot) + " is too long";
    case CheckProblem::Kind::NameEmpty:
        // Both name slots are named, although the problem itself carries the surname slot.
        return quotedCaption(layout::NameSlot) + " and " + quotedCaption(layout::SurnameSlot) + " are empty";
    case CheckProblem::Kind::PhotoMissing:
        return "no photo \"" + problem.detail + "\" in the photo folder";
    case CheckProblem::Kind::PhotoUnreadable:
        return "the photo " + problem.detail + " cannot be read" + inParentheses(problem.reason);
    case CheckProblem::Kind::HeadingRow:
        return "looks like the columns' headings (\"" + problem.detail + "\"), not an employee";
    case CheckProblem::Kind::PhotoNotAFile:
        return problem.detail + " is not a regular file" + inParentheses(problem.reason);
    case CheckProblem::Kind::CodeFault:
        return codeCaption(problem) + " " + codeFaultWords(problem.codeFault, problem.symbology);
    case CheckProblem::Kind::BackgroundUnreadable:
        return std::string(problem.slot == layout::BackSlot ? "the back's" : "the front's") + " background "
            + problem.detail + " cannot be read" + inParentheses(problem.reason);
    }
    return {};
}

std::string problemTextBg(const CheckProblem& problem)
{
    // The background's wording comes from backgroundWarning, shared with the preview, and has no
    // row.
    if (problem.kind == CheckProblem::Kind::BackgroundUnreadable)
        return backgroundWarning(problem.slot == layout::BackSlot, problem.detail, problem.reason);
    const std::string row = cp1251::fromUtf8("Ред ") + std::to_string(problem.row) + ": ";
    switch (problem.kind) {
    case CheckProblem::Kind::TextTooLong:
        return row + cp1251::fromUtf8("текстът в поле ") + quotedCaption(problem.slot) + cp1251::fromUtf8(" е много дълъг.");
    case CheckProblem::Kind::NameEmpty:
        return row + cp1251::fromUtf8("полетата ") + quotedCaption(layout::NameSlot) + cp1251::fromUtf8(" и ")
            + quotedCaption(layout::SurnameSlot) + cp1251::fromUtf8(" са празни.");
    case CheckProblem::Kind::PhotoMissing:
        return row + cp1251::fromUtf8("няма снимка \"") + problem.detail + cp1251::fromUtf8("\" в папката със снимки.");
    case CheckProblem::Kind::PhotoUnreadable: {
        // The preview's warning, in small letters after the row.
        std::string message = unreadablePhotoMessage(problem.detail, problem.reason);
        // The preview's message starts a sentence; here it follows the row prefix, so its first
        // byte is case-folded in Windows-1251 and a full stop is appended.
        message[0] = static_cast<char>(cp1251::foldCase(static_cast<unsigned char>(message[0])));
        return row + message + ".";
    }
    case CheckProblem::Kind::HeadingRow:
        return row + cp1251::fromUtf8("прилича на ред със заглавия на колоните (\"") + problem.detail
            + cp1251::fromUtf8("\"), а не на служител.");
    case CheckProblem::Kind::PhotoNotAFile:
        return row + problem.detail + cp1251::fromUtf8(" не е обикновен файл") + inParentheses(problem.reason) + ".";
    case CheckProblem::Kind::CodeFault:
        return row + codeCaption(problem) + codeFaultWordsBg(problem);
    case CheckProblem::Kind::BackgroundUnreadable: break; // no row's: said above
    }
    // Only the background kind falls out of the switch, and it has already returned above; the
    // result would be the bare row prefix.
    return row;
}

} // namespace output
