// Opening a large record file and rebuilding the list grid: throughput in MB/s, and the
// peak memory of one open measured in a child process, as a multiple of the file size.
#include "ListGrid.h"
#include "RecordText.h"
#include "FakePlatform.h"
#include "TForm1.h"

#include "Cp1251.h"

#include <QApplication>
#include <QTabWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A record file of `lines` realistic lines, made once per size.
std::string recordFile(long lines)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("morvel-bench-" + std::to_string(lines) + ".csv")).string();
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path, std::ios::binary);
    const std::string line = cp1251::fromUtf8(";ТЕХНИК ТЕЛЕКОМ.;ОТД-Север;РАДОСТИНА ДИМИТРОВА ОБРАЗЦОВА;15.05.2012\r\n");
    for (long i = 0; i < lines; ++i)
        out << cp1251::fromUtf8("К-") << 5000 + i << line;
    return path;
}

long rssKilobytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak memory one open adds, measured in a fresh run of this program so that runs
// do not mix: it does the work once and prints the growth of its peak resident size.
double peakMegabytes(const char* mode, long lines)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak " + mode + " "
        + std::to_string(lines);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double megabytes = -1;
    if (std::fscanf(child, "%lf", &megabytes) != 1)
        megabytes = -1;
    pclose(child);
    return megabytes;
}

void report(benchmark::State& state, const std::string& path, const char* mode)
{
    const auto fileBytes = static_cast<double>(std::filesystem::file_size(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fileBytes));
    const double peak = peakMegabytes(mode, state.range(0));
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak * 1.048576;
    state.counters["peak_per_file"] = peak * 1.048576 / (fileBytes / 1e6);
}

// The record file into the record text, then the grid snapshot.
void loadAndRebuild(const std::string& path)
{
    records::ListGrid grid;
    grid.LoadSG(records::loadRecordFile(path));
    benchmark::DoNotOptimize(grid.rowCount());
}

void BM_LoadAndRebuild(benchmark::State& state)
{
    const std::string path = recordFile(state.range(0));
    for (auto _ : state)
        loadAndRebuild(path);
    report(state, path, "load");
}

// A shown window that opens the record file at `path`, as "Отвори" does with it chosen.
struct BenchWindow {
    explicit BenchWindow(const std::string& file) : path(QString::fromStdString(file))
    {
        form.show();
        QApplication::processEvents();
    }
    void open() { form.openFile(path); }
    QString path;
    FakeDialogs dialogs;
    FakePrinters printers;
    TForm1 form {Platform {dialogs, printers}, QString::fromStdString(std::filesystem::temp_directory_path())};
};

// The whole "Отвори" of the window: file, record text, grid and its view.
void openInWindow(BenchWindow& window)
{
    window.open();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.form.listGrid().rowCount());
}

void BM_OpenInWindow(benchmark::State& state)
{
    const std::string path = recordFile(state.range(0));
    BenchWindow window(path);
    for (auto _ : state)
        openInWindow(window);
    report(state, path, "window");
}

// Bringing the editor page to the front after an open: the record text into the memo.
void BM_ShowEditorPage(benchmark::State& state)
{
    const std::string path = recordFile(state.range(0));
    BenchWindow window(path);
    TForm1& form = window.form;
    for (auto _ : state) {
        state.PauseTiming();
        form.PageControl1->setCurrentIndex(1);
        window.open();
        QApplication::processEvents();
        state.ResumeTiming();
        form.PageControl1->setCurrentIndex(0);
        QApplication::processEvents();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_ShowEditorPage)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndRebuild)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        const std::string path = recordFile(std::stol(argv[3]));
        BenchWindow window(path);
        const long before = rssKilobytes();
        if (std::string(argv[2]) == "load")
            loadAndRebuild(path);
        else
            openInWindow(window);
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%f\n", static_cast<double>(usage.ru_maxrss - before) / 1024.0);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
