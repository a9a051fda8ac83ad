// Longest stall of the event loop while the program updates a cabinet of the rig with a
// 100-segment image: a 1 ms precise timer records the largest gap between its ticks, both in
// wall time and in the CPU time the thread spent within the gap. On a loaded machine the wall
// gap also counts the time the process waited for a core; the CPU gap is the work the event
// loop did without returning, which is what freezes a window. The rig runs in the same
// process and event loop, so its own work counts too (an upper bound for the program alone).
// Run by hand: QT_QPA_PLATFORM=offscreen colonnade_bench_firmware
#include "app/main_window.h"
#include "bench_loop.h"
#include "firmware/firmware_form.h"
#include "panel/line_array_panel.h"
#include "rig/rig_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    rig::RigOptions o;
    o.host = QHostAddress::LocalHost;
    o.port = 0;
    o.discoveryPort = 0;
    o.metersHz = 10;
    rig::RigServer server(rig::Installation::demo(), o);
    if (!server.start())
        return 1;

    TLineArrayEditor w;
    w.show();
    w.connectTo("127.0.0.1", server.port());
    if (!runUntil([&] { return w.lastDeviceId(1) == 5; }, 20000))
        return 1;

    QTemporaryDir dir;
    const QString path = dir.filePath("bench.LMCU");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write(QByteArray(100 * 1024 - 1, '\x5A')); // 100 segments
    f.close();

    TMainForm &form = *w.panel()->firmwareForm();
    w.panel()->setContext(1, 2);
    w.panel()->firmwareUpdate();
    form.setFileChooser([&](QWidget *, const QString &) { return path; });
    form.browse();

    std::vector<qint64> gaps, cpuGaps;
    QElapsedTimer clock;
    qint64 last = -1, lastCpu = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed(), cpu = threadCpuNs();
        if (last >= 0) {
            gaps.push_back(now - last);
            cpuGaps.push_back(cpu - lastCpu);
        }
        last = now;
        lastCpu = cpu;
    });
    clock.start();
    probe.start();
    form.setMode(firmware::FirmwareDialogue::NormalMode);
    form.programClicked();
    const bool done = runUntil(
        [&] {
            const rig::FirmwareSession *fw = server.peer().firmware(1, 2);
            return fw && fw->complete;
        },
        120000);
    probe.stop();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!done || gaps.empty()) {
        std::fprintf(stderr, "transfer did not complete\n");
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(cpuGaps.begin(), cpuGaps.end());
    auto ms = [](qint64 ns) { return double(ns) / 1e6; };
    std::printf("100-segment transfer: %.1f s, %zu probe ticks\n", seconds, gaps.size());
    std::printf("wall gap between ticks: median %.2f ms, p99 %.2f ms, longest %.2f ms\n",
        ms(gaps[gaps.size() / 2]), ms(gaps[gaps.size() * 99 / 100]), ms(gaps.back()));
    std::printf("CPU work between ticks: median %.2f ms, p99 %.2f ms, longest %.2f ms "
                "(limit 16 ms)\n",
        ms(cpuGaps[cpuGaps.size() / 2]), ms(cpuGaps[cpuGaps.size() * 99 / 100]),
        ms(cpuGaps.back()));
    form.close();
    return ms(cpuGaps.back()) < 16.0 ? 0 : 2;
}
