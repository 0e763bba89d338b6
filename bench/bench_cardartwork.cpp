// 1 000 card fronts to PDF through the print path with artwork: a background (a 1012 x
// 650 PNG, and an SVG drawn at the printer's 600 dpi) behind every card, and the texts of
// every slot shrinking to fit, and the same without the background. The counter "per_page" is the time of one page; goal:
// at most 0.5 ms a page with a code on the card too. "pdf_per_page" is the PDF's size
// over its pages: the background is embedded once, so it adds next to nothing a page.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "PrintBatch.h"
#include "QtBenchmarks.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

constexpr int Cards = 1000;

std::vector<output::CardTexts> staff()
{
    const char* const lines[][5] = {
        {"К-5000", "ЕЛЕКТРОМОНТЬОР", "ОТД-Север", "инж. Петър Тодоров Петров", "12.10.2011"},
        {"К-5035", "ТЕХНИК ТЕЛЕКОМУНИКАЦИОННИ МРЕЖИ И СЪОРЪЖЕНИЯ", "\"Мрежи\" ЕООД", "Радостина Димитрова Образцова-Пенева", "15.05.2012"},
        {"К-5105", "ШОФЬОР", "Склад", "Иван Петров", "01.03.2019"},
    };
    std::vector<output::CardTexts> cards;
    for (int i = 0; i < Cards; ++i) {
        output::CardTexts card;
        for (std::size_t c = 0; c < 5; ++c)
            card.cells[c] = cp1251::fromUtf8(lines[i % std::size(lines)][c]);
        cards.push_back(card);
    }
    return cards;
}

void writeArtwork(const QString& dir)
{
    QImage png(1012, 650, QImage::Format_RGB32);
    png.fill(QColor(235, 240, 250));
    QPainter(&png).fillRect(0, 0, 1012, 120, QColor(0, 70, 140));
    png.save(dir + "/art.png");
    QFile svg(dir + "/art.svg");
    svg.open(QIODevice::WriteOnly);
    svg.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 856 540'><rect width='856' height='540' "
              "fill='#ebf0fa'/><rect width='856' height='100' fill='#00468c'/><circle cx='780' cy='470' r='50' "
              "fill='#c00'/></svg>");
}

void BM_ArtworkBatch(benchmark::State& state, const char* file)
{
    QTemporaryDir dir;
    writeArtwork(dir.path());
    const auto cards = staff();
    const QString pdf = dir.filePath("cards.pdf");
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        setUpBatchPrinter(printer, pdf);
        CardPrintRequest request = batchRequest(printer, cards);
        if (*file)
            request.artwork.backgrounds[0] = (dir.path() + "/" + file).toStdString();
        request.artwork.shrink.bySlot.fill(true);
        QtPrintJob job(printer);
        printCards(job, request);
    }
    state.counters["per_page"] =
        benchmark::Counter(Cards, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pdf_per_page"] = benchmark::Counter(static_cast<double>(QFile(pdf).size()) / Cards);
}
// The same cards without a background: what the background adds.
BENCHMARK_CAPTURE(BM_ArtworkBatch, none, "")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ArtworkBatch, png, "art.png")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ArtworkBatch, svg, "art.svg")->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
