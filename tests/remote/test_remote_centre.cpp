// The remote control against the rig through a ControlCentre: what a remote client's commands
// send, what the rig's cabinets then hold, and what the client is answered and told.
#include "osc_tools.h"
#include "remote_client.h"

#include "centre/control_centre.h"
#include "remote/remote_control.h"
#include "support/loopback_rig.h"

#include "protocol/commands.h"

#include <gtest/gtest.h>

using namespace protocol;
using namespace remote;

namespace {

QString outcome(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("outcome")).toString();
}

// A centre connected to the rig (its cabinets laid out as they reported), a remote server on
// loopback and a client that said hello. The rig answers after the test's delay.
class RemoteOnRig : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        in.find(2, 3)->swallowSettingEchoes = true; // group B's cabinet on line 2
        ASSERT_TRUE(rig.start(std::move(in)));
        centre.connectTo(QStringLiteral("127.0.0.1"), rig->port());
        ASSERT_TRUE(spinUntil([&] { return centre.linkState() == centre::LinkState::Up; }));
        ASSERT_TRUE(spinUntil(
            [&] { return centre.panel().answers(1, 5) && centre.panel().answers(2, 3); }));
        centre.layOutAsReported();
        RemoteSettings s;
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        ASSERT_TRUE(server.start(s));
        ASSERT_TRUE(client.open(server.webSocketPort(), QStringLiteral("token=") + token.text()));
    }
    // The next answer to the client's command `id`, skipping changes.
    QJsonObject answerTo(int id)
    {
        for (QJsonObject o = client.nextOfType(QStringLiteral("answer")); !o.isEmpty();
             o = client.nextOfType(QStringLiteral("answer")))
            if (o.value(QStringLiteral("id")).toInt() == id)
                return o;
        return {};
    }
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }

    std::int64_t now = 1000;
    LoopbackRig rig;
    centre::ControlCentre centre;
    RemoteToken token = RemoteToken::generate();
    RemoteServer server {token, [this] { return now; }};
    RemoteControl control {centre, server, [this] { return now; }};
    RemoteClient client;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, RemoteOnRig, ::testing::Values(0, 40));

TEST_P(RemoteOnRig, AMuteIsSentThenConfirmedByTheEnumerationAndUndoneAtTheLaptop)
{
    client.send(R"({"type":"subscribe","topics":["cabinets"]})");
    client.send(R"({"type":"mute","id":1,"line":"A","cabinet":2,"mute":true})");
    const QJsonObject sent = answerTo(1);
    EXPECT_EQ(outcome(sent), QStringLiteral("sent"));
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 2).user->cabinetMute.mute() == 0; }));
    EXPECT_EQ(cabinet(1, 1).user->cabinetMute.mute(), 1);
    const int enumerations = rig.count(CmdEnumerate);
    now += MuteConfirmation::kSettleMs; // the mutes settle: one enumeration asks the cabinets
    const QJsonObject confirmed = answerTo(1);
    EXPECT_EQ(outcome(confirmed), QStringLiteral("confirmed"));
    EXPECT_EQ(rig.count(CmdEnumerate), enumerations + 1);

    // The step names the remote, and the laptop undoes it: the cabinet sounds again.
    const QUndoStack &stack = centre.history().stack();
    ASSERT_GE(stack.count(), 1);
    EXPECT_TRUE(stack.text(stack.count() - 1).startsWith(QLatin1String("remote 127.0.0.1: ")))
        << stack.text(stack.count() - 1).toStdString();
    centre.undo();
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 2).user->cabinetMute.mute() == 1; }));
    // The client hears the laptop's undo.
    QJsonObject change;
    ASSERT_TRUE(spinUntil([&] {
        change = client.nextOfType(QStringLiteral("cabinet"));
        return change.isEmpty()
            || (change.value(QStringLiteral("cabinet")).toInt() == 2
                && !change.value(QStringLiteral("muted")).toBool());
    }));
    EXPECT_FALSE(change.isEmpty());
    // The installation log says who did what and what the cabinets answered.
    const auto &events = centre.eventLog().events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const events::Event &e) {
        return e.kind == events::Kind::Remote && e.words.contains(QLatin1String("confirmed"))
            && e.words.startsWith(QLatin1String("remote 127.0.0.1"));
    }));
}

