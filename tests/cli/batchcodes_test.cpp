// Codes on the card: printed through morvel-batch's print path into a PDF, rendered at
// 300 and 600 dpi as a scanner would see them, and read back by a decoder of their own.
#include "BatchTool.h"

#include "CardCode.h"
#include "CodeSettings.h"
#include "OptionsFile.h"
#include "SettingsFiles.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <map>

namespace {

namespace fs = std::filesystem;

// The service numbers, a name, a date: ASCII where the bar codes need it.
const std::string List = cp("К-1234;ИНЖЕНЕР;ОТД-Север;инж. Иван Петров Иванов;01.02.2020\r\n"
                            "AB-77;ТЕХНИК;Склад;МАРИЯ;\r\n");

class BatchCodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        writeFile(list, List);
        fs::create_directory(settings);
        const layout::CardLayout card;
        writeFile(settings / layout::PreferencesFileName, layout::preferencesBytes("RUSSIAN_CHARSET", card, ""));
        writeFile(settings / layout::DimensionsFileName, layout::dimensionsBytes(card));
    }

    // The code's box on page 1, and 3 mm around it, as pdftoppm renders it at `dpi`,
    // antialiased: an edge off the pixel grid shows as grey. (The decoder finds a Data
    // Matrix code among the card's texts only when shown the code alone.)
    QImage renderCode(const fs::path& pdf, layout::Symbology symbology, int dpi)
    {
        // The card's corner: 50 and 60 mm from the corner of a PDF printer's printable area.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QPointF margin = printer.pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
        const layout::CodeBox box = layout::defaultCodeBox({}, symbology, false);
        const auto pixels = [dpi](double mm) { return QString::number(static_cast<int>(mm * dpi / 25.4)); };
        const QString stem = qpath(dir / ("code-" + std::to_string(dpi)));
        QProcess::execute("pdftoppm", {"-png", "-gray", "-r", QString::number(dpi), "-f", "1", "-l", "1", "-x",
                                       pixels(margin.x() + 50 + box.x - 3), "-y", pixels(margin.y() + 60 + box.y - 3),
                                       "-W", pixels(box.width + 6), "-H", pixels(box.height + 6), "-singlefile",
                                       qpath(pdf), stem});
        return QImage(stem + ".png").convertToFormat(QImage::Format_Grayscale8);
    }

    QTemporaryDir temp;
    fs::path dir {temp.path().toStdString()};
    fs::path list = dir / "list.csv";
    fs::path settings = dir / "settings";
};

ZXing::Result decode(const QImage& image, ZXing::BarcodeFormat format)
{
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(image.bytesPerLine()));
    return ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format).setTryHarder(true));
}

// The lengths of the runs of dark and of light pixels along the row `y`, from the first
// dark pixel to the last; and whether any pixel there is neither black nor white.
struct Runs {
    std::vector<int> lengths;
    bool grey = false;
};
Runs runsAlong(const QImage& image, int y, int x0, int x1)
{
    Runs runs;
    const uchar* line = image.constScanLine(y);
    int first = x1, last = x0;
    for (int x = std::max(0, x0); x < std::min(image.width(), x1); ++x)
        if (line[x] < 128) {
            first = std::min(first, x);
            last = x;
        }
    for (int x = first; x <= last;) {
        if (line[x] != 0 && line[x] != 255)
            runs.grey = true;
        const bool dark = line[x] < 128;
        int end = x;
        while (end <= last && (line[end] < 128) == dark)
            ++end;
        runs.lengths.push_back(end - x);
        x = end;
    }
    return runs;
}

