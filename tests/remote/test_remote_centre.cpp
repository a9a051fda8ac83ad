// The remote control against the rig through a ControlCentre: what a remote client's commands
// send, what the rig's cabinets then hold, and what the client is answered and told.
#include "osc_tools.h"
#include "raw_client.h"
#include "remote_client.h"

#include "centre/control_centre.h"
#include "centre/group_check.h"
#include "centre/show_send.h"
#include "centre/site.h"
#include "remote/site_remote.h"
#include "support/loopback_rig.h"
#include "support/rig_show.h"

#include "protocol/commands.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace protocol;
using namespace remote;
using centre::MuteConfirmation;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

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
        ASSERT_TRUE(startServer());
        ASSERT_TRUE(client.open(server.webSocketPort(), QStringLiteral("token=") + token.text()));
    }
    // (Re)starts the server on free ports; OSC replies go to `replyPort` (0: the sender's).
    bool startServer(quint16 replyPort = 0)
    {
        server.stop();
        RemoteSettings s;
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        s.oscReplyPort = replyPort;
        return server.start(s);
    }
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    // Writes what the rig's cabinets hold now as the show `name` of the show folder, which
    // also names the silent 3/3; the centre's send waits `timeoutMs` for an answer.
    void keepShow(const QString &name, int timeoutMs = 600)
    {
        show::ShowDocument doc = showOfRig(rig->installation());
        show::ShowCabinet silent = *doc.find(3, 2);
        silent.id = 3;
        doc.cabinet(3, 3) = silent;
        doc.lines[2].count = 4;
        QString error;
        ASSERT_TRUE(show::writeShowFile(shows.filePath(name), doc, &error)) << error.toStdString();
        control.setShowFolder([this] { return shows.path(); });
        centre.showSend().engine().setTimeoutMs(timeoutMs);
    }
    int snapshots() { return rig.count(CmdSnapshot); }
    bool logged(const QString &words)
    {
        const auto &events = centre.eventLog().events();
        return std::any_of(events.begin(), events.end(), [&](const events::Event &e) {
            return e.kind == events::Kind::Remote && e.words == words;
        });
    }

    std::int64_t now = 1000;
    QTemporaryDir shows;
    LoopbackRig rig;
    centre::Site site;
    centre::ControlCentre &centre = site.centre(0);
    RemoteToken token = RemoteToken::generate();
    RemoteServer server {token, [this] { return now; }};
    SiteRemote remote {site, server, [this] { return now; }};
    RemoteControl &control = remote.control(0);
    RemoteClient client;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, RemoteOnRig, ::testing::Values(0, 40));

TEST_P(RemoteOnRig, AMuteIsSentThenConfirmedByTheEnumerationAndUndoneAtTheLaptop)
{
    client.send(R"({"type":"subscribe","topics":["cabinets"]})");
    client.send(R"({"type":"mute","id":1,"line":"A","cabinet":2,"mute":true})");
    const QJsonObject sent = client.answerTo(1);
    EXPECT_EQ(outcome(sent), QStringLiteral("sent"));
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 2).user->cabinetMute.mute() == 0; }));
    EXPECT_EQ(cabinet(1, 1).user->cabinetMute.mute(), 1);
    const int enumerations = rig.count(CmdEnumerate);
    now += MuteConfirmation::kSettleMs; // the mutes settle: one enumeration asks the cabinets
    const QJsonObject confirmed = client.answerTo(1);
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
    EXPECT_EQ(outcome(client.answerTo(1)), QStringLiteral("sent"));
    const QJsonObject verified = client.answerTo(1);
    EXPECT_EQ(outcome(verified), QStringLiteral("verified"))
        << verified.value("detail").toString().toStdString();
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(cabinet(1, id).user->gain.gain(0), 55) << "group A cabinet " << id;
    EXPECT_EQ(cabinet(1, 4).user->gain.gain(0), kMaxGainStep); // not in the group

    // Group B's cabinet on line 2 takes the gain but never echoes it.
    client.send(R"({"type":"gain","id":2,"line":"B","group":"B","db":-3})");
    EXPECT_EQ(outcome(client.answerTo(2)), QStringLiteral("sent"));
    ASSERT_TRUE(spinUntil([&] { return cabinet(2, 3).user->gain.gain(0) == 58; }));
    now += RemoteControl::kEchoMs;
    const QJsonObject none = client.answerTo(2);
    EXPECT_EQ(outcome(none), QStringLiteral("no answer"));
    EXPECT_TRUE(none.value(QStringLiteral("detail")).toString().contains(QLatin1String("2/3")));
}

