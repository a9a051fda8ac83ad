// colonnade-service as a process, with no display, against a site of two rigs served by this
// test's event loop: both centres connected, an alarm in the log, the WebSocket API with the
// token for both centres, a rig that restarts, the configuration read again on SIGHUP and the end
// on SIGTERM.
#include "centre/link_holder.h"
#include "events/event.h"
#include "protocol/commands.h"

#include "remote/remote_client.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A rig that can stop and start again at the same port, counting the links it took and
// keeping the cabinet mutes it received.
struct Rig
{
    std::unique_ptr<rig::RigServer> server;
    quint16 port = 0;
    int links = 0;
    int delayMs = 0;
    std::vector<QByteArray> mutes;

    bool start()
    {
        rig::RigOptions options = loopbackRigOptions();
        options.port = port;
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = delayMs;
        server = std::make_unique<rig::RigServer>(std::move(in), options);
        if (!server->start())
            return false;
        port = server->port();
        QObject::connect(server.get(), &rig::RigServer::clientConnected, [this] { ++links; });
        QObject::connect(
            server.get(), &rig::RigServer::frameReceived, [this](const QByteArray &frame) {
                if (frame.size() > 11 && quint8(frame[10]) == protocol::CmdPanelMute)
                    mutes.push_back(frame);
            });
        return true;
    }
    // The mutes this rig received for line 1 cabinet `id`, each as its audio byte (0: muted).
    std::vector<int> mutesOf(int id) const
    {
        std::vector<int> out;
        for (const QByteArray &f : mutes)
            if ((quint8(f[7]) >> 4) == 1 && quint8(f[8]) == id)
                out.push_back(quint8(f[11]));
        return out;
    }
    void stop() { server.reset(); }
    rig::Cabinet &cabinet(int line, int id) { return *server->installation().find(line, id); }
};

