// Starting the main window with a site of four control centres of 48 cabinets each, against
// one centre of 48, until every cabinet of the centre in view shows on its panel and every
// cabinet of the other centres answered (their lamps and alarms follow; their panels are
// drawn on their first view). Each centre is laid out as its part of a show lays it out and
// has a rig of its own (colonnade-rig, a process of its own on 127.0.0.2 .. 127.0.0.5), so that
// the time measured is the program's. Both starts run in turn, several times, in one run; the
// medians and their ratio are printed (the goal: at most 1.5), and the time the first view of
// another centre takes until its panel shows every cabinet.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/colonnade_bench_site
#include "app/centre_page.h"
#include "app/main_window.h"
#include "bench_loop.h"
#include "centre/control_centre.h"
#include "centre/site.h"
#include "installation_48.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "start_pairs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using bench48::kLines;
using bench48::kPerLine;
constexpr int kCentres = 4, kRuns = 7;

// A colonnade-rig on `host` at a free port.
struct RigProcess
{
    QProcess process;
    quint16 port = 0;

    bool start(const QString &host, const QString &installation)
    {
        process.start(QStringLiteral(COLONNADE_RIG),
            {"--host", host, "--port", "0", "--discovery-port", "0", "--meters-hz", "0",
                "--installation", installation});
        if (!process.waitForReadyRead(20000))
            return false;
        const QRegularExpressionMatch m
            = QRegularExpression(R"(TCP [0-9.]+:(\d+))").match(process.readAllStandardOutput());
        port = m.hasMatch() ? quint16(m.captured(1).toUInt()) : 0;
        return port != 0;
    }
    ~RigProcess()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
};

// Every cabinet of the centre answered and gave its name.
bool allAnswered(const centre::ControlCentre &centre)
{
    for (int line = 1; line <= kLines; ++line)
        for (int id = 0; id < kPerLine; ++id) {
            const PanelDevice &d = centre.panel().device(line, id);
            if (!d.online || QString::fromStdString(d.name).trimmed().isEmpty())
                return false;
        }
    return true;
}

// Every cabinet of the panel answers and shows its name.
bool allShown(TLineArrySonForm &panel)
{
    if (!allAnswered(panel.centre()))
        return false;
    for (int line = 1; line <= kLines; ++line)
        for (int id = 0; id < kPerLine; ++id) {
            const TTFrame_Line *frame = panel.frame(line, id);
            if (!frame || frame->nameLabel()->text().trimmed().isEmpty())
                return false;
        }
    return true;
}

struct SiteStart
{
    StartTime start;
    double firstViewMs = -1; // of the second centre, after the start; 0 with one centre
};

// The window built and shown with `centres` centres, each laid out with 48 frames (as its
// panel file would) and connected to its rig, until every cabinet of every centre shows.
SiteStart startSite(
    const std::vector<std::unique_ptr<RigProcess>> &rigs, int centres, const QString &eventFile)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = cpuMs();
    MainWindowOptions options;
    options.eventFile = eventFile;
    TLineArrayEditor window(options);
    window.resize(1366, 720);
    window.show();
    for (int c = 0; c < centres; ++c) {
        if (c > 0) // as the program's --centre options add them
            window.site().add(QStringLiteral("Centre %1").arg(c + 1));
        for (int line = 1; line <= kLines; ++line)
            window.site().centre(c).layOutLine(line, kPerLine);
        window.connectCentre(
            c, QStringLiteral("127.0.0.%1").arg(2 + c), rigs[std::size_t(c)]->port);
    }
    window.showCentre(0);
    auto done = [&] {
        if (!allShown(*window.page(0).panel()))
            return false;
        for (int c = 1; c < centres; ++c)
            if (!allAnswered(window.site().centre(c)))
                return false;
        return true;
    };
    if (!runUntil(done, 120000, 5))
        return {};
    SiteStart time {{double(clock.nsecsElapsed()) / 1e6, cpuMs() - cpuAtStart}, 0};
    if (centres > 1) {
        QElapsedTimer view;
        view.start();
        window.showCentre(1);
        if (!runUntil([&] { return allShown(*window.page(1).panel()); }, 120000, 5))
            return {};
        time.firstViewMs = double(view.nsecsElapsed()) / 1e6;
    }
    return time;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::setMessageHook([](platform::MessageKind, const QString &) { return true; });
    const QTemporaryDir dir;
    const QString installation = bench48::installationFile(dir);
    std::vector<std::unique_ptr<RigProcess>> rigs;
    for (int c = 0; c < kCentres; ++c) {
        rigs.push_back(std::make_unique<RigProcess>());
        if (!rigs.back()->start(QStringLiteral("127.0.0.%1").arg(2 + c), installation)) {
            std::fprintf(stderr, "colonnade-rig on 127.0.0.%d did not start\n", 2 + c);
            return 1;
        }
    }
    StartPairs starts; // one centre, then four
    std::vector<double> firstView;
    for (int run = 0; run < kRuns; ++run) {
        const SiteStart a = startSite(rigs, 1, dir.filePath("events1.jsonl"));
        const SiteStart b = startSite(rigs, kCentres, dir.filePath("events4.jsonl"));
        if (a.start.wallMs < 0 || b.start.wallMs < 0) {
            std::fprintf(stderr, "a start did not show every cabinet within 120 s\n");
            return 1;
        }
        starts.add(a.start, b.start);
        firstView.push_back(b.firstViewMs);
    }
    std::printf("start until every cabinet shows, median of %d runs\n", kRuns);
    std::printf("%-28s %10s %10s\n", "", "wall ms", "cpu ms");
    std::printf("%-28s %10.1f %10.1f\n", "1 centre of 48 cabinets", median(starts.base),
        median(starts.baseCpu));
    std::printf("%-28s %10.1f %10.1f\n", "4 centres of 48 cabinets", median(starts.compared),
        median(starts.comparedCpu));
    std::printf("%-28s %10.2f %10.2f   (goal: at most 1.5)\n", "ratio", median(starts.ratio),
        median(starts.cpuRatio));
    std::printf("%-28s %10.1f\n", "first view of centre 2", median(firstView));
    return 0;
}