// The recalls the rig took and answered, in the order it saw them; `onReceived` is called with
// each frame the rig takes, before it answers.
class RecallOrder
{
public:
    RecallOrder(rig::RigServer &rig, std::function<void(int line, int command)> onReceived)
    {
        QObject::connect(
            &rig, &rig::RigServer::frameReceived, [this, onReceived](const QByteArray &f) {
                note(true, f);
                onReceived(m_seen.back().line, m_seen.back().command);
            });
        QObject::connect(
            &rig, &rig::RigServer::frameWritten, [this](const QByteArray &f) { note(false, f); });
    }
    // Recalls of `line` the rig took.
    long asked(int line) const
    {
        return std::count_if(
            m_seen.begin(), m_seen.end(), [&](const Seen &s) { return recall(s, true, line); });
    }
    // Whether the rig took the first recall of `later` only after it answered the last of
    // `earlier`; false when either is missing.
    bool oneAfterTheOther(int earlier, int later) const
    {
        const auto lastAnswer = std::find_if(m_seen.rbegin(), m_seen.rend(),
            [&](const Seen &s) { return recall(s, false, earlier); });
        const auto firstAsk = std::find_if(
            m_seen.begin(), m_seen.end(), [&](const Seen &s) { return recall(s, true, later); });
        return lastAnswer != m_seen.rend() && firstAsk != m_seen.end()
            && m_seen.rend() - lastAnswer - 1 < firstAsk - m_seen.begin();
    }

private:
    struct Seen
    {
        bool received; // else written
        int line, command;
    };
    static bool recall(const Seen &s, bool received, int line)
    {
        return s.received == received && s.command == CmdRecall && s.line == line;
    }
    void note(bool received, const QByteArray &f)
    {
        const ByteView b(reinterpret_cast<const Byte *>(f.constData()), std::size_t(f.size()));
        m_seen.push_back({received, frameLine(b), frameCommand(b)});
    }
    std::vector<Seen> m_seen;
};

// Check group on line 2 is asked while a remote client's read-back of group A's gain is on its
// way: the centre's reader runs one read at a time, so the rig takes the check's first recall only
// after it wrote the read-back's answer, and each read is answered from its own cabinets.
TEST_P(RemoteOnRig, CheckGroupAndARemoteReadBackGoOneAtATimeEachFromItsOwnCabinets)
{
    bool checkAsked = false;
    const RecallOrder order(*rig.operator->(), [&](int line, int command) {
        // The read-back's recall has reached the rig and is not answered yet: Check group now.
        if (!checkAsked && command == CmdRecall && line == 1)
            checkAsked = centre.groupCheck().check(2, 2) != nullptr;
    });
    cabinet(2, 1).user->invert.setPolarity(0, 1); // group B disagrees; group A agrees
    QStringList disagreements;
    QObject::connect(&centre.groupCheck(), &centre::GroupCheck::disagrees,
        [&](int, int, const QString &verdict) { disagreements << verdict; });

    client.send(R"({"type":"gain","id":1,"line":"A","group":"A","db":-6})");
    EXPECT_EQ(outcome(client.answerTo(1)), QStringLiteral("sent"));
    const QJsonObject verified = client.answerTo(1);
    EXPECT_EQ(outcome(verified), QStringLiteral("verified"))
        << verified.value("detail").toString().toStdString();
    ASSERT_TRUE(checkAsked);
    ASSERT_TRUE(spinUntil([&] { return centre.groupCheck().marks().marked(2, 2); }));
    EXPECT_EQ(disagreements,
        QStringList {QStringLiteral("Group B: 2/1 differs from 2/0, 2/2, 2/3 in Polarity")});
    EXPECT_FALSE(centre.groupCheck().marks().marked(1, 1));

    EXPECT_TRUE(order.oneAfterTheOther(1, 2))
        << "the check asked before the read-back was answered";
    EXPECT_EQ(order.asked(1), 1);
    EXPECT_EQ(order.asked(2), 4);
}

