// Texts that shrink to fit their box: which size a text is drawn at, where it lands,
// and what the check still names. Measured on a surface whose widths grow with the font
// size: 4 pixels a byte for each half point, so 64 a byte at the slot's own 8 pt.
#include "CardArtwork.h"
#include "CardDrawing.h"
#include "PrintCheck.h"
#include "RecordingSurface.h"
#include "ShrinkToFit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace output;

namespace {

constexpr int Russian = 204;
constexpr int JobSlot = 1; // 49 mm: 1157 pixels at 600 dpi, and a text of up to 1111 fits

class ScalingSurface : public RecordingSurface {
public:
    std::int64_t measureText(std::string_view text, std::int64_t enough) override
    {
        RecordingSurface::measureText(text, enough);
        return static_cast<std::int64_t>(text.size()) * 4 * font().halfPoints;
    }
};

layout::TextShrink shrinking(int slot, int minimumHalfPoints = layout::DefaultShrinkMinimum)
{
    layout::TextShrink shrink;
    shrink.bySlot[static_cast<std::size_t>(slot)] = true;
    shrink.minimumHalfPoints = minimumHalfPoints;
    return shrink;
}

CardTexts jobTitle(std::size_t bytes)
{
    return {{"1", std::string(bytes, 'A'), "B", "C D", "E"}, ""};
}

layout::PanelState printing()
{
    layout::PanelState panel;
    panel.PrnDpiX = panel.PrnDpiY = 600;
    return panel;
}

} // namespace

TEST(ShrinkToFit, LargestHalfPointStepThatFitsDownToTheMinimum)
{
    const layout::CardLayout card;
    const struct {
        std::size_t bytes;
        layout::TextShrink shrink;
        FittedSize size;
    } cases[] = {
        {17, shrinking(JobSlot), {16, false}},  // 1088 pixels at 8 pt: fits as it is
        {18, shrinking(JobSlot), {15, true}},   // 1152 at 8 pt, 1080 at 7.5
        {20, shrinking(JobSlot), {13, true}},   // 1120 at 7 pt is still too long: 6.5
        {23, shrinking(JobSlot), {12, true}},   // fits at the minimum itself
        {24, shrinking(JobSlot), {12, true}},   // fits at none: the minimum
        {24, shrinking(JobSlot, 9), {11, true}}, // a minimum of 4.5 pt lets it fit at 5.5
        {24, shrinking(JobSlot, 16), {16, false}}, // a minimum at the own size: no shrinking
        {24, layout::TextShrink {}, {16, false}}, // shrinking off
        {24, shrinking(JobSlot + 1), {16, false}}, // another slot shrinks, not this one
        {0, shrinking(JobSlot), {16, false}},
    };
    for (const auto& c : cases) {
        ScalingSurface surface;
        setSlotFont(surface, card, JobSlot, Russian);
        const std::string text(c.bytes, 'A');
        EXPECT_EQ(fitTextSize(surface, card, JobSlot, c.shrink, boxWidth(card, JobSlot, 600), 600, text), c.size)
            << c.bytes << " bytes";
        EXPECT_EQ(surface.font().halfPoints, c.size.halfPoints) << "the surface is left at the size answered";
    }
}

TEST(ShrinkToFit, ShrunkTextIsDrawnInsideItsBoxAtItsSize)
{
    const layout::CardLayout card;
    ScalingSurface page;
    SideArt art;
    art.shrink = shrinking(JobSlot);
    printCardSide(page, card, printing(), Russian, jobTitle(20), {}, nullptr, art);
    const FieldBox box = printedBox(card, JobSlot, {600, 600});
    const auto drawn = std::find_if(page.texts().begin(), page.texts().end(),
                                    [](const DrawnText& t) { return t.text == std::string(20, 'A'); });
    ASSERT_NE(drawn, page.texts().end());
    EXPECT_EQ(drawn->halfPoints, 13);
    EXPECT_GE(drawn->at.x, box.left);
    EXPECT_LE(drawn->at.x + 20 * 4 * 13, box.right);
    // The next text is back at its own size.
    const auto after = std::next(drawn);
    ASSERT_NE(after, page.texts().end());
    EXPECT_EQ(after->halfPoints, 16);
}

