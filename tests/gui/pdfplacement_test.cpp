// A printed card lands on paper at the millimetres of its layout: cards are printed to
// PDF through the Qt surface, and the texts' positions are read back with pdftotext.
// Positions count from the corner of the printable area (the page's drawing surface),
// 50 mm across and 60 mm down plus the field, plus the centring offset.
#include "CardDrawing.h"
#include "CardPrinting.h"
#include "Cp1251.h"
#include "PageSetup.h"
#include "Placement.h"
#include "QtPrintJob.h"
#include "QtSurface.h"

#include "../cli/PdfPages.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

namespace {

constexpr double PointsPerMm = 72.0 / 25.4;
constexpr double ToleranceMm = 0.1;
constexpr int Resolution = 600;

std::string cp(const char* utf8) { return cp1251::fromUtf8(utf8); }

// Passes every call on to the Qt surface and keeps the widths it measured.
class MeasuringSurface : public output::Surface {
public:
    explicit MeasuringSurface(output::Surface& target) : target_(target) {}
    std::map<std::string, std::int64_t> widths;

    void setFontFace(const std::string& face) override { target_.setFontFace(face); }
    void setFontCharset(int code) override { target_.setFontCharset(code); }
    void setFontSize(int points) override { target_.setFontSize(points); }
    void setFontBold(bool bold) override { target_.setFontBold(bold); }
    void setTextColor(output::Rgb color) override { target_.setTextColor(color); }
    std::int64_t measureText(std::string_view text, std::int64_t enough) override
    {
        return widths[std::string(text)] = target_.measureText(text, enough);
    }
    void drawText(output::Point at, std::string_view text) override { target_.drawText(at, text); }
    void setPenColor(output::Rgb color) override { target_.setPenColor(color); }
    void setPenStyle(output::PenStyle style) override { target_.setPenStyle(style); }
    void setPenWidth(std::int32_t pixels) override { target_.setPenWidth(pixels); }
    void setClearBrush() override { target_.setClearBrush(); }
    void drawPolygon(std::span<const output::Point> points) override { target_.drawPolygon(points); }
    void moveTo(output::Point to) override { target_.moveTo(to); }
    void lineTo(output::Point to) override { target_.lineTo(to); }
    void drawImage(output::Rect target, const output::Image& image) override { target_.drawImage(target, image); }
    void fillRects(std::span<const output::Rect> targets, output::Rgb color) override
    {
        target_.fillRects(targets, color);
    }
    void setFontHalfPoints(int halfPoints) override { target_.setFontHalfPoints(halfPoints); }

private:
    output::Surface& target_;
};

struct Word {
    double xMin, yMin, xMax, yMax; // points, from the page's top-left corner
};

// The words of the first page, as pdftotext places them.
std::map<QString, Word> readWords(const QString& pdf)
{
    QProcess process;
    process.start("pdftotext", {"-bbox", pdf, "-"});
    EXPECT_TRUE(process.waitForFinished(30000));
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::map<QString, Word> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words[m.captured(5)] = {m.captured(1).toDouble(), m.captured(2).toDouble(),
                                m.captured(3).toDouble(), m.captured(4).toDouble()};
    }
    return words;
}

QImage renderPage(const QString& pdf, int dpi)
{
    const QString stem = pdf + "-page";
    QProcess::execute("pdftoppm", {"-png", "-gray", "-r", QString::number(dpi), "-singlefile", pdf, stem});
    return QImage(stem + ".png");
}

struct PrintedCard {
    QString pdf;
    QPointF originMm; // corner of the printable area on the paper
    std::map<std::string, std::int64_t> widths;
};

