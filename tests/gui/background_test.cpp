// The artwork behind the texts through the print path and the preview: one image object
// in the PDF however many cards, the card's outline filled (the whole page on a card
// printer's page), the texts over it, and a file that cannot be read named by the check
// and left out of the job. PDFs are read back with pdfimages and pdftoppm.
#include "CardBackground.h"
#include "CardCheck.h"
#include "CardPrinting.h"
#include "Cp1251.h"
#include "QtSurface.h"

#include "PdfJob.h"
#include "PhotoFiles.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr int Resolution = 300;

// Card texts are stored as Windows-1251 bytes, so every literal is converted from UTF-8 here; the
// requests and checks below pass 204 alongside these texts.
std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

// Only the first field changes with `i`, so each of a hundred cards differs from the others while
// all of them share the same artwork.
output::CardTexts record(int i)
{
    return {{cp("К-") + std::to_string(i), cp("ШОФЬОР"), cp("Склад"), cp("Иван Петров Иванов"), cp("01.02.2020")},
            cp("чл. 70")};
}

// The thresholds are loose so that (220, 0, 220) still counts after PNG or PDF encoding and
// anti-aliased rendering. The green (0, 200, 0) of the halves test fails on its red channel.
bool magenta(QRgb c) { return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 80; }
// A pixel counts as text when all three channels are below 100; the magenta background fails this
// on red and blue.
bool dark(QRgb c) { return qRed(c) < 100 && qGreen(c) < 100 && qBlue(c) < 100; }

QImage plain(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The distinct image objects of a PDF, and how often they are drawn.
struct PdfImageUse {
    int objects = 0;
    int drawn = 0;
};
// Reads `pdfimages -list` and skips its two header lines. Each remaining row with at least 14
// fields and type "image" is one drawing, and its field 10 goes into a set, so repeated drawings
// of one object count once. For example, 100 cards sharing one background give 100 rows with one
// object number, which yields {1, 100}. If the tool is absent or times out, the output is empty
// and the result is {0, 0}, alongside the failed expectation.
PdfImageUse imageUse(const QString& pdf)
{
    QProcess process;
    process.start("pdfimages", {"-list", pdf});
    EXPECT_TRUE(process.waitForFinished(60000)) << "pdfimages (poppler-utils) is needed";
    QSet<QString> objects;
    int drawn = 0;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].simplified().split(' ');
        if (f.size() >= 14 && f[2] == "image") {
            objects.insert(f[10]);
            ++drawn;
        }
    }
    return {static_cast<int>(objects.size()), drawn};
}

// `-singlefile` makes pdftoppm write exactly `stem + ".png"`, with no page suffix. The conversion
// to RGB32 lets `pixel()` be compared through the same predicates. If rendering failed, the image
// is null.
QImage pageImage(const QString& pdf, int page)
{
    const QString stem = pdf + "-page" + QString::number(page);
    QProcess::execute("pdftoppm", {"-png", "-r", QString::number(Resolution), "-f", QString::number(page), "-l",
                                   QString::number(page), "-singlefile", pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_RGB32);
}

class Backgrounds : public ::testing::Test {
protected:
    // Writes three backgrounds into a fresh folder for each test: a card-sized magenta PNG, a
    // magenta SVG, and a 19-byte file holding a PNG signature and then text. The profile measures
    // the page from the paper's corner, 10 mm in on A4, and the A4 test's millimetre coordinates
    // rely on that.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        art = dir.filePath("art").toStdString();
        fs::create_directory(art);
        writeBytes(art / "магента.png", png(plain(856, 540, QColor(220, 0, 220))));
        writeBytes(art / "band.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
                                     "<rect width='200' height='100' fill='#dc00dc'/></svg>");
        writeBytes(art / "broken.png", QByteArray("\x89PNG\r\n\x1a\n cut short", 19));
        profile.origin = layout::PageOrigin::Paper;
        profile.offset = {10, 10};
        profile.paper = {layout::PaperKind::A4, 210, 297};
    }

    // Builds a request of `cards` pages and sets only the front background, slot 0. An empty
    // `front` leaves that path empty, so the job has no background. The outcome is copied out only
    // when a pointer is given.
    QString print(const char* name, int cards, const std::string& front, PrintOutcome* outcome = nullptr)
    {
        const QString pdf = dir.filePath(name);
        CardPrintRequest request;
        request.charset = 204;
        for (int i = 0; i < cards; ++i)
            request.pages.push_back({record(i), false});
        request.artwork.backgrounds[0] = front.empty() ? std::string() : (art / front).string();
        const PrintOutcome done = printToPdf(pdf, Resolution, profile, request);
        if (outcome)
            *outcome = done;
        return pdf;
    }

    QTemporaryDir dir;
    fs::path art;
    layout::PrinterProfile profile;
};

} // namespace

