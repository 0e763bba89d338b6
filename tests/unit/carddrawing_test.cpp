// The card's printout and preview, drawn on a recording surface that measures every
// byte as a fixed number of pixels.
#include "CardDrawing.h"
#include "PrintPages.h"
#include "Cp1251.h"
#include "Placement.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace output;
using Op = SurfaceCall::Op;

namespace {

// Converts a UTF-8 literal to the single-byte cp1251 encoding, so each Cyrillic letter is one
// byte. The recording surface measures widths per byte, so a text's width is its letter count
// times the surface's pixels per byte.
std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

// The charset value passed to every drawing call; the tests only check that it comes back
// unchanged on each text and on the preview's charset call.
constexpr int Russian = 204;

// Five front cells and a back text. Drawing splits cell 3 (the full name) into slots 3 and 4, so
// cell 4 lands in slot 5, and the back text goes to slot 6.
CardTexts sampleRecord()
{
    return {{cp("К-1234"), cp("ИНЖЕНЕР"), cp("ОТД-Север"), cp("инж. Иван Петров Иванов"),
             cp("01.02.2020г.")},
            cp("чл. 12")};
}

// SetupMode chooses sample texts over the record's. BackSide 1 selects the back, and any other
// value the front. Printing works at 600 dpi and the preview at 96 dpi.
layout::PanelState panel(bool setupMode, int backSide)
{
    layout::PanelState state;
    state.SetupMode = setupMode;
    state.BackSide = backSide;
    state.PrnDpiX = state.PrnDpiY = 600;
    state.ImgDpiX = state.ImgDpiY = 96;
    return state;
}

// A text's position and content only, so expected lists can ignore font fields; the defaulted ==
// compares both members.
struct Placed {
    Point at;
    std::string text;
    bool operator==(const Placed&) const = default;
};

// Keeps the surface's drawing order, which the tests expect to be slot order.
std::vector<Placed> placedTexts(const RecordingSurface& surface)
{
    std::vector<Placed> result;
    for (const auto& t : surface.texts())
        result.push_back({t.at, t.text});
    return result;
}

// The text drawn at a given top edge, if any (each slot has its own top).
std::optional<std::string> textAtTop(const RecordingSurface& surface, std::int32_t top)
{
    // Returns the first match. A missing text shows as std::nullopt rather than as an empty
    // string, so an empty slot and an empty text stay apart.
    for (const auto& t : surface.texts())
        if (t.at.y == top)
            return t.text;
    return std::nullopt;
}

// GoogleTest finds this overload through argument-dependent lookup and uses it to print failing
// Placed values, converted back to UTF-8 so they stay readable.
void PrintTo(const Placed& p, std::ostream* os)
{
    *os << "(" << p.at.x << ", " << p.at.y << ") " << cp1251::toUtf8(p.text);
}

// ---- name split -------------------------------------------------------------------

struct SplitCase {
    const char* full;
    const char* first;
    const char* last;
};

// The space at the split goes to neither part. With two spaces in a row, only the last one is the
// split, so the first part keeps a trailing space, as in "Иван  Иванов".
TEST(NameSplit, SplitsAtTheLastSpaceOnly)
{
    const SplitCase cases[] {
        {"инж. Иван Петров Иванов", "инж. Иван Петров", "Иванов"},
        {"Иван Иванов", "Иван", "Иванов"},
        {"Иванов", "", "Иванов"},  // no space: all of it is the family name
        {"", "", ""},
        {"Иван Петров ", "Иван Петров", ""}, // ends in a space
        {" Иванов", "", "Иванов"},           // starts with the only space
        {"Иван  Иванов", "Иван ", "Иванов"}, // further spaces stay in the first part
        {" ", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        // Both the expected parts and the input go through cp, because splitName works on cp1251
        // bytes.
        EXPECT_EQ(splitName(cp(c.full)), (NameParts {cp(c.first), cp(c.last)}));
    }
}

// ---- printing ----------------------------------------------------------------------

TEST(PrintCard, FrontInPrintModeShowsTheRecordsSlots0To5WithoutOutline)
{
    // Ten pixels a byte. "К-1234" is 6 bytes, so 60 px, and a 472-pixel box gives (472 - 60) / 2 =
    // 206, the first offset below.
    RecordingSurface page(10);
    const layout::CardLayout card;
    printCardSide(page, card, panel(false, 0), Russian, sampleRecord());

    // Printed left + (box width - 10 px a byte) div 2, at the printed text tops.
    const std::vector<Placed> expected {
        {{2291 + 206, 1903}, cp("К-1234")},
        {{2031 + 543, 2045}, cp("ИНЖЕНЕР")},
        {{2031 + 533, 2128}, cp("ОТД-Север")},
        {{2185 + 404, 2234}, cp("инж. Иван Петров")},
        {{2125 + 466, 2364}, cp("Иванов")},
        {{2078 + 388, 2494}, cp("01.02.2020г.")},
    };
    // Exactly these six, in slot order: the record's cells, not the sample texts, because
    // SetupMode is false.
    EXPECT_EQ(placedTexts(page), expected);
    // The default layout's font spec gives Arial at size 8, regular, which the font-spec test
    // reaches with a spec of 8.
    for (const auto& t : page.texts()) {
        EXPECT_EQ(t.face, "Arial");
        EXPECT_EQ(t.charset, Russian);
        EXPECT_EQ(t.size, 8);
        EXPECT_FALSE(t.bold);
        EXPECT_FALSE(t.color.has_value()); // printing never sets a text colour
    }
    // Print mode on the front draws texts only: no outline and no field boxes.
    EXPECT_TRUE(page.callsOf(Op::MoveTo).empty());
    EXPECT_TRUE(page.callsOf(Op::LineTo).empty());
    EXPECT_TRUE(page.callsOf(Op::Polygon).empty()); // no field boxes on paper
}

TEST(PrintCard, FrontInSetupModePrintsSampleTextsThenTheCardOutline)
{
    // Setup mode on the front replaces the record with the first six sample texts, one per front
    // slot.
    RecordingSurface page(10);
    const layout::CardLayout card;
    printCardSide(page, card, panel(true, 0), Russian, sampleRecord());

    std::vector<std::string> texts;
    for (const auto& t : page.texts())
        texts.push_back(t.text);
    const auto& samples = layout::SampleText();
    EXPECT_EQ(texts, std::vector<std::string>(samples.begin(), samples.begin() + 6));
    // Slot 0 of the default layout starts at x 2291 plus its offset, at y 1903.
    EXPECT_EQ(page.texts()[0].at, (Point {2291 + (472 - 60) / 2, 1903}));

    // After the last text: a black solid 4-pixel pen round the card's outline.
    const auto& calls = page.calls();
    // Finds the first PenColor call; everything before it belongs to the texts, and none of it may
    // start a line.
    std::size_t i = 0;
    while (i < calls.size() && calls[i].op != Op::PenColor)
        ++i;
    for (std::size_t j = 0; j < i; ++j)
        EXPECT_NE(calls[j].op, Op::MoveTo);
    // Exactly eight calls from the pen colour on: colour, style, width, one MoveTo and four
    // LineTo, so nothing follows the outline.
    ASSERT_EQ(calls.size(), i + 8);
    EXPECT_EQ(calls[i].color, Black);
    EXPECT_EQ(calls[i + 1].op, Op::PenStyle);
    EXPECT_EQ(calls[i + 1].value, static_cast<int>(PenStyle::Solid));
    EXPECT_EQ(calls[i + 2].op, Op::PenWidth);
    EXPECT_EQ(calls[i + 2].value, 4);
    const Op ops[] {Op::MoveTo, Op::LineTo, Op::LineTo, Op::LineTo, Op::LineTo};
    // The fifth point repeats the first, which closes the rectangle.
    const Point corners[] {{1181, 1417}, {3188, 1417}, {3188, 2716}, {1181, 2716}, {1181, 1417}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(calls[i + 3 + k].op, ops[k]);
        EXPECT_EQ(calls[i + 3 + k].points, std::vector<Point> {corners[k]});
    }
}

TEST(PrintCard, APageOffsetMovesEveryTextAndTheOutline)
{
    const layout::CardLayout card;
    // With an offset, the card's top-left corner goes to that point: here the origin, instead of
    // the default 1181, 1417 that the outline test shows.
    const PageOffset offset {0, 0};
    for (int back : {0, 1}) {
        SCOPED_TRACE(back);
        RecordingSurface standard(10), moved(10);
        printCardSide(standard, card, panel(true, back), Russian, sampleRecord());
        printCardSide(moved, card, panel(true, back), Russian, sampleRecord(), offset);
        ASSERT_EQ(moved.texts().size(), standard.texts().size());
        for (std::size_t i = 0; i < moved.texts().size(); ++i) {
            // The back draws a single text, in BackSlot; on the front, text i is slot i.
            const int slot = back ? layout::BackSlot : static_cast<int>(i);
            // The same centring offset, from the left edge of the card at the origin.
            const std::int32_t offsetInBox = standard.texts()[i].at.x - printedTextLeft(card, slot, 600);
            EXPECT_EQ(moved.texts()[i].at,
                      (Point {printedTextLeft(card, slot, 600, 0) + offsetInBox, printedTextTop(card, slot, 600, 0)}));
        }
    }
    RecordingSurface front(10);
    printCardSide(front, card, panel(true, 0), Russian, sampleRecord(), offset);
    // The outline's single MoveTo starts at the offset itself, which is the card's top-left
    // corner.
    const auto moves = front.callsOf(Op::MoveTo);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].points, (std::vector<Point> {{0, 0}}));
}