class PdfPlacement : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty())
            << "pdftotext (poppler-utils) is needed";
    }

    PrintedCard print(const char* name, const layout::PanelState& state, const output::CardTexts& record)
    {
        PrintedCard printed;
        printed.pdf = dir.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed.pdf);
        printer.setResolution(Resolution);
        printed.originMm = printer.pageLayout().paintRect(QPageLayout::Millimeter).topLeft();

        layout::PanelState panel = state;
        panel.PrnDpiX = printer.logicalDpiX();
        panel.PrnDpiY = printer.logicalDpiY();
        QPainter painter(&printer);
        QtSurface surface(painter);
        MeasuringSurface measuring(surface);
        output::printCardSide(measuring, card, panel, 204, record);
        painter.end();
        printed.widths = measuring.widths;

        if (const char* keep = std::getenv("MORVEL_SAVE_PICTURES"))
            QFile::copy(printed.pdf, QString::fromLocal8Bit(keep) + "/" + name);
        return printed;
    }

    // Checks where a slot's text starts: its first word's left edge and top.
    void expectTextAt(const PrintedCard& printed, const std::map<QString, Word>& words, int slot,
                      const std::string& text)
    {
        SCOPED_TRACE(::testing::Message() << "slot " << slot << ": " << cp1251::toUtf8(text));
        const QString unicode = QString::fromStdU16String(cp1251::toUtf16(text));
        const QString first = unicode.section(' ', 0, 0);
        const auto found = words.find(first);
        ASSERT_NE(found, words.end());
        const Word& word = found->second;

        ASSERT_TRUE(printed.widths.count(text));
        const std::int64_t width = printed.widths.at(text);
        const std::int64_t boxWidth = output::boxWidth(card, slot, Resolution);
        const std::int64_t offset = std::max<std::int64_t>((boxWidth - width) / 2, 47);
        const double leftMm = printed.originMm.x() + 50 + card.FieldX[slot] + offset * 25.4 / Resolution;
        const double topMm = printed.originMm.y() + 60 + card.FieldY[slot] - 0.4;
        EXPECT_NEAR(word.xMin / PointsPerMm, leftMm, ToleranceMm);
        EXPECT_NEAR(word.yMin / PointsPerMm, topMm, ToleranceMm);
        // The measured width is the width drawn, so the centring holds on paper.
        if (!unicode.contains(' ')) {
            EXPECT_NEAR((word.xMax - word.xMin) / PointsPerMm, width * 25.4 / Resolution, ToleranceMm);
        }
    }

    QTemporaryDir dir;
    layout::CardLayout card;
    const output::CardTexts record {
        {cp("К-1234"), cp("ИНЖЕНЕР"), cp("ОТД-Север"), cp("инж. Иван Петров Иванов"),
         cp("01.02.2020г.")},
        cp("чл. 12")};
};

layout::PanelState panelFor(bool setupMode, int backSide)
{
    layout::PanelState panel;
    panel.SetupMode = setupMode;
    panel.BackSide = backSide;
    return panel;
}

// Darkest grey within `reach` pixels of a point, along one axis.
int darkestAround(const QImage& page, int x, int y, int dx, int dy, int reach)
{
    int darkest = 255;
    for (int k = -reach; k <= reach; ++k)
        darkest = std::min(darkest, qGray(page.pixel(x + k * dx, y + k * dy)));
    return darkest;
}

TEST_F(PdfPlacement, OriginIsTheCornerOfThePrintableArea)
{
    const PrintedCard printed = print("sample-front.pdf", panelFor(true, 0), record);
    // Qt's PDF pages have margins, so the page origin and the paper corner differ.
    EXPECT_GT(printed.originMm.x(), 1);
    EXPECT_GT(printed.originMm.y(), 1);
}

