// A batch of 1 000 cards to PDF through the print path the window and morvel-batch
// share (device/CardPrinting), and the same cards through `morvel-batch cards` as a
// process. The counter "per_page" is the time of one page: goals 0.5 ms a page for the
// print path, and within 1.2x of morvel-batch's.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "Files.h"
#include "PageSetup.h"
#include "QtPrintJob.h"

#include <QApplication>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int Cards = 1000;

// Cards of a real staff list: the record lines' five fields, the grid's cells.
std::vector<output::CardTexts> staff()
{
    const char* const lines[][5] = {
        {"К-5000", "ЕЛЕКТРОМОНТЬОР", "ОТД-Север", "инж. Петър Тодоров Петров", "12.10.2011"},
        {"К-5007", "НАЧАЛНИК ОТДЕЛ", "Склад", "Георги Стоянов Иванов", "19.02.2017"},
        {"К-5035", "ТЕХНИК ТЕЛЕКОМ.", "\"Мрежи\" ЕООД", "Радостина Димитрова Образцова", "15.05.2012"},
        {"К-5042", "ГЛАВЕН СПЕЦИАЛИСТ", "Склад", "инж. Петър Василев Тодоров", "25.09.2020"},
        {"К-5098", "ТЕХНИК ТЕЛЕКОМ.", "ОТД-Север", "Георги Петров Христов-Пенев", "12.10.2010"},
        {"К-5105", "ШОФЬОР", "Склад", "Иван Петров", "01.03.2019"},
    };
    std::vector<output::CardTexts> cards;
    for (int i = 0; i < Cards; ++i) {
        const auto& line = lines[i % std::size(lines)];
        output::CardTexts card;
        for (std::size_t c = 0; c < 5; ++c)
            card.cells[c] = cp1251::fromUtf8(line[c]);
        cards.push_back(card);
    }
    return cards;
}

void reportPerPage(benchmark::State& state, double pages)
{
    state.counters["per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The window's batch: the printer set up with a profile, the pages drawn, the PDF
// verified and written.
void BM_PrintPathBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto cards = staff();
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("cards.pdf"));
        printer.setResolution(600);
        printer.setDocName(PrintJobTitle);
        const layout::PrinterProfile profile;
        applyPageSetup(printer, profile, false);
        CardPrintRequest request;
        request.charset = 204;
        request.profile = profile;
        request.dpi = printerResolution(printer);
        request.pages = output::printPages(cards, output::Sides::Front, output::SideOrder::CardByCard);
        QtPrintJob job(printer);
        printCards(job, request);
    }
    reportPerPage(state, Cards);
}
BENCHMARK(BM_PrintPathBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// `morvel-batch cards` on the same cards, start-up and all.
void BM_MorvelBatchCards(benchmark::State& state)
{
    QTemporaryDir dir;
    std::string list;
    for (const auto& card : staff()) {
        for (const auto& cell : card.cells)
            list += cell + ";";
        list += "\r\n";
    }
    base::writeFileAtomically(dir.filePath("list.csv").toStdString(), list);
    for (auto _ : state) {
        QProcess tool;
        tool.start(MORVEL_BATCH, {"cards", dir.filePath("list.csv"), "-o", dir.filePath("cards.pdf"), "--settings",
                                  dir.path()});
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            state.SkipWithError("morvel-batch cards failed");
    }
    reportPerPage(state, Cards);
}
BENCHMARK(BM_MorvelBatchCards)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