TEST_P(RemoteOnRig, AGroupGainIsVerifiedByARecallAndACabinetWithoutEchoIsNoAnswer)
{
    client.send(R"({"type":"gain","id":1,"line":"A","group":"A","db":-6})");
    EXPECT_EQ(outcome(answerTo(1)), QStringLiteral("sent"));
    const QJsonObject verified = answerTo(1);
    EXPECT_EQ(outcome(verified), QStringLiteral("verified"))
        << verified.value("detail").toString().toStdString();
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(cabinet(1, id).user->gain.gain(0), 55) << "group A cabinet " << id;
    EXPECT_EQ(cabinet(1, 4).user->gain.gain(0), kMaxGainStep); // not in the group

    // Group B's cabinet on line 2 takes the gain but never echoes it.
    client.send(R"({"type":"gain","id":2,"line":"B","group":"B","db":-3})");
    EXPECT_EQ(outcome(answerTo(2)), QStringLiteral("sent"));
    ASSERT_TRUE(spinUntil([&] { return cabinet(2, 3).user->gain.gain(0) == 58; }));
    now += RemoteControl::kEchoMs;
    const QJsonObject none = answerTo(2);
    EXPECT_EQ(outcome(none), QStringLiteral("no answer"));
    EXPECT_TRUE(none.value(QStringLiteral("detail")).toString().contains(QLatin1String("2/3")));
}

TEST_P(RemoteOnRig, ASubscriberHearsTheLaptopsGroupEditAndTheState)
{
    client.send(R"({"type":"subscribe","id":1,"topics":["groups"]})");
    EXPECT_EQ(outcome(answerTo(1)), QStringLiteral("done"));
    // The laptop sets group A's delay on line 1.
    const int target = centre.panel().groupTarget(1, 1, -1);
    centre.editGroupBlock({1, target, 1}, {BlockDelay, 0, 0}, {480});
    const QJsonObject group = client.nextOfType(QStringLiteral("group"));
    EXPECT_EQ(group.value(QStringLiteral("line")).toString(), QStringLiteral("A"));
    EXPECT_EQ(group.value(QStringLiteral("group")).toString(), QStringLiteral("A"));
    EXPECT_NEAR(group.value(QStringLiteral("ms")).toDouble(), 9.984, 1e-9);

    client.send(R"({"type":"state","id":2})");
    const QJsonObject state = client.nextOfType(QStringLiteral("state"));
    EXPECT_EQ(state.value(QStringLiteral("id")).toInt(), 2);
    const QJsonArray lines = state.value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(lines.size(), 4);
    const QJsonArray lineA = lines[0].toObject().value(QStringLiteral("cabinets")).toArray();
    ASSERT_EQ(lineA.size(), 6);
    EXPECT_EQ(
        lineA[2].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Main L 4"));
}

TEST_P(RemoteOnRig, ALineMuteByOscsendReachesTheRigAndOscdumpHearsTheReplyAndTheChange)
{
    OscDump dump;
    ASSERT_TRUE(dump.start());
    server.stop();
    RemoteSettings s;
    s.enabled = true;
    s.webSocketPort = 0;
    s.oscPort = 0;
    s.oscReplyPort = dump.port();
    ASSERT_TRUE(server.start(s));
    ASSERT_TRUE(oscsend(server.oscPort(), {"/colonnade/line/A/mute", "i", "1"}));
    ASSERT_TRUE(spinUntil([&] { return rig.count(CmdLineMute) == 1; }));
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(cabinet(1, id).user->cabinetMute.mute(), 0) << "line A cabinet " << id;
    EXPECT_EQ(cabinet(2, 0).user->cabinetMute.mute(), 1);
    EXPECT_TRUE(dump.waitFor(QStringLiteral("\"sent\""))) << dump.output().toStdString();
    EXPECT_TRUE(dump.waitFor(QStringLiteral("/colonnade/line/A/mute i 1")))
        << dump.output().toStdString();
    now += MuteConfirmation::kSettleMs;
    EXPECT_TRUE(dump.waitFor(QStringLiteral("\"confirmed\""))) << dump.output().toStdString();

    // A sender off the allow-list (from the network, injected) changes nothing.
    const int lineMutes = rig.count(CmdLineMute);
    server.takeDatagram(
        oscMessage("/colonnade/line/B/mute", {1}), QHostAddress(QStringLiteral("192.0.2.7")), 9000);
    RemoteClient sentinel; // its state answer: the loop has run past the datagram
    ASSERT_TRUE(sentinel.open(server.webSocketPort(), QStringLiteral("token=") + token.text()));
    sentinel.send(R"({"type":"state","id":9})");
    EXPECT_FALSE(sentinel.nextOfType(QStringLiteral("state")).isEmpty());
    EXPECT_EQ(rig.count(CmdLineMute), lineMutes);
    EXPECT_EQ(cabinet(2, 0).user->cabinetMute.mute(), 1);
}