TEST_F(PdfPlacement, SampleFrontTextsAndOutline)
{
    const PrintedCard printed = print("sample-front.pdf", panelFor(true, 0), record);
    const auto words = readWords(printed.pdf);
    for (int slot = 0; slot <= 5; ++slot)
        expectTextAt(printed, words, slot, layout::SampleText()[slot]);
    EXPECT_EQ(words.count(QString::fromUtf8("чл.")), 0u);    // the back's text
    EXPECT_EQ(words.count(QString::fromUtf8("СНИМКА")), 0u); // the photo is never printed

    // The outline runs from 50, 60 mm to 135, 115 mm of the printable area.
    const int dpi = 300;
    const QImage page = renderPage(printed.pdf, dpi);
    ASSERT_FALSE(page.isNull());
    auto px = [&](double mm) { return static_cast<int>(mm * dpi / 25.4); };
    const double ox = printed.originMm.x(), oy = printed.originMm.y();
    const int midY = px(oy + 60 + 27.5), midX = px(ox + 50 + 42.5);
    const int mm1 = px(1);
    struct Edge { int x, y, dx, dy; };
    const Edge edges[] {
        {px(ox + 50), midY, 1, 0}, {px(ox + 135), midY, 1, 0},  // left, right
        {midX, px(oy + 60), 0, 1}, {midX, px(oy + 115), 0, 1},  // top, bottom
    };
    for (const auto& e : edges) {
        SCOPED_TRACE(::testing::Message() << e.x << ", " << e.y);
        EXPECT_LT(darkestAround(page, e.x, e.y, e.dx, e.dy, 2), 64);
        EXPECT_EQ(qGray(page.pixel(e.x - mm1 * e.dx, e.y - mm1 * e.dy)), 255);
        EXPECT_EQ(qGray(page.pixel(e.x + mm1 * e.dx, e.y + mm1 * e.dy)), 255);
    }
    if (const char* keep = std::getenv("MORVEL_SAVE_PICTURES"))
        page.save(QString::fromLocal8Bit(keep) + "/sample-front.png");
}

TEST_F(PdfPlacement, RecordFrontHasTheRecordsTextsAndNoOutline)
{
    const PrintedCard printed = print("record-front.pdf", panelFor(false, 0), record);
    const auto words = readWords(printed.pdf);
    expectTextAt(printed, words, 0, cp("К-1234"));
    expectTextAt(printed, words, 1, cp("ИНЖЕНЕР"));
    expectTextAt(printed, words, 2, cp("ОТД-Север"));
    expectTextAt(printed, words, 3, cp("инж. Иван Петров"));
    expectTextAt(printed, words, 4, cp("Иванов"));
    expectTextAt(printed, words, 5, cp("01.02.2020г."));

    const int dpi = 300;
    const QImage page = renderPage(printed.pdf, dpi);
    ASSERT_FALSE(page.isNull());
    auto px = [&](double mm) { return static_cast<int>(mm * dpi / 25.4); };
    EXPECT_EQ(darkestAround(page, px(printed.originMm.x() + 50), px(printed.originMm.y() + 87.5), 1, 0, 4), 255);
}

TEST_F(PdfPlacement, RecordBackHasTheBackTextAlone)
{
    const PrintedCard printed = print("record-back.pdf", panelFor(false, 1), record);
    const auto words = readWords(printed.pdf);
    expectTextAt(printed, words, 6, cp("чл. 12"));
    EXPECT_EQ(words.size(), 2u); // "чл." and "12"
}

TEST_F(PdfPlacement, BoldLargeTextStaysCentred)
{
    card.FieldFont[4] = 1024 + 14;
    const PrintedCard printed = print("bold-front.pdf", panelFor(false, 0), record);
    const auto words = readWords(printed.pdf);
    expectTextAt(printed, words, 4, cp("Иванов"));
}

// ---- through the print path, with printer profiles -------------------------------

// A job of the record's front and back through the print path of the window and of
// morvel-batch, into a PDF at 600 dpi, the printer set up with the profile.
struct PrintedJob {
    std::vector<PdfPage> pages;
    QSizeF pageMm;    // the paper
    QSizeF pdfPageMm; // the PDF's page: the paper in whole points, as Qt writes it
    QPointF originMm; // the drawing surface's origin on the page
};

