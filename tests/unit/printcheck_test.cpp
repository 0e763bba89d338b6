// The check before printing, measured on a recording surface (a fixed number of pixels
// per byte): texts too long for their boxes at the printer's resolution, and rows whose
// name is empty.
#include "Cp1251.h"
#include "PrintCheck.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace output;
using Kind = CheckProblem::Kind;

namespace {

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

constexpr int Russian = 204;

RowCard card(int row, const std::string& name, const std::string& job = cp("ИНЖЕНЕР"),
             const std::string& back = cp("чл. 12"))
{
    return {row, {{cp("К-1"), job, cp("Склад"), name, cp("01.02.2003")}, back}};
}

} // namespace

namespace output {
// How a failed comparison shows a problem.
void PrintTo(const CheckProblem& p, std::ostream* os)
{
    *os << "row " << p.row << " kind " << static_cast<int>(p.kind) << " slot " << p.slot;
}
} // namespace output

TEST(PrintCheck, LongTextsAndEmptyNamesOfTheSidesPrinted)
{
    // At 600 dpi and 10 pixels a byte, the surname box (992 pixels) takes 94 bytes and
    // the job title's (1157) 113; the back's (1653) 160.
    const std::string longSurname = cp("Иван ") + std::string(100, '\xC0');
    const std::string longTitle(120, '\xC1');
    const std::string longBack(170, '\xC2');
    const std::vector<RowCard> cards {
        card(3, longSurname), card(5, "   "), card(7, cp("Иван Иванов")), card(8, cp("Петър Петров"), longTitle),
        card(9, "", cp("ШОФЬОР"), longBack),
    };
    const layout::CardLayout layout;
    RecordingSurface surface(10);
    const struct {
        Sides sides;
        std::vector<CheckProblem> problems;
    } cases[] = {
        {Sides::Front,
         {{3, Kind::TextTooLong, 4}, {5, Kind::NameEmpty, 4}, {8, Kind::TextTooLong, 1}, {9, Kind::NameEmpty, 4}}},
        // A row without a name is reported whichever side prints.
        {Sides::Back, {{5, Kind::NameEmpty, 4}, {9, Kind::NameEmpty, 4}, {9, Kind::TextTooLong, 6}}},
        {Sides::Both,
         {{3, Kind::TextTooLong, 4}, {5, Kind::NameEmpty, 4}, {8, Kind::TextTooLong, 1}, {9, Kind::NameEmpty, 4},
          {9, Kind::TextTooLong, 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sides));
        EXPECT_EQ(checkCards(surface, layout, Russian, {600, 600}, cards, c.sides), c.problems);
    }
}

TEST(PrintCheck, TooLongMeansTooLongAtThePrintersResolution)
{
    // 60 bytes are 600 pixels: they fit the surname box at 600 dpi (992 pixels), not at
    // 300 dpi (496).
    const std::vector<RowCard> cards {card(1, cp("Иван ") + std::string(60, '\xC0'))};
    const layout::CardLayout layout;
    RecordingSurface surface(10);
    EXPECT_TRUE(checkCards(surface, layout, Russian, {600, 600}, cards, Sides::Front).empty());
    EXPECT_EQ(checkCards(surface, layout, Russian, {300, 300}, cards, Sides::Front),
              (std::vector<CheckProblem> {{1, Kind::TextTooLong, 4}}));
}

TEST(PrintCheck, TextsAreMeasuredInTheirSlotsFont)
{
    layout::CardLayout layout;
    layout.FieldFont[1] = 1024 + 11;
    RecordingSurface surface(10);
    const std::vector<RowCard> cards {card(1, cp("Иван Иванов"))};
    checkCards(surface, layout, Russian, {600, 600}, cards, Sides::Front);
    // The font in force when the job title was measured.
    int size = -1, bold = -1;
    std::string face;
    for (const auto& call : surface.calls()) {
        if (call.op == SurfaceCall::Op::FontSize)
            size = call.value;
        if (call.op == SurfaceCall::Op::FontBold)
            bold = call.value;
        if (call.op == SurfaceCall::Op::FontFace)
            face = call.text;
        if (call.op == SurfaceCall::Op::TextWidth && call.text == cp("ИНЖЕНЕР"))
            break;
    }
    EXPECT_EQ(size, 11);
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(face, "Arial");
}

TEST(PrintCheck, AnEmptyTextIsNeverTooLong)
{
    // A box 1 mm wide makes even an empty text "too long" in the preview's rule; the
    // check reports only what would print.
    layout::CardLayout layout;
    layout.FieldW[2] = 1;
    RecordingSurface surface(10);
    RowCard empty = card(1, cp("Иван Иванов"));
    empty.texts.cells[2].clear();
    RowCard one = card(2, cp("Иван Иванов"));
    one.texts.cells[2] = "x";
    EXPECT_EQ(checkCards(surface, layout, Russian, {600, 600}, std::vector<RowCard> {empty, one}, Sides::Front),
              (std::vector<CheckProblem> {{2, Kind::TextTooLong, 2}}));
}

TEST(PrintCheck, ProblemLinesNameTheRowAndTheFieldsCaption)
{
    EXPECT_EQ(problemText({12, Kind::TextTooLong, 4}), cp("row 12: \"Фамилия\" is too long"));
    EXPECT_EQ(problemText({1, Kind::TextTooLong, 6}), cp("row 1: \"Текст на гърба\" is too long"));
    EXPECT_EQ(problemText({5, Kind::NameEmpty, 4}), cp("row 5: \"Име Презиме\" and \"Фамилия\" are empty"));
    EXPECT_EQ(problemTextBg({12, Kind::TextTooLong, 4}), cp("Ред 12: текстът в поле \"Фамилия\" е много дълъг."));
    EXPECT_EQ(problemTextBg({5, Kind::NameEmpty, 4}), cp("Ред 5: полетата \"Име Презиме\" и \"Фамилия\" са празни."));
}
