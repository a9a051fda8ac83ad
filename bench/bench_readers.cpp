// Time and peak heap of reading the largest files the editors and colonnade-cli accept: a
// 63 MB measurement on a single line, 4.5 million filter lines (planned onto the bands too) and
// a 63 MB response of rising rows. Each case reports the file's size and the most heap taken
// through operator new while reading it (file_MiB, peak_MiB), the text itself not counted.
#include "support/counting_heap.h"
#include "tuning/eq_import.h"
#include "tuning/response_file.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr std::size_t kBytes = 63 << 20;

std::string filled(std::string text, const std::string &unit, std::size_t bytes)
{
    while (text.size() < bytes)
        text += unit;
    return text;
}

void measure(benchmark::State &state, const std::string &text, const std::function<void()> &read)
{
    std::size_t peak = 0;
    for (auto _ : state) {
        const std::size_t before = counting_heap::inUse();
        counting_heap::resetPeak();
        read();
        peak = std::max(peak, counting_heap::peak() - before);
    }
    state.counters["file_MiB"] = double(text.size()) / (1 << 20);
    state.counters["peak_MiB"] = double(peak) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void readResponse(const std::string &text)
{
    tuning::Response r;
    benchmark::DoNotOptimize(tuning::readResponse(text, r));
}

} // namespace

static void BM_ResponseOneLine63MB(benchmark::State &state)
{
    const std::string text = filled("1", " 1", kBytes);
    measure(state, text, [&] { readResponse(text); });
}
BENCHMARK(BM_ResponseOneLine63MB)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_ResponseRows63MB(benchmark::State &state)
{
    std::string text;
    for (int i = 1; text.size() < kBytes; ++i)
        text += std::to_string(i) + "." + std::to_string(i % 7) + " " + std::to_string(i % 90)
            + ".5\n";
    measure(state, text, [&] { readResponse(text); });
}
BENCHMARK(BM_ResponseRows63MB)->Unit(benchmark::kMillisecond)->Iterations(2);

static void BM_FilterLines4500k(benchmark::State &state)
{
    const std::string text = filled("", "Filter:ON PK\n", 4500000 * 13);
    measure(state, text, [&] {
        tuning::FilterText file;
        benchmark::DoNotOptimize(tuning::readFilterText(text, file));
        benchmark::DoNotOptimize(tuning::planEqImport(file, {}, protocol::kUserEqScale));
    });
}
BENCHMARK(BM_FilterLines4500k)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