class ProfilePlacement : public PdfPlacement {
protected:
    PrintedJob printJob(const char* name, const layout::PrinterProfile& profile)
    {
        const QString pdf = dir.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setResolution(Resolution);
        applyPageSetup(printer, profile, true);
        CardPrintRequest request;
        request.layout = card;
        request.charset = 204;
        request.profile = profile;
        request.dpi = printerResolution(printer);
        request.pages = {{record, false}, {record, true}};
        {
            QtPrintJob job(printer);
            EXPECT_FALSE(printCards(job, request).cancelled);
        }
        if (const char* keep = std::getenv("MORVEL_SAVE_PICTURES"))
            QFile::copy(pdf, QString::fromLocal8Bit(keep) + "/" + name);
        PrintedJob printed;
        printed.pages = readPdfPages(pdf);
        printed.pageMm = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        printed.pdfPageMm = QSizeF(printer.pageLayout().fullRectPoints().size()) / PointsPerMm;
        printed.originMm = printer.pageLayout().mode() == QPageLayout::FullPageMode
            ? QPointF()
            : printer.pageLayout().paintRect(QPageLayout::Millimeter).topLeft();
        return printed;
    }

    // The width the job's device measures for a slot's text.
    std::int32_t widthOf(int slot, const std::string& text)
    {
        QBuffer scratch;
        scratch.open(QIODevice::WriteOnly);
        QPdfWriter page(&scratch);
        page.setResolution(Resolution);
        QPainter painter(&page);
        QtSurface surface(painter);
        output::setSlotFont(surface, card, slot, 204);
        return surface.textWidth(text);
    }

    // Where a slot's text starts, in millimetres from the card's corner.
    QPointF textInCard(int slot, const std::string& text)
    {
        const std::int64_t box = output::boxWidth(card, slot, Resolution);
        const std::int64_t offset = std::max<std::int64_t>((box - widthOf(slot, text)) / 2, 47);
        return {card.FieldX[slot] + offset * 25.4 / Resolution, card.FieldY[slot] - 0.4};
    }

    // The first word of each text: its left and top edges, in millimetres from the page's
    // top-left corner.
    static QPointF wordAt(const PdfPage& page, const std::string& text)
    {
        const PdfWord* word = findWord(page, QString::fromStdU16String(cp1251::toUtf16(text)).section(' ', 0, 0));
        EXPECT_NE(word, nullptr) << cp1251::toUtf8(text);
        return word ? QPointF(word->xMin / PointsPerMm, word->yMin / PointsPerMm) : QPointF();
    }

    const std::vector<std::pair<int, std::string>> frontTexts {
        {0, cp("К-1234")}, {1, cp("ИНЖЕНЕР")}, {2, cp("ОТД-Север")}, {3, cp("инж. Иван Петров")}, {4, cp("Иванов")},
        {5, cp("01.02.2020г.")}};
};

void expectNear(QPointF actual, QPointF expected, double tolerance)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST_F(ProfilePlacement, NoProfileKeepsTodaysPage)
{
    const PrintedJob job = printJob("default-profile.pdf", {});
    ASSERT_EQ(job.pages.size(), 2u);
    // The page of one card as the window's Print button has always drawn it.
    const PrintedCard front = print("today-front.pdf", panelFor(false, 0), record);
    const PrintedCard back = print("today-back.pdf", panelFor(false, 1), record);
    const std::vector<PdfPage> today {readPdfPages(front.pdf).at(0), readPdfPages(back.pdf).at(0)};
    for (std::size_t p = 0; p < 2; ++p) {
        ASSERT_EQ(job.pages[p].size(), today[p].size());
        for (std::size_t w = 0; w < today[p].size(); ++w) {
            SCOPED_TRACE(today[p][w].text.toStdString());
            EXPECT_EQ(job.pages[p][w].text, today[p][w].text);
            EXPECT_NEAR(job.pages[p][w].xMin, today[p][w].xMin, 1e-3);
            EXPECT_NEAR(job.pages[p][w].yMin, today[p][w].yMin, 1e-3);
            EXPECT_NEAR(job.pages[p][w].xMax, today[p][w].xMax, 1e-3);
        }
    }
}