// The rigs answer after the test's delay.
class ServiceRun : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        for (Rig *rig : {&main, &delay, &fill})
            rig->delayMs = GetParam();
        ASSERT_TRUE(main.start());
        ASSERT_TRUE(delay.start());
        ASSERT_TRUE(fill.start());
        writeConfig({{"Main", &main}, {"Delay", &delay}});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("HOME", dir.filePath("home")); // never made: nothing may come from there
        env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
        env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
        service.setProcessEnvironment(env);
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service.start(COLONNADE_SERVICE, {"--config", dir.filePath("service.conf")});
        ASSERT_TRUE(service.waitForStarted());
    }
    void TearDown() override
    {
        if (service.state() != QProcess::NotRunning) {
            service.kill();
            service.waitForFinished();
        }
    }
    void writeConfig(const std::vector<std::pair<QString, Rig *>> &centres)
    {
        QByteArray text = "# the test's site\nstate-folder = " + dir.path().toUtf8()
            + "\nwebsocket-port = 0\npage-port = 0\nosc-port = 0\n";
        for (const auto &[name, rig] : centres)
            text += "centre = " + name.toUtf8() + "=127.0.0.1:" + QByteArray::number(rig->port)
                + '\n';
        QFile file(dir.filePath("service.conf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // The log's lines as the service wrote them.
    QList<QByteArray> logLines() const
    {
        QFile file(dir.filePath("events.jsonl"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray> {};
    }
    // Whether a line of the log is of `centre` and holds `words` (and `kind`, when given).
    bool logged(const QString &centre, const QString &words, const QString &kind = {},
        int atLeast = 1) const
    {
        int found = 0;
        for (const QByteArray &line : logLines()) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            found += o.value("centre").toString() == centre
                && o.value("words").toString().contains(words)
                && (kind.isEmpty() || o.value("kind").toString() == kind);
        }
        return found >= atLeast;
    }
    std::optional<centre::ServiceState> state() const
    {
        return centre::readServiceState(dir.filePath("state.json"));
    }
    bool up(Rig &rig, const QString &name) const
    {
        return rig.server && rig.server->hasClient()
            && logged(name, "link up to 127.0.0.1:" + QString::number(rig.port), "link", rig.links);
    }

    QTemporaryDir dir;
    Rig main, delay, fill;
    QProcess service;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, ServiceRun, ::testing::Values(0, 40));

TEST_P(ServiceRun, KeepsASiteWithoutADisplay)
{
    // Both centres connected.
    ASSERT_TRUE(spinUntil([&] { return up(main, "Main") && up(delay, "Delay"); }));
    EXPECT_EQ(main.links, 1);
    EXPECT_EQ(delay.links, 1);

    // A hot cabinet on the second rig: its alarm in the log within the polls.
    delay.cabinet(1, 2).temperatureCode = 16; // 75 degC
    ASSERT_TRUE(spinUntil([&] {
        for (const QByteArray &line : logLines()) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("centre") == "Delay" && o.value("kind") == "temperature"
                && o.value("severity") == "alarm")
                return true;
        }
        return false;
    }));

    // The WebSocket API with the token answers for both centres.
    ASSERT_TRUE(spinUntil([&] { return state() && state()->webSocketPort != 0; }));
    QFile tokenFile(dir.filePath("remote-token"));
    ASSERT_TRUE(tokenFile.open(QIODevice::ReadOnly));
    const QByteArray token = tokenFile.readAll().trimmed();
    EXPECT_EQ(tokenFile.permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    RemoteClient client;
    ASSERT_TRUE(client.open(state()->webSocketPort, "token=" + token));
    client.send(R"({"type":"state","id":1,"centre":"*"})");
    const QJsonObject site = client.nextOfType("site");
    QStringList names;
    for (const QJsonValue &c : site.value("centres").toArray())
        names << c.toObject().value("centre").toString();
    EXPECT_EQ(names, QStringList({"Main", "Delay"})) << QJsonDocument(site).toJson().constData();
    for (const char *name : {"Main", "Delay"}) {
        client.send(QByteArray(R"({"type":"state","id":2,"centre":")") + name + R"("})");
        EXPECT_EQ(client.nextOfType("state").value("centre").toString(), name);
    }
    // A mute addressed to the second centre reaches its rig only: once it is answered, the
    // first rig has received none.
    client.send(R"({"type":"mute","id":3,"centre":"Delay","line":"A","cabinet":3,"mute":true})");
    ASSERT_TRUE(spinUntil([&] { return delay.mutesOf(3) == std::vector<int> {0}; }));
    EXPECT_EQ(client.answerTo(3).value("centre").toString(), "Delay");
    EXPECT_EQ(delay.cabinet(1, 3).user->cabinetMute.mute(), 0);
    EXPECT_TRUE(main.mutesOf(3).empty());
    // A client of today's API (no centre) mutes a cabinet of the first centre only.
    client.send(R"({"type":"mute","id":4,"line":"A","cabinet":2,"mute":true})");
    ASSERT_TRUE(spinUntil([&] { return main.mutesOf(2) == std::vector<int> {0}; }));
    EXPECT_EQ(client.answerTo(4).value("centre").toString(), "Main");
    EXPECT_EQ(main.cabinet(1, 2).user->cabinetMute.mute(), 0);
    EXPECT_TRUE(delay.mutesOf(2).empty());
    RemoteClient stranger;
    // A wrong token is turned away, at the handshake or at once after it.
    EXPECT_TRUE(!stranger.open(state()->webSocketPort, "token=0123456789abcdef0123456789abcdef")
        || stranger.waitClosed());

    // The first rig stops and starts again: the loss and the new link are in the log.
    main.stop();
    ASSERT_TRUE(spinUntil([&] { return logged("Main", "reconnecting to 127.0.0.1:", "link"); }));
    ASSERT_TRUE(main.start());
    ASSERT_TRUE(spinUntil([&] { return up(main, "Main"); }));
    EXPECT_EQ(main.links, 2);

    // SIGHUP: "Delay" leaves, "Fill" comes; the first centre keeps its link.
    writeConfig({{"Main", &main}, {"Fill", &fill}});
    ::kill(pid_t(service.processId()), SIGHUP);
    ASSERT_TRUE(spinUntil([&] { return up(fill, "Fill") && !delay.server->hasClient(); }));
    EXPECT_EQ(main.links, 2); // not made again
    EXPECT_TRUE(main.server->hasClient());
    ASSERT_TRUE(spinUntil([&] {
        const auto s = state();
        return s && s->centres.size() == 2 && s->centres[1].name == "Fill";
    }));

    // SIGTERM: the links end here and the log is whole; the bound is against a hang only.
    ::kill(pid_t(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(20000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0);
    EXPECT_TRUE(spinUntil([&] { return !main.server->hasClient() && !fill.server->hasClient(); }));
    EXPECT_TRUE(logged("Main", "ended here", "link"));
    EXPECT_TRUE(logged("Fill", "ended here", "link"));
    QFile log(dir.filePath("events.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray all = log.readAll();
    ASSERT_TRUE(all.endsWith('\n'));
    for (const QByteArray &line : all.left(all.size() - 1).split('\n'))
        EXPECT_TRUE(events::Event::fromJson(QJsonDocument::fromJson(line).object()))
            << line.constData();
    EXPECT_FALSE(QFile::exists(dir.filePath("state.json")));
    EXPECT_FALSE(QDir(dir.filePath("home")).exists());
}
