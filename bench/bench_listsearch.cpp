// Finding people in a long list: a keystroke in the window's search field over 100 000
// rows (the rows chosen and the grid redrawn), the match alone, and a header click that
// sorts the rows by a text column.
#include "FakePlatform.h"
#include "ListGridView.h"
#include "ListSearch.h"
#include "QtBenchmarks.h"
#include "TForm1.h"

#include "Cp1251.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A record file of `lines` lines with varied names, made once per size.
std::string recordFile(long lines)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("morvel-bench-search-" + std::to_string(lines) + ".csv")).string();
    if (std::filesystem::exists(path))
        return path;
    std::ofstream out(path, std::ios::binary);
    const char* names[] = {"РАДОСТИНА ДИМИТРОВА", "ИВАН ПЕТРОВ", "МАРИЯ ГЕОРГИЕВА", "ЁРДАН ЙОРДАНОВ", "Petar Stoyanov"};
    const char* titles[] = {"ТЕХНИК ТЕЛЕКОМ.", "ШОФЬОР", "ИНЖЕНЕР", "СЧЕТОВОДИТЕЛ"};
    for (long i = 0; i < lines; ++i)
        out << cp1251::fromUtf8("К-") << 5000 + i << ';' << cp1251::fromUtf8(titles[i % 4]) << ';'
            << cp1251::fromUtf8("ОТД-Север") << ';' << cp1251::fromUtf8(names[i % 5]) << ' ' << i << ";15.05.2012\r\n";
    return path;
}

struct BenchWindow {
    explicit BenchWindow(long lines)
    {
        form.show();
        form.openFile(QString::fromStdString(recordFile(lines)));
        QApplication::processEvents();
    }
    FakeDialogs dialogs;
    FakePrinters printers;
    TForm1 form {Platform {dialogs, printers}, QString::fromStdString(std::filesystem::temp_directory_path())};
};

// The match over the record text alone: a text found in a fifth of the rows.
void BM_MatchRows(benchmark::State& state)
{
    const records::RecordText text = records::loadRecordFile(recordFile(state.range(0)));
    const records::ListSearch search(cp1251::fromUtf8("мария"));
    for (auto _ : state)
        benchmark::DoNotOptimize(records::matchingRows(text, search).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.bytes().size()));
}

// One keystroke typed into the search field and the grid painted; the search grows a
// letter and shrinks again, so each round is two keystrokes (goal: 50 ms each).
void BM_SearchKeystroke(benchmark::State& state)
{
    BenchWindow window(state.range(0));
    QLineEdit* search = window.form.SearchEdit;
    search->setText(QStringLiteral("ма"));
    QApplication::processEvents();
    for (auto _ : state) {
        search->setText(QStringLiteral("мар"));
        window.form.StringGrid1->viewport()->repaint();
        search->setText(QStringLiteral("ма"));
        window.form.StringGrid1->viewport()->repaint();
    }
    state.counters["keystrokes"] = benchmark::Counter(2, benchmark::Counter::kAvgIterations);
}

// The same with the whole list selected (Ctrl+A): the rows shown keep their selection,
// a fifth of them, each a range of its own.
void BM_SearchKeystrokeAllSelected(benchmark::State& state)
{
    BenchWindow window(state.range(0));
    QLineEdit* search = window.form.SearchEdit;
    window.form.StringGrid1->selectAll();
    search->setText(QStringLiteral("ма"));
    QApplication::processEvents();
    for (auto _ : state) {
        search->setText(QStringLiteral("мар"));
        window.form.StringGrid1->viewport()->repaint();
        search->setText(QStringLiteral("ма"));
        window.form.StringGrid1->viewport()->repaint();
    }
    state.counters["keystrokes"] = benchmark::Counter(2, benchmark::Counter::kAvgIterations);
}

// The name column sorted by the collator, the grid painted: by first name (its header's
// first click), or by surname and then the whole name ("По фамилия").
void sortByName(benchmark::State& state, bool bySurname)
{
    BenchWindow window(state.range(0));
    window.form.SortBySurname->setChecked(bySurname);
    for (auto _ : state) {
        window.form.sortBySurnameClick();
        window.form.StringGrid1->viewport()->repaint();
    }
}
void BM_SortByName(benchmark::State& state) { sortByName(state, false); }
void BM_SortBySurname(benchmark::State& state) { sortByName(state, true); }

} // namespace

BENCHMARK(BM_MatchRows)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeAllSelected)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByName)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortBySurname)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return runQtBenchmarks(argc, argv); }
