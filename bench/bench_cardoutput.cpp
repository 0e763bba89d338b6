// One full redraw of the card preview, and one printed card page, with the real Qt
// surfaces. Every step of a held nudge button redraws the whole preview, once per
// 50 ms tick of the auto-repeat timer, so the counter "of_tick" gives the time of one
// iteration as a fraction of that tick, with an SI prefix: "1.4m" is 0.0014 (0.14 %),
// and the goal is well under 0.05.
#include "CardDrawing.h"
#include "CardPrinting.h"
#include "Cp1251.h"
#include "Placement.h"
#include "QtPrintJob.h"
#include "QtBenchmarks.h"
#include "QtSurface.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

namespace {

constexpr double TickSeconds = 0.050;

output::CardTexts record()
{
    auto cp = [](const char* utf8) { return cp1251::fromUtf8(utf8); };
    return {{cp("К-1234"), cp("ИНЖЕНЕР"), cp("ОТД-Север"), cp("инж. Иван Петров Иванов"),
             cp("01.02.2020г.")},
            cp("чл. 12")};
}

void reportTickFraction(benchmark::State& state)
{
    // Seconds per iteration divided by the tick.
    state.counters["of_tick"] = benchmark::Counter(
        TickSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the window does on each change: clear the image, draw the whole card.
void BM_PreviewRedraw96(benchmark::State& state)
{
    const layout::CardLayout card;
    layout::PanelState panel;
    panel.SetupMode = state.range(0) != 0;
    panel.ImgDpiX = panel.ImgDpiY = 96;
    const auto size = output::previewImageSize(card, output::imageDpi(panel));
    QImage image = QtSurface::previewImage(size.width, size.height, 96, 96);
    const auto texts = record();
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        QtSurface surface(painter);
        output::drawPreview(surface, card, panel, 204, texts, 3, {});
    }
    reportTickFraction(state);
}
BENCHMARK(BM_PreviewRedraw96)->Arg(0)->Arg(1)->ArgNames({"setup"})->UseRealTime();

// A whole job of one page: the printer set up, the card drawn, the PDF written.
void BM_PrintedPage600Pdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const layout::CardLayout card;
    layout::PanelState panel;
    panel.SetupMode = true;
    panel.PrnDpiX = panel.PrnDpiY = 600;
    const auto texts = record();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("card.pdf"));
        printer.setResolution(600);
        QPainter painter(&printer);
        QtSurface surface(painter);
        output::printCardSide(surface, card, panel, 204, texts);
        painter.end();
    }
    reportTickFraction(state);
}
BENCHMARK(BM_PrintedPage600Pdf)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same page as the window's Print button makes it now: through the print path, the
// PDF checked and then written whole.
void BM_PrintedPage600Job(benchmark::State& state)
{
    QTemporaryDir dir;
    CardPrintRequest request;
    request.charset = 204;
    request.setupMode = true;
    request.dpi = {600, 600};
    request.pages = {{record(), false}};
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("card.pdf"));
        printer.setResolution(600);
        QtPrintJob job(printer);
        printCards(job, request);
    }
    reportTickFraction(state);
}
BENCHMARK(BM_PrintedPage600Job)->UseRealTime()->Unit(benchmark::kMillisecond);

// The drawing alone at 600 dpi, on an image just large enough for the card's page area.
// Its texts (67 pixels high) are too large for Qt's glyph cache and are filled as
// outlines, which a PDF or a printer driver does not do.
void BM_PrintedCard600Image(benchmark::State& state)
{
    const layout::CardLayout card;
    layout::PanelState panel;
    panel.SetupMode = true;
    panel.PrnDpiX = panel.PrnDpiY = 600;
    const auto outline = output::cardOutline(card, output::printerDpi(panel));
    QImage page = QtSurface::previewImage(outline.x1 + 10, outline.y1 + 10, 600, 600);
    const auto texts = record();
    for (auto _ : state) {
        QPainter painter(&page);
        QtSurface surface(painter);
        output::printCardSide(surface, card, panel, 204, texts);
    }
    reportTickFraction(state);
}
BENCHMARK(BM_PrintedCard600Image)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
