// Texts that shrink to fit, through the print path with the real fonts: a job title too
// long for its box at 8 pt lands inside it in the PDF, at the largest 0.5 pt step that
// fits, and runs out of it when its slot does not shrink. Read back with pdftotext -bbox.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "QtSurface.h"
#include "ShrinkToFit.h"

#include "PdfJob.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr int Resolution = 600;
constexpr int JobSlot = 1;
const char* const LongTitle = "ТЕХНИК-ТЕЛЕКОМУНИКАЦИОННИ-МР";

// The word's left and right edges on the page, in millimetres.
std::optional<std::pair<double, double>> wordEdges(const QString& pdf, const QString& text)
{
    QProcess process;
    process.start("pdftotext", {"-bbox", pdf, "-"});
    EXPECT_TRUE(process.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
    const QString html = QString::fromUtf8(process.readAllStandardOutput());
    static const QRegularExpression word(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(3) == text)
            return std::pair {m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72};
    }
    return std::nullopt;
}

} // namespace

TEST(ShrinkPrint, ALongTitleLandsInsideItsBoxOnlyWhenItsSlotShrinks)
{
    QTemporaryDir dir;
    const layout::CardLayout card;
    layout::PrinterProfile profile;
    profile.origin = layout::PageOrigin::Paper;
    profile.offset = {0, 0};
    profile.paper = {layout::PaperKind::A4, 210, 297}; // room for the text that runs out
    auto print = [&](const QString& name, bool shrink) {
        const QString pdf = dir.filePath(name);
        CardPrintRequest request;
        request.charset = 204;
        request.pages = {{{{"1", cp1251::fromUtf8(LongTitle), "B", "C D", "E"}, ""}, false}};
        request.artwork.shrink.bySlot[JobSlot] = shrink;
        printToPdf(pdf, Resolution, profile, request);
        return wordEdges(pdf, QString::fromUtf8(LongTitle));
    };
    const double boxLeft = card.FieldX[JobSlot], boxRight = card.FieldX[JobSlot] + card.FieldW[JobSlot];
    const auto plain = print("plain.pdf", false);
    ASSERT_TRUE(plain);
    EXPECT_GT(plain->second, boxRight + 1) << "the title must be too long at 8 pt for this test";
    const auto shrunk = print("shrunk.pdf", true);
    ASSERT_TRUE(shrunk);
    EXPECT_GT(shrunk->first, boxLeft);
    EXPECT_LT(shrunk->second, boxRight);

    // The size chosen is the largest step that fits: half a point more does not.
    QBuffer scratch;
    scratch.open(QIODevice::WriteOnly);
    QPdfWriter page(&scratch);
    page.setResolution(Resolution);
    QPainter painter(&page);
    QtSurface surface(painter);
    layout::TextShrink shrink;
    shrink.bySlot[JobSlot] = true;
    const std::string text = cp1251::fromUtf8(LongTitle);
    output::setSlotFont(surface, card, JobSlot, 204);
    const std::int64_t box = output::boxWidth(card, JobSlot, Resolution);
    const output::FittedSize size = output::fitTextSize(surface, card, JobSlot, shrink, box, Resolution, text);
    ASSERT_TRUE(size.shrunk);
    ASSERT_GT(size.halfPoints, shrink.minimumHalfPoints);
    const auto fits = [&](int halfPoints) {
        surface.setFontHalfPoints(halfPoints);
        return !output::placedOffset(box, surface.textWidth(text), Resolution).tooLong;
    };
    EXPECT_TRUE(fits(size.halfPoints));
    EXPECT_FALSE(fits(size.halfPoints + 1));
}