TEST_F(ProfilePlacement, PaperOriginWithNoOffsetOnACardSizedPage)
{
    layout::PrinterProfile profile;
    profile.origin = layout::PageOrigin::Paper;
    profile.offset = {0, 0};
    profile.paper = *layout::parsePaper("CR80");
    const PrintedJob job = printJob("cr80.pdf", profile);
    ASSERT_EQ(job.pages.size(), 2u);
    // Qt writes a PDF page in whole points: 243 x 153 for 85.6 x 54 mm.
    EXPECT_NEAR(job.pageMm.width(), 85.6, 0.2);
    EXPECT_NEAR(job.pageMm.height(), 54, 0.2);
    EXPECT_EQ(job.originMm, QPointF());
    for (const auto& [slot, text] : frontTexts) {
        SCOPED_TRACE(slot);
        expectNear(wordAt(job.pages[0], text), textInCard(slot, text), ToleranceMm);
    }
    expectNear(wordAt(job.pages[1], record.back), textInCard(6, record.back), ToleranceMm);
}

TEST_F(ProfilePlacement, ACorrectionOfTheBackMovesTheBackAlone)
{
    layout::PrinterProfile profile;
    profile.backCorrection = {1.5, -2.25};
    const PrintedJob job = printJob("back-corrected.pdf", profile);
    ASSERT_EQ(job.pages.size(), 2u);
    const QPointF card = job.originMm + QPointF(50, 60);
    for (const auto& [slot, text] : frontTexts) {
        SCOPED_TRACE(slot);
        expectNear(wordAt(job.pages[0], text), card + textInCard(slot, text), ToleranceMm);
    }
    expectNear(wordAt(job.pages[1], record.back), card + QPointF(1.5, -2.25) + textInCard(6, record.back),
               ToleranceMm);
}

TEST_F(ProfilePlacement, ATurnedBackComesOutUprightWhenThePrinterTurnsTheCard)
{
    layout::PrinterProfile profile;
    profile.origin = layout::PageOrigin::Paper;
    profile.offset = {5, 8};
    profile.paper = *layout::parsePaper("100x70");
    profile.backRotated = true;
    const PrintedJob job = printJob("back-turned.pdf", profile);
    ASSERT_EQ(job.pages.size(), 2u);
    // The front as it stands.
    for (const auto& [slot, text] : frontTexts) {
        SCOPED_TRACE(slot);
        expectNear(wordAt(job.pages[0], text), QPointF(5, 8) + textInCard(slot, text), ToleranceMm);
    }
    // The back turned about the middle of the sheet: the corner of its text cell lands
    // as far from the far corner as it stood from the near one, and the text runs
    // leftwards and upwards from there.
    const PdfWord* chl = findWord(job.pages[1], QString::fromUtf8("чл."));
    ASSERT_NE(chl, nullptr);
    const QPointF start = QPointF(5, 8) + textInCard(6, record.back);
    EXPECT_NEAR(chl->xMax / PointsPerMm, job.pdfPageMm.width() - start.x(), ToleranceMm);
    EXPECT_NEAR(chl->yMax / PointsPerMm, job.pdfPageMm.height() - start.y(), ToleranceMm);
    const PdfWord* number = findWord(job.pages[1], "12");
    ASSERT_NE(number, nullptr);
    EXPECT_LT(number->xMax, chl->xMin); // read upside down, "12" lies left of "чл."
}

TEST_F(ProfilePlacement, LandscapePaper)
{
    layout::PrinterProfile profile;
    profile.paper = *layout::parsePaper("A4");
    profile.landscape = true;
    const PrintedJob job = printJob("landscape.pdf", profile);
    EXPECT_NEAR(job.pageMm.width(), 297, 0.2);
    EXPECT_NEAR(job.pageMm.height(), 210, 0.2);
    ASSERT_EQ(job.pages.size(), 2u);
    expectNear(wordAt(job.pages[0], cp("Иванов")), job.originMm + QPointF(50, 60) + textInCard(4, cp("Иванов")),
               ToleranceMm);
}

} // namespace
