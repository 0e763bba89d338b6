/*
 * Checks with gtest the pure helpers behind the layout editing panel. These are the preview and
 * window geometry for a card at a given DPI, and hit tests that map a pixel to a slot or to the
 * code box. They also include the 0.1 mm nudges of a slot's box, its font and the code box, and
 * the auto-repeat timing of held nudges. Expected values are worked by hand from millimetres, DPI
 * and tick counts.
 */
#include "LayoutPanel.h"
#include "CardDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace output;
using layout::CardLayout;

TEST(LayoutPanel, GeometryForTheCard)
{
    struct Case {
        int dpi;
        bool setup;
        PanelGeometry expected;
    };
    // At 96 dpi the 85 by 55 mm card is 321 by 207 pixels. The width adds 60 but is never under
    // 384, the height adds 134, or 180 in setup mode, and the group box starts 126 below the
    // image. At 120 dpi the width is 401 + 60 = 461.
    const Case cases[] = {
        {96, false, {{321, 207}, 384, 341, 333}},
        {96, true, {{321, 207}, 384, 387, 333}},
        {120, false, {{401, 259}, 461, 393, 385}},
    };
    for (const auto& c : cases) {
        const PanelGeometry g = panelGeometry(CardLayout {}, {c.dpi, c.dpi}, c.setup);
        EXPECT_EQ(g.image, c.expected.image) << c.dpi;
        EXPECT_EQ(g.clientWidth, c.expected.clientWidth) << c.dpi;
        EXPECT_EQ(g.clientHeight, c.expected.clientHeight) << c.dpi << c.setup;
        EXPECT_EQ(g.groupBoxTop, c.expected.groupBoxTop) << c.dpi;
    }
    CardLayout wide;
    wide.CardW = 86.6; // T(96 × 86.6 ÷ 25.4) = 327: 387 > 384
    EXPECT_EQ(panelGeometry(wide, {96, 96}, false).clientWidth, 387);

    // Cards no image can hold, or of no size, are shown within what one can.
    struct Odd {
        double cardW, cardH;
        PanelGeometry expected;
    };
    // Each side clamps to MaxPreviewPixels on its own. A side of zero or less gives a 0 pixel
    // image, leaving only the fixed 384, 134 and 126.
    const Odd odd[] = {
        {1e9, 1e9, {{MaxPreviewPixels, MaxPreviewPixels}, MaxPreviewPixels + 60, MaxPreviewPixels + 134,
                    MaxPreviewPixels + 126}},
        {1e300, 55, {{MaxPreviewPixels, 207}, MaxPreviewPixels + 60, 341, 333}},
        {0, -10, {{0, 0}, 384, 134, 126}},
    };
    for (const auto& c : odd) {
        CardLayout card;
        card.CardW = c.cardW;
        card.CardH = c.cardH;
        const PanelGeometry g = panelGeometry(card, {96, 96}, false);
        EXPECT_EQ(g.image, c.expected.image) << c.cardW;
        EXPECT_EQ(g.clientWidth, c.expected.clientWidth) << c.cardW;
        EXPECT_EQ(g.clientHeight, c.expected.clientHeight) << c.cardW;
        EXPECT_EQ(g.groupBoxTop, c.expected.groupBoxTop) << c.cardW;
    }
}

