// The code on the card: its settings, its value from the record, its modules from libzint
// and their place in whole device pixels, and what the drawing and the check make of it.
#include "CardCode.h"
#include "CodeSettings.h"
#include "Cp1251.h"
#include "PrintCheck.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

namespace {

using layout::Symbology;

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

output::CardTexts record(const char* number, const char* date = "01.02.2020")
{
    return {{cp(number), cp("ИНЖЕНЕР"), cp("ОТД"), cp("инж. Иван Петров"), cp(date)}, {}};
}

TEST(CodeSettings, FieldsAndPatterns)
{
    const struct {
        const char* text;
        std::optional<std::string> pattern;
    } cases[] {
        {"1", "{1}"}, {"5", "{5}"}, {"{1}/{5}", "{1}/{5}"}, {"N {4}", "N {4}"},
        {"0", std::nullopt}, {"6", std::nullopt}, {"{6}", std::nullopt}, {"{1", std::nullopt},
        {"{12}", std::nullopt}, {"text", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout::parseCodeField(c.text), c.pattern) << c.text;

    const auto texts = record("К-1");
    EXPECT_EQ(output::codeValue("{1}/{5}", texts), cp("К-1/01.02.2020"));
    EXPECT_EQ(output::codeValue("{4}", texts), cp("инж. Иван Петров"));
    // The pattern's own letters are typed in UTF-8, and join the fields in their charset.
    EXPECT_EQ(output::codeValue("Карта {1} – {5}", texts), cp("Карта К-1 – 01.02.2020"));
}

TEST(CodeSettings, ReadBackAsWrittenAndBadValuesKeepTheirDefaults)
{
    layout::CodeSettings code;
    code.symbology = Symbology::Pdf417;
    code.field = "{1}/{5}";
    code.back = true;
    code.box = layout::CodeBox {12.5, 3, 30, 9.25};
    layout::Options options;
    options.set("background-front", "logo.png"); // another feature's key stays
    layout::setCodeSettings(options, code);
    EXPECT_EQ(layout::codeSettings(layout::parseOptions(layout::optionsBytes(options))), code);
    EXPECT_EQ(options.get("background-front"), "logo.png");

    const layout::Options bad = layout::parseOptions("code=ean13\ncode-field={9}\ncode-x=1\ncode-y=2\ncode-width=abc\n"
                                                     "code-height=4\n");
    EXPECT_EQ(layout::codeSettings(bad), layout::CodeSettings {});
}

TEST(CodeSettings, TheBoxTakesADecimalComma)
{
    const layout::Options options =
        layout::parseOptions("code=qr\ncode-x=7,5\ncode-y= 3 \ncode-width=20,5\ncode-height=12.25\n");
    std::vector<std::string> bad;
    EXPECT_EQ(layout::codeSettings(options, &bad).box, (layout::CodeBox {7.5, 3, 20.5, 12.25}));
    EXPECT_TRUE(bad.empty());
}

// Every value given that is not taken is named, with its key and what is used instead;
// a missing or empty key is no bad value.
TEST(CodeSettings, EveryValueNotTakenIsNamed)
{
    const struct {
        const char* ini;
        std::vector<std::string> bad;
    } cases[] {
        {"code-field={7}\n", {"code-field is '{7}', not a field number 1-5 or a pattern such as {1}/{5}; field 1 is used"}},
        {"code-field={1\n", {"code-field is '{1', not a field number 1-5 or a pattern such as {1}/{5}; field 1 is used"}},
        {"code-field=abc\n", {"code-field is 'abc', not a field number 1-5 or a pattern such as {1}/{5}; field 1 is used"}},
        {"code-field=0\n", {"code-field is '0', not a field number 1-5 or a pattern such as {1}/{5}; field 1 is used"}},
        {"code=qrr\n", {"code is 'qrr', not qr, datamatrix, pdf417, aztec, code128, code39 or none; no code is printed"}},
        {"code-side=up\n", {"code-side is 'up', not front or back; the front is used"}},
        {"code-shape=round\n", {"code-shape is 'round', not square or rectangle; square is used"}},
        {"code-x=1\ncode-y=2\ncode-width=7;5\ncode-height=4\n",
         {"code-width is '7;5', not a length in millimetres such as 7.5; the code sits in its default place"}},
        {"code-x=1\ncode-y=2\ncode-width=0\ncode-height=4\n",
         {"code-width is '0', not a length above 0 mm; the code sits in its default place"}},
        {"code-x=1\ncode-y=2\n",
         {"the code's box takes code-x, code-y, code-width and code-height, and code-width, code-height are missing; "
          "the code sits in its default place"}},
        {"code=\ncode-field=\ncode-x=\nbackground-front=\nsomething-else=1\n", {}},
        {"code= qr \ncode-side=back\ncode-shape=rectangle\ncode-field=N {4}\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> bad;
        const layout::CodeSettings code = layout::codeSettings(layout::parseOptions(c.ini), &bad);
        EXPECT_EQ(bad, c.bad) << c.ini;
        if (!c.bad.empty())
            EXPECT_EQ(code, layout::CodeSettings {}) << c.ini;
    }
    const layout::CodeSettings taken =
        layout::codeSettings(layout::parseOptions("code= qr \ncode-side=back\ncode-shape=rectangle\n"));
    EXPECT_EQ(taken.symbology, Symbology::Qr);
    EXPECT_TRUE(taken.back);
    EXPECT_EQ(taken.shape, layout::CodeShape::Rectangle);
}

TEST(CodeSettings, DefaultPlaceCoversNoFieldAndStaysOnTheCard)
{
    layout::CardLayout moved; // the top right taken by a wide field
    moved.FieldX[0] = 50, moved.FieldY[0] = 0, moved.FieldW[0] = 35, moved.FieldH[0] = 10;
    for (const layout::CardLayout& card : {layout::CardLayout {}, moved})
        for (Symbology symbology : {Symbology::Qr, Symbology::Code128})
            for (bool back : {false, true}) {
                const layout::CodeBox box = layout::defaultCodeBox(card, symbology, back);
                EXPECT_GE(box.x, 2);
                EXPECT_GE(box.y, 2);
                EXPECT_LE(box.x + box.width, card.CardW - 2);
                EXPECT_LE(box.y + box.height, card.CardH - 2);
                for (int slot : back ? std::vector<int> {6} : std::vector<int> {0, 1, 2, 3, 4, 5, 7}) {
                    const auto s = static_cast<std::size_t>(slot);
                    const bool apart = box.x >= card.FieldX[s] + card.FieldW[s] || card.FieldX[s] >= box.x + box.width
                        || box.y >= card.FieldY[s] + card.FieldH[s] || card.FieldY[s] >= box.y + box.height;
                    EXPECT_TRUE(apart) << "slot " << slot << (back ? " back" : " front");
                }
            }
}

TEST(CardCode, ModulesAsTheSymbologyLaysThemOut)
{
    // A QR code's finder pattern: seven dark modules, then a light one.
    const auto qr = output::encodeCode(Symbology::Qr, cp("К-1"));
    ASSERT_TRUE(qr.symbol);
    EXPECT_EQ(qr.symbol->columns, qr.symbol->rows);
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(qr.symbol->isDark(0, column), column < 7) << column;

    // Code 128 starts with the Start B bars 11010010000.
    const auto bars = output::encodeCode(Symbology::Code128, "K-1");
    ASSERT_TRUE(bars.symbol);
    EXPECT_TRUE(bars.symbol->linear);
    const std::string start = "11010010000";
    for (int column = 0; column < 11; ++column)
        EXPECT_EQ(bars.symbol->isDark(0, column), start[static_cast<std::size_t>(column)] == '1') << column;
}

// A Data Matrix code is square unless a rectangle is asked for: libzint alone takes a
// rectangular size whenever one is smaller.
TEST(CardCode, DataMatrixIsSquareUnlessToldOtherwise)
{
    for (const char* value : {"K-1", "K-1234", "K-12345678", "AB-77/2020", "К-1234/01.02.2020", "0123456789012345"}) {
        const auto square = output::encodeCode(Symbology::DataMatrix, cp(value));
        ASSERT_TRUE(square.symbol) << value;
        EXPECT_EQ(square.symbol->rows, square.symbol->columns) << value;

        const auto rectangle = output::encodeCode(Symbology::DataMatrix, cp(value), layout::CodeShape::Rectangle);
        ASSERT_TRUE(rectangle.symbol) << value;
        EXPECT_LT(rectangle.symbol->rows, rectangle.symbol->columns) << value;
        EXPECT_LE(rectangle.symbol->rows, 16) << value;
    }
    // Too long for every rectangle: the square size that holds it.
    const auto large = output::encodeCode(Symbology::DataMatrix, std::string(200, 'K'), layout::CodeShape::Rectangle);
    ASSERT_TRUE(large.symbol);
    EXPECT_EQ(large.symbol->rows, large.symbol->columns);
    // Other symbologies have no shape to choose.
    const auto qr = output::encodeCode(Symbology::Qr, "K-1", layout::CodeShape::Rectangle);
    ASSERT_TRUE(qr.symbol);
    EXPECT_EQ(qr.symbol->rows, qr.symbol->columns);
}

TEST(CardCode, ValuesASymbologyCannotHold)
{
    const struct {
        Symbology symbology;
        std::string value;
        output::CodeFault fault;
    } cases[] {
        {Symbology::Code128, cp("К-1"), output::CodeFault::Unencodable},
        {Symbology::Code128, "K-1\t", output::CodeFault::Unencodable},
        {Symbology::Code39, "k-1", output::CodeFault::Unencodable}, // would print as K-1
        {Symbology::Code39, "K-1", output::CodeFault::None},
        {Symbology::Qr, "", output::CodeFault::Empty},
        {Symbology::Qr, std::string(8000, '7'), output::CodeFault::TooLong},
        {Symbology::Aztec, cp("К-1 Иван"), output::CodeFault::None},
        {Symbology::DataMatrix, cp("К-1 Иван"), output::CodeFault::None},
        {Symbology::Pdf417, cp("К-1 Иван"), output::CodeFault::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output::encodeCode(c.symbology, c.value).fault, c.fault) << cp1251::toUtf8(c.value.substr(0, 10));
}

TEST(CardCode, PlacedInWholePixelsWithItsQuietZoneInsideItsBox)
{
    const auto qr = output::encodeCode(Symbology::Qr, "K-1").symbol;
    ASSERT_TRUE(qr);
    const int span = qr->columns + 2 * qr->quietZone; // 21 + 8
    const struct {
        output::FieldBox box;
        int module;
    } cases[] {
        {{100, 200, 100 + 29 * 3, 200 + 29 * 3}, 3}, // exactly three pixels a module
        {{100, 200, 100 + 29 * 3 + 28, 400}, 3},     // one pixel short of four: three, centred
        {{0, 0, 29, 29}, 1},
    };
    for (const auto& c : cases) {
        const auto placed = output::placeCode(*qr, c.box);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->modulePixels, c.module);
        EXPECT_EQ(placed->clear.width, span * c.module);
        EXPECT_EQ(placed->clear.height, span * c.module);
        EXPECT_GE(placed->clear.left, c.box.left);
        EXPECT_LE(placed->clear.left + placed->clear.width, c.box.right);
        EXPECT_LE(placed->clear.top + placed->clear.height, c.box.bottom);
        for (const output::Rect& bar : placed->bars) {
            EXPECT_EQ((bar.left - placed->clear.left) % c.module, 0);
            EXPECT_EQ(bar.width % c.module, 0);
            EXPECT_GE(bar.left, placed->clear.left + qr->quietZone * c.module);
            EXPECT_LE(bar.left + bar.width, placed->clear.left + placed->clear.width - qr->quietZone * c.module);
        }
    }
    EXPECT_FALSE(output::placeCode(*qr, {0, 0, 28, 29}));
}

TEST(CardCode, DrawnOnItsSideOverTheTextsAndCheckedThere)
{
    layout::PanelState panel;
    panel.PrnDpiX = panel.PrnDpiY = 300;
    layout::CodeSettings code;
    code.symbology = Symbology::Qr;
    const layout::CardLayout card;

    for (bool back : {false, true}) {
        code.back = back;
        for (int side : {0, 1}) {
            panel.BackSide = side;
            output::RecordingSurface page;
            output::printCardSide(page, card, panel, 204, record("К-1"), {}, nullptr, {}, &code);
            const auto fills = page.callsOf(output::SurfaceCall::Op::FillRect);
            EXPECT_EQ(!fills.empty(), back == (side == 1)) << back << side;
            if (!fills.empty()) {
                EXPECT_EQ(fills.front().color, output::White); // the quiet zone first
                EXPECT_EQ(page.calls().back().op, output::SurfaceCall::Op::FillRect); // drawn last
            }
        }
    }

    // A code that cannot be made draws nothing, and the check names it on its side only.
    code.back = false;
    code.symbology = Symbology::Code128;
    panel.BackSide = 0;
    output::RecordingSurface page;
    output::printCardSide(page, card, panel, 204, record("К-1"), {}, nullptr, {}, &code);
    EXPECT_TRUE(page.callsOf(output::SurfaceCall::Op::FillRect).empty());

    const std::vector<output::RowCard> cards {{3, record("К-1")}, {4, record("K-2")}};
    output::RecordingSurface measure(1);
    const auto problems = output::checkCards(measure, card, 204, {300, 300}, cards, output::Sides::Front, {}, code);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(output::problemText(problems[0]), cp("row 3: \"Код\" (К-1) holds characters Code 128 cannot hold"));
    EXPECT_EQ(output::problemTextBg(problems[0]), cp("Ред 3: \"Код\" (К-1) съдържа знаци, които Code 128 не може да кодира."));
    EXPECT_TRUE(output::checkCards(measure, card, 204, {300, 300}, cards, output::Sides::Back, {}, code).empty());
}

// A box that passes the card's edge would print a code cut off: the check names it, as
// it names a box too small, on the code's side.
TEST(CardCode, ABoxOffTheCardIsNamedByTheCheck)
{
    layout::CardLayout card;
    card.CardW = 85.6, card.CardH = 54;
    layout::CodeSettings code;
    code.symbology = Symbology::Qr;
    const struct {
        layout::CodeBox box;
        bool onTheCard;
    } cases[] {
        {{-15, 2, 15, 15}, false},       // code-x=-15
        {{80, 45, 20, 20}, false},       // past the right and bottom edges
        {{2, 2, 999, 999}, false},       // a 999 mm box
        {{70.6, 39, 15, 15}, true},      // to the corner exactly
        {{0, 0, 85.6, 54}, true},        // the whole card
        {{60, -0.5, 15, 15}, false},     // half a millimetre above the card
    };
    const std::vector<output::RowCard> cards {{3, record("K-1")}};
    output::RecordingSurface measure(1);
    for (const auto& c : cases) {
        code.box = c.box;
        EXPECT_EQ(output::codeBoxOnTheCard(card, code), c.onTheCard) << c.box.x << ", " << c.box.y;
        const auto problems = output::checkCards(measure, card, 204, {300, 300}, cards, output::Sides::Both, {}, code);
        if (c.onTheCard) {
            EXPECT_TRUE(problems.empty());
            continue;
        }
        ASSERT_EQ(problems.size(), 1u) << c.box.x << ", " << c.box.y;
        EXPECT_EQ(problems[0].codeFault, output::CodeFault::OffTheCard);
        EXPECT_EQ(output::problemText(problems[0]),
                  cp("row 3: \"Код\" (K-1) lies partly or wholly off the card"));
        EXPECT_EQ(output::problemTextBg(problems[0]), cp("Ред 3: \"Код\" (K-1): полето на кода излиза извън картата."));
    }
    // The default place of a card too small for the code is off it too.
    layout::CardLayout tiny;
    tiny.CardW = tiny.CardH = 10;
    code.box.reset();
    EXPECT_FALSE(output::codeBoxOnTheCard(tiny, code));
}

} // namespace

// The preview shows the code at the size it prints, whatever the preview's resolution:
// placed in whole pixels of the printer, not of the preview.
TEST(CardCode, PreviewShowsThePrintedSize)
{
    layout::CodeSettings code;
    code.symbology = Symbology::Qr;
    code.box = layout::CodeBox {60, 2, 15, 15};
    const layout::CardLayout card;
    const auto texts = record("К-5111");
    const output::Dpi preview {96, 96}, printer {300, 300};

    const auto encoded = output::encodeCode(code.symbology, output::codeValue(code.field, texts));
    ASSERT_TRUE(encoded.symbol);
    const auto printed = output::placeCode(*encoded.symbol, output::previewCodeBox(card, code, printer));
    ASSERT_TRUE(printed);

    output::RecordingSurface image;
    EXPECT_EQ(output::drawPreviewCode(image, card, code, texts, preview, printer), output::CodeFault::None);
    const auto fills = image.callsOf(output::SurfaceCall::Op::FillRect);
    ASSERT_FALSE(fills.empty());
    const output::Rect clear = fills.front().target;
    EXPECT_NEAR(clear.width, printed->clear.width * 96.0 / 300, 1.0);
    EXPECT_NEAR(clear.left, printed->clear.left * 96.0 / 300, 1.0);
    for (const auto& fill : fills) { // every module inside the quiet zone's square
        EXPECT_GE(fill.target.left, clear.left);
        EXPECT_LE(fill.target.left + fill.target.width, clear.left + clear.width);
    }

    // Without a printer's resolution, placed on the preview's own pixels.
    output::RecordingSurface alone;
    output::drawPreviewCode(alone, card, code, texts, preview, {});
    const auto own = output::placeCode(*encoded.symbol, output::previewCodeBox(card, code, preview));
    ASSERT_TRUE(own);
    EXPECT_EQ(alone.callsOf(output::SurfaceCall::Op::FillRect).front().target, own->clear);
}