TEST_F(BatchCodes, EverySymbologyReadsBackAtWholePixelModules)
{
    const struct {
        const char* code;
        const char* field;
        ZXing::BarcodeFormat format;
        std::string expected; // UTF-8, as the decoder gives it
    } cases[] {
        {"qr", "{1}/{4}", ZXing::BarcodeFormat::QRCode, "К-1234/инж. Иван Петров Иванов"},
        {"datamatrix", "{1}/{4}", ZXing::BarcodeFormat::DataMatrix, "К-1234/инж. Иван Петров Иванов"},
        {"pdf417", "4", ZXing::BarcodeFormat::PDF417, "инж. Иван Петров Иванов"},
        {"aztec", "{3} {1}", ZXing::BarcodeFormat::Aztec, "ОТД-Север К-1234"},
        {"code128", "5", ZXing::BarcodeFormat::Code128, "01.02.2020"},
        {"code39", "{5}", ZXing::BarcodeFormat::Code39, "01.02.2020"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const fs::path pdf = dir / (std::string(c.code) + ".pdf");
        const BatchRun run = runBatch({"cards", qpath(list), "--rows", "1", "-o", qpath(pdf), "--dpi", "300",
                                       "--settings", qpath(settings), "--code", c.code, "--code-field", c.field});
        ASSERT_EQ(run.status, 0) << run.err;

        // The module the code was placed with at the printer's 300 dpi.
        const auto symbology = *layout::parseSymbology(c.code);
        layout::CodeSettings code;
        code.symbology = symbology;
        const auto encoded = output::encodeCode(symbology, cp1251::fromUtf8(c.expected));
        ASSERT_TRUE(encoded.symbol);
        const auto placed = output::placeCode(*encoded.symbol, output::previewCodeBox({}, code, {300, 300}));
        ASSERT_TRUE(placed);

        for (int dpi : {300, 600}) {
            SCOPED_TRACE(dpi);
            const QImage page = renderCode(pdf, symbology, dpi);
            ASSERT_FALSE(page.isNull());
            const ZXing::Result result = decode(page, c.format);
            ASSERT_TRUE(result.isValid());
            EXPECT_EQ(result.text(), c.expected);

            // Across the middle of the code: runs of whole modules, and no grey edge.
            const auto position = result.position();
            int x0 = page.width(), x1 = 0, y0 = page.height(), y1 = 0;
            for (const auto& corner : position) {
                x0 = std::min(x0, corner.x), x1 = std::max(x1, corner.x);
                y0 = std::min(y0, corner.y), y1 = std::max(y1, corner.y);
            }
            const int module = placed->modulePixels * dpi / 300;
            const Runs runs = runsAlong(page, (y0 + y1) / 2, x0 - 2 * module, x1 + 2 * module);
            ASSERT_FALSE(runs.lengths.empty());
            EXPECT_FALSE(runs.grey);
            EXPECT_EQ(*std::min_element(runs.lengths.begin(), runs.lengths.end()), module);
            for (int length : runs.lengths)
                EXPECT_EQ(length % module, 0) << length;
        }
    }
}

// A Data Matrix code prints square unless Card.ini asks for a rectangle; either reads
// back. Row 1's number and date take a rectangular size when one may be chosen.
TEST_F(BatchCodes, DataMatrixPrintsSquareUnlessARectangleIsAskedFor)
{
    for (const char* shape : {"", "code-shape=rectangle\n"}) {
        SCOPED_TRACE(shape);
        writeFile(settings / layout::CardOptionsFileName, std::string("code=datamatrix\ncode-field={1}/{5}\n") + shape);
        const fs::path pdf = dir / "datamatrix.pdf";
        const BatchRun run = runBatch({"cards", qpath(list), "--rows", "1", "-o", qpath(pdf), "--dpi", "300",
                                       "--settings", qpath(settings)});
        ASSERT_EQ(run.status, 0) << run.err;
        const QImage page = renderCode(pdf, layout::Symbology::DataMatrix, 600);
        const ZXing::Result result = decode(page, ZXing::BarcodeFormat::DataMatrix);
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(result.text(), "К-1234/01.02.2020");
        int x0 = page.width(), x1 = 0, y0 = page.height(), y1 = 0;
        for (const auto& corner : result.position()) {
            x0 = std::min(x0, corner.x), x1 = std::max(x1, corner.x);
            y0 = std::min(y0, corner.y), y1 = std::max(y1, corner.y);
        }
        if (*shape)
            EXPECT_GT(x1 - x0, 3 * (y1 - y0) / 2);
        else
            EXPECT_NEAR(x1 - x0, y1 - y0, 2);
    }
}

// What the check says of values the code cannot hold, from the settings file or the
// command line; a value it can hold is no problem.
TEST_F(BatchCodes, CheckNamesValuesTheCodeCannotHold)
{
    layout::Options card;
    layout::CodeSettings code;
    code.symbology = layout::Symbology::Code128;
    layout::setCodeSettings(card, code);
    layout::saveOptions(settings, card, layout::CardOptionsFileName);
    const QStringList check {"check", qpath(list), "--settings", qpath(settings)};

    // Field 1 from Card.ini: Cyrillic in row 1, ASCII in row 2.
    BatchRun run = runBatch(check);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "row 1: \"Код\" (К-1234) holds characters Code 128 cannot hold\n");

    // Row 2's date is empty.
    run = runBatch(check + QStringList {"--code-field", "5"});
    EXPECT_EQ(run.out, "row 2: \"Код\" is empty: no Code 128 to print\n");

    // A QR code of far more than it holds; the same in JSON.
    writeFile(list, cp("K-1;A;B;C D;") + std::string(8000, '7') + "\r\n");
    run = runBatch(check + QStringList {"--code", "qr", "--code-field", "{5}", "--format", "json"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("\"field\": \"Код\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("is too long for QR Code"), std::string::npos) << run.out;

    // A value that fits the code's symbology but not its box at this resolution.
    writeFile(list, cp("K-1;A;B;C D;") + std::string(1500, '7') + "\r\n");
    run = runBatch(check + QStringList {"--code", "qr", "--code-field", "5", "--dpi", "150"});
    EXPECT_NE(run.out.find("row 1: \"Код\" makes a QR Code too large for its box\n"), std::string::npos) << run.out;

    writeFile(list, List);
    run = runBatch(check + QStringList {"--code", "qr"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");

    expectFailure(runBatch(check + QStringList {"--code", "ean13"}), 2, "--code takes qr, datamatrix");
    expectFailure(runBatch(check + QStringList {"--code-field", "{9}"}), 2, "--code-field takes a field number");
}

} // namespace