TEST(LayoutPanel, HitTestIsStrictAndTheLowerSlotWins)
{
    CardLayout card;
    // Slot 0 is 47..67 mm across, 21..24.5 mm down. At 254 dpi one pixel is 0.1 mm.
    const Dpi dpi {254, 254};
    struct Case {
        const char* name;
        bool back;
        int x, y;
        int slot;
    };
    // Slot 1 now spans 470..960 by 220..255 pixels, over the lower part of slot 0 at 470..670 by
    // 210..245.
    card.FieldX[1] = 47; // slot 1 overlaps slot 0
    card.FieldY[1] = 22;
    // Edges miss: x 470 and y 210 lie on slot 0's border, while 471,211 hits. Where boxes overlap,
    // the lower slot number wins. Slot 6 is hit only with the back shown and slot 0 only on the
    // front, and -1 means no slot.
    const Case cases[] = {
        {"inside slot 0", false, 500, 220, 0},
        {"on the left edge", false, 470, 220, -1},
        {"on the top edge", false, 500, 210, -1},
        {"just inside the corner", false, 471, 211, 0},
        {"overlap: the lower slot", false, 500, 230, 0},
        {"only slot 1", false, 800, 250, 1},
        {"slot 6 on the front: nothing", false, 150, 40, -1},
        {"slot 6 on the back", true, 150, 40, 6},
        {"slot 0 on the back: nothing", true, 500, 220, -1},
        {"photo frame", false, 100, 200, 7},
        {"outside every box", false, 10, 10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slotAt(card, c.back, c.x, c.y, dpi), c.slot) << c.name;
}

TEST(LayoutPanel, NudgesStepInTenthsOfAMillimetre)
{
    CardLayout card;
    for (int i = 0; i < 10; ++i)
        applyNudge(card, 0, Nudge::Right);
    // Ten steps of 0.1 from 47 land on 48 to within 1e-12.
    EXPECT_DOUBLE_EQ(card.FieldX[0], 48.0);
    EXPECT_NEAR(card.FieldX[0], 48.0, 1e-12);

    CardLayout moved;
    // Up takes from Y and Left from X, and each nudge changes one value of slot 2 only.
    applyNudge(moved, 2, Nudge::Up);
    applyNudge(moved, 2, Nudge::Left);
    applyNudge(moved, 2, Nudge::WidthDown);
    applyNudge(moved, 2, Nudge::HeightUp);
    EXPECT_EQ(moved.FieldY[2], static_cast<double>(30.5L - 0.1L));
    EXPECT_EQ(moved.FieldX[2], static_cast<double>(36.0L - 0.1L));
    EXPECT_EQ(moved.FieldW[2], static_cast<double>(49.0L - 0.1L));
    EXPECT_EQ(moved.FieldH[2], static_cast<double>(3.5L + 0.1L));
    EXPECT_EQ(moved.FieldX[1], 36); // other slots stay

    // No bounds on geometry: a box may move past the card's edge.
    CardLayout edge;
    edge.FieldX[6] = 0;
    applyNudge(edge, 6, Nudge::Left);
    EXPECT_LT(edge.FieldX[6], 0);
}

TEST(LayoutPanel, TheCodeIsHitOverTheFieldsOnItsOwnSide)
{
    // A code over slot 0 (47..67 mm across, 21..24.5 mm down); one pixel is 0.1 mm.
    const CardLayout card;
    const Dpi dpi {254, 254};
    layout::CodeSettings code;
    code.symbology = layout::Symbology::Qr;
    // At 254 dpi the code spans 600..750 by 200..350 pixels, over the right part of slot 0.
    code.box = layout::CodeBox {60, 20, 15, 15};
    struct Case {
        const char* name;
        layout::Symbology symbology;
        bool codeBack, back;
        int x, y;
        int element;
    };
    // The code beats a slot it covers. At x 600, on the code's edge, the hit falls to slot 1 at
    // 360..850 by 270..305. With no symbology there is no code, and a code on the back is hit only
    // when the back is shown.
    const Case cases[] = {
        {"the code over slot 0", layout::Symbology::Qr, false, false, 620, 220, CodeElement},
        {"slot 0 beside the code", layout::Symbology::Qr, false, false, 500, 220, 0},
        {"on the code's edge: the slot under it", layout::Symbology::Qr, false, false, 600, 300, 1},
        {"inside the code, below slot 0", layout::Symbology::Qr, false, false, 700, 340, CodeElement},
        {"no code: slot 0", layout::Symbology::None, false, false, 620, 220, 0},
        {"the code on the back, front shown", layout::Symbology::Qr, true, false, 620, 220, 0},
        {"the code on the back, back shown", layout::Symbology::Qr, true, true, 620, 220, CodeElement},
    };
    for (const auto& c : cases) {
        code.symbology = c.symbology;
        code.back = c.codeBack;
        EXPECT_EQ(elementAt(card, code, c.back, c.x, c.y, dpi), c.element) << c.name;
    }

    // A code at its default place is hit where it is drawn.
    layout::CodeSettings placed;
    placed.symbology = layout::Symbology::Qr;
    const layout::CodeBox box = layout::codeBox(card, placed);
    // One millimetre in from the drawn box's top-left corner, at ten pixels per millimetre.
    EXPECT_EQ(elementAt(card, placed, false, static_cast<int>((box.x + 1) * 10), static_cast<int>((box.y + 1) * 10), dpi),
              CodeElement);
}

TEST(LayoutPanel, CodeNudgesPinItsPlaceAndKeepASize)
{
    const CardLayout card;
    layout::CodeSettings code;
    code.symbology = layout::Symbology::Qr;
    const layout::CodeBox drawn = layout::codeBox(card, code);
    // A code with no stored box is first pinned where codeBox draws it, then moved 0.1 mm; y and
    // width stay.
    applyCodeNudge(code, card, Nudge::Right);
    ASSERT_TRUE(code.box);
    EXPECT_EQ(code.box->x, static_cast<double>(static_cast<long double>(drawn.x) + 0.1L)); // from where it was drawn
    EXPECT_EQ(code.box->y, drawn.y);
    EXPECT_EQ(code.box->width, drawn.width);

    // Each row starts from 10, 5, 0.2, 8 and changes one value by 0.1.
    const struct {
        Nudge nudge;
        layout::CodeBox after;
    } cases[] {
        {Nudge::Up, {10, 4.9, 0.2, 8}},
        {Nudge::Down, {10, 5.1, 0.2, 8}},
        {Nudge::Left, {9.9, 5, 0.2, 8}},
        {Nudge::WidthUp, {10, 5, static_cast<double>(0.2L + 0.1L), 8}},
        {Nudge::WidthDown, {10, 5, static_cast<double>(0.2L - 0.1L), 8}},
        {Nudge::HeightDown, {10, 5, 0.2, static_cast<double>(8.0L - 0.1L)}},
        {Nudge::FontUp, {10, 5, 0.2, 8}}, // a code has no font
    };
    for (const auto& c : cases) {
        code.box = layout::CodeBox {10, 5, 0.2, 8};
        applyCodeNudge(code, card, c.nudge);
        EXPECT_EQ(*code.box, c.after) << static_cast<int>(c.nudge);
    }
    // Never down to nothing: a box of no size would not be read back from Card.ini.
    code.box = layout::CodeBox {10, 5, 0.1, 0.1};
    applyCodeNudge(code, card, Nudge::WidthDown);
    applyCodeNudge(code, card, Nudge::HeightDown);
    EXPECT_EQ(*code.box, (layout::CodeBox {10, 5, 0.1, 0.1}));
}

TEST(LayoutPanel, FontStepsStayWithinTheSizeBits)
{
    struct Case {
        std::int32_t spec;
        Nudge nudge;
        std::int32_t after;
    };
    // A step never leaves the low ten size bits: 1023 and 2047 stay on FontUp, and 1024 and 0 stay
    // on FontDown. The size bits of -1 are 1023, so it steps down to -2. INT32_MAX and INT32_MIN
    // already sit at the top and bottom of their size bits.
    const Case cases[] = {
        {8, Nudge::FontUp, 9},
        {8, Nudge::FontDown, 7},
        {1032, Nudge::FontUp, 1033},
        {1023, Nudge::FontUp, 1023},      // would carry into bold
        {2047, Nudge::FontUp, 2047},
        {1024, Nudge::FontDown, 1024},    // would borrow from bold
        {0, Nudge::FontDown, 0},          // would turn negative
        {1025, Nudge::FontDown, 1024},
        {-1, Nudge::FontDown, -2},        // a negative spec from the file steps within its bits
        {std::numeric_limits<std::int32_t>::max(), Nudge::FontUp, std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::int32_t>::min(), Nudge::FontDown, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) {
        CardLayout card;
        card.FieldFont[3] = c.spec;
        applyNudge(card, 3, c.nudge);
        EXPECT_EQ(card.FieldFont[3], c.after) << c.spec;
    }
}

TEST(LayoutPanel, AutoRepeatTicks)
{
    // Held for n ticks, then released (the release adds its own click).
    auto steps = [](Nudge nudge, int ticks) {
        int clicks = 1;
        for (int t = 1; t <= ticks; ++t)
            clicks += repeatsOnTick(nudge, t);
        return clicks;
    };
    // Moves repeat once per tick from tick 10, so 20 ticks give 1 + 11 = 12 and 30 give 22. Font
    // steps start at tick 12 and repeat slower, with 20 ticks giving 3.
    EXPECT_EQ(steps(Nudge::Right, 20), 12);
    EXPECT_EQ(steps(Nudge::Right, 9), 1);
    EXPECT_EQ(steps(Nudge::Right, 10), 2);
    EXPECT_EQ(steps(Nudge::FontUp, 20), 3);
    EXPECT_EQ(steps(Nudge::FontDown, 11), 1);
    EXPECT_EQ(steps(Nudge::FontDown, 12), 2);
    EXPECT_EQ(steps(Nudge::HeightDown, 30), 22);
}

