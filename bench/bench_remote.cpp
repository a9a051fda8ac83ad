// One WebSocket client sends 100 commands a second for 10 s (group gains on line A, a cabinet
// mute now and then) to the program's remote control, a ControlCentre against colonnade-rig
// in a process of its own. Prints the gaps between the setting frames where the rig received
// them (from its --verbose trace, stamped by the rig's clock; the remote paces them as the
// editor does), where the program wrote them, and the program's heap in use after each
// second (flat: nothing piles up). Then the `state` requests: 200 at once from one client, and
// a client that never reads sending 190 a second for 10 s; for each, the largest gap between
// the centre's timed polls (its online check, here every 100 ms, and any status poll) where
// the rig received them: the thread that polls kept polling.
// Run by hand: colonnade_bench_remote [seconds]
#include "bench_loop.h"
#include "centre/control_centre.h"
#include "remote/raw_client.h"
#include "remote/remote_control.h"
#include "support/heap.h"

#include "protocol/commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kCommandsPerSecond = 100;
constexpr int kSeconds = 10; // unless the first argument gives another number
constexpr int kPollMs = 100;

// The rig's arrival times of gain and mute frames, read from its trace lines ("  1234 in  AA
// ...") as they come and not kept: the trace would otherwise count in the heap measured.
struct RigTrace
{
    QByteArray partial; // a line not yet complete
    std::vector<qint64> settingFrames;
    std::vector<qint64> polls; // every timed poll in (online check, status), counting or not
    int frames = 0; // every frame in
    bool counting = false;

    void take(const QByteArray &bytes)
    {
        partial += bytes;
        const qsizetype end = partial.lastIndexOf('\n');
        if (end < 0)
            return;
        for (const QByteArray &line : partial.left(end).split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() < 13 || words[1] != "in")
                continue;
            const int command = words[2 + 10].toInt(nullptr, 16);
            if (command == protocol::CmdStatus || command == protocol::kOnlineCheckRequest[10])
                polls.push_back(words[0].toLongLong());
            if (!counting)
                continue;
            ++frames;
            if (command == protocol::CmdGain || command == protocol::CmdPanelMute)
                settingFrames.push_back(words[0].toLongLong());
        }
        partial.remove(0, end + 1);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess rig;
    RigTrace trace;
    trace.settingFrames.reserve(4096);
    QObject::connect(
        &rig, &QProcess::readyReadStandardError, [&] { trace.take(rig.readAllStandardError()); });
    rig.start(QStringLiteral(COLONNADE_RIG),
        {"--host", "127.0.0.1", "--port", "0", "--discovery-port", "0", "--meters-hz", "0",
            "--verbose"});
    if (!rig.waitForReadyRead(10000))
        return 1;
    const auto port = QRegularExpression("TCP 127\\.0\\.0\\.1:(\\d+)").match(rig.readAll());
    if (!port.hasMatch())
        return 1;
    QElapsedTimer clock;
    clock.start();