TEST_P(RemoteOnRig, ALinkSubscriberHearsTheOperatorsDisconnectWithTheAddress)
{
    client.send(R"({"type":"subscribe","id":1,"topics":["link"]})");
    EXPECT_EQ(outcome(client.answerTo(1)), QStringLiteral("done"));
    const QString address = centre.address();
    centre.disconnectLink();
    const QJsonObject link = client.nextOfType(QStringLiteral("link"));
    EXPECT_EQ(link.value(QStringLiteral("state")).toString(), QStringLiteral("offline"));
    EXPECT_EQ(link.value(QStringLiteral("address")).toString(), address);
    EXPECT_FALSE(address.isEmpty());
}

// Check group on line 2 is asked while a show send to 1/4 is on its way: the send takes its turn
// in the centre's reader queue, so the rig takes the check's first recall only after it wrote
// the answer to the send's verifying recall, and each is answered from its own cabinets.
TEST_P(RemoteOnRig, AShowSendAndCheckGroupGoOneAtATimeEachFromItsOwnCabinets)
{
    bool checkAsked = false;
    const RecallOrder order(*rig.operator->(), [&](int line, int command) {
        // The send's settings have reached the rig; its verifying recall is still to come.
        if (!checkAsked && command == CmdSnapshot && line == 1)
            checkAsked = centre.groupCheck().check(2, 2) != nullptr;
    });
    const show::ShowDocument doc = showOfRig(rig->installation());
    const int kept = cabinet(1, 4).user->gain.gain(0);
    cabinet(1, 4).user->gain.setGain(0, 30); // 1/4 differs from the show: the send goes to it
    cabinet(2, 1).user->invert.setPolarity(0, 1); // group B disagrees
    QStringList disagreements;
    QObject::connect(&centre.groupCheck(), &centre::GroupCheck::disagrees,
        [&](int, int, const QString &verdict) { disagreements << verdict; });

    std::optional<centre::ShowSendReport> report;
    centre::ShowSendRequest request;
    request.show = doc;
    request.name = QStringLiteral("Rig");
    request.targets = {{1, 4, 0}};
    request.done = [&](const centre::ShowSendReport &r) { report = r; };
    ASSERT_TRUE(centre.sendShow(std::move(request)));
    ASSERT_TRUE(spinUntil([&] { return report.has_value(); }));
    ASSERT_EQ(report->outcomes.size(), 1u);
    EXPECT_EQ(report->outcomes[0].status, show::SendOutcome::Verified)
        << centre::outcomeText(report->outcomes[0]).toStdString();
    EXPECT_EQ(cabinet(1, 4).user->gain.gain(0), kept); // read at the rig: the show's gain again
    ASSERT_TRUE(checkAsked);
    ASSERT_TRUE(spinUntil([&] { return centre.groupCheck().marks().marked(2, 2); }));
    EXPECT_EQ(disagreements,
        QStringList {QStringLiteral("Group B: 2/1 differs from 2/0, 2/2, 2/3 in Polarity")});

    EXPECT_TRUE(order.oneAfterTheOther(1, 2))
        << "the check asked before the send's verifying recall was answered";
    // The send recalled 1/4 before and after its settings, and nothing else on line 1.
    EXPECT_EQ(order.asked(1), 2);
    EXPECT_EQ(order.asked(2), 4);
}

TEST_P(RemoteOnRig, ASubscriberHearsTheLaptopsGroupEditAndTheState)
{
    client.send(R"({"type":"subscribe","id":1,"topics":["groups"]})");
    EXPECT_EQ(outcome(client.answerTo(1)), QStringLiteral("done"));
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

    // The snapshot is written again after a change: it holds the laptop's new gain.
    centre.editGroupBlock({1, target, 1}, {BlockGain, 0, 0}, {55});
    client.send(R"({"type":"state","id":3})");
    const QJsonObject again = client.nextOfType(QStringLiteral("state"));
    EXPECT_EQ(again.value(QStringLiteral("id")).toInt(), 3);
    const QJsonObject groupA = again.value(QStringLiteral("lines"))[0]
                                   .toObject()
                                   .value(QStringLiteral("groups"))[0]
                                   .toObject();
    EXPECT_EQ(groupA.value(QStringLiteral("group")).toString(), QStringLiteral("A"));
    EXPECT_EQ(groupA.value(QStringLiteral("db")).toDouble(), -6);
}