// Both formats are printed to the same file name, each run replacing the last, and each must
// produce one shared object drawn once per card.
TEST_F(Backgrounds, OneImageObjectForAHundredCards)
{
    for (const char* file : {"магента.png", "band.svg"}) {
        const PdfImageUse use = imageUse(print("hundred.pdf", 100, file));
        EXPECT_EQ(use.objects, 1) << file;
        EXPECT_EQ(use.drawn, 100) << file;
    }
    EXPECT_EQ(imageUse(print("none.pdf", 3, {})).drawn, 0);
}

TEST_F(Backgrounds, FillsTheCardUnderItsTextsAndThePageThatIsTheCard)
{
    // On A4 the card's outline, 10 mm from the paper's corner: 85 x 55 mm.
    const QImage a4 = pageImage(print("a4.pdf", 1, "band.svg"), 1);
    // Converts millimetres to pixels at `Resolution`, truncating: 94 mm gives 94 * 300 / 25.4 =
    // 1110.2, so pixel 1110.
    const auto at = [](double mm) { return static_cast<int>(mm * Resolution / 25.4); };
    // The card spans 10 to 95 mm across and 10 to 65 mm down, and these four points lie 1 mm
    // inside or outside two opposite corners.
    EXPECT_TRUE(magenta(a4.pixel(at(11), at(11))));
    EXPECT_TRUE(magenta(a4.pixel(at(94), at(64))));
    EXPECT_FALSE(magenta(a4.pixel(at(9), at(9))));
    EXPECT_FALSE(magenta(a4.pixel(at(96), at(66))));
    // The job title's text lies over the background: dark pixels inside its box.
    const layout::CardLayout card;
    bool textShows = false;
    // Scans field 1's box, shifted by the 10 mm offset and begun 0.4 mm above its top, for any
    // dark pixel.
    for (int y = at(10 + card.FieldY[1] - 0.4); y < at(10 + card.FieldY[1] + card.FieldH[1]); ++y)
        for (int x = at(10 + card.FieldX[1]); x < at(10 + card.FieldX[1] + card.FieldW[1]); ++x)
            textShows = textShows || dark(a4.pixel(x, y));
    EXPECT_TRUE(textShows);

    // On a card printer's CR80 page the background bleeds to every edge of the page.
    profile.offset = {0, 0};
    // The profile change lasts only for this test, since the fixture is built again for each one.
    // A zero offset on a CR80 page puts the card on the whole page, so all four corner pixels must
    // be magenta.
    profile.paper = {layout::PaperKind::CR80, 85.6, 54};
    const QImage cr80 = pageImage(print("cr80.pdf", 1, "магента.png"), 1);
    for (const QPoint corner : {QPoint(0, 0), QPoint(cr80.width() - 1, 0), QPoint(0, cr80.height() - 1),
                                QPoint(cr80.width() - 1, cr80.height() - 1)})
        EXPECT_TRUE(magenta(cr80.pixel(corner))) << corner.x() << "," << corner.y();
}

