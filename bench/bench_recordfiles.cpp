// Opening a large record file and rebuilding the list grid: throughput in MB/s, and the
// peak memory of one open measured in a child process, as a multiple of the file size.
// The editor page over the same lines: showing them, a keystroke, and taking them back.
#include "ListGrid.h"
#include "RecordText.h"
#include "FakePlatform.h"
#include "RecordTextEdit.h"
#include "TForm1.h"

#include "Cp1251.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

// The peak resident size since the last resetPeak(), from the kernel's count.
long peakKilobytes()
{
    long kilobytes = 0;
    std::ifstream status("/proc/self/status");
    for (std::string field; status >> field;)
        if (field == "VmHWM:" && status >> kilobytes)
            break;
    return kilobytes;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The memory one piece of work adds, measured in a fresh run of this program so that runs
// do not mix: it does the work once and prints its figures (megabytes).
std::vector<double> childFigures(const char* mode, long lines)
{
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak " + mode + " "
        + std::to_string(lines);
    std::vector<double> figures;
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return figures;
    for (double megabytes = 0; std::fscanf(child, "%lf", &megabytes) == 1;)
        figures.push_back(megabytes);
    pclose(child);
    return figures;
}

// The growth of the peak resident size that one open makes.
double peakMegabytes(const char* mode, long lines)
{
    const std::vector<double> figures = childFigures(mode, lines);
    return figures.empty() ? -1 : figures.front();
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

// The editor page's memo with the record text of a file, in the window's font, shown.
struct BenchEditor {
    explicit BenchEditor(long lines) : text(records::loadRecordFile(recordFile(lines)))
    {
        QFont font(QStringLiteral("Liberation Mono")); // what "Fixedsys" is on Linux
        font.setPixelSize(13);
        edit.setFont(font);
        edit.resize(800, 600);
        edit.show();
        QApplication::processEvents();
    }
    void show()
    {
        edit.setRecordText(text);
        QApplication::processEvents(); // painted
    }
    // A key as the keyboard sends it, and what it changed painted.
    void press(Qt::Key key, const QString& text)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&edit, &event);
        QApplication::processEvents();
    }
    records::RecordText text;
    RecordTextEdit edit;
};

// Showing the lines on the editor page: the memo's lines set and the page painted.
void BM_EditorShow(benchmark::State& state)
{
    BenchEditor editor(state.range(0));
    for (auto _ : state)
        editor.show();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * editor.text.bytes().size()));
}

// A key typed in the middle of the list, then Backspace: a letter typed and deleted, or
// Enter, which adds a line there, and the lines joined again. Two keystrokes a round.
void editorKeystroke(benchmark::State& state, Qt::Key key, const QString& text)
{
    BenchEditor editor(state.range(0));
    editor.show();
    editor.edit.setCaret({static_cast<std::size_t>(state.range(0) / 2), 10});
    QApplication::processEvents();
    for (auto _ : state) {
        editor.press(key, text);
        editor.press(Qt::Key_Backspace, QStringLiteral("\b"));
    }
}
void BM_EditorKeystroke(benchmark::State& state) { editorKeystroke(state, Qt::Key_X, QStringLiteral("x")); }
void BM_EditorEnter(benchmark::State& state) { editorKeystroke(state, Qt::Key_Return, QStringLiteral("\r")); }

// Leaving the page after a keystroke in the middle: the record text taken back. The
// child run reports what showing the lines adds to the memory, and the peak that taking
// them back adds to that.
void BM_EditorTakeBack(benchmark::State& state)
{
    BenchEditor editor(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        editor.show();
        editor.edit.setCaret({static_cast<std::size_t>(state.range(0) / 2), 10});
        editor.press(Qt::Key_X, QStringLiteral("x"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(editor.edit.takeRecordText().count());
    }
    const double fileMegabytes = static_cast<double>(editor.text.bytes().size()) / 1e6;
    const std::vector<double> figures = childFigures("editor", state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * editor.text.bytes().size()));
    state.counters["file_MB"] = fileMegabytes;
    if (figures.size() == 2) {
        state.counters["shown_MB"] = figures[0] * 1.048576;
        state.counters["take_peak_MB"] = figures[1] * 1.048576;
        state.counters["take_peak_per_file"] = figures[1] * 1.048576 / fileMegabytes;
    }
}

// The child run of BM_EditorTakeBack: the memory the shown lines add, then the peak
// that taking them back adds to that, in MB.
int editorMemory(long lines)
{
    BenchEditor editor(lines);
    const long loaded = rssKilobytes();
    editor.show();
    const long shown = rssKilobytes();
    editor.edit.setCaret({static_cast<std::size_t>(lines / 2), 10});
    editor.press(Qt::Key_X, QStringLiteral("x"));
    resetPeak();
    const long typed = rssKilobytes();
    const records::RecordText back = editor.edit.takeRecordText();
    std::printf("%f %f\n", static_cast<double>(shown - loaded) / 1024.0,
                static_cast<double>(peakKilobytes() - typed) / 1024.0);
    return back.count() == 0;
}

} // namespace

BENCHMARK(BM_EditorShow)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystroke)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorEnter)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorTakeBack)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowEditorPage)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndRebuild)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        if (std::string(argv[2]) == "editor")
            return editorMemory(std::stol(argv[3]));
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