TEST(PrintPages, SidesAndTheirOrder)
{
    // Each card has a single cell, which is enough to tell its pages apart.
    const std::vector<CardTexts> cards {{{cp("1")}, ""}, {{cp("2")}, ""}, {{cp("3")}, ""}};
    const struct {
        Sides sides;
        SideOrder order;
        std::vector<std::pair<const char*, bool>> pages; // the card's first cell, back
    } cases[] = {
        {Sides::Front, SideOrder::CardByCard, {{"1", false}, {"2", false}, {"3", false}}},
        {Sides::Back, SideOrder::FrontsThenBacks, {{"1", true}, {"2", true}, {"3", true}}},
        {Sides::Both, SideOrder::CardByCard,
         {{"1", false}, {"1", true}, {"2", false}, {"2", true}, {"3", false}, {"3", true}}},
        {Sides::Both, SideOrder::FrontsThenBacks,
         {{"1", false}, {"2", false}, {"3", false}, {"1", true}, {"2", true}, {"3", true}}},
    };
    for (const auto& c : cases) {
        const auto pages = printPages(cards, c.sides, c.order);
        ASSERT_EQ(pages.size(), c.pages.size());
        for (std::size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].texts.cells[0], c.pages[i].first) << i;
            EXPECT_EQ(pages[i].back, c.pages[i].second) << i;
        }
    }
    // No cards means no pages, whatever the sides and order.
    EXPECT_TRUE(printPages({}, Sides::Both, SideOrder::CardByCard).empty());
}