TEST_F(Backgrounds, PreviewDrawsItUnderTheTexts)
{
    const layout::CardLayout card;
    layout::PanelState panel;
    panel.ImgDpiX = panel.ImgDpiY = 96;
    // The background is loaded at exactly the preview's pixel size at 96 dpi, so it can be drawn
    // without scaling.
    const output::ImageSize size = output::previewImageSize(card, output::imageDpi(panel));
    const BackgroundLoad background = loadBackground(art / "band.svg", QSize(size.width, size.height));
    ASSERT_TRUE(background.loaded()) << background.reason;
    QImage image = QtSurface::previewImage(size.width, size.height, 96, 96);
    {
        QPainter painter(&image);
        QtSurface surface(painter);
        output::SideArt side;
        // `side` only points into `background`, which outlives the painter block where the drawing
        // happens.
        side.background = background.image.get();
        output::drawPreview(surface, card, panel, 204, record(1), -1, {}, nullptr, side);
    }
    // Pixels one in from two opposite corners are checked, so the background must cover the whole
    // preview image.
    EXPECT_TRUE(magenta(image.pixel(1, 1)));
    EXPECT_TRUE(magenta(image.pixel(size.width - 2, size.height - 2)));
    const output::FieldBox box = output::fieldBox(card, 1, output::imageDpi(panel));
    int darkPixels = 0;
    // The count starts two rows above the field box and must exceed 20, so a stray edge pixel
    // cannot pass for text.
    for (int y = box.top - 2; y < box.bottom; ++y)
        for (int x = box.left + 1; x < box.right; ++x)
            darkPixels += dark(image.pixel(x, y));
    EXPECT_GT(darkPixels, 20) << "the text is drawn over the background";
}

TEST_F(Backgrounds, CoversTheAreaWithItsAspectKept)
{
    // A 2:1 picture, left half magenta and right half green, on a card-shaped area: the
    // middle is kept, both halves show, cut evenly.
    QImage halves(400, 200, QImage::Format_RGB32);
    halves.fill(QColor(0, 200, 0));
    QPainter(&halves).fillRect(0, 0, 200, 200, QColor(220, 0, 220));
    writeBytes(art / "halves.png", png(halves));
    // Cover scaling of 400x200 into 300x200 takes the larger factor, max(0.75, 1) = 1, then crops
    // 50 pixels from each side. The magenta half therefore ends at x = 150, so x = 140 is magenta
    // and x = 160 is green.
    const BackgroundLoad load = loadBackground(art / "halves.png", QSize(300, 200));
    ASSERT_TRUE(load.loaded()) << load.reason;
    EXPECT_EQ(load.image->image().size(), QSize(300, 200));
    EXPECT_TRUE(magenta(load.image->image().pixel(140, 100)));
    EXPECT_FALSE(magenta(load.image->image().pixel(160, 100)));
}

TEST_F(Backgrounds, OneThatCannotBeReadIsNamedAndLeftOut)
{
    layout::CardArtwork artwork;
    artwork.backgrounds[0] = (art / "broken.png").string();
    artwork.backgrounds[1] = (art / "missing.svg").string();
    const std::vector<output::RowCard> cards {{1, record(1)}};
    // Both sides are asked for here, and the front's problem comes first, ahead of the back's.
    const auto problems = checkBeforePrinting({}, 204, {Resolution, Resolution}, cards, output::Sides::Both,
                                              std::nullopt, {}, artwork);
    ASSERT_GE(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, output::CheckProblem::Kind::BackgroundUnreadable);
    EXPECT_EQ(cp1251::toUtf8(output::problemText(problems[0])).rfind("the front's background " + artwork.backgrounds[0]
                                                                         + " cannot be read (",
                                                                     0),
              0u);
    EXPECT_EQ(cp1251::toUtf8(output::problemText(problems[1])).rfind("the back's background", 0), 0u);
    EXPECT_NE(cp1251::toUtf8(output::problemTextBg(problems[1])).find("Фонът на гърба не може да бъде прочетен"),
              std::string::npos);
    // The front side only: the back's is not asked for.
    EXPECT_EQ(checkBeforePrinting({}, 204, {Resolution, Resolution}, cards, output::Sides::Front, std::nullopt, {}, artwork)
                  .front()
                  .slot,
              -1);

    // With two cards and an unreadable front, the job still prints, but the outcome names the
    // background once and the PDF draws no image.
    PrintOutcome outcome;
    const QString pdf = print("broken.pdf", 2, "broken.png", &outcome);
    ASSERT_EQ(outcome.backgroundsLeftOut.size(), 1u);
    EXPECT_EQ(outcome.backgroundsLeftOut[0].kind, output::CheckProblem::Kind::BackgroundUnreadable);
    EXPECT_EQ(imageUse(pdf).drawn, 0);
}

