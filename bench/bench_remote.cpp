// One WebSocket client sends 100 commands a second for 10 s (group gains on line A, a cabinet
// mute now and then) to the program's remote control, a ControlCentre against the rig in the
// same process. Prints the gaps between the setting frames where the rig received them (the
// remote paces them as the editor does) and the heap in use after each second (flat: nothing
// piles up). Run by hand: colonnade_bench_remote
#include "centre/control_centre.h"
#include "remote/remote_control.h"
#include "rig/rig_server.h"
#include "support/heap.h"

#include "protocol/commands.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kCommandsPerSecond = 100;
constexpr int kSeconds = 10;

template<class Pred> bool runUntil(Pred done, int limitMs)
{
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > limitMs)
            loop.quit();
    });
    check.start(5);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    rig::RigOptions o;
    o.host = QHostAddress::LocalHost;
    o.port = 0;
    o.discoveryPort = 0;
    o.metersHz = 0;
    rig::RigServer rig(rig::Installation::demo(), o);
    if (!rig.start())
        return 1;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> settingFrames; // arrival times of gain and mute frames at the rig
    int frames = 0;
    QObject::connect(&rig, &rig::RigServer::frameReceived, [&](const QByteArray &f) {
        ++frames;
        const int command = f.size() > 10 ? static_cast<unsigned char>(f[10]) : -1;
        if (command == protocol::CmdGain || command == protocol::CmdPanelMute)
            settingFrames.push_back(clock.elapsed());
    });

    centre::ControlCentre centre;
    std::vector<qint64> settingWrites; // the same frames where the program wrote them
    QObject::connect(&centre.link(), &ControlCentreLink::bytesSent, [&](const QByteArray &f) {
        const int command = f.size() > 10 ? static_cast<unsigned char>(f[10]) : -1;
        if (command == protocol::CmdGain || command == protocol::CmdPanelMute)
            settingWrites.push_back(clock.elapsed());
    });
    centre.connectTo(QStringLiteral("127.0.0.1"), rig.port());
    if (!runUntil([&] { return centre.panel().answers(1, 5); }, 20000))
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
    if (!runUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }, 20000))
        return 1;

    int sent = 0;
    std::vector<std::size_t> heap;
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
    settingFrames.clear();
    settingWrites.clear();
    sender.start(1000 / kCommandsPerSecond);
    runUntil([&] { return sent >= kCommandsPerSecond * kSeconds; }, (kSeconds + 30) * 1000);
    sender.stop();
    const qint64 sendingMs = clock.elapsed() - start;
    runUntil([] { return false; }, 3000); // the last checks end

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
    std::printf("setting frames at the rig: %zu (all frames %d); smallest gap %lld ms, "
                "pace %d ms\n",
        settingFrames.size(), frames, static_cast<long long>(minGap),
        remote::RemoteControl::kPaceMs);
    std::printf("the same frames written by the program: %zu; smallest gap %lld ms\n",
        settingWrites.size(), static_cast<long long>(smallestGap(settingWrites)));
    std::printf("heap in use after each second (KiB):");
    for (std::size_t h : heap)
        std::printf(" %zu", h / 1024);
    std::printf("\n");
    return 0;
}
