// Photos through the print path: printed in slot 7's box on the fronts when asked,
// embedded once per page at the printer's pixels (JPEG sources as JPEG), never on backs,
// in setup mode or when not asked; and the check before printing naming the rows whose
// photo is missing or cannot be read. The PDF is read back with pdfimages and pdftoppm.
#include "CardCheck.h"
#include "CardPrinting.h"
#include "Cp1251.h"
#include "Errors.h"
#include "PageSetup.h"
#include "QtPrintJob.h"

#include "PhotoFiles.h"
#include "../cli/PdfPages.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Resolution = 600;
constexpr double ToleranceMm = 0.1;
constexpr double MmPerPixel = 25.4 / Resolution;

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

output::CardTexts record(const char* serviceNumber)
{
    return {{cp(serviceNumber), cp("ШОФЬОР"), cp("Склад"), cp("Иван Петров Иванов"), cp("01.02.2020")}, cp("чл. 70")};
}

// A picture in one colour, the kind a page can be searched for.
QImage plain(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

bool green(QRgb c) { return qGreen(c) > 100 && qRed(c) < 80 && qBlue(c) < 80; }
bool magenta(QRgb c) { return qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 80; }

// The millimetres of a page's pixels of one colour, from the paper's corner.
struct AreaMm {
    double left = 0, top = 0, right = 0, bottom = 0;
};
std::optional<AreaMm> areaOf(const QString& pdf, int page, const std::function<bool(QRgb)>& colour)
{
    const QString stem = pdf + "-page" + QString::number(page);
    QProcess::execute("pdftoppm", {"-png", "-r", QString::number(Resolution), "-f", QString::number(page), "-l",
                                   QString::number(page), "-singlefile", pdf, stem});
    const QImage image(stem + ".png");
    EXPECT_FALSE(image.isNull());
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (colour(line[x])) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    }
    if (right < 0)
        return std::nullopt;
    return AreaMm {left * MmPerPixel, top * MmPerPixel, right * MmPerPixel, bottom * MmPerPixel};
}

class PhotoPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable("pdfimages").isEmpty()) << "pdfimages (poppler-utils) is needed";
        photos = dir.filePath("photos").toStdString();
        fs::create_directory(photos);
        writeBytes(photos / "К-5000.jpg", jpeg(plain(600, 800, QColor(0, 160, 0))));    // portrait
        writeBytes(photos / "к-5001.png", png(plain(800, 600, QColor(200, 0, 200))));  // landscape
        writeBytes(photos / "К-5003.jpg", QByteArray("\xFF\xD8\xFF\xE0 cut short", 14)); // damaged
        // The card is the page: its corner at the paper's corner, on a CR80 card.
        profile.origin = layout::PageOrigin::Paper;
        profile.offset = {0, 0};
        profile.paper = {layout::PaperKind::CR80, 85.6, 54};
    }

    // Prints the pages to a PDF at 600 dpi through the print path.
    QString print(const char* name, std::vector<output::PrintPage> pages, bool printPhotos, bool setupMode = false)
    {
        const QString pdf = dir.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(Resolution);
        applyPageSetup(printer, profile, false);
        CardPrintRequest request;
        request.layout = card;
        request.charset = 204;
        request.setupMode = setupMode;
        request.profile = profile;
        request.dpi = printerResolution(printer);
        request.pages = std::move(pages);
        request.printPhotos = printPhotos;
        request.photoFolder = photos;
        {
            QtPrintJob job(printer);
            EXPECT_FALSE(printCards(job, request).cancelled);
        }
        if (const char* keep = std::getenv("MORVEL_SAVE_PICTURES"))
            QFile::copy(pdf, QString::fromLocal8Bit(keep) + "/" + name);
        return pdf;
    }

    // Where the print path must put a photo of this size: fitted in slot 7's box.
    AreaMm expectedArea(int width, int height) const
    {
        const output::Rect r = output::fitImage(
            output::printedBox(card, layout::PhotoSlot, {Resolution, Resolution}, {0, 0}), width, height);
        return {r.left * MmPerPixel, r.top * MmPerPixel, (r.left + r.width) * MmPerPixel,
                (r.top + r.height) * MmPerPixel};
    }

    void expectPhotoAt(const QString& pdf, int page, const std::function<bool(QRgb)>& colour, AreaMm expected)
    {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto area = areaOf(pdf, page, colour);
        ASSERT_TRUE(area);
        EXPECT_NEAR(area->left, expected.left, ToleranceMm);
        EXPECT_NEAR(area->top, expected.top, ToleranceMm);
        EXPECT_NEAR(area->right, expected.right, ToleranceMm);
        EXPECT_NEAR(area->bottom, expected.bottom, ToleranceMm);
        // Inside slot 7's box: 4 to 29 mm across, 11 to 41 mm down.
        const double x = card.FieldX[layout::PhotoSlot], y = card.FieldY[layout::PhotoSlot];
        EXPECT_GE(area->left, x - ToleranceMm);
        EXPECT_GE(area->top, y - ToleranceMm);
        EXPECT_LE(area->right, x + card.FieldW[layout::PhotoSlot] + ToleranceMm);
        EXPECT_LE(area->bottom, y + card.FieldH[layout::PhotoSlot] + ToleranceMm);
    }

    QTemporaryDir dir;
    fs::path photos;
    layout::CardLayout card;
    layout::PrinterProfile profile;
};

} // namespace

