// The remote server at its sockets: who gets in, what is refused, where it listens, and OSC
// through liblo's own tools. A recording handler stands where the program takes the actions.
#include "osc_tools.h"
#include "raw_client.h"
#include "remote_client.h"

#include "remote/remote_server.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace remote;

namespace {

// Each command that passes the guards lands in taken and is answered "done", and each refusal the
// server signals lands in refusals as "who: why". A test can thus check both what acted and why
// something was turned away.
class RemoteServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hello itself never reaches this handler: in the first test a hello and three mutes
        // leave two entries.
        server.setHandler([this](const RemoteCommand &c, const Peer &p) {
            taken.push_back({c, p});
            // The answer echoes the command's id, so the client can pair it with its request.
            server.answer(p, {c.id, QStringLiteral("done"), {}, {}, {}});
        });
        QObject::connect(&server, &RemoteServer::refused,
            [this](const QString &who, const QString &why) { refusals << who + ": " + why; });
    }
    // Forces the server on and lets the system pick both ports, so tests never meet another
    // program; the caller's other settings, such as the reply port or the allow-list, are kept.
    bool start(RemoteSettings s = {})
    {
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        QString why;
        const bool ok = server.start(s, &why);
        EXPECT_TRUE(ok) << why.toStdString();
        return ok;
    }
    // A client that said hello.
    bool greet(RemoteClient &client)
    {
        // Opened with no token in the address, so the hello message is the only proof.
        if (!client.open(server.webSocketPort()))
            return false;
        client.send(R"({"type":"hello","token":")" + token.text() + R"("})");
        // Reads exactly one message, so a refusal makes greet return false.
        return client.next().value(QStringLiteral("outcome")).toString() == QLatin1String("done");
    }

    // The fake clock in milliseconds; tests move it to drive rate limits, deadlines and the arm
    // window without sleeping.
    std::int64_t now = 1000;
    RemoteToken token = RemoteToken::generate();
    // Declared after now and token, so it is built after them and destroyed before them, and its
    // clock lambda never reads a destroyed member.
    RemoteServer server {token, [this] { return now; }};
    std::vector<std::pair<RemoteCommand, Peer>> taken;
    QStringList refusals;
};

QString outcome(const QJsonObject &answer)
{
    return answer.value(QStringLiteral("outcome")).toString();
}

// A client's text message as it goes on the wire (masked, with a key of zeros).
QByteArray clientFrame(const QByteArray &text)
{
    // 0x81 starts a final text frame. The next byte sets the mask bit and holds the length in 7
    // bits, so the text must be under 126 bytes; the 16-byte state command used here fits. Four
    // key bytes come before the payload.
    return QByteArray("\x81") + char(0x80 | text.size()) + QByteArray(4, '\0') + text;
}

} // namespace

