// The program's start to its first connect, as whole processes: `colonnade --connect` to a
// listener that stands in for the control centre, without and with a 48-cabinet panel file
// (`--panel`), in turn, several times in one run. A start ends at the first byte the program
// sends on the link (its first request): by then the window is built and shown, the panel laid
// out and the link up. Each process starts cold (its pictures, fonts and styles made anew), in
// a home and temporary folder of its own, on a 1366x768 offscreen screen. Prints each pair, the
// medians and the ratio pair by pair (the goal: a full panel at most 1.3 times an empty start);
// the processor time is the steadier figure on a busy machine.
// Run: build/bench/colonnade_bench_start [RUNS [PROGRAM]] (PROGRAM: another build of colonnade)
#include "installation_48.h"
#include "rig/rig_installation.h"
#include "start_pairs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kLimitMs = 60000;

// The processor time a running process has used so far, in milliseconds: the time on a
// processor of each of its threads, in nanoseconds (threads that ended are not counted);
// negative when it cannot be read.
double processCpuMs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList threads = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    double ns = 0;
    for (const QString &thread : threads) {
        QFile stat(tasks.filePath(thread + "/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return threads.isEmpty() ? -1 : ns / 1e6;
}

// A 1366x768 screen for the offscreen platform.
QString screenFile(const QTemporaryDir &dir)
{
    QFile f(dir.filePath("screen.json"));
    f.open(QIODevice::WriteOnly);
    f.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    return f.fileName();
}

// One start of the program with `panelFile` (none when empty) until its first byte on the link.
StartTime startOnce(const QString &program, const QString &panelFile, const QString &screen)
{
    QTcpServer centre;
    if (!centre.listen(QHostAddress::LocalHost, 0))
        return {};
    const QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"})
        env.insert(QString::fromLatin1(name), home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screen);
    QProcess running;
    running.setProcessEnvironment(env);
    running.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    running.setStandardOutputFile(QProcess::nullDevice());
    QStringList args {"--connect", QStringLiteral("127.0.0.1:%1").arg(centre.serverPort())};
    if (!panelFile.isEmpty())
        args << "--panel" << panelFile;

    QEventLoop loop;
    QTcpSocket *link = nullptr;
    StartTime time;
    QElapsedTimer clock;
    QObject::connect(&centre, &QTcpServer::newConnection, &loop, [&] {
        link = centre.nextPendingConnection();
        QObject::connect(link, &QTcpSocket::readyRead, &loop, [&] {
            if (time.wallMs < 0) {
                time = {double(clock.nsecsElapsed()) / 1e6, processCpuMs(running.processId())};
                loop.quit();
            }
        });
    });
    QObject::connect(&running, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
    clock.start();
    running.start(program, args);
    loop.exec();
    running.kill();
    running.waitForFinished(5000);
    return time;
}

void printRow(const char *what, const std::vector<double> &values, const char *format)
{
    std::printf("%-16s median ", what);
    std::printf(format, median(values));
    std::printf("   (");
    for (double v : values)
        std::printf(format, v), std::printf(" ");
    std::printf(")\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    const QString program
        = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(COLONNADE_APP);
    const QTemporaryDir dir;
    QString why;
    const auto installation = rig::Installation::fromFile(bench48::installationFile(dir), &why);
    const QString panel = dir.filePath("full.LPan");
    if (!installation || !installation->writePanelFile(panel)) {
        std::fprintf(stderr, "no panel file: %s\n", qPrintable(why));
        return 1;
    }
    const QString screen = screenFile(dir);
    startOnce(program, {}, screen); // the first start reads the program and its libraries from disk
    StartPairs starts; // empty, then with the panel file
    for (int i = 0; i < runs; ++i) {
        const StartTime empty = startOnce(program, {}, screen),
                        full = startOnce(program, panel, screen);
        if (empty.wallMs < 0 || full.wallMs < 0) {
            std::fprintf(stderr, "a start did not reach its first connect\n");
            return 1;
        }
        starts.add(empty, full);
    }
    std::printf("start to first connect, %d pairs; empty panel, then 48 cabinets\n", runs);
    printRow("empty ms", starts.base, "%.0f");
    printRow("full ms", starts.compared, "%.0f");
    printRow("ratio", starts.ratio, "%.2f");
    printRow("cpu empty ms", starts.baseCpu, "%.0f");
    printRow("cpu full ms", starts.comparedCpu, "%.0f");
    printRow("cpu ratio", starts.cpuRatio, "%.2f");
    std::printf("goal: ratio at most 1.30\n");
    return 0;
}