TEST(PrintCard, BackPrintsSlot6AloneAndNeverAnOutline)
{
    const layout::CardLayout card;
    for (bool setupMode : {false, true}) {
        SCOPED_TRACE(setupMode);
        RecordingSurface page(10);
        printCardSide(page, card, panel(setupMode, 1), Russian, sampleRecord());
        const std::string text = setupMode ? cp("чл. 70") : cp("чл. 12");
        // The back slot's left edge, 1417, differs from the outline's 1181. "чл. 12" is 6 bytes,
        // 60 px, centred with an offset of 796.
        EXPECT_EQ(placedTexts(page), (std::vector<Placed> {{{1417 + 796, 1455}, text}}));
        EXPECT_TRUE(page.callsOf(Op::MoveTo).empty());
        EXPECT_TRUE(page.callsOf(Op::LineTo).empty());
    }
}

TEST(PrintCard, AnyTagOtherThan1IsTheFront)
{
    RecordingSurface page(10);
    // A BackSide of 2 still draws the six front slots.
    printCardSide(page, layout::CardLayout {}, panel(false, 2), Russian, sampleRecord());
    EXPECT_EQ(page.texts().size(), 6u);
}

struct NameCase {
    const char* full;
    // std::nullopt means nothing may be drawn at that slot's top.
    std::optional<const char*> slot3;
    std::optional<const char*> slot4;
};

TEST(PrintCard, NameSlotsFollowTheSplitAndEmptyPartsPrintNothing)
{
    const NameCase cases[] {
        {"Иван Иванов", "Иван", "Иванов"},
        {"", std::nullopt, std::nullopt},
        {"Иванов", std::nullopt, "Иванов"},
        {"Иван Петров ", "Иван Петров", std::nullopt},
        {" Иванов", std::nullopt, "Иванов"},
    };
    const layout::CardLayout card;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        CardTexts record = sampleRecord();
        // Only the name cell changes, so the other slots must keep their texts.
        record.cells[3] = cp(c.full);
        RecordingSurface page(10);
        printCardSide(page, card, panel(false, 0), Russian, record);
        auto expected = [](std::optional<const char*> t) {
            return t ? std::optional<std::string>(cp(*t)) : std::nullopt;
        };
        // 2234 and 2364 are the printed tops of slots 3 and 4 from the first printing test.
        EXPECT_EQ(textAtTop(page, 2234), expected(c.slot3));
        EXPECT_EQ(textAtTop(page, 2364), expected(c.slot4));
        // The other slots are unaffected.
        EXPECT_EQ(textAtTop(page, 1903), cp("К-1234"));
        EXPECT_EQ(textAtTop(page, 2494), cp("01.02.2020г."));
    }
}

