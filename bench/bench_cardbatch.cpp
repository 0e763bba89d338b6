// A batch of 1 000 cards to PDF through the print path the window and morvel-batch
// share (device/CardPrinting), and the same cards through `morvel-batch cards` as a
// process. The counter "per_page" is the time of one page: goals 0.5 ms a page for the
// print path, and within 1.2x of morvel-batch's. With photos (600 x 800 JPEG files, one
// for each card, printed in slot 7 at 600 dpi), the goal is 5 ms a page; "cpu_per_page"
// is the processor time of all threads, "pdf_per_page" the PDF's size over its pages.
// Last, the memory `morvel-batch check` and `cards` take for a list with a long field.
#include "CardPrinting.h"
#include "Cp1251.h"
#include "Files.h"
#include "PageSetup.h"
#include "QtPrintJob.h"
#include "PrintBatch.h"
#include "QtBenchmarks.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QPrinter>
#include <QProcess>
#include <QDir>
#include <QTemporaryDir>

#include <string>
#include <ctime>
#include <vector>
#include <cstdio>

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

void BM_PrintPathBatch(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto cards = staff();
    for (auto _ : state)
        printBatch(dir.filePath("cards.pdf"), cards);
    reportPerPage(state, Cards);
}
BENCHMARK(BM_PrintPathBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Something like a photo, for its JPEG's sake: smooth shading, shapes and grain.
QImage photoLike(int seed)
{
    QImage image(600, 800, QImage::Format_RGB32);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = static_cast<int>(random.bounded(24));
            line[x] = qRgb((x / 4 + seed * 30 + grain) % 256, (y / 5 + grain) % 256, (x + y) / 7 % 256);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(230, 190, 160));
    painter.drawEllipse(QPoint(300, 330), 160, 210);
    painter.setBrush(QColor(40, 50, 90));
    painter.drawRect(80, 600, 440, 200);
    return image;
}

// The window's batch with photos: each card's photo from the folder, decoded, fitted
// and embedded.
void BM_PrintPathBatchWithPhotos(benchmark::State& state)
{
    QTemporaryDir dir;
    auto cards = staff();
    const QString photos = dir.filePath("photos");
    QDir().mkpath(photos);
    constexpr int Distinct = 20;
    for (int i = 0; i < Cards; ++i) {
        const QString number = QStringLiteral("К-%1").arg(10000 + i);
        cards[static_cast<std::size_t>(i)].cells[0] = cp1251::fromUtf16(number.toStdU16String());
        const QString file = photos + "/" + number + ".jpg";
        if (i < Distinct)
            photoLike(i).save(file, "jpeg", 85);
        else
            QFile::copy(photos + QStringLiteral("/К-%1.jpg").arg(10000 + i % Distinct), file);
    }
    qint64 pdfBytes = 0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        printBatch(dir.filePath("cards.pdf"), cards, photos);
        pdfBytes = QFile(dir.filePath("cards.pdf")).size();
    }
    reportPerPage(state, Cards);
    // The work of every thread (the photos are read beside the pages), which a busy
    // machine does not stretch as it does the time.
    state.counters["cpu_per_page"] =
        (processCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations()) / Cards;
    state.counters["pdf_per_page"] = benchmark::Counter(static_cast<double>(pdfBytes) / Cards,
                                                        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_PrintPathBatchWithPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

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

// The peak resident memory of one run of morvel-batch, in megabytes: its high-water
// mark, read as it runs (the rusage of a child would count this program's memory too,
// which the child shares until it starts the tool).
double peakMegabytesOf(const std::vector<std::string>& arguments)
{
    QProcess tool;
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start(MORVEL_BATCH, list);
    if (!tool.waitForStarted())
        return -1;
    const std::string status = "/proc/" + std::to_string(tool.processId()) + "/status";
    long kilobytes = 0;
    while (!tool.waitForFinished(1)) {
        if (FILE* file = std::fopen(status.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, file))
                if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1)
                    break;
            std::fclose(file);
        }
    }
    return kilobytes / 1024.0;
}

// A list whose one field is long (a name of ten million letters among 100 000 records
// of a real list): what `morvel-batch check` and `cards` hold for it, beyond what the
// tool takes for a list of one line. "over_per_file" is that over the file's size: the
// goal is at most 3, whatever the fields' lengths.
void BM_MorvelBatchLongField(benchmark::State& state)
{
    const bool check = state.range(0) == 0;
    QTemporaryDir dir;
    std::string list;
    const auto cards = staff();
    for (int i = 0; i < 100; ++i)
        for (const auto& card : cards) {
            for (const auto& cell : card.cells)
                list += cell + ";";
            list += "\r\n";
        }
    list += "K-1;;;" + std::string(10'000'000, 'A') + " B;\r\n";
    const std::string file = dir.filePath("long.csv").toStdString();
    const std::string small = dir.filePath("small.csv").toStdString();
    base::writeFileAtomically(file, list);
    base::writeFileAtomically(small, "K-1;;;A B;\r\n");
    const std::string pdf = dir.filePath("cards.pdf").toStdString();
    const auto command = [&](const std::string& input) -> std::vector<std::string> {
        if (check)
            return {"check", input, "--settings", dir.path().toStdString()};
        return {"cards", input, "--rows", "100001", "-o", pdf, "--settings", dir.path().toStdString()};
    };
    double peak = 0, baseline = 0;
    for (auto _ : state) {
        peak = peakMegabytesOf(command(file));
        baseline = peakMegabytesOf(command(small));
        if (peak < 0 || baseline < 0)
            state.SkipWithError("morvel-batch did not run");
    }
    const double fileMegabytes = static_cast<double>(list.size()) / (1 << 20);
    state.SetLabel(check ? "check" : "cards");
    state.counters["file_MB"] = fileMegabytes;
    state.counters["peak_MB"] = peak;
    state.counters["over_per_file"] = (peak - baseline) / fileMegabytes;
}
BENCHMARK(BM_MorvelBatchLongField)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
