// A record's photo on the card: its fit in slot 7's box, where the preview and the
// printout draw it (and where they never do), and the check's photo problems.
#include "CardDrawing.h"
#include "Cp1251.h"
#include "Placement.h"
#include "PrintCheck.h"
#include "RecordingSurface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace output;
using Op = SurfaceCall::Op;

namespace {

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

constexpr int Russian = 204;

// An image that is only a size.
struct SizedImage : Image {
    SizedImage(std::int32_t w, std::int32_t h) : w(w), h(h) {}
    std::int32_t width() const override { return w; }
    std::int32_t height() const override { return h; }
    std::int32_t w, h;
};

CardTexts record()
{
    return {{cp("К-1234"), cp("ИНЖЕНЕР"), cp("Склад"), cp("Иван Петров Иванов"), cp("01.02.2020")}, cp("чл. 12")};
}

layout::PanelState panel(bool setupMode, int backSide)
{
    layout::PanelState state;
    state.SetupMode = setupMode;
    state.BackSide = backSide;
    state.PrnDpiX = state.PrnDpiY = 600;
    state.ImgDpiX = state.ImgDpiY = 96;
    return state;
}

bool drewText(const RecordingSurface& surface, const std::string& text)
{
    for (const auto& t : surface.texts())
        if (t.text == text)
            return true;
    return false;
}

} // namespace

namespace output {
void PrintTo(const Rect& r, std::ostream* os) { *os << r.left << "," << r.top << " " << r.width << "x" << r.height; }
void PrintTo(const CheckProblem& p, std::ostream* os)
{
    *os << "row " << p.row << " kind " << static_cast<int>(p.kind) << " slot " << p.slot << " " << p.detail;
}
} // namespace output