struct FontCase {
    std::int32_t spec;
    int size;
    bool bold;
};

TEST(PrintCard, FontSpecGivesSizeAndWeight)
{
    // Specs above 1024 give bold at size spec - 1024; exactly 1024 gives size 0 and regular
    // weight; smaller specs are the size itself, regular.
    const FontCase cases[] {{1024, 0, false}, {1025, 1, true}, {1032, 8, true}, {8, 8, false},
                            {12, 12, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        layout::CardLayout card;
        // Slot 2 is checked on the printed front, and slot 6 on the back preview, the only text
        // the back draws.
        card.FieldFont[2] = c.spec;
        card.FieldFont[6] = c.spec;
        RecordingSurface front(10);
        printCardSide(front, card, panel(true, 0), Russian, sampleRecord());
        EXPECT_EQ(front.texts()[2].size, c.size);
        EXPECT_EQ(front.texts()[2].bold, c.bold);
        // Slot 1 keeps the default font, so a spec affects only its own slot.
        EXPECT_EQ(front.texts()[1].size, 8);
        EXPECT_FALSE(front.texts()[1].bold);

        RecordingSurface preview(10);
        // No slot selected and an empty warning callback; setup mode never warns anyway.
        drawPreview(preview, card, panel(true, 1), Russian, sampleRecord(), -1, {});
        EXPECT_EQ(preview.texts()[0].size, c.size);
        EXPECT_EQ(preview.texts()[0].bold, c.bold);
    }
}

TEST(PrintCard, LongTextStartsAtTheMinimumMarginWithoutWarning)
{
    layout::CardLayout card;
    // A one-unit-wide box is narrower than any text, so centring would go left of the box. The
    // text starts instead at a minimum margin of 47 printer pixels, and printing takes no warning
    // callback.
    card.FieldW[0] = 1;
    RecordingSurface page(10);
    printCardSide(page, card, panel(false, 0), Russian, sampleRecord());
    EXPECT_EQ(page.texts()[0].at, (Point {2291 + 47, 1903}));
}

// ---- preview -----------------------------------------------------------------------

struct Preview : ::testing::Test {
    layout::CardLayout card;
    // Five pixels a byte for the preview.
    RecordingSurface image {5};
    std::vector<std::string> warnings;
    // Collects each long-text warning in order; tests may swap it for another callback before
    // calling draw.
    LongTextWarning warn = [this](const std::string& message) { warnings.push_back(message); };

    // Uses the fixture's card, so a test changes field widths or fonts before calling this. Every
    // call adds to the same image and warnings unless the test resets them.
    void draw(bool setupMode, int backSide, int selected, const CardTexts& record = sampleRecord())
    {
        drawPreview(image, card, panel(setupMode, backSide), Russian, record, selected, warn);
    }
};

// The default layout's preview boxes at 96 dpi.
const FieldBox DefaultBoxes96[] {
    {177, 79, 253, 92},   {136, 102, 321, 115}, {136, 115, 321, 128}, {160, 132, 315, 145},
    {151, 153, 309, 166}, {143, 173, 287, 187}, {37, 7, 302, 20},     {15, 41, 109, 154},
};

std::vector<Point> corners(const FieldBox& b)
{
    // Clockwise from top-left, without a repeated first point.
    return {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
}

TEST_F(Preview, FrontDrawsEachTextBeforeItsBoxInSlotOrder)
{
    draw(false, 0, -1);

    // Texts and boxes alternate: slots 0 to 5, then the photograph frame.
    std::vector<Op> sequence;
    for (const auto& call : image.calls())
        if (call.op == Op::DrawText || call.op == Op::Polygon)
            sequence.push_back(call.op);
    std::vector<Op> expectedSequence;
    // Seven pairs: front slots 0 to 5 and frame 7; the back slot 6 is not drawn on the front.
    for (int k = 0; k < 7; ++k) {
        expectedSequence.push_back(Op::DrawText);
        expectedSequence.push_back(Op::Polygon);
    }
    EXPECT_EQ(sequence, expectedSequence);

    // Box left + (box width - 5 px a byte) div 2, at box top - 1.
    const std::vector<Placed> expected {
        {{177 + 22, 78}, cp("К-1234")},
        {{136 + 75, 101}, cp("ИНЖЕНЕР")},
        {{136 + 70, 114}, cp("ОТД-Север")},
        {{160 + 37, 131}, cp("инж. Иван Петров")},
        {{151 + 64, 152}, cp("Иванов")},
        {{143 + 41, 172}, cp("01.02.2020г.")},
        {{15 + 32, 40}, cp("СНИМКА")}, // the photograph frame shows its sample text
    };
    EXPECT_EQ(placedTexts(image), expected);

    // Maps each polygon's index to its slot, skipping the back slot 6.
    const int slots[] {0, 1, 2, 3, 4, 5, 7};
    ASSERT_EQ(image.polygons().size(), 7u);
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(slots[k]);
        const auto& box = image.polygons()[k];
        EXPECT_EQ(box.points, corners(DefaultBoxes96[slots[k]]));
        // Boxes are drawn hollow over texts drawn just before them.
        EXPECT_TRUE(box.clearBrush);
        EXPECT_EQ(box.penColor, Black);
        EXPECT_EQ(box.penWidth, 1);
    }
    EXPECT_TRUE(warnings.empty());
    // Face and charset are set before anything is drawn.
    EXPECT_EQ(image.calls()[0].op, Op::FontFace);
    EXPECT_EQ(image.calls()[0].text, "Arial");
    EXPECT_EQ(image.calls()[1].op, Op::FontCharset);
    EXPECT_EQ(image.calls()[1].value, Russian);
}

TEST_F(Preview, PrintModeFrontNeverSetsATextColourButMarksTheSelectedBox)
{
    // Slot 4 is selected, in print mode.
    draw(false, 0, 4);
    EXPECT_TRUE(image.callsOf(Op::TextColor).empty());
    for (const auto& box : image.polygons()) {
        // The selected box is found by its corners, because polygons carry no slot number.
        const bool selected = box.points == corners(DefaultBoxes96[4]);
        EXPECT_EQ(box.penColor, selected ? Blue : Black);
        EXPECT_EQ(box.penWidth, selected ? 2 : 1);
    }
}

TEST_F(Preview, SetupModeFrontColoursTheSelectedText)
{
    for (int selected : {-1, 2}) {
        SCOPED_TRACE(selected);
        // The fixture's image keeps every call, so each round starts a fresh surface.
        image = RecordingSurface(5);
        draw(true, 0, selected);
        const int slots[] {0, 1, 2, 3, 4, 5, 7};
        ASSERT_EQ(image.texts().size(), 7u);
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(slots[k]);
            // With -1, no slot matches, so all texts and boxes are black.
            const bool isSelected = slots[k] == selected;
            EXPECT_EQ(image.texts()[k].text, layout::SampleText()[slots[k]]);
            EXPECT_EQ(image.texts()[k].color, isSelected ? Blue : Black);
            EXPECT_EQ(image.polygons()[k].penColor, isSelected ? Blue : Black);
            EXPECT_EQ(image.polygons()[k].penWidth, isSelected ? 2 : 1);
        }
    }
}

