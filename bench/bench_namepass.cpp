// The "Старт" pass over a large record file, in lines per second.
#include "Cp1251.h"
#include "NamePass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Record lines like those of a real staff list: titles, extra words, quotes, trailing ';'.
std::vector<std::string> makeLines(std::size_t count)
{
    const char* const samples[] = {
        "К-5000;ЕЛЕКТРОМОНТЬОР;ОТД-Север;инж. ПЕТЪР ТОДОРОВ ПЕТРОВ;12.10.2011;;",
        "К-5007;НАЧАЛНИК ОТДЕЛ;Склад;ГЕОРГИ СТОЯНОВ ИВАНОВ (ВРЕМЕННО);19.02.2017",
        "К-5035;ТЕХНИК ТЕЛЕКОМ.;\"Мрежи\" ЕООД;РАДОСТИНА ДИМИТРОВА ОБРАЗЦОВА;15.05.2012",
        "К-5042;ГЛАВЕН СПЕЦИАЛИСТ;Склад;инж.ПЕТЪР ВАСИЛЕВ ТОДОРОВ;\"25.09.2020\";",
        "К-5098;ТЕХНИК ТЕЛЕКОМ.;ОТД-Север;ГЕОРГИ ПЕТРОВ ХРИСТОВ-ПЕНЕВ;12.10.2010",
        "К-5105;ШОФЬОР;Склад;Иван Петров",
        "К-5112",
    };
    std::vector<std::string> templates;
    for (const char* s : samples)
        templates.push_back(cp1251::fromUtf8(s));
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(templates[i % templates.size()]);
    return lines;
}

void BM_NamePass(benchmark::State& state)
{
    const std::vector<std::string> lines = makeLines(static_cast<std::size_t>(state.range(0)));
    records::NamePassOptions options;
    options.middleInitial = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> work = lines; // the pass takes its work list
        state.ResumeTiming();
        benchmark::DoNotOptimize(records::normaliseLines(std::move(work), options));
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(lines.size()),
        benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_NamePass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// morvel-batch's pass: the record file's bytes read and the result written piece by
// piece, in the memory of one piece whatever the size of the list.
void BM_StreamNamePass(benchmark::State& state)
{
    std::string file;
    for (const std::string& line : makeLines(static_cast<std::size_t>(state.range(0))))
        file += line + "\r\n";
    const records::NamePassOptions options;
    for (auto _ : state) {
        std::size_t at = 0, written = 0;
        records::streamNamePass(
            [&](char* buffer, std::size_t size) {
                const std::size_t n = std::min(size, file.size() - at);
                std::memcpy(buffer, file.data() + at, n);
                at += n;
                return n;
            },
            [&](std::string_view piece) { written += piece.size(); }, options);
        benchmark::DoNotOptimize(written);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StreamNamePass)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