// Requests of one setting that wait in the editor's queue together: those replaced hear
// `superseded` and what went instead; only the one the cabinets now hold is sent and verified.
TEST_P(RemoteOnRig, RequestsReplacedInTheQueueAreSupersededAndOnlyTheLatestIsVerified)
{
    // A mute of a cabinet outside group A takes the queue's turn: the gains wait behind it.
    client.send(R"({"type":"mute","id":9,"line":"A","cabinet":4,"mute":true})");
    for (int id = 1; id <= 3; ++id)
        client.send(QStringLiteral(R"({"type":"gain","id":%1,"line":"A","group":"A","db":%2})")
                        .arg(id)
                        .arg(-id)
                        .toUtf8());
    std::map<int, QStringList> outcomes;
    std::map<int, QString> details;
    const QStringList final {
        QStringLiteral("verified"), QStringLiteral("differs"), QStringLiteral("no answer")};
    for (QJsonObject o = client.nextOfType(QStringLiteral("answer")); !o.isEmpty();
         o = client.nextOfType(QStringLiteral("answer"))) {
        const int id = o.value(QStringLiteral("id")).toInt();
        outcomes[id] << outcome(o);
        details[id] = o.value(QStringLiteral("detail")).toString();
        if (id == 3 && final.contains(outcome(o)))
            break;
    }
    EXPECT_EQ(outcomes[1], QStringList {QStringLiteral("superseded")});
    EXPECT_EQ(outcomes[2], QStringList {QStringLiteral("superseded")});
    EXPECT_EQ(outcomes[3], (QStringList {QStringLiteral("sent"), QStringLiteral("verified")}));
    EXPECT_TRUE(details[1].contains(QLatin1String("-3.0 dB"))) << details[1].toStdString();
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(cabinet(1, id).user->gain.gain(0), kMaxGainStep - 3) << "group A cabinet " << id;
}

// The same over OSC: a controller's gains sent at once hear superseded, then the last one
// sent and verified.
TEST_P(RemoteOnRig, OscRequestsReplacedInTheQueueAreSupersededToo)
{
    OscDump dump;
    ASSERT_TRUE(dump.start());
    ASSERT_TRUE(startServer(dump.port()));
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(QHostAddress::LocalHost, 0));
    const auto send = [&](const QByteArray &address, const QVariantList &arguments) {
        controller.writeDatagram(
            oscMessage(address, arguments), QHostAddress::LocalHost, server.oscPort());
    };
    send("/colonnade/line/A/cabinet/4/mute", {1}); // takes the queue's turn
    for (int db : {-4, -5, -6})
        send("/colonnade/line/A/group/A/gain", {db});
    ASSERT_TRUE(dump.waitFor(QStringLiteral("\"verified\""))) << dump.output().toStdString();
    const QString out = dump.output();
    EXPECT_EQ(out.count(QStringLiteral("\"superseded\" \"a later request went instead: Group A "
                                       "line 1: gain -6.0 dB\"")),
        2)
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("/colonnade/line/A/group/A/gain\" \"sent\"")), 1)
        << out.toStdString();
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(cabinet(1, id).user->gain.gain(0), kMaxGainStep - 6) << "group A cabinet " << id;
}