struct BackCase {
    bool setupMode;
    int selected;
    const char* text;
    Rgb color;
    std::int32_t penWidth;
};

TEST_F(Preview, BackShowsSlot6AloneColouredInBothModes)
{
    // The back colours its text in both modes, unlike the print-mode front. Only selection 6 turns
    // it blue; -1 or a front slot such as 3 leaves it black.
    const BackCase cases[] {
        {false, 6, "чл. 12", Blue, 2},
        {false, -1, "чл. 12", Black, 1},
        {false, 3, "чл. 12", Black, 1},
        {true, 6, "чл. 70", Blue, 2},
        {true, -1, "чл. 70", Black, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.setupMode << " " << c.selected);
        image = RecordingSurface(5);
        draw(c.setupMode, 1, c.selected);
        // Box 37..302 at 96 dpi, box width 264, 30 pixels of text.
        EXPECT_EQ(placedTexts(image), (std::vector<Placed> {{{37 + 117, 6}, cp(c.text)}}));
        EXPECT_EQ(image.texts()[0].color, c.color);
        ASSERT_EQ(image.polygons().size(), 1u);
        EXPECT_EQ(image.polygons()[0].points, corners(DefaultBoxes96[6]));
        EXPECT_EQ(image.polygons()[0].penColor, c.color);
        EXPECT_EQ(image.polygons()[0].penWidth, c.penWidth);
        EXPECT_TRUE(image.polygons()[0].clearBrush);
    }
}

