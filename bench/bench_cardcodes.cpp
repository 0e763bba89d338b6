// 1 000 cards, each with a QR code of its service number and name, to PDF through the
// print path the window and morvel-batch share, with a background behind each and
// without. The counter "per_page" is the time of one page: the goal is 0.5 ms a page
// with the code and the background. "plain_per_page" is the same cards with neither,
// for what they add. The codes are encoded on a second thread while pages are drawn.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "PrintBatch.h"
#include "QtBenchmarks.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

constexpr int Cards = 1000;

std::vector<output::CardTexts> staff()
{
    std::vector<output::CardTexts> cards;
    for (int i = 0; i < Cards; ++i) {
        output::CardTexts card;
        card.cells = {cp1251::fromUtf8("К-" + std::to_string(5000 + i)), cp1251::fromUtf8("ТЕХНИК ТЕЛЕКОМ."),
                      cp1251::fromUtf8("ОТД-Север"), cp1251::fromUtf8("инж. Петър Тодоров Петров"), "12.10.2011"};
        cards.push_back(card);
    }
    return cards;
}

void printCoded(const QString& pdf, const std::vector<output::CardTexts>& cards, layout::Symbology symbology,
                const QString& background = {})
{
    QPrinter printer(QPrinter::HighResolution);
    setUpBatchPrinter(printer, pdf);
    QtPrintJob job(printer);
    CardPrintRequest request = batchRequest(printer, cards);
    request.code.symbology = symbology;
    request.code.field = "{1}/{4}";
    request.artwork.backgrounds[0] = background.toStdString();
    printCards(job, request);
}

void perPage(benchmark::State& state, const char* name)
{
    state.counters[name] =
        benchmark::Counter(Cards, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_QrCodeBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto cards = staff();
    for (auto _ : state)
        printCoded(dir.filePath("cards.pdf"), cards, layout::Symbology::Qr);
    perPage(state, "per_page");
}
BENCHMARK(BM_QrCodeBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_QrCodeOnBackgroundBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    QImage art(1012, 650, QImage::Format_RGB32);
    art.fill(QColor(235, 240, 250));
    QPainter(&art).fillRect(0, 0, 1012, 120, QColor(0, 70, 140));
    art.save(dir.filePath("art.png"));
    const auto cards = staff();
    for (auto _ : state)
        printCoded(dir.filePath("cards.pdf"), cards, layout::Symbology::Qr, dir.filePath("art.png"));
    perPage(state, "per_page");
}
BENCHMARK(BM_QrCodeOnBackgroundBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_PlainBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto cards = staff();
    for (auto _ : state)
        printCoded(dir.filePath("cards.pdf"), cards, layout::Symbology::None);
    perPage(state, "plain_per_page");
}
BENCHMARK(BM_PlainBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
