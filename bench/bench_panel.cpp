// Building the main window with a full panel (four lines of twelve cabinets) against an empty
// one, each laid out and painted once. Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/colonnade_bench_panel
// Besides the time, each case reports the heap the window holds once built (heap_MiB).
#include "app/main_window.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

std::unique_ptr<TLineArrayEditor> buildWindow(int cabinetsPerLine)
{
    auto window = std::make_unique<TLineArrayEditor>();
    TLineArrySonForm &panel = *window->panel();
    if (cabinetsPerLine > 0)
        for (int line = 1; line <= 4; ++line) {
            panel.chooseColumn(line);
            panel.lineMenu(cabinetsPerLine);
        }
    window->resize(1366, 720);
    // The panel page opens first; paint it as the user sees it.
    benchmark::DoNotOptimize(window->grab().cacheKey());
    return window;
}

void BM_MainWindow(benchmark::State &state)
{
    const int perLine = int(state.range(0));
    for (auto _ : state)
        buildWindow(perLine);
    const double before = heapMiB();
    const auto kept = buildWindow(perLine);
    state.counters["heap_MiB"] = heapMiB() - before;
}

} // namespace

BENCHMARK(BM_MainWindow)
    ->Arg(0)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("cabinets_per_line");

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::setMessageHook([](platform::MessageKind, const QString &) { return true; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