// An SVG is given to Qt SVG only within its limits, counted before Qt SVG reads it: one
// beyond them is unreadable with the reason, as the check names it. Within them, and at
// the limit itself, it is drawn.
TEST_F(Backgrounds, AnSvgBeyondItsLimitsIsRefusedWithTheReason)
{
    // Every document already holds two elements, the root and the rectangle, before `inside` is
    // added. `doctype` goes in front of the root.
    const auto svg = [](const std::string& inside, const std::string& doctype = {}) {
        return doctype + "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'>"
               "<rect width='200' height='100' fill='#dc00dc'/>" + inside + "</svg>";
    };
    const auto groups = [](std::int64_t n) {
        std::string many;
        for (std::int64_t i = 0; i < n; ++i)
            many += "<g/>";
        return many;
    };
    // The root and the rectangle are two elements of the limit.
    const auto write = [](const fs::path& file, const std::string& text) {
        writeBytes(file, QByteArray::fromStdString(text));
    };
    // MaxSvgElements - 2 groups plus those two elements is exactly the limit, which loads; one
    // more group goes past it.
    write(art / "at-the-limit.svg", svg(groups(MaxSvgElements - 2)));
    write(art / "one-more.svg", svg(groups(MaxSvgElements - 1)));
    // Few bytes, many elements: an entity of 1 000 elements named 200 times.
    std::string references;
    for (int i = 0; i < 200; ++i)
        references += "&k;";
    // The file is small, but the entity references expand to 200 × 1000 = 200 000 groups, so the
    // count must include expanded entities.
    write(art / "entities.svg", svg(references, "<!DOCTYPE svg [<!ENTITY k \"" + groups(1000) + "\">]>"));
    // A comment of MaxSvgBytes spaces alone already reaches the byte limit, and the surrounding
    // markup takes the file past it.
    write(art / "large.svg", svg("<!--" + std::string(MaxSvgBytes, ' ') + "-->"));
    // The gzip signature followed by zeros is refused as compressed SVG without being
    // decompressed.
    write(art / "packed.svgz", std::string("\x1F\x8B\x08\x00", 4) + std::string(60, '\0'));

    const QSize area(300, 200);
    EXPECT_TRUE(loadBackground(art / "at-the-limit.svg", area).loaded());
    const struct {
        const char* file;
        std::string reason;
    } refused[] {
        {"one-more.svg", "an SVG image of more than 100000 elements"},
        {"entities.svg", "an SVG image of more than 100000 elements"},
        {"large.svg", "an SVG image larger than 16 MB"},
        {"packed.svgz", "a compressed SVG image (.svgz): save it as plain SVG"},
    };
    for (const auto& r : refused) {
        const BackgroundLoad load = loadBackground(art / r.file, area);
        EXPECT_FALSE(load.loaded()) << r.file;
        EXPECT_EQ(load.reason, r.reason) << r.file;
    }

    // The check's problem text carries the load's reason verbatim, in parentheses after the path.
    layout::CardArtwork artwork;
    artwork.backgrounds[0] = (art / "one-more.svg").string();
    const std::vector<output::RowCard> cards {{1, record(1)}};
    const auto problems = checkBeforePrinting({}, 204, {Resolution, Resolution}, cards, output::Sides::Front,
                                              std::nullopt, {}, artwork);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(cp1251::toUtf8(output::problemText(problems[0])),
              "the front's background " + artwork.backgrounds[0]
                  + " cannot be read (an SVG image of more than 100000 elements)");
}