    centre::ControlCentre centre;
    std::vector<qint64> settingWrites; // the same frames where the program wrote them
    settingWrites.reserve(4096);
    QObject::connect(&centre.link(), &ControlCentreLink::bytesSent, [&](const QByteArray &f) {
        const int command = f.size() > 10 ? static_cast<unsigned char>(f[10]) : -1;
        if (command == protocol::CmdGain || command == protocol::CmdPanelMute)
            settingWrites.push_back(clock.elapsed());
    });
    centre.connectTo(QStringLiteral("127.0.0.1"), quint16(port.captured(1).toUInt()));
    if (!runUntil([&] { return centre.panel().answers(1, 5); }, 20000, 5))
        return 1;
    centre.layOutAsReported();
    remote::RemoteServer server(remote::RemoteToken::generate());
    remote::RemoteControl control(centre, server);
    remote::RemoteSettings s;
    s.enabled = true;
    s.webSocketPort = 0;
    s.oscPort = 0;
    if (!server.start(s))
        return 1;
    QWebSocket client;
    int answers = 0;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&] { ++answers; });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?token=%2")
                         .arg(server.webSocketPort())
                         .arg(QString::fromLatin1(server.token().text()))));
    if (!runUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 20000, 5))
        return 1;

    int sent = 0;
    std::vector<std::size_t> heap;
    const int seconds = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, 3600) : kSeconds;
    heap.reserve(std::size_t(seconds));
    QTimer sender;
    sender.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sender, &QTimer::timeout, [&] {
        const QString message = sent % 20 == 19
            ? QStringLiteral(R"({"type":"mute","id":%1,"line":"A","cabinet":4,"mute":%2})")
                  .arg(sent)
                  .arg(sent % 40 == 39 ? "false" : "true")
            : QStringLiteral(R"({"type":"gain","id":%1,"line":"A","group":"A","db":%2})")
                  .arg(sent)
                  .arg(-(sent % 30));
        client.sendTextMessage(message);
        if (++sent % kCommandsPerSecond == 0)
            heap.push_back(heapInUse());
    });
    const qint64 start = clock.elapsed();
    trace.counting = true;
    settingWrites.clear();
    sender.start(1000 / kCommandsPerSecond);
    runUntil([&] { return sent >= kCommandsPerSecond * seconds; }, (seconds * 2 + 30) * 1000, 5);
    sender.stop();
    const qint64 sendingMs = clock.elapsed() - start;
    runUntil([] { return false; }, 3000, 5); // the last checks end

    // The largest gap between the centre's polls at the rig while `phase` runs (and 1 s after).
    centre.setOnlineCheckInterval(kPollMs);
    const auto pollGap = [&](const std::function<void()> &phase) {
        const std::size_t from = trace.polls.size();
        phase();
        runUntil([] { return false; }, 1000, 5);
        qint64 largest = 0;
        for (std::size_t i = from + 1; i < trace.polls.size(); ++i)
            largest = std::max(largest, trace.polls[i] - trace.polls[i - 1]);
        return largest;
    };
    const qint64 idleGap = pollGap([] { runUntil([] { return false; }, 3000, 5); });
    int states = 0;
    QObject::connect(&client, &QWebSocket::textMessageReceived,
        [&](const QString &text) { states += text.startsWith(QLatin1String("{\"id\":")) ? 1 : 0; });
    const qint64 floodGap = pollGap([&] {
        for (int i = 0; i < 200; ++i)
            client.sendTextMessage(QStringLiteral(R"({"type":"state","id":%1})").arg(i));
        runUntil([&] { return states >= 200; }, 30000, 5);
    });
    RawClient idle;
    int closedAt = -1;
    const qint64 nonReaderGap = pollGap([&] {
        if (!idle.openWebSocket(server.webSocketPort(), "token=" + server.token().text()))
            return;
        idle.stopReading();
        const QByteArray request = R"({"type":"state"})";
        const QByteArray frame
            = QByteArray("\x81") + char(0x80 | request.size()) + QByteArray(4, '\0') + request;
        QElapsedTimer sending;
        sending.start();
        int requests = 0;
        QTimer pace;
        QObject::connect(&pace, &QTimer::timeout, [&] {
            if (closedAt >= 0)
                return;
            idle.write(frame);
            ++requests;
            if (server.clientCount() < 2)
                closedAt = requests;
        });
        pace.start(1000 / 190);
        runUntil([&] { return sending.elapsed() > 10000; }, 20000, 5);
    });
    std::printf(
        "largest gap between polls at the rig (every %d ms): idle %lld ms; 200 state requests "
        "at once (%d answered) %lld ms; a client that never reads, 190 state requests a "
        "second for 10 s %lld ms (closed after %d requests)\n",
        kPollMs, static_cast<long long>(idleGap), states, static_cast<long long>(floodGap),
        static_cast<long long>(nonReaderGap), closedAt);
    const std::vector<qint64> &settingFrames = trace.settingFrames;
    const int frames = trace.frames;
    rig.kill();
    rig.waitForFinished();

    const auto smallestGap = [](const std::vector<qint64> &times) {
        qint64 smallest = -1;
        for (std::size_t i = 1; i < times.size(); ++i)
            smallest = smallest < 0 ? times[i] - times[i - 1]
                                    : std::min(smallest, times[i] - times[i - 1]);
        return smallest;
    };
    const qint64 minGap = smallestGap(settingFrames);
    std::printf("commands sent: %d in %lld ms; messages back: %d\n", sent,
        static_cast<long long>(sendingMs), answers);
    std::printf("setting frames at the rig (its own process): %zu (all frames in %d); smallest "
                "gap %lld ms, pace %d ms\n",
        settingFrames.size(), frames, static_cast<long long>(minGap),
        remote::RemoteControl::kPaceMs);
    std::printf("the same frames written by the program: %zu; smallest gap %lld ms\n",
        settingWrites.size(), static_cast<long long>(smallestGap(settingWrites)));
    std::printf("undo steps: %d; events in the log: %zu\n", centre.history().stack().count(),
        centre.eventLog().events().size());
    std::printf("heap in use after each second (KiB):");
    for (std::size_t h : heap)
        std::printf(" %zu", h / 1024);
    std::printf("\n");
    return 0;
}