TEST(PhotoFit, ScaledToFitAspectKeptCentred)
{
    const FieldBox box {10, 20, 600, 728}; // 590 x 708
    const struct {
        std::int32_t w, h;
        Rect fitted;
    } cases[] = {
        {600, 800, {39, 20, 531, 708}},  // portrait: full height, centred across
        {800, 600, {10, 153, 590, 442}}, // landscape: full width, centred down (442.5 -> 442)
        {590, 708, {10, 20, 590, 708}},  // the box's own shape
        {59, 70, {10, 24, 590, 700}},    // small: scaled up
        {1, 10000, {304, 20, 1, 708}},   // a line of a photo keeps one pixel
        {10000, 1, {10, 373, 590, 1}},
        {0, 800, {10, 20, 0, 0}},        // no image, nothing to draw
        {600, -1, {10, 20, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const Rect fitted = fitImage(box, c.w, c.h);
        EXPECT_EQ(fitted, c.fitted);
        // An image already of the fitted size lands on the same pixels: a photo decoded
        // at its printed size is not moved or scaled again.
        if (fitted.width > 0) {
            EXPECT_EQ(fitImage(box, fitted.width, fitted.height), fitted);
        }
    }
    EXPECT_EQ(fitImage({10, 20, 10, 728}, 600, 800), (Rect {10, 20, 0, 0})); // an empty box
}

TEST(PhotoFit, ExactPixelsOfSlot7AtTheScreenAndThePrinter)
{
    // The default slot 7: 4 mm across, 11 mm down, 25 x 30 mm.
    const layout::CardLayout card;
    // Preview at 96 dpi: box 15..109 x 41..154 (94 x 113).
    ASSERT_EQ(fieldBox(card, layout::PhotoSlot, {96, 96}), (FieldBox {15, 41, 109, 154}));
    EXPECT_EQ(fitImage(fieldBox(card, layout::PhotoSlot, {96, 96}), 600, 800), (Rect {20, 41, 84, 113}));
    EXPECT_EQ(fitImage(fieldBox(card, layout::PhotoSlot, {96, 96}), 800, 600), (Rect {15, 62, 94, 70}));
    // Printed at 600 dpi, the card's corner 50 and 60 mm from the page's origin: box
    // T(54 x 600 / 25.4) = 1275 .. T(79 x 600 / 25.4) = 1866 across, 1677 .. 2385 down.
    const FieldBox printed = printedBox(card, layout::PhotoSlot, {600, 600});
    ASSERT_EQ(printed, (FieldBox {1275, 1677, 1866, 2385}));
    EXPECT_EQ(fitImage(printed, 600, 800), (Rect {1305, 1677, 531, 708}));
    EXPECT_EQ(fitImage(printed, 800, 600), (Rect {1275, 1809, 591, 443}));
    // A printer profile moves the box with the card.
    EXPECT_EQ(printedBox(card, layout::PhotoSlot, {600, 600}, {0, 0}), (FieldBox {94, 259, 685, 968}));
}

TEST(PhotoDrawing, ThePreviewShowsThePhotoInItsFrameInPrintModeOnly)
{
    const layout::CardLayout card;
    const SizedImage photo(600, 800);
    const FieldBox box = fieldBox(card, layout::PhotoSlot, {96, 96});
    const std::string sample = cp("СНИМКА");

    // Print mode: the photo where the sample text was, then the frame around it.
    RecordingSurface withPhoto;
    drawPreview(withPhoto, card, panel(false, 0), Russian, record(), -1, {}, &photo);
    ASSERT_EQ(withPhoto.images().size(), 1u);
    EXPECT_EQ(withPhoto.images()[0].target, fitImage(box, 600, 800));
    EXPECT_EQ(withPhoto.images()[0].image, &photo);
    EXPECT_FALSE(drewText(withPhoto, sample));
    const auto& calls = withPhoto.calls();
    const auto image = std::find_if(calls.begin(), calls.end(), [](const SurfaceCall& c) { return c.op == Op::DrawImage; });
    const auto frame = std::find_if(image, calls.end(), [](const SurfaceCall& c) { return c.op == Op::Polygon; });
    ASSERT_NE(frame, calls.end());
    EXPECT_EQ(frame->points, (std::vector<Point> {{15, 41}, {109, 41}, {109, 154}, {15, 154}}));
    EXPECT_EQ(withPhoto.polygons().size(), 7u); // every front box, as without a photo

    // No photo, setup mode and the back: the frame and its sample text as ever.
    const struct {
        const char* what;
        layout::PanelState state;
        const Image* photo;
        bool sampleText;
    } cases[] = {
        {"no photo", panel(false, 0), nullptr, true},
        {"setup mode", panel(true, 0), &photo, true},
        {"back", panel(false, 1), &photo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSurface surface;
        drawPreview(surface, card, c.state, Russian, record(), -1, {}, c.photo);
        EXPECT_TRUE(surface.images().empty());
        EXPECT_EQ(drewText(surface, sample), c.sampleText);
    }
}

TEST(PhotoDrawing, PrintedOnTheFrontInPrintModeWhenGiven)
{
    const layout::CardLayout card;
    const SizedImage portrait(600, 800);
    const SizedImage landscape(800, 600);

    RecordingSurface page;
    printCardSide(page, card, panel(false, 0), Russian, record(), {}, &portrait);
    ASSERT_EQ(page.images().size(), 1u);
    EXPECT_EQ(page.images()[0].target, (Rect {1305, 1677, 531, 708}));
    // Under the texts; the frame and the sample text never print.
    const auto& calls = page.calls();
    const auto image = std::find_if(calls.begin(), calls.end(), [](const SurfaceCall& c) { return c.op == Op::DrawImage; });
    EXPECT_EQ(std::count_if(calls.begin(), image, [](const SurfaceCall& c) { return c.op == Op::DrawText; }), 0);
    EXPECT_FALSE(drewText(page, cp("СНИМКА")));
    EXPECT_TRUE(page.polygons().empty());

    // The card where a profile puts it.
    RecordingSurface moved;
    printCardSide(moved, card, panel(false, 0), Russian, record(), {0, 0}, &landscape);
    ASSERT_EQ(moved.images().size(), 1u);
    EXPECT_EQ(moved.images()[0].target, fitImage({94, 259, 685, 968}, 800, 600));

    // Without a photo the page is the page printed before photos; setup mode and the
    // back never print one.
    RecordingSurface none;
    printCardSide(none, card, panel(false, 0), Russian, record());
    EXPECT_TRUE(none.images().empty());
    EXPECT_EQ(none.calls().size(), page.calls().size() - 1);
    for (const auto& state : {panel(true, 0), panel(false, 1), panel(true, 1)}) {
        RecordingSurface surface;
        printCardSide(surface, card, state, Russian, record(), {}, &portrait);
        EXPECT_TRUE(surface.images().empty());
    }
}

TEST(PhotoCheck, PhotoProblemsOfTheFrontsPrintedAfterEachCardsTexts)
{
    const layout::CardLayout card;
    std::vector<RowCard> cards {{2, record()}, {5, record()}, {7, record()}};
    cards[1].texts.cells[3] = "";
    std::vector<int> asked;
    const PhotoCheck photoCheck = [&](const RowCard& rowCard) -> std::optional<CheckProblem> {
        asked.push_back(rowCard.row);
        if (rowCard.row == 2)
            return std::nullopt;
        CheckProblem problem;
        problem.kind = rowCard.row == 5 ? CheckProblem::Kind::PhotoMissing : CheckProblem::Kind::PhotoUnreadable;
        problem.detail = rowCard.row == 5 ? cp("К-5") : cp("К-7.jpg");
        problem.reason = rowCard.row == 5 ? "" : "not a JPEG or PNG image";
        return problem;
    };
    RecordingSurface surface(1);
    const auto problems = checkCards(surface, card, Russian, {600, 600}, cards, Sides::Both, photoCheck);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], (CheckProblem {5, CheckProblem::Kind::NameEmpty, layout::SurnameSlot}));
    EXPECT_EQ(problems[1], (CheckProblem {5, CheckProblem::Kind::PhotoMissing, layout::PhotoSlot, cp("К-5")}));
    EXPECT_EQ(problems[2], (CheckProblem {7, CheckProblem::Kind::PhotoUnreadable, layout::PhotoSlot, cp("К-7.jpg"),
                                          "not a JPEG or PNG image"}));
    EXPECT_EQ(asked, (std::vector<int> {2, 5, 7}));

    EXPECT_EQ(cp1251::toUtf8(problemText(problems[1])), "row 5: no photo \"К-5\" in the photo folder");
    EXPECT_EQ(cp1251::toUtf8(problemText(problems[2])), "row 7: the photo К-7.jpg cannot be read (not a JPEG or PNG image)");
    EXPECT_EQ(cp1251::toUtf8(problemTextBg(problems[1])), "Ред 5: няма снимка \"К-5\" в папката със снимки.");
    EXPECT_EQ(cp1251::toUtf8(problemTextBg(problems[2])),
              "Ред 7: снимката не може да бъде прочетена: К-7.jpg (not a JPEG or PNG image).");
    EXPECT_EQ(cp1251::toUtf8(unreadablePhotoMessage(cp("К-7.jpg"))), "Снимката не може да бъде прочетена: К-7.jpg");

    // Backs alone carry no photo to check.
    asked.clear();
    EXPECT_EQ(checkCards(surface, card, Russian, {600, 600}, cards, Sides::Back, photoCheck).size(), 1u);
    EXPECT_TRUE(asked.empty());
}
