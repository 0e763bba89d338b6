// The layout panel fitted to the screen: a large card scrolls instead of pushing the
// panel's controls out of reach.
#include "LayoutPanel.h"

#include <gtest/gtest.h>

using namespace output;

TEST(PanelFit, APanelThatFitsStaysAsItIs)
{
    for (const bool setup : {false, true}) {
        const PanelGeometry wanted = panelGeometry(layout::CardLayout {}, {96, 96}, setup);
        const PanelGeometry fitted = fitPanelGeometry(wanted, setup, {wanted.clientWidth, wanted.clientHeight});
        EXPECT_EQ(fitted.view, wanted.image);
        EXPECT_EQ(fitted.clientWidth, wanted.clientWidth);
        EXPECT_EQ(fitted.clientHeight, wanted.clientHeight);
        EXPECT_EQ(fitted.groupBoxTop, wanted.groupBoxTop);
    }
}

TEST(PanelFit, ALargeCardIsViewedThroughASmallerPreview)
{
    layout::CardLayout card;
    card.CardW = 200;
    card.CardH = 120; // 755 x 453 pixels at 96 dpi
    struct Case {
        bool setup;
        ImageSize room;
        ImageSize view;
        std::int32_t clientWidth, clientHeight, groupBoxTop;
    };
    const Case cases[] = {
        {true, {600, 500}, {540, 320}, 600, 500, 446},
        {false, {600, 500}, {540, 366}, 600, 500, 492},
        {true, {2000, 2000}, {755, 453}, 815, 633, 579}, // room enough: nothing moves
        {true, {100, 100}, MinPreviewView, 384, 260, 206}, // never smaller than this
    };
    for (const Case& c : cases) {
        const PanelGeometry fitted = fitPanelGeometry(panelGeometry(card, {96, 96}, c.setup), c.setup, c.room);
        EXPECT_EQ(fitted.image, (ImageSize {755, 453})); // the preview's pixels stay
        EXPECT_EQ(fitted.view, c.view) << c.room.width;
        EXPECT_EQ(fitted.clientWidth, c.clientWidth) << c.room.width;
        EXPECT_EQ(fitted.clientHeight, c.clientHeight) << c.room.width;
        EXPECT_EQ(fitted.groupBoxTop, c.groupBoxTop) << c.room.width;
    }
}
