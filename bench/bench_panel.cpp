// Building the main window with a full panel (four lines of twelve cabinets) against an empty
// one, each laid out and painted once; and the start to the first connect with either.
// Run offscreen:
// QT_QPA_PLATFORM=offscreen build/bench/colonnade_bench_panel
// Besides the time, each case reports the heap the window holds once built (heap_MiB).
#include "app/main_window.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "start_pairs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

double heapMiB()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

void layOutCabinets(TLineArrySonForm &panel, int cabinetsPerLine)
{
    if (cabinetsPerLine > 0)
        for (int line = 1; line <= 4; ++line) {
            panel.chooseColumn(line);
            panel.lineMenu(cabinetsPerLine);
        }
}

std::unique_ptr<TLineArrayEditor> buildWindow(int cabinetsPerLine)
{
    auto window = std::make_unique<TLineArrayEditor>();
    layOutCabinets(*window->panel(), cabinetsPerLine);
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

// Sees the first paint of a window.
class FirstPaint : public QObject
{
public:
    bool seen = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        seen = seen || e->type() == QEvent::Paint;
        return false;
    }
};

// What the program does when started with a panel file and an address: the window built and
// shown, the file laid out, the link opened; until the link is up and the window painted.
StartTime startToFirstConnect(const QString &panelFile, quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = cpuMs();
    TLineArrayEditor window;
    FirstPaint painted;
    window.installEventFilter(&painted);
    window.resize(1366, 720);
    window.show();
    if (!panelFile.isEmpty())
        window.panel()->load(panelFile);
    bool up = false;
    QObject::connect(&window.link(), &ControlCentreLink::linkUp, [&up] { up = true; });
    window.connectTo("127.0.0.1", port);
    while (!up || !painted.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return {double(clock.nsecsElapsed()) / 1e6, cpuMs() - cpuAtStart};
}

// An empty start and one with a 48-cabinet panel file, in turn; the ratios are taken pair by
// pair so that a drifting machine moves both alike. On a busy machine the processor time
// (cpu_*) is the steadier figure.
void BM_StartToFirstConnect(benchmark::State &state)
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    QObject::connect(&listener, &QTcpServer::newConnection, [&listener] {
        while (QTcpSocket *s = listener.nextPendingConnection())
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    const QTemporaryDir dir;
    const QString full = dir.filePath("full.LPan");
    {
        TLineArrayEditor window;
        layOutCabinets(*window.panel(), int(state.range(0)));
        window.panel()->saveAs(full);
    }
    StartPairs starts; // empty, then with the panel file
    for (auto _ : state)
        starts.add(startToFirstConnect({}, listener.serverPort()),
            startToFirstConnect(full, listener.serverPort()));
    state.counters["empty_ms"] = median(starts.base);
    state.counters["panel_ms"] = median(starts.compared);
    state.counters["ratio"] = median(starts.ratio);
    state.counters["cpu_empty_ms"] = median(starts.baseCpu);
    state.counters["cpu_panel_ms"] = median(starts.comparedCpu);
    state.counters["cpu_ratio"] = median(starts.cpuRatio);
}

} // namespace

BENCHMARK(BM_MainWindow)
    ->Arg(0)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("cabinets_per_line");
BENCHMARK(BM_StartToFirstConnect)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->ArgName("cabinets_per_line")
    ->MinTime(3.0);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::setMessageHook([](platform::MessageKind, const QString &) { return true; });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