// A line's state is told when it changes, not with every status reply.
TEST_P(RemoteOnRig, ALineIsToldOnlyWhenItChanges)
{
    client.send(R"({"type":"subscribe","id":1,"topics":["lines"]})");
    EXPECT_EQ(outcome(client.answerTo(1)), QStringLiteral("done"));
    // The online check judges every line anew (here every 50 ms), and nothing changes.
    int judged = 0;
    QObject::connect(&centre, &centre::ControlCentre::lineChanged, [&] { ++judged; });
    centre.setOnlineCheckInterval(50);
    ASSERT_TRUE(spinUntil([&] { return judged >= 3 * kLines; }));
    client.send(R"({"type":"state","id":2})");
    const QJsonObject told = client.next();
    EXPECT_EQ(told.value(QStringLiteral("type")).toString(), QStringLiteral("state"))
        << QJsonDocument(told).toJson().toStdString();
    // A line mute goes to the line's cabinets online: on a busy machine a check this frequent
    // may judge them all absent for a while, and the mute then changes nothing.
    ASSERT_TRUE(spinUntil([&] { return centre.panel().anyOnline(2); }));
    centre.toggleLineMute(2);
    const QJsonObject line = client.nextOfType(QStringLiteral("line"));
    EXPECT_EQ(line.value(QStringLiteral("line")).toString(), QStringLiteral("B"));
    EXPECT_TRUE(line.value(QStringLiteral("muted")).toBool());
}

// Refusals at the door go to the installation log as warnings, one event for each address
// and reason with a count, and never with the token.
TEST_P(RemoteOnRig, WrongTokensFromOneAddressAreOneFoldedWarningInTheLog)
{
    const QByteArray wrong = RemoteToken::generate().text();
    for (int i = 0; i < 3; ++i) {
        RawClient attacker;
        attacker.openWebSocket(server.webSocketPort(), "token=" + wrong);
        ASSERT_TRUE(attacker.waitClosed()) << i;
    }
    std::vector<events::Event> refusals;
    for (const events::Event &e : centre.eventLog().events())
        if (e.words.contains(QLatin1String("127.0.0.2")))
            refusals.push_back(e);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].words, QStringLiteral("remote 127.0.0.2: refused: wrong token"));
    EXPECT_EQ(refusals[0].kind, events::Kind::Remote);
    EXPECT_EQ(refusals[0].severity, events::Severity::Warning);
    EXPECT_EQ(refusals[0].count, 2);
    EXPECT_FALSE(refusals[0].text().contains(QString::fromLatin1(wrong)));
}