TEST_F(Preview, NameWithoutSpaceLeavesSlot3AnEmptyBox)
{
    CardTexts record = sampleRecord();
    record.cells[3] = cp("Иванов");
    draw(false, 0, -1, record);
    // Slot 3 still gets its box; only its text is left out.
    EXPECT_EQ(image.polygons().size(), 7u);
    EXPECT_EQ(textAtTop(image, 131), std::nullopt);
    EXPECT_EQ(textAtTop(image, 152), cp("Иванов"));
}

TEST_F(Preview, LongTextsWarnInSlotOrderWhileDrawing)
{
    card.FieldW[1] = 1; // 3 pixels at 96 dpi: anything warns, even an empty text
    card.FieldW[4] = 1;
    card.FieldW[7] = 1;
    CardTexts record = sampleRecord();
    // An empty text in a too-narrow box still warns, as the first expected warning shows.
    record.cells[1].clear();

    std::vector<std::size_t> textsBefore, boxesBefore;
    // Records how much was drawn when each warning fires; it replaces the member before draw,
    // which reads it at call time.
    warn = [&](const std::string& message) {
        warnings.push_back(message);
        textsBefore.push_back(image.texts().size());
        boxesBefore.push_back(image.polygons().size());
    };
    draw(false, 0, -1, record);

    EXPECT_EQ(warnings, (std::vector<std::string> {
                            cp("Текстът в поле \"Длъжност\" е много дълъг.\r\n"
                               "Възможно е да излезе извън границите на полето."),
                            cp("Текстът в поле \"Фамилия\" е много дълъг.\r\n"
                               "Възможно е да излезе извън границите на полето."),
                            cp("Текстът в поле \"Снимка\" е много дълъг.\r\n"
                               "Възможно е да излезе извън границите на полето."),
                        }));
    // Each warning comes after the slots before it are drawn, before its own text.
    EXPECT_EQ(textsBefore, (std::vector<std::size_t> {1, 3, 5})); // slot 1 has no text
    EXPECT_EQ(boxesBefore, (std::vector<std::size_t> {1, 4, 6}));
    // Drawing goes on: the long texts start at the minimum margin of 7 pixels.
    EXPECT_EQ(image.polygons().size(), 7u);
    EXPECT_EQ(textAtTop(image, 152), cp("Иванов"));
    // Text index 3 is slot 4, because slot 1 drew no text. A 3-pixel box would centre off to the
    // left, so the text starts at the 7-pixel margin.
    EXPECT_EQ(image.texts()[3].at, (Point {151 + 7, 152}));
}

TEST_F(Preview, BackWarningHasAFixedName)
{
    card.FieldW[6] = 1;
    CardTexts record = sampleRecord();
    // An empty back text still warns and draws no text, but its box stays.
    record.back.clear();
    draw(false, 1, 6, record);
    EXPECT_EQ(warnings, (std::vector<std::string> {
                            cp("Текстът в поле \"Допълнителен текст\" е много дълъг.\r\n"
                               "Възможно е да излезе извън границите на полето.")}));
    EXPECT_TRUE(image.texts().empty());
    EXPECT_EQ(image.polygons().size(), 1u);
}

TEST_F(Preview, SetupModeNeverWarns)
{
    for (int slot = 0; slot < layout::SlotCount; ++slot)
        card.FieldW[slot] = 1;
    // All widths are 1 and texts are very wide, so any warning path would be reached if setup mode
    // used one.
    image.setPixelsPerByte(100);
    draw(true, 0, -1);
    draw(true, 1, -1);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Preview, TextJustFittingTheMinimumMarginDoesNotWarn)
{
    // Slot 0, 75 pixels: 62 pixels leave an offset of 6, raised to 7 without warning;
    // 70 pixels leave 2, which warns.
    CardTexts record = sampleRecord();
    // One pixel a byte makes a text's length its width.
    image.setPixelsPerByte(1);
    record.cells[0] = std::string(62, 'x');
    draw(false, 0, -1, record);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(image.texts()[0].at.x, 177 + 7);
    record.cells[0] = std::string(70, 'x');
    // The same fixture keeps collecting, so a count of 1 also shows that the 62-byte text did not
    // warn.
    draw(false, 0, -1, record);
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