TEST_F(RemoteServerTest, AClientThatSaidHelloIsHeardAndDestructiveActionsNeedItsConfirmation)
{
    ASSERT_TRUE(start());
    RemoteClient client;
    ASSERT_TRUE(greet(client));
    client.send(R"({"type":"mute","id":1,"line":"A","cabinet":3,"mute":true})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
    // With no cabinet the mute covers the whole line, which is refused without "confirm": true and
    // never passed on.
    client.send(R"({"type":"mute","id":2,"line":"A","mute":true})");
    const QJsonObject refused = client.next();
    EXPECT_EQ(outcome(refused), QStringLiteral("refused"));
    EXPECT_EQ(refused.value(QStringLiteral("id")).toInt(), 2);
    EXPECT_TRUE(
        refused.value(QStringLiteral("detail")).toString().contains(QLatin1String("confirm")));
    client.send(R"({"type":"mute","id":3,"line":"A","mute":true,"confirm":true})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
    // Two entries, ids 1 and 3: the refused id 2 never reached the handler.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(std::get<Mute>(taken[0].first.action).cabinet, 3);
    EXPECT_FALSE(std::get<Mute>(taken[1].first.action).cabinet);
    // who() gives "remote" and the peer's address, the same form the refusals use.
    EXPECT_EQ(taken[0].second.who(), QStringLiteral("remote 127.0.0.1"));
}

TEST_F(RemoteServerTest, TheTokenInTheAddressIsTheHello)
{
    ASSERT_TRUE(start());
    RemoteClient client;
    ASSERT_TRUE(client.open(server.webSocketPort(), QStringLiteral("token=") + token.text()));
    // The first message after opening acts at once, with no hello message.
    client.send(R"({"type":"mute","line":"A","cabinet":0,"mute":false})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(RemoteServerTest, AWrongTokenAForeignPageAndAnOversizedMessageAreRefusedAndChangeNothing)
{
    ASSERT_TRUE(start());
    {
        RemoteClient client; // nothing before the hello
        ASSERT_TRUE(client.open(server.webSocketPort()));
        client.send(R"({"type":"mute","line":"A","cabinet":0,"mute":true})");
        const QJsonObject answer = client.next();
        EXPECT_EQ(outcome(answer), QStringLiteral("refused"));
        // A command before the hello is refused with a detail that names the hello; this case does
        // not wait for a close.
        EXPECT_TRUE(
            answer.value(QStringLiteral("detail")).toString().contains(QLatin1String("hello")));
    }
    {
        RemoteClient client;
        ASSERT_TRUE(client.open(server.webSocketPort()));
        // A well-formed token that is not the server's is refused, and the connection is closed
        // with 1008.
        client.send(R"({"type":"hello","token":")" + RemoteToken::generate().text() + R"("})");
        EXPECT_EQ(outcome(client.next()), QStringLiteral("refused"));
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
    {
        RemoteClient client;
        // A bad token in the address makes the opening fail with 1008.
        EXPECT_FALSE(client.open(server.webSocketPort(), QStringLiteral("token=00")));
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    }
    {
        // The constructor's argument is the Origin sent: even with the right token, a foreign page
        // is closed, and the reason names that origin.
        RemoteClient client(QStringLiteral("http://evil.example"));
        client.open(server.webSocketPort(), QStringLiteral("token=") + token.text());
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        EXPECT_TRUE(client.closeReason().contains(QLatin1String("evil.example")));
    }
    {
        RemoteClient client;
        ASSERT_TRUE(greet(client));
        QByteArray big = R"({"type":"mute","line":"A","cabinet":0,"mute":true,"pad":")";
        // The pad alone is kMaxMessageBytes, so the JSON around it pushes the message over the
        // bound, and the close is 1009.
        big += QByteArray(kMaxMessageBytes, 'x') + R"("})";
        client.send(big);
        ASSERT_TRUE(client.waitClosed());
        EXPECT_EQ(client.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    }
    EXPECT_TRUE(taken.empty());
    // At least two wrong-token refusals: the hello with another token and the token=00 address.
    EXPECT_TRUE(refusals.filter(QStringLiteral("wrong token")).size() >= 2)
        << refusals.join('\n').toStdString();
    // Refusal texts are reported, so none may carry the real token.
    for (const QString &r : refusals)
        EXPECT_FALSE(r.contains(QString::fromLatin1(token.text()))); // the token is never told
}

TEST_F(RemoteServerTest, AClientOverItsRateIsRefusedUntilTimePasses)
{
    ASSERT_TRUE(start());
    RemoteClient client;
    ASSERT_TRUE(greet(client));
    // The bucket holds kBurst shares and the hello spent one. Of kBurst commands sent at one
    // instant, kBurst - 1 are done and exactly one is refused.
    const int sent = RemoteServer::kBurst; // the hello took one share
    for (int i = 0; i < sent; ++i)
        client.send(R"({"type":"state"})");
    int done = 0, refused = 0;
    for (int i = 0; i < sent; ++i)
        (outcome(client.next()) == QLatin1String("done") ? done : refused)++;
    EXPECT_EQ(done, sent - 1);
    EXPECT_EQ(refused, 1);
    // A second on the fake clock refills at least the one share the next command needs.
    now += 1000;
    client.send(R"({"type":"state"})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
}

// Silent connections from another address neither fill the door nor hold it: at most
// kMaxUnproved wait, the oldest make room for new ones, and each is closed at its deadline.
TEST_F(RemoteServerTest, SilentConnectionsLetAClientWithTheTokenInAndCloseAtTheirDeadline)
{
    ASSERT_TRUE(start());
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < RemoteServer::kMaxClients; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        // Each raw client completes the WebSocket handshake but never says hello.
        ASSERT_TRUE(silent.back()->openWebSocket(server.webSocketPort())) << i;
    }
    RemoteClient client;
    ASSERT_TRUE(greet(client));
    client.send(R"({"type":"mute","id":1,"line":"A","cabinet":0,"mute":true})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
    // The oldest made room, one each for the newer silent ones and for the client.
    const int madeRoom = RemoteServer::kMaxClients - RemoteServer::kMaxUnproved + 1;
    for (int i = 0; i < madeRoom; ++i)
        EXPECT_TRUE(silent[std::size_t(i)]->waitClosed()) << i;
    for (std::size_t i = madeRoom; i < silent.size(); ++i)
        EXPECT_FALSE(silent[i]->closed()) << i;
    EXPECT_TRUE(refusals.contains(
        QStringLiteral("remote 127.0.0.2: no hello while newer connections waited")))
        << refusals.join('\n').toStdString();

    // At the deadline the rest are closed; the client that proved itself stays.
    now += RemoteServer::kProveMs;
    // All the remaining silent ones were opened at one fake instant, so kProveMs later each has
    // reached its deadline.
    for (std::size_t i = madeRoom; i < silent.size(); ++i)
        EXPECT_TRUE(silent[i]->waitClosed()) << i;
    EXPECT_TRUE(refusals.contains(QStringLiteral("remote 127.0.0.2: no hello with the token "
                                                 "within 5 s")));
    // The proved client outlives the deadline and is still heard.
    client.send(R"({"type":"mute","id":2,"line":"A","cabinet":0,"mute":false})");
    EXPECT_EQ(outcome(client.next()), QStringLiteral("done"));
    EXPECT_FALSE(client.closed());
}

// Proved clients keep their places: one more is turned away (1008, with a close code every
// client reads), and the unproved never push out a proved one.
TEST_F(RemoteServerTest, TheClientBeyondTheLimitIsTurnedAwayAndTheProvedKeepTheirPlaces)
{
    ASSERT_TRUE(start());
    std::vector<std::unique_ptr<RemoteClient>> clients;
    for (int i = 0; i < RemoteServer::kMaxClients; ++i) {
        clients.push_back(std::make_unique<RemoteClient>());
        ASSERT_TRUE(greet(*clients.back())) << i;
    }
    RemoteClient withAddress;
    // A full server turns away even the right token in the address, with 1008 and the reason "too
    // many clients".
    withAddress.open(server.webSocketPort(), QStringLiteral("token=") + token.text());
    ASSERT_TRUE(withAddress.waitClosed());
    EXPECT_EQ(withAddress.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(withAddress.closeReason(), QStringLiteral("too many clients"));
    RemoteClient withHello;
    EXPECT_FALSE(greet(withHello));
    ASSERT_TRUE(withHello.waitClosed());
    EXPECT_EQ(withHello.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    std::vector<std::unique_ptr<RawClient>> silent;
    // Twice kMaxUnproved silent connections still open and push one another out, but never a
    // proved client, as the loop below checks.
    for (int i = 0; i < RemoteServer::kMaxUnproved * 2; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(silent.back()->openWebSocket(server.webSocketPort())) << i;
    }
    for (auto &c : clients) {
        c->send(R"({"type":"state","id":3})");
        EXPECT_EQ(outcome(c->next()), QStringLiteral("done"));
        EXPECT_FALSE(c->closed());
    }
}

// A client that asks and never reads is closed once its unread answers pass the bound,
// instead of piling them up in the program.
TEST_F(RemoteServerTest, AClientThatNeverReadsIsClosedAtTheBound)
{
    // 16 KiB per answer, so unread output grows fast.
    const QString big(16 * 1024, QLatin1Char('x'));
    // Replaces the fixture's handler: each command gets a large state message and no answer, and
    // nothing is recorded in taken.
    server.setHandler([&](const RemoteCommand &, const Peer &p) {
        server.sendText(p, QStringLiteral(R"({"type":"state","pad":"%1"})").arg(big));
    });
    ASSERT_TRUE(start());
    RawClient reader;
    // The token in the address proves the client without it having to read a reply.
    ASSERT_TRUE(reader.openWebSocket(server.webSocketPort(), "token=" + token.text()));
    reader.stopReading();
    // True once a refusal mentions unread answers, which is how the server reports this close.
    const auto closed = [&] { return !refusals.filter(QStringLiteral("unread")).isEmpty(); };
    QByteArray burst;
    for (int i = 0; i < RemoteServer::kBurst; ++i)
        burst += clientFrame(R"({"type":"state"})");
    // Each round writes a burst, waits up to 200 ms for the close, then moves the clock a second
    // so the next burst is within the rate again; the loop ends as soon as closed holds, or after
    // 100 rounds.
    for (int round = 0; round < 100 && !closed(); ++round) {
        reader.write(burst);
        spinUntil(closed, 200);
        now += 1000; // the rate allows another burst
    }
    ASSERT_TRUE(spinUntil(closed)) << refusals.join('\n').toStdString();
    // The closed client no longer counts.
    EXPECT_EQ(server.clientCount(), 0);
}

TEST_F(RemoteServerTest, ANewTokenClosesTheClientsOfTheOldOne)
{
    ASSERT_TRUE(start());
    RemoteClient client;
    ASSERT_TRUE(greet(client));
    server.setToken(RemoteToken::generate());
    ASSERT_TRUE(client.waitClosed());
    RemoteClient again;
    // The fixture's token is now the old one, so a hello with it fails.
    EXPECT_FALSE(greet(again));
}

// Reads the kernel's table of sockets (/proc/net/tcp, udp and their IPv6 twins): the local
// addresses of the sockets bound to `port`, as the table writes them.
static QStringList localAddressesAt(const char *table, quint16 port)
{
    QFile file(QLatin1String("/proc/net/") + QLatin1String(table));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    QStringList found;
    // The table writes the port as four uppercase hex digits after a colon: 8765 becomes ":223D".
    const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    file.readLine(); // the heading
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        // simplified collapses the column padding; field 0 is the slot number and field 1 the
        // local address and port.
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (fields.size() > 2 && fields[1].endsWith(suffix))
            found << fields[1];
    }
    return found;
}

TEST_F(RemoteServerTest, WithoutTheNetworkNothingListensButOn127001)
{
    ASSERT_TRUE(start());
    const QString loopback = QStringLiteral("0100007F:");
    const QStringList tcp = localAddressesAt("tcp", server.webSocketPort());
    const QStringList udp = localAddressesAt("udp", server.oscPort());
    ASSERT_FALSE(tcp.isEmpty());
    ASSERT_FALSE(udp.isEmpty());
    for (const QString &a : tcp + udp)
        EXPECT_TRUE(a.startsWith(loopback)) << a.toStdString();
    // No IPv6 socket holds either port.
    EXPECT_TRUE(localAddressesAt("tcp6", server.webSocketPort()).isEmpty());
    EXPECT_TRUE(localAddressesAt("udp6", server.oscPort()).isEmpty());
}

TEST_F(RemoteServerTest, OscFromOscsendIsTakenAndTheReplyReachesOscdump)
{
    OscDump dump;
    ASSERT_TRUE(dump.start());
    RemoteSettings s;
    // Replies go to the port oscdump listens on.
    s.oscReplyPort = dump.port();
    ASSERT_TRUE(start(s));
    ASSERT_TRUE(oscsend(server.oscPort(), {"/colonnade/line/A/mute", "i", "1"}));
    ASSERT_TRUE(spinUntil([&] { return !taken.empty(); }));
    const auto &mute = std::get<Mute>(taken[0].first.action);
    EXPECT_EQ(mute.line, 1);
    // An address with no cabinet mutes the whole line, and over OSC it is taken without a
    // confirmation.
    EXPECT_FALSE(mute.cabinet);
    EXPECT_TRUE(mute.muted);
    EXPECT_TRUE(dump.waitFor(QStringLiteral("/colonnade/reply"))) << dump.output().toStdString();
    EXPECT_TRUE(dump.output().contains(QLatin1String("\"done\""))) << dump.output().toStdString();

    // A bad address is answered with the reason and changes nothing.
    ASSERT_TRUE(oscsend(server.oscPort(), {"/colonnade/line/A/mute", "i", "5"}));
    EXPECT_TRUE(dump.waitFor(QStringLiteral("1 or 0"))) << dump.output().toStdString();
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(RemoteServerTest, AnOscSenderOffTheAllowListChangesNothingAndHearsNothing)
{
    RemoteSettings s;
    s.oscAllowList = QStringLiteral("192.0.2.10");
    ASSERT_TRUE(start(s));
    const QByteArray mute = oscMessage("/colonnade/line/A/mute", {1});
    // takeDatagram is fed the bytes as if they came from this address and port, with no socket in
    // between.
    server.takeDatagram(mute, QHostAddress(QStringLiteral("192.0.2.7")), 9001);
    EXPECT_TRUE(taken.empty());
    ASSERT_EQ(refusals.size(), 1);
    EXPECT_TRUE(refusals[0].startsWith(
        QLatin1String("remote 192.0.2.7: OSC sender not on the allow-list")));
    // The IPv4-mapped form of the listed address is heard.
    server.takeDatagram(mute, QHostAddress(QStringLiteral("::ffff:192.0.2.10")), 9001);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(RemoteServerTest, AnOscShowSendTakesTheArmStepWithinTenSeconds)
{
    ASSERT_TRUE(start());
    const QHostAddress sender(QHostAddress::LocalHost);
    // A send with no arm before it does nothing.
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), sender, 9001);
    EXPECT_TRUE(taken.empty());
    server.takeDatagram(oscMessage("/colonnade/show/arm", {QStringLiteral("Main")}), sender, 9001);
    // One millisecond past kArmSeconds after the arm: the arm has lapsed and the send below does
    // nothing.
    now += RemoteServer::kArmSeconds * 1000 + 1;
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), sender, 9001);
    EXPECT_TRUE(taken.empty());
    server.takeDatagram(oscMessage("/colonnade/show/arm", {QStringLiteral("Main")}), sender, 9001);
    // Exactly kArmSeconds later the arm still stands, so the window includes its end.
    now += RemoteServer::kArmSeconds * 1000;
    // Another sender's send does not fire this sender's arm.
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), QHostAddress("127.0.0.2"), 9001);
    EXPECT_TRUE(taken.empty());
    // Nor does another program's on the same computer (another port).
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), sender, 9002);
    EXPECT_TRUE(taken.empty());
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), sender, 9001);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(std::get<SendShow>(taken[0].first.action).name, QStringLiteral("Main"));
    // The arm is spent by the first send.
    server.takeDatagram(oscMessage("/colonnade/show/send", {}), sender, 9001);
    EXPECT_EQ(taken.size(), 1u); // one arm, one send
}
