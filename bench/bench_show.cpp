// Reading and comparing a 48-cabinet installation against the bare cost of its answers:
// colonnade-cli backup and diff of a rig with four full lines, timed as a user runs them, and
// 48 recall round trips measured alone on a link to the same rig. The rig runs as its own
// process, answering each request after --delay-ms (0, 10 and 25 ms unless given).
// Run by hand: colonnade_bench_show [DELAY_MS...]
#include "installation_48.h"
#include "link/link.h"
#include "protocol/commands.h"
#include "protocol/snapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace protocol;

namespace {

using bench48::kLines;
using bench48::kPerLine;

template<class Pred> bool runUntil(Pred done, int limitMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// Milliseconds a colonnade-cli run takes, or -1 when it fails.
double timeCli(const QStringList &args, int expectedCode)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral(COLONNADE_CLI), args);
    if (!p.waitForFinished(120000) || p.exitCode() != expectedCode) {
        std::fprintf(stderr, "colonnade-cli %s: exit %d\n%s\n", qPrintable(args.join(' ')),
            p.exitCode(), p.readAllStandardError().constData());
        return -1;
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// 48 recalls, each sent when the previous answer is in, on the program's own link.
double recallRoundTrips(quint16 port)
{
    struct Replies : FrameReceiver
    {
        int count = 0;
        void receiveFrame(ByteView frame) override { count += frameCommand(frame) == CmdRecall; }
    } replies;
    ControlCentreLink link;
    link.setReceiver(ControlCentreLink::Centre, &replies);
    link.toggle(QStringLiteral("127.0.0.1"), port);
    if (!runUntil([&] { return link.isConnected(); }, 5000))
        return -1;
    QElapsedTimer t;
    t.start();
    for (int line = 1; line <= kLines; ++line)
        for (int id = 0; id < kPerLine; ++id) {
            RecallParameter r;
            r.setLineAddress(line << 4);
            r.setDeviceId(id);
            r.seal();
            const int before = replies.count;
            link.send(r.bytes());
            if (!runUntil([&] { return replies.count > before; }, 5000))
                return -1;
        }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    link.disconnectLink();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> delays;
    for (const QString &a : app.arguments().mid(1))
        delays << a.toInt();
    if (delays.isEmpty())
        delays = {0, 10, 25};
    QTemporaryDir dir;
    const QString installation = bench48::installationFile(dir);
    std::printf("%8s %12s %10s %10s %14s %12s\n", "delay ms", "48 recalls", "backup", "diff",
        "backup/recalls", "diff/recalls");
    for (const int delay : delays) {
        QProcess rig;
        rig.start(QStringLiteral(COLONNADE_RIG),
            {"--installation", installation, "--host", "127.0.0.1", "--port", "0",
                "--discovery-port", "0", "--meters-hz", "0", "--delay-ms", QString::number(delay)});
        if (!rig.waitForReadyRead(10000))
            return 1;
        const auto m = QRegularExpression("TCP 127\\.0\\.0\\.1:(\\d+)").match(rig.readAll());
        if (!m.hasMatch())
            return 1;
        const quint16 port = quint16(m.captured(1).toUInt());
        const QString connect = QStringLiteral("127.0.0.1:%1").arg(port);
        const QString show = dir.filePath(QStringLiteral("rig-%1.LShow").arg(delay));
        const double recalls = recallRoundTrips(port);
        const double backup = timeCli({"backup", show, "--connect", connect}, 0);
        const double diff = timeCli({"diff", show, "--connect", connect}, 0);
        std::printf("%8d %10.1f ms %7.1f ms %7.1f ms %14.2f %12.2f\n", delay, recalls, backup, diff,
            backup / recalls, diff / recalls);
        std::fflush(stdout);
        rig.terminate();
        rig.waitForFinished();
    }
    return 0;
}