TEST(ShrinkToFit, OffOrFittingChangesNothingThatIsDrawn)
{
    // Off (the default), the drawing makes exactly the calls it always made; on, texts
    // that fit are drawn as they were, only measured once more.
    const layout::CardLayout card;
    for (const std::size_t bytes : {10u, 17u, 40u}) {
        ScalingSurface plain, off, on;
        printCardSide(plain, card, printing(), Russian, jobTitle(bytes));
        printCardSide(off, card, printing(), Russian, jobTitle(bytes), {}, nullptr, SideArt {});
        EXPECT_EQ(off.calls().size(), plain.calls().size());
        EXPECT_TRUE(off.callsOf(SurfaceCall::Op::FontHalfPoints).empty());
        if (bytes > 17)
            continue;
        SideArt art;
        art.shrink.bySlot.fill(true);
        printCardSide(on, card, printing(), Russian, jobTitle(bytes), {}, nullptr, art);
        ASSERT_EQ(on.texts().size(), plain.texts().size());
        for (std::size_t i = 0; i < plain.texts().size(); ++i) {
            EXPECT_EQ(on.texts()[i].at, plain.texts()[i].at);
            EXPECT_EQ(on.texts()[i].halfPoints, plain.texts()[i].halfPoints);
        }
        EXPECT_TRUE(on.callsOf(SurfaceCall::Op::FontHalfPoints).empty());
    }
}

TEST(ShrinkToFit, CheckNamesOnlyTextsTooLongAtTheMinimum)
{
    const layout::CardLayout card;
    const std::vector<RowCard> cards {{2, jobTitle(18)}, {3, jobTitle(23)}, {4, jobTitle(24)}};
    using Kind = CheckProblem::Kind;
    const std::vector<CheckProblem> without {{2, Kind::TextTooLong, JobSlot}, {3, Kind::TextTooLong, JobSlot},
                                             {4, Kind::TextTooLong, JobSlot}};
    const std::vector<CheckProblem> with {{4, Kind::TextTooLong, JobSlot}};
    ScalingSurface surface;
    EXPECT_EQ(checkCards(surface, card, Russian, {600, 600}, cards, Sides::Front), without);
    EXPECT_EQ(checkCards(surface, card, Russian, {600, 600}, cards, Sides::Front, {}, {}, shrinking(JobSlot)), with);
}

TEST(CardArtwork, ReadFromAndWrittenToCardIni)
{
    layout::Options options = layout::parseOptions("background-front=/art/логo.svg\nshrink-3=1\nshrink-4=yes\n"
                                                   "shrink-min=6,5\ncode=qr\n");
    layout::CardArtwork artwork = layout::cardArtwork(options);
    EXPECT_EQ(artwork.backgrounds[0], "/art/логo.svg");
    EXPECT_EQ(artwork.backgrounds[1], "");
    EXPECT_TRUE(artwork.shrink.bySlot[3]);
    EXPECT_FALSE(artwork.shrink.bySlot[4]); // only "1" turns it on
    EXPECT_EQ(artwork.shrink.minimumHalfPoints, 13);
    artwork.backgrounds[1] = "/art/band.png";
    layout::setCardArtwork(options, artwork);
    EXPECT_EQ(options.get("code"), "qr"); // another part's key stays
    EXPECT_EQ(layout::cardArtwork(layout::parseOptions(layout::optionsBytes(options))), artwork);

    const struct {
        const char* text;
        std::optional<int> halfPoints;
    } minimums[] = {{"6", 12}, {" 7.5 ", 15}, {"6.26", 13}, {"0.5", 1}, {"72", 144},
                    {"0", std::nullopt}, {"73", std::nullopt}, {"six", std::nullopt}, {"6pt", std::nullopt},
                    {"", std::nullopt}, {"nan", std::nullopt}};
    for (const auto& m : minimums)
        EXPECT_EQ(layout::parseShrinkMinimum(m.text), m.halfPoints) << m.text;
    EXPECT_EQ(layout::cardArtwork({}).shrink.minimumHalfPoints, 12); // 6 pt unless told
    EXPECT_EQ(layout::halfPointsText(13), "6.5");
}

TEST(CardArtwork, BackgroundBleedsOnAPageThatIsTheCard)
{
    const layout::Millimetres card {85, 55};
    layout::PrinterProfile profile;
    EXPECT_FALSE(layout::pageIsTheCard(profile, card)); // the printer's default paper
    profile.paper = *layout::parsePaper("CR80");
    EXPECT_TRUE(layout::pageIsTheCard(profile, card));
    profile.paper = *layout::parsePaper("A4");
    EXPECT_FALSE(layout::pageIsTheCard(profile, card));
    profile.paper = *layout::parsePaper("54x86");
    EXPECT_FALSE(layout::pageIsTheCard(profile, card)); // upright paper, card across
    profile.landscape = true;
    EXPECT_TRUE(layout::pageIsTheCard(profile, card));
}