TEST_P(RemoteOnRig, ALineMuteByOscsendReachesTheRigAndOscdumpHearsTheReplyAndTheChange)
{
    OscDump dump;
    ASSERT_TRUE(dump.start());
    ASSERT_TRUE(startServer(dump.port()));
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

// A client sends a show of the show folder by its name: each cabinet is compared, the one that
// drifted is sent the show's settings and verified at the rig; one that keeps another value
// differs (in which field), one that swallows the echo and the silent one are `no answer`.
TEST_P(RemoteOnRig, AShowSentByNameGoesWhereItDiffersAndEachCabinetsOutcomeIsAnswered)
{
    keepShow(QStringLiteral("Main hall.LShow"));
    for (const auto &[line, id] : {std::pair(1, 4), std::pair(1, 5), std::pair(2, 4)})
        cabinet(line, id).user->gain.setGain(0, 40);
    cabinet(1, 5).keepsGain = true;
    cabinet(2, 4).swallowEchoes = true;

    // Not without the client's confirmation, not a path, not a show the folder lacks.
    client.send(R"({"type":"send_show","id":1,"name":"Main hall"})");
    client.send(R"({"type":"send_show","id":2,"name":"../Main hall","confirm":true})");
    client.send(R"({"type":"send_show","id":3,"name":"Side hall","confirm":true})");
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(outcome(client.answerTo(id)), QStringLiteral("refused")) << id;
    EXPECT_TRUE(logged(QStringLiteral("remote 127.0.0.1: show Side hall not sent: the show folder "
                                      "holds no show Side hall.LShow")));

    const int before = snapshots();
    client.send(R"({"type":"send_show","id":4,"name":"Main hall","confirm":true})");
    const QJsonObject sent = client.answerTo(4);
    EXPECT_EQ(outcome(sent), QStringLiteral("sent"))
        << sent.value("detail").toString().toStdString();
    EXPECT_TRUE(centre.pollingHeld());
    const QJsonObject done = client.answerTo(4);
    EXPECT_EQ(outcome(done), QStringLiteral("differs"))
        << done.value(QStringLiteral("detail")).toString().toStdString();
    EXPECT_FALSE(centre.pollingHeld());
    std::map<QString, QString> outcomes; // "A/4" -> "differs: Gain"
    for (const QJsonValue v : done.value(QStringLiteral("cabinets")).toArray()) {
        const QJsonObject c = v.toObject();
        QStringList fields;
        for (const QJsonValue f : c.value(QStringLiteral("fields")).toArray())
            fields << f.toString();
        outcomes[c.value(QStringLiteral("line")).toString() + '/'
            + QString::number(c.value(QStringLiteral("cabinet")).toInt())]
            = c.value(QStringLiteral("outcome")).toString()
            + (fields.isEmpty() ? QString() : ": " + fields.join(", "));
    }
    EXPECT_EQ(outcomes[QStringLiteral("A/4")], QStringLiteral("verified"));
    EXPECT_EQ(outcomes[QStringLiteral("A/5")], QStringLiteral("differs: Gain"));
    EXPECT_EQ(outcomes[QStringLiteral("B/4")], QStringLiteral("no answer"));
    EXPECT_EQ(outcomes[QStringLiteral("C/3")], QStringLiteral("no answer"));
    EXPECT_EQ(outcomes[QStringLiteral("A/0")], QStringLiteral("unchanged"));
    EXPECT_EQ(outcomes.size(), 16u);
    // At the rig: only the three that differed were sent a snapshot; 1/4 holds the show's gain.
    EXPECT_EQ(snapshots(), before + 3);
    EXPECT_EQ(cabinet(1, 4).user->gain.gain(0), kMaxGainStep);
    EXPECT_EQ(cabinet(1, 5).user->gain.gain(0), 40);
    // The log names the client, the show and each cabinet that failed; the panel (and with it
    // the open show) is unsaved.
    EXPECT_TRUE(logged(QStringLiteral("remote 127.0.0.1: show Main hall.LShow sent: ")
        + done.value(QStringLiteral("detail")).toString()));
    EXPECT_TRUE(std::any_of(centre.eventLog().events().begin(), centre.eventLog().events().end(),
        [](const events::Event &e) {
            return e.line == 1 && e.id == 5
                && e.words.startsWith(QLatin1String("remote 127.0.0.1: show Main hall.LShow: "
                                                    "1/5: differs: Gain"));
        }));
    EXPECT_TRUE(centre.unsavedEdits());
}

// A show file of the folder that links elsewhere is refused, and no refusal names the folder.
TEST_P(RemoteOnRig, AShowThatLinksOutOfTheFolderIsRefusedAndNoAnswerNamesTheFolder)
{
    keepShow(QStringLiteral("Main hall.LShow"));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(
        shows.filePath(QStringLiteral("Main hall.LShow")), elsewhere.filePath("Other.LShow")));
    ASSERT_TRUE(QFile::link(
        elsewhere.filePath("Other.LShow"), shows.filePath(QStringLiteral("Linked.LShow"))));
    QFile broken(shows.filePath(QStringLiteral("Broken.LShow")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a show");
    broken.close();
    const int before = snapshots();
    client.send(R"({"type":"send_show","id":1,"name":"Linked","confirm":true})");
    client.send(R"({"type":"send_show","id":2,"name":"Broken","confirm":true})");
    for (int id = 1; id <= 2; ++id) {
        const QJsonObject refused = client.answerTo(id);
        const QString detail = refused.value(QStringLiteral("detail")).toString();
        EXPECT_EQ(outcome(refused), QStringLiteral("refused")) << id;
        EXPECT_TRUE(detail.contains(id == 1 ? QLatin1String("Linked") : QLatin1String("Broken")))
            << detail.toStdString();
        EXPECT_FALSE(detail.contains(shows.path())) << detail.toStdString();
        EXPECT_FALSE(detail.contains(elsewhere.path())) << detail.toStdString();
    }
    EXPECT_EQ(snapshots(), before);
}

// OSC sends a show in two steps from one socket: the arm names it, the send within 10 s sends
// it.
TEST_P(RemoteOnRig, AShowArmedAndSentByOscsendReachesTheRigAndOscdumpHearsTheOutcome)
{
    keepShow(QStringLiteral("Main hall.LShow"));
    cabinet(1, 4).user->gain.setGain(0, 40);
    OscDump dump;
    ASSERT_TRUE(dump.start());
    ASSERT_TRUE(startServer(dump.port()));
    const int before = snapshots();
    // Arm and send come from one socket, as a show controller sends them.
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(QHostAddress::LocalHost, 0));
    controller.writeDatagram(oscMessage("/colonnade/show/arm", {QStringLiteral("Main hall")}),
        QHostAddress::LocalHost, server.oscPort());
    EXPECT_TRUE(dump.waitFor(QStringLiteral("\"done\""))) << dump.output().toStdString();
    now += RemoteServer::kArmSeconds * 1000;
    controller.writeDatagram(
        oscMessage("/colonnade/show/send", {}), QHostAddress::LocalHost, server.oscPort());
    EXPECT_TRUE(dump.waitFor(QStringLiteral("\"/colonnade/show/send\" \"no answer\"")))
        << dump.output().toStdString();
    EXPECT_TRUE(dump.waitFor(QStringLiteral("3/3: no answer"))) << dump.output().toStdString();
    EXPECT_EQ(snapshots(), before + 1);
    EXPECT_EQ(cabinet(1, 4).user->gain.gain(0), kMaxGainStep);
}

// A client's edits of one block in a run are one step of the history, and their events one
// event with a count; a pause starts a new step. The laptop undoes them at the rig.
TEST_P(RemoteOnRig, AClientsRunOfEditsOfOneBlockIsOneStepUndoneAtTheLaptop)
{
    const QUndoStack &stack = centre.history().stack();
    const int steps = stack.count();
    int id = 0;
    const auto gain = [&](int db) {
        ++id;
        client.send(QStringLiteral(R"({"type":"gain","id":%1,"line":"A","group":"A","db":%2})")
                        .arg(id)
                        .arg(db)
                        .toUtf8());
        EXPECT_EQ(outcome(client.answerTo(id)), QStringLiteral("sent"));
        EXPECT_TRUE(
            spinUntil([&] { return cabinet(1, 3).user->gain.gain(0) == kMaxGainStep + db; }));
    };
    for (int db : {-1, -2, -3}) {
        gain(db);
        now += RemoteControl::kMergeMs;
    }
    ASSERT_EQ(stack.count(), steps + 1);
    EXPECT_EQ(stack.text(stack.count() - 1),
        QStringLiteral("remote 127.0.0.1: Group A line 1: gain -3.0 dB"));
    now += 1;
    gain(-4);
    ASSERT_EQ(stack.count(), steps + 2);
    const auto &events = centre.eventLog().events();
    const auto sent = std::find_if(events.begin(), events.end(), [](const events::Event &e) {
        return e.kind == events::Kind::Remote && e.words.endsWith(QLatin1String(": sent"));
    });
    ASSERT_NE(sent, events.end());
    EXPECT_EQ(sent->count, 2);

    centre.undo();
    EXPECT_TRUE(spinUntil([&] { return cabinet(1, 3).user->gain.gain(0) == kMaxGainStep - 3; }));
    centre.undo();
    EXPECT_TRUE(spinUntil([&] { return cabinet(1, 3).user->gain.gain(0) == kMaxGainStep; }));

    // Toggles of one cabinet's mute in a run are one step too: undone, it sounds as before.
    const int before = stack.index();
    for (bool muted : {true, false, true}) {
        ++id;
        client.send(QStringLiteral(R"({"type":"mute","id":%1,"line":"A","cabinet":4,"mute":%2})")
                        .arg(id)
                        .arg(muted ? "true" : "false")
                        .toUtf8());
        EXPECT_EQ(outcome(client.answerTo(id)), QStringLiteral("sent"));
        EXPECT_TRUE(spinUntil([&] { return cabinet(1, 4).user->cabinetMute.mute() == !muted; }));
        now += RemoteControl::kMergeMs / 2;
    }
    EXPECT_EQ(stack.index(), before + 1);
    EXPECT_EQ(stack.count(), stack.index());
    centre.undo();
    EXPECT_TRUE(spinUntil([&] { return cabinet(1, 4).user->cabinetMute.mute() == 1; }));
}