TEST_F(PhotoPrint, PhotosPrintInSlot7OnTheFrontsWhenAsked)
{
    const QString pdf = print("photos.pdf",
                              {{record("К-5000"), false}, {record("К-5000"), true}, {record(" К-5001 "), false},
                               {record("К-5002"), false}, {record("К-5003"), false}},
                              true);
    // One image on each front that has a photo, at the printer's own pixels (600 pixels
    // an inch: scaled once, to the device), a JPEG source kept as JPEG and a PNG one
    // lossless; none on the back, for the missing photo or for the damaged one.
    const auto images = readPdfImages(pdf);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].page, 1);
    EXPECT_EQ(images[0].width, 531);
    EXPECT_EQ(images[0].height, 709);
    EXPECT_EQ(images[0].encoding, "jpeg");
    EXPECT_EQ(images[1].page, 3);
    EXPECT_EQ(images[1].width, 591);
    EXPECT_EQ(images[1].height, 443);
    EXPECT_EQ(images[1].encoding, "image");
    for (const auto& image : images) {
        EXPECT_EQ(image.ppiX, Resolution);
        EXPECT_EQ(image.ppiY, Resolution);
    }
    expectPhotoAt(pdf, 1, green, expectedArea(600, 800));
    expectPhotoAt(pdf, 3, magenta, expectedArea(800, 600));
    // The photo is centred across a 25 mm box: 1.25 mm on either side.
    EXPECT_NEAR(expectedArea(600, 800).left, 4 + 1.27, 0.05);
}

TEST_F(PhotoPrint, NoPhotoPrintsUnlessAskedNorInSetupMode)
{
    EXPECT_TRUE(readPdfImages(print("without.pdf", {{record("К-5000"), false}}, false)).empty());
    EXPECT_TRUE(readPdfImages(print("setup.pdf", {{record("К-5000"), false}}, true, true)).empty());
}

TEST_F(PhotoPrint, AFolderThatCannotBeListedStopsTheJob)
{
    photos = photos / "none";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("none.pdf"));
    CardPrintRequest request;
    request.pages = {{record("К-5000"), false}};
    request.printPhotos = true;
    request.photoFolder = photos;
    QtPrintJob job(printer);
    EXPECT_THROW(printCards(job, request), base::AppError);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.pdf")));
}

TEST_F(PhotoPrint, TheCheckNamesRowsWhosePhotoIsMissingOrUnreadable)
{
    const std::vector<output::RowCard> cards {
        {1, record("К-5000")}, {2, record("К-5001")}, {3, record("К-5002")}, {4, record("К-5003")}, {5, record("../К-5000")}};
    const auto problems = checkBeforePrinting(card, 204, {Resolution, Resolution}, cards, output::Sides::Both, photos);
    std::vector<std::string> lines;
    for (const auto& problem : problems)
        lines.push_back(cp1251::toUtf8(output::problemText(problem)));
    EXPECT_EQ(lines, (std::vector<std::string> {
                         "row 3: no photo \"К-5002\" in the photo folder",
                         "row 4: the photo К-5003.jpg cannot be read (the image is cut short)",
                         "row 5: no photo \"../К-5000\" in the photo folder",
                     }));
    // Without photos to print, or printing backs only, nothing about photos.
    EXPECT_TRUE(checkBeforePrinting(card, 204, {Resolution, Resolution}, cards, output::Sides::Both).empty());
    EXPECT_TRUE(checkBeforePrinting(card, 204, {Resolution, Resolution}, cards, output::Sides::Back, photos).empty());
    EXPECT_THROW(checkBeforePrinting(card, 204, {Resolution, Resolution}, cards, output::Sides::Front, photos / "none"),
                 base::AppError);
}
