// The rig against a small independent client that speaks raw bytes over loopback.
#include "protocol/cabinet_address.h"
#include "protocol/parameter_files.h"
#include "rig/rig_server.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Frame = std::vector<unsigned char>;

// A frame built by hand: header, payload, XOR checksum, end marker.
Frame frame(int command, int line, int id, std::vector<int> payload = {}, bool broadcast = false)
{
    // The length bytes count the whole frame: bytes 0 to 10 (marker, length, the two address-kind
    // bytes, line, id and two command bytes) plus the checksum and end marker make 13, and the
    // payload adds to that. An enumeration request with no payload is therefore 13 bytes, and a
    // status poll with two payload bytes is 15.
    const int len = 13 + int(payload.size());
    Frame f = {0x01, 0x20, 0x03, (unsigned char)(len >> 8), (unsigned char)len};
    f.push_back(broadcast ? 0xFF : 0x00);
    f.push_back(broadcast ? 0xFF : 0x02);
    f.push_back((unsigned char)protocol::CabinetAddress::lineByteOf(line));
    f.push_back((unsigned char)id);
    // The command goes high byte first, which is the order cmd() reads it back in. Every payload
    // value is cut to its low byte, so 256 would go out as 0.
    f.push_back((unsigned char)(command >> 8));
    f.push_back((unsigned char)command);
    for (int p : payload)
        f.push_back((unsigned char)p);
    // Whatever the header and payload XOR to is XORed once more with the end marker. The checksum
    // is thus the XOR of every other byte of the frame, the end marker included, which is how the
    // fault test checks it and how the factory snapshot rebuilds it.
    unsigned char x = 0;
    for (unsigned char b : f)
        x ^= b;
    f.push_back(x ^ 0x40);
    f.push_back(0x40);
    return f;
}

int cmd(const Frame &f)
{
    // The command sits in bytes 9 and 10, so the frame must be at least 11 bytes long.
    return f[9] << 8 | f[10];
}

// Collects whatever the rig sends and splits it into frames by their length bytes,
// skipping anything that does not start a frame.
struct RawClient
{
    // Bytes received but not yet cut into frames.
    QTcpSocket socket;
    QByteArray buffer;
    // Every frame received on this connection, in arrival order. Nothing here clears it, so the
    // counts that with() and waitFor() see are cumulative.
    std::vector<Frame> frames;

    bool connectTo(quint16 port)
    {
        // The handler is hooked up before connecting so that nothing the rig sends early is lost.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { take(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        return spinUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void take()
    {
        buffer += socket.readAll();
        for (;;) {
            // Until the header is found and the two length bytes after it have arrived, the frame
            // length is unknown, so the loop waits for more input.
            const qsizetype start = buffer.indexOf("\x01\x20\x03");
            if (start < 0 || buffer.size() - start < 5)
                return;
            // Bytes before the header are dropped here, which skips garbage between frames. When
            // no header is found, nothing is dropped, so a header split across two reads is still
            // found once the rest of it arrives.
            buffer.remove(0, start);
            // The length counts from the first header byte, so the whole buffer is compared with
            // it. For example, a 20-byte status reply waits until 20 bytes from the header are
            // present.
            const int len = (unsigned char)buffer[3] << 8 | (unsigned char)buffer[4];
            if (buffer.size() < len)
                return;
            // Each complete frame is copied out and removed, and the loop carries on because one
            // read may hold several frames.
            frames.emplace_back(buffer.begin(), buffer.begin() + len);
            buffer.remove(0, len);
        }
    }
    void send(const Frame &f)
    {
        socket.write(reinterpret_cast<const char *>(f.data()), qint64(f.size()));
        socket.flush();
    }
    void sendRaw(const QByteArray &b)
    {
        socket.write(b);
        socket.flush();
    }
    // Returns copies of the matching frames in arrival order, so back() is the newest one.
    std::vector<Frame> with(int command) const
    {
        std::vector<Frame> out;
        for (const Frame &f : frames)
            if (cmd(f) == command)
                out.push_back(f);
        return out;
    }
    // The count is compared against every frame with that command received so far, not against new
    // ones only. A caller that waits for a fresh answer therefore passes the current count plus
    // one, as ask() does.
    bool waitFor(int command, std::size_t count = 1, int limitMs = 20000)
    {
        return spinUntil([&] { return with(command).size() >= count; }, limitMs);
    }
};

// Reads the bytes from `from` to `to`, both inclusive, and stops at the first zero byte. For bytes
// 13 to 28 that is at most a 16-character name.
std::string text(const Frame &f, int from, int to)
{
    std::string s;
    for (int i = from; i <= to && f[std::size_t(i)]; ++i)
        s.push_back(char(f[std::size_t(i)]));
    return s;
}

struct Rig : ::testing::Test
{
    std::unique_ptr<rig::RigServer> server;
    RawClient client;

    // A failed ASSERT inside this helper only returns from start(), not from the test. The test
    // body then runs on and fails at its own checks.
    void start(rig::Installation in = rig::Installation::demo(), int metersHz = 0)
    {
        rig::RigOptions o = loopbackRigOptions();
        o.metersHz = metersHz;
        // A short restart delay keeps firmware restarts quick. Tests that need to watch a restart
        // raise it through setRestartDelayMs.
        o.restartDelayMs = 50;
        server = std::make_unique<rig::RigServer>(std::move(in), o);
        QString error;
        ASSERT_TRUE(server->start(&error)) << error.toStdString();
        ASSERT_TRUE(client.connectTo(server->port()));
        // A socket in ConnectedState does not yet mean the rig has taken the client, so no frame
        // is sent until hasClient() reports it.
        ASSERT_TRUE(spinUntil([&] { return server->hasClient(); }));
    }
    Frame ask(const Frame &request, int answer)
    {
        // Answers already received are counted first, so a reply left over from an earlier request
        // is not taken as this request's answer. On timeout the result is an empty frame, which
        // callers test with empty().
        const std::size_t before = client.with(answer).size();
        client.send(request);
        if (!client.waitFor(answer, before + 1))
            return {};
        return client.with(answer).back();
    }
};

} // namespace

TEST_F(Rig, EnumerationOfTheDemoInstallation)
{
    start();
    client.send(frame(12, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(12, 15));
    // This short extra wait lets any sixteenth reply arrive, so the exact count of 15 below really
    // shows that one cabinet stays silent.
    spinFor(50);
    const auto replies = client.with(12);
    ASSERT_EQ(replies.size(), 15u) << "16 cabinets, one never answers";
    std::map<std::pair<int, int>, Frame> byAddress;
    for (const Frame &f : replies) {
        ASSERT_GE(f.size(), 39u);
        // Replies are keyed by (line, id) taken from bytes 7 and 8, so a cabinet missing from the
        // map is one that never answered.
        byAddress[{protocol::CabinetAddress::lineOf(f[7]), f[8]}] = f;
    }
    EXPECT_EQ(byAddress.count({3, 3}), 0u);
    const Frame &bottom = byAddress.at({1, 0});
    EXPECT_EQ(text(bottom, 13, 28), "Main L bottom") << "position 0 hangs at the bottom";
    EXPECT_EQ(bottom[11], 1); // sound on
    // The third byte from the end is the last payload byte, just before the checksum and end
    // marker, and it holds the group.
    EXPECT_EQ(bottom[bottom.size() - 3], 1); // group A
    // The version is read from bytes 35, 37 and 38, and byte 36 is skipped.
    EXPECT_EQ(std::string({char(bottom[35]), char(bottom[37]), char(bottom[38])}), "119");
    EXPECT_EQ(byAddress.at({1, 5})[12], 1) << "bad ROM";
    const Frame &old = byAddress.at({2, 4});
    EXPECT_EQ(std::string({char(old[35]), char(old[37]), char(old[38])}), "118");
}

// A cabinet that ignores mutes drops each kind of mute frame (cabinet, panel and line mute)
// that its neighbours take, and its enumeration reply keeps reporting sound on.
TEST_F(Rig, CabinetThatIgnoresMutesKeepsSounding)
{
    rig::Installation in = rig::Installation::demo();
    in.find(1, 1)->ignoresMutes = true;
    in.find(2, 1)->ignoresMutes = true;
    start(std::move(in));
    // The last payload byte of each mute frame is the group. A 0 there sends the frame to the
    // addressed cabinet alone.
    client.send(frame(16, 1, 1, {0, 0})); // cabinet mute, no group
    client.send(frame(16, 1, 2, {0, 0}));
    client.send(frame(30, 1, 1, {0, 0})); // the panel's cabinet mute
    client.send(frame(30, 1, 3, {0, 0}));
    client.send(frame(37, 2, 3, {0, 1})); // the panel's line mute, line 2
    client.send(frame(12, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(12, 15));
    std::map<std::pair<int, int>, int> soundOn;
    for (const Frame &f : client.with(12))
        soundOn[{protocol::CabinetAddress::lineOf(f[7]), f[8]}] = f[11];
    const std::map<std::pair<int, int>, int> expected {{{1, 0}, 1}, {{1, 1}, 1}, {{1, 2}, 0},
        {{1, 3}, 0}, {{1, 4}, 1}, {{1, 5}, 1}, {{2, 0}, 0}, {{2, 1}, 1}, {{2, 2}, 0}, {{2, 3}, 0},
        {{2, 4}, 0}, {{2, 5}, 0}, {{3, 0}, 1}, {{3, 1}, 1}, {{3, 2}, 1}};
    EXPECT_EQ(soundOn, expected);
    // Commands 30 and 37 never echo (see MutesFromThePanelChangeStateWithoutEcho), and 1/1 dropped
    // its command 16, so exactly one command-16 echo, from id 2, is expected.
    EXPECT_TRUE(client.with(16).size() == 1 && client.with(16)[0][8] == 2)
        << "only the cabinet that took its mute echoes it";
}

TEST_F(Rig, OnlineCheckAndStatusPoll)
{
    start();
    // A broadcast online check is answered once by each of the 15 answering cabinets.
    client.send(frame(36, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(36, 15));

    const Frame status = ask(frame(31, 0, 1, {0x10, 2}), 31);
    ASSERT_EQ(status.size(), 20u);
    EXPECT_EQ(status[7], 0x10);
    EXPECT_EQ(status[8], 2);
    const std::size_t n = status.size();
    EXPECT_EQ(status[n - 7], 11); // the demo cabinet 1/2 runs at 50 degrees
    EXPECT_EQ(status[n - 3], 1);

    // Neither an unknown cabinet nor the silent one produces a status reply, so after both polls
    // the count stays at the single reply from before.
    client.send(frame(31, 0, 1, {0xFF, 0xFF}));
    client.send(frame(31, 0, 1, {0x30, 3})); // the silent cabinet
    spinFor(100);
    EXPECT_EQ(client.with(31).size(), 1u);
}

TEST_F(Rig, SettingsAreEchoedAndRecalled)
{
    start();
    const std::vector<Frame> settings = {
        frame(1, 1, 2, {40, 1}), // gain
        frame(2, 1, 2, {123, 45, 1}), // delay 12345
        frame(3, 1, 2, {4, 2, 12, 34, 10, 0, 0, 1}), // EQ band 4: low shelf 1234 Hz +12 dB
        frame(4, 1, 2, {1, 23, 0, 80, 0, 1}), // high-pass LK48 at 80 Hz
        frame(6, 1, 2, {1, 1}), // inverted
        frame(8, 1, 2, {1, 1}), // crossover bypass
        frame(9, 1, 2, {0, 1}), // EQ bypass off
        frame(10, 1, 2, {1, 0, 1}), // path 1 muted
        frame(16, 1, 2, {0, 1}), // cabinet muted
        frame(18, 1, 2, {5}), // group E
        frame(29, 1, 2, {'N', 'e', 'w', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}),
    };
    // Each setting must come back byte for byte, checksum included.
    for (const Frame &f : settings) {
        const Frame echo = ask(f, cmd(f));
        EXPECT_EQ(echo, f) << "command " << cmd(f);
    }
    // The recall answer is 79 bytes, 13 plus 66 payload bytes. Payload byte i sits at frame byte
    // 11 + i, which is the same layout a user snapshot (command 11) sends.
    const Frame recall = ask(frame(13, 1, 2, {5}), 13);
    ASSERT_EQ(recall.size(), 79u);
    EXPECT_EQ(recall[7], 0x10);
    EXPECT_EQ(recall[8], 2);
    EXPECT_EQ(recall[11], 40);
    // Delay payload {123, 45} is read back as 123 * 100 + 45 = 12345.
    EXPECT_EQ(recall[12] * 100 + recall[13], 12345);
    EXPECT_EQ(recall[14], 1);
    // EQ band b starts at byte 15 + 6 * b, so band 4 starts at byte 39. The band type is there,
    // and the frequency follows as hundreds and units: 12 * 100 + 34 = 1234.
    const int band4 = 15 + 6 * 4;
    EXPECT_EQ(recall[band4], 2);
    EXPECT_EQ(recall[band4 + 1] * 100 + recall[band4 + 2], 1234);
    EXPECT_EQ(recall[band4 + 4], 0);
    EXPECT_EQ(recall[67], 23);
    EXPECT_EQ(recall[69], 80);
    EXPECT_EQ(recall[71], 1);
    // Both the path 1 mute and the cabinet mute read 0 because those frames muted them; in these
    // frames 1 means sound on. Byte 76 is the group that was just set to 5.
    EXPECT_EQ(recall[74], 0);
    EXPECT_EQ(recall[75], 0);
    EXPECT_EQ(recall[76], 5);

    // The new name shows in the next enumeration.
    client.send(frame(12, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(12, 15));
    bool renamed = false;
    // 1/2 is found by line byte 0x10 and id 2, which are the bytes its recall answer also carried.
    for (const Frame &f : client.with(12))
        renamed |= f[7] == 0x10 && f[8] == 2 && text(f, 13, 28) == "New";
    EXPECT_TRUE(renamed);
}

namespace {

// A user snapshot frame: gain step `gain`, every band a peak at 1000 Hz, group byte `group`.
Frame userSnapshot(int line, int id, int gain, int group)
{
    // The 66 values become frame bytes 11 to 76. Value i lands at byte 11 + i, so the EQ fields of
    // band b land at bytes 15 + 6b, 16 + 6b and 19 + 6b.
    std::vector<int> user(66, 0);
    user[0] = gain;
    user[64] = 1; // cabinet mute: sound on
    user[65] = group; // byte 76
    for (int b = 0; b < 8; ++b) {
        user[std::size_t(4 + 6 * b)] = 1;
        // A frequency byte of 10 with 0 in the next byte gives 10 * 100 + 0 = 1000 Hz, as the
        // comment above the function says.
        user[std::size_t(5 + 6 * b)] = 10;
        user[std::size_t(8 + 6 * b)] = 24;
    }
    return frame(11, line, id, user);
}

} // namespace

// A setting or snapshot with a group byte reaches every cabinet of that group on the line,
// except one that ignores group delivery; only the addressed cabinet echoes it. Every other
// frame reaches the addressed cabinet alone.
TEST_F(Rig, GroupFramesReachTheWholeGroup)
{
    rig::Installation in = rig::Installation::demo(); // 1/0..1/3 and 2/0..2/3 in groups A, B
    // 1/1 is a group A member that ignores group delivery. Its gain must stay where it started
    // while 1/0 follows every group frame sent to 1/3.
    in.find(1, 1)->ignoresGroup = true;
    start(std::move(in));
    struct Case
    {
        const char *what;
        Frame sent;
        // `expected` is only checked when `reachesGroup` is true. Otherwise the test only checks
        // that 1/0's byte differs from the first payload byte sent.
        int recallAt, expected; // recall byte and the value the group then holds
        bool reachesGroup;
    };
    // The cases run in order on shared state, and later ones rely on earlier ones. The "without a
    // group" and "another group" cases expect 1/0's gain to still be the 30 set by the snapshot
    // case, because neither of them reached it.
    const std::vector<Case> cases = {
        {"gain", frame(1, 1, 3, {40, 1}), 11, 40, true},
        {"delay", frame(2, 1, 3, {12, 34, 1}), 13, 34, true},
        {"EQ band 2", frame(3, 1, 3, {2, 2, 12, 34, 10, 0, 0, 1}), 15 + 12, 2, true},
        {"high-pass", frame(4, 1, 3, {1, 23, 0, 80, 0, 1}), 67, 23, true},
        {"polarity", frame(6, 1, 3, {1, 1}), 14, 1, true},
        {"crossover bypass", frame(8, 1, 3, {1, 1}), 71, 1, true},
        {"EQ bypass", frame(9, 1, 3, {1, 1}), 72, 1, true},
        {"path mute", frame(10, 1, 3, {1, 0, 1}), 74, 0, true},
        {"cabinet mute", frame(16, 1, 3, {0, 1}), 75, 0, true},
        {"flat", frame(7, 1, 3, {1}), 15 + 12, 1, true},
        {"snapshot", userSnapshot(1, 3, 30, 1), 11, 30, true},
        {"gain without a group", frame(1, 1, 3, {20, 0}), 11, 30, false},
        {"gain for another group", frame(1, 1, 3, {21, 2}), 11, 30, false},
        {"group assignment", frame(18, 1, 3, {5}), 76, 1, false},
    };
    for (const Case &c : cases) {
        // The echo count is taken before sending so that exactly one new echo, from 1/3 alone, can
        // be told apart from echoes by group members.
        const std::size_t echoes = client.with(cmd(c.sent)).size();
        ASSERT_FALSE(ask(c.sent, cmd(c.sent)).empty()) << c.what;
        // Both recalls pass group 1 and address 1/0 and 1/1 directly, and each recall is answered
        // only by the cabinet it names.
        const Frame member = ask(frame(13, 1, 0, {1}), 13);
        const Frame ignoring = ask(frame(13, 1, 1, {1}), 13);
        ASSERT_EQ(member.size(), 79u) << c.what;
        EXPECT_EQ(client.with(cmd(c.sent)).size(), echoes + 1) << c.what << ": one echo";
        if (c.reachesGroup)
            EXPECT_EQ(member[std::size_t(c.recallAt)], c.expected) << c.what;
        else
            EXPECT_NE(member[std::size_t(c.recallAt)], c.sent[11]) << c.what;
        // 61 is the gain 1/1 keeps throughout, since every gain change in these cases reached it
        // only through the group, and it ignores group delivery.
        EXPECT_EQ(ignoring[11], 61) << c.what << ": 1/1 ignores group delivery";
        EXPECT_EQ(member[7], 0x10);
        EXPECT_EQ(member[8], 0) << "a recall is answered by the cabinet it addresses";
    }
    // Group A is now 1/0 and 1/2 (1/3 went to group E); line 2's group B is not touched.
    EXPECT_EQ(ask(frame(13, 1, 2, {1}), 13)[11], 30);
    EXPECT_EQ(ask(frame(13, 2, 0, {2}), 13)[11], 61);
    // Factory settings reach the addressed cabinet only.
    ASSERT_FALSE(ask(frame(20, 1, 2, {100, 130, 1}), 20).empty());
    // Factory settings are read back with command 27. 1/2 now reports 100, while 1/0, its group
    // partner, does not.
    EXPECT_EQ(ask(frame(27, 1, 2, {1}), 27)[11], 100);
    EXPECT_NE(ask(frame(27, 1, 0, {1}), 27)[11], 100);
}

TEST_F(Rig, FactoryRecallAndSnapshotConfirmations)
{
    start();
    // The factory frame is echoed as 16 bytes, 13 plus its three payload bytes.
    EXPECT_EQ(ask(frame(20, 2, 1, {100, 130, 3}), 20).size(), 16u);
    const Frame recall = ask(frame(27, 2, 1, {3}), 27);
    ASSERT_EQ(recall.size(), 147u);
    EXPECT_EQ(recall[11], 100);
    EXPECT_EQ(recall[12], 130);
    EXPECT_EQ(recall[131], 80); // default threshold

    // The factory recall is reused as a factory snapshot: command byte 10 becomes 28 (byte 9 stays
    // 0), attack byte 133 is changed, and the checksum at byte 145, the size minus 2, is rebuilt
    // over every other byte.
    Frame snap = recall;
    snap[10] = 28;
    snap[133] = 7; // attack
    snap[145] = 0;
    unsigned char x = 0;
    for (std::size_t i = 0; i < snap.size(); ++i)
        x ^= i == 145 ? 0 : snap[i];
    snap[145] = x;
    EXPECT_EQ(ask(snap, 28), snap);
    EXPECT_EQ(ask(frame(27, 2, 1, {3}), 27)[133], 7);

    std::vector<int> user(66, 0);
    user[0] = 30; // gain
    // The group byte is set to 9, and the recall below passes the same 9.
    user[65] = 9; // group byte 76
    for (int b = 0; b < 8; ++b) {
        user[std::size_t(4 + 6 * b)] = 1;
        user[std::size_t(5 + 6 * b)] = 10;
        user[std::size_t(8 + 6 * b)] = 24;
    }
    const Frame userSnap = frame(11, 2, 1, user);
    ASSERT_EQ(userSnap.size(), 79u);
    EXPECT_EQ(ask(userSnap, 11), userSnap);
    const Frame after = ask(frame(13, 2, 1, {9}), 13);
    EXPECT_EQ(after[11], 30);
    EXPECT_EQ(after[76], 9);
}

TEST_F(Rig, MutesFromThePanelChangeStateWithoutEcho)
{
    start();
    client.send(frame(30, 1, 1, {0, 1}));
    client.send(frame(37, 2, 3, {0, 1}));
    spinFor(100);
    // Panel mutes (30) and panel line mutes (37) change state without any echo, so no frame with
    // either command arrives.
    EXPECT_TRUE(client.with(30).empty());
    EXPECT_TRUE(client.with(37).empty());
    client.send(frame(12, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(12, 15));
    for (const Frame &f : client.with(12)) {
        const int line = protocol::CabinetAddress::lineOf(f[7]), id = f[8];
        const bool muted = (line == 1 && id == 1) || line == 2;
        EXPECT_EQ(f[11], muted ? 0 : 1) << line << "/" << id;
    }
}

namespace {

// Drives a firmware transfer as the program does; returns the image the rig kept.
Frame transfer(
    Rig &t, int line, int id, const QByteArray &file, int startCmd, int blockCmd, bool sendStart)
{
    // One segment more than the whole kibibytes in the file: 2500 and 3000 bytes give 3, 100 gives
    // 1, and an exact 2048 would also give 3, the last one all zeros. The count goes out as a
    // single payload byte.
    const int count = int(file.size() / 1024 + 1);
    if (sendStart && t.ask(frame(startCmd, line, id), startCmd).empty())
        return {};
    if (t.ask(frame(blockCmd, line, id, {count}), blockCmd).empty())
        return {};
    for (int k = 0; k < count; ++k) {
        // Requests are counted over the whole connection, so segment k is awaited as request
        // number k + 1. Any request out of order ends the transfer with an empty result.
        if (!t.client.waitFor(240, std::size_t(k + 1)))
            return {};
        const Frame request = t.client.with(240).back();
        if (request[11] != k)
            return {};
        // Each segment leads with (k + 1) & 0xFF and 255 minus that value, then 1024 data bytes
        // zero-padded past the end of the file. For k = 0 the lead is {1, 254}.
        std::vector<int> payload = {(k + 1) & 0xFF, 255 - ((k + 1) & 0xFF)};
        for (int i = 0; i < 1024; ++i) {
            const int at = k * 1024 + i;
            payload.push_back(at < file.size() ? (unsigned char)file[at] : 0);
        }
        t.client.send(frame(240, line, id, payload));
    }
    // After the last segment the rig sends command 241, and only then is the session read.
    if (!t.client.waitFor(241))
        return {};
    const rig::FirmwareSession *fw = t.server->peer().firmware(line, id);
    // The image is returned only when the session is marked complete. Otherwise the empty frame
    // makes the size checks fail.
    return fw && fw->complete ? Frame(fw->image.begin(), fw->image.end()) : Frame {};
}

QByteArray image(int size)
{
    QByteArray b(size, 0);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

} // namespace

TEST_F(Rig, CabinetFirmwareTransfer)
{
    start();
    const QByteArray file = image(2500);
    const Frame got = transfer(*this, 1, 2, file, 238, 239, true);
    // 2500 bytes need 3 segments, so the rig holds 3072 bytes, and bytes 2500 onwards must be the
    // zero padding.
    ASSERT_EQ(got.size(), 3u * 1024);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), got.begin(),
        [](char a, unsigned char b) { return (unsigned char)a == b; }));
    EXPECT_TRUE(std::all_of(got.begin() + 2500, got.end(), [](auto b) { return b == 0; }));
    // The leave command 224 is echoed unchanged.
    EXPECT_EQ(ask(frame(224, 1, 2), 224), frame(224, 1, 2));
}

TEST_F(Rig, FirmwareStartRules)
{
    start();
    // A sound cabinet waits for the start frame; a bad-ROM cabinet takes blocks at once.
    client.send(frame(239, 1, 2, {1}));
    spinFor(100);
    // Cabinet 1/2 got a block count without command 238 first and answers nothing.
    EXPECT_TRUE(client.with(239).empty());
    const QByteArray file = image(100);
    // Cabinet 1/5 is the bad-ROM cabinet of the enumeration test, so the transfer skips the start
    // frame. 100 bytes make one 1024-byte segment.
    EXPECT_EQ(transfer(*this, 1, 5, file, 238, 239, false).size(), 1024u);
}

TEST_F(Rig, ControlCentreFirmwareTransfer)
{
    start();
    const QByteArray file = image(3000);
    const Frame got = transfer(*this, 0, 0, file, 236, 237, true);
    ASSERT_EQ(got.size(), 3u * 1024);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), got.begin(),
        [](char a, unsigned char b) { return (unsigned char)a == b; }));
}

TEST_F(Rig, BadSegmentIsAskedForAgain)
{
    start();
    ASSERT_FALSE(ask(frame(238, 1, 2), 238).empty());
    ASSERT_FALSE(ask(frame(239, 1, 2, {2}), 239).empty());
    ASSERT_TRUE(client.waitFor(240, 1));
    std::vector<int> bad(1026, 0);
    // A lead of 1 is right for segment 0, but 7 is not 255 - 1. The rig rejects the segment and
    // its next request names segment 0 again.
    bad[0] = 1;
    bad[1] = 7; // not 255 - 1
    client.send(frame(240, 1, 2, bad));
    ASSERT_TRUE(client.waitFor(240, 2));
    EXPECT_EQ(client.with(240).back()[11], 0);
}

TEST_F(Rig, OneClientAtATimeAndReconnect)
{
    start();
    // A second client is accepted by the system and closed by the rig at once.
    QTcpSocket second;
    bool reached = false, closed = false;
    QObject::connect(&second, &QTcpSocket::connected, [&] { reached = true; });
    QObject::connect(&second, &QTcpSocket::disconnected, [&] { closed = true; });
    second.connectToHost(QHostAddress::LocalHost, server->port());
    // The second socket must first connect and then be closed by the rig, while the first client
    // is kept.
    EXPECT_TRUE(spinUntil([&] { return reached && closed; }));
    EXPECT_TRUE(server->hasClient()) << "the first client stays";
    client.socket.disconnectFromHost();
    // The next client is only tried once the rig has noticed the first one leave.
    ASSERT_TRUE(spinUntil([&] { return !server->hasClient(); }));
    RawClient third;
    ASSERT_TRUE(third.connectTo(server->port()));
    third.send(frame(36, 0, 0, {}, true));
    EXPECT_TRUE(third.waitFor(36, 15));
}

TEST_F(Rig, BadInputNeverHurts)
{
    start();
    // Bytes that never contain the three-byte header. 5000 of them test that the rig discards
    // input before any frame.
    client.sendRaw(QByteArray(5000, '\x01'));
    // A header whose length bytes claim 14, followed by bytes that are not a valid frame.
    client.sendRaw(QByteArray("\x01\x20\x03\x00\x0E garbage", 14));
    client.send(frame(200, 1, 2, {1, 2, 3})); // unknown command
    client.send(frame(3, 9, 200, {0, 1, 0, 0, 0, 0, 0, 1})); // no such cabinet
    client.send(frame(3, 1, 2, {})); // truncated EQ frame
    client.send(frame(31, 0, 1, {})); // truncated poll
    client.send(frame(11, 1, 2, {1, 2})); // short snapshot
    // A frame cut in half by the disconnect.
    const Frame gain = frame(1, 1, 2, {50, 1});
    // Only the first 7 bytes of a 15-byte gain frame are sent before the connection is reset with
    // abort(), so the rig holds a partial frame when the client goes.
    client.socket.write(reinterpret_cast<const char *>(gain.data()), 7);
    client.socket.flush();
    spinFor(100);
    client.socket.abort();
    ASSERT_TRUE(spinUntil([&] { return !server->hasClient(); }));

    RawClient next;
    ASSERT_TRUE(next.connectTo(server->port()));
    // Frames of the old client are cleared. Only `next` is read from here on.
    client.frames.clear();
    next.send(frame(13, 1, 2, {1}));
    ASSERT_TRUE(next.waitFor(13));
    const Frame recall = next.with(13).back();
    // If the rig had kept the 7 bytes across connections, the recall request would have completed
    // the gain frame and set 50.
    EXPECT_NE(recall[11], 50) << "the cut frame must not complete on the next connection";
}

TEST_F(Rig, MetersFollowThePolledCabinet)
{
    start(rig::Installation::demo(), 50);
    spinFor(100);
    // With metersHz 50 the rig still sends no meter frames (command 15) until a status poll picks
    // a cabinet.
    EXPECT_TRUE(client.with(15).empty()) << "no cabinet polled yet";
    // Polling 2/1 makes it the metered cabinet, and each meter frame then carries 0x20 and 1 in
    // its address bytes.
    client.send(frame(31, 0, 1, {0x20, 1}));
    ASSERT_TRUE(client.waitFor(15, 3));
    for (const Frame &f : client.with(15)) {
        EXPECT_EQ(f.size(), 18u);
        EXPECT_EQ(f[7], 0x20);
        EXPECT_EQ(f[8], 1);
        // Each meter frame is 18 bytes, 5 of them payload. The first payload byte stays at or
        // below 40.
        EXPECT_LE(f[11], 40);
    }
}

struct RigFaults : Rig
{
    void startWith(rig::Faults f)
    {
        rig::Installation in = rig::Installation::demo();
        in.faults = f;
        start(std::move(in));
    }
};

TEST_F(RigFaults, GarbageAndSplitStillCarryEveryFrame)
{
    // With both faults on, the rig mixes garbage into its output and splits frames, and take()
    // must still recover all 15 online answers.
    startWith({.garbage = true, .split = true});
    client.send(frame(36, 0, 0, {}, true));
    ASSERT_TRUE(client.waitFor(36, 15));
    spinFor(50);
    EXPECT_EQ(client.with(36).size(), 15u);
    for (const Frame &f : client.with(36)) {
        unsigned char x = 0;
        for (std::size_t i = 0; i < f.size(); ++i)
            x ^= i + 2 == f.size() ? 0 : f[i];
        EXPECT_EQ(f[f.size() - 2], x);
    }
}

TEST_F(RigFaults, DropAfterFrames)
{
    startWith({.dropAfter = 4});
    client.send(frame(36, 0, 0, {}, true));
    ASSERT_TRUE(
        spinUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
    // After 4 frames the rig closes the connection, so exactly 4 of the 15 online answers arrive.
    EXPECT_EQ(client.with(36).size(), 4u);
}

TEST_F(RigFaults, DelayBeforeAnswers)
{
    startWith({.delayMs = 300});
    QElapsedTimer sent;
    sent.start();
    client.send(frame(13, 1, 2, {1}));
    ASSERT_TRUE(client.waitFor(13));
    // A busy machine only adds to the wait; the rig's coarse timer may wake a little early.
    EXPECT_GE(sent.elapsed(), 250);
}

TEST(RigInstallation, JsonFile)
{
    QString error;
    // The cabinets are listed out of line order, with flags and faults set, so that sorting,
    // defaults and each field are all checked on read-back.
    auto in = rig::Installation::fromJson(R"({
        "cabinets": [
            {"line": 2, "id": 3, "name": "Front fill", "group": 4, "version": "118"},
            {"line": 1, "id": 0, "name": "Flown", "badRom": true, "silent": true, "mute": 0},
            {"line": 1, "id": 1, "name": "Missed", "group": 4, "ignoresGroup": true,
                "ignoresMutes": true}
        ],
        "faults": {"split": true, "dropAfter": 9}
    })",
        &error);
    ASSERT_TRUE(in) << error.toStdString();
    ASSERT_EQ(in->cabinets().size(), 3u);
    EXPECT_EQ(in->cabinets()[0]->line, 1) << "kept in line order";
    // The version string "118" is turned into the cabinet's second text.
    EXPECT_EQ(in->find(2, 3)->secondText, "LAC-1 1.18");
    EXPECT_EQ(in->find(2, 3)->group, 4);
    EXPECT_TRUE(in->find(1, 0)->silent);
    EXPECT_TRUE(in->find(1, 1)->ignoresGroup);
    EXPECT_FALSE(in->find(2, 3)->ignoresGroup);
    EXPECT_TRUE(in->find(1, 1)->ignoresMutes);
    EXPECT_FALSE(in->find(2, 3)->ignoresMutes);
    EXPECT_EQ(in->find(1, 0)->user->cabinetMute.mute(), 0);
    EXPECT_TRUE(in->faults.split);
    EXPECT_EQ(in->faults.dropAfter, 9);

    for (const char *bad :
        {"[]", "{", R"({"cabinets":[{"line":5,"id":0}]})", R"({"cabinets":[{"line":1,"id":12}]})",
            R"({"cabinets":[{"line":1,"id":1},{"line":1,"id":1}]})"}) {
        EXPECT_FALSE(rig::Installation::fromJson(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(RigDiscovery, AnswersTheRequestFromItsOwnAddress)
{
    // The rig holds the discovery port on 127.0.0.2; the requester on 127.0.0.1, same port.
    QUdpSocket probe;
    // Binding to port 0 gets a free port number, which is released at once and then used as the
    // discovery port for both sides.
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    rig::RigOptions o;
    o.host = QHostAddress("127.0.0.2");
    o.port = 0;
    o.discoveryPort = port;
    o.metersHz = 0;
    rig::RigServer server(rig::Installation::demo(), o);
    QString error;
    ASSERT_TRUE(server.start(&error)) << error.toStdString();
    QUdpSocket requester;
    // ShareAddress lets the requester bind the same port number as the rig's discovery socket, but
    // on 127.0.0.1.
    ASSERT_TRUE(requester.bind(QHostAddress::LocalHost, port, QUdpSocket::ShareAddress));
    requester.writeDatagram("HF-A11ASSISTHREAD", QHostAddress("127.0.0.2"), port);
    // The second datagram does not match the request. Only one answer may come back, as the final
    // check shows.
    requester.writeDatagram("something else", QHostAddress("127.0.0.2"), port);
    ASSERT_TRUE(spinUntil([&] { return requester.hasPendingDatagrams(); }));
    // 256 is the largest datagram size read.
    const QNetworkDatagram d = requester.receiveDatagram(256);
    EXPECT_EQ(d.senderAddress(), QHostAddress("127.0.0.2"));
    EXPECT_FALSE(d.data().isEmpty());
    spinFor(100);
    EXPECT_FALSE(requester.hasPendingDatagrams()) << "only the request is answered";
}

TEST(RigInstallation, PanelFileLaysTheInstallationOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(rig::Installation::demo().writePanelFile(dir.filePath("demo.LPan")));
    protocol::Load_AllParameter image;
    // The file is written from the demo installation and read back, and the checks compare counts,
    // names and groups. Names in the image carry a leading space that the enumeration name lacks.
    ASSERT_EQ(protocol::readPanelFile(dir.filePath("demo.LPan"), image), 3000);
    EXPECT_EQ(image.count(0), 6);
    EXPECT_EQ(image.count(2), 4);
    EXPECT_EQ(image.count(3), 0);
    EXPECT_EQ(image.lineExists(3), 4);
    EXPECT_EQ(image.name(1, 0), " Main L bottom");
    EXPECT_EQ(image.name(1, 5), " Main L top");
    EXPECT_EQ(image.group(2, 1), 2);
}

namespace {

// Segment k of a file whose every byte is k, as the program sends it.
Frame segmentOf(int line, int id, int k)
{
    std::vector<int> payload = {(k + 1) & 0xFF, 255 - ((k + 1) & 0xFF)};
    // Padding the payload to 1026 with k makes every data byte k, cut to one byte. The 2-byte lead
    // stays correct for segment k.
    payload.resize(1026, k);
    return frame(240, line, id, payload);
}

} // namespace

TEST_F(Rig, FirmwareFaultsRepeatAskPastTheCountAndRestartSilently)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareRepeat = 1;
    in.faults.firmwarePastCount = true;
    start(std::move(in));
    // A 1500 ms restart delay leaves time for the enumeration below to see 1/5 silent while it
    // restarts.
    server->peer().setRestartDelayMs(1500);
    // The bad-ROM cabinet 1/5 takes blocks without a start frame.
    ASSERT_FALSE(ask(frame(239, 1, 5, {3}), 239).empty());
    ASSERT_TRUE(client.waitFor(240, 1));
    client.send(segmentOf(1, 5, 0));
    // After segment 0, firmwareRepeat makes the rig ask for segment 1 twice, so three requests in
    // all.
    ASSERT_TRUE(client.waitFor(240, 3));
    EXPECT_EQ(client.with(240)[1][11], 1);
    EXPECT_EQ(client.with(240)[2][11], 1) << "segment 1 asked for twice";
    client.send(segmentOf(1, 5, 1));
    client.send(segmentOf(1, 5, 1)); // both requests answered
    // Both copies of segment 1 are sent. Only one new request follows, for segment 2, so the
    // duplicate was taken once.
    ASSERT_TRUE(client.waitFor(240, 4));
    client.send(segmentOf(1, 5, 2));
    ASSERT_TRUE(client.waitFor(240, 5));
    EXPECT_EQ(client.with(240)[3][11], 2) << "the repeat was taken once, not asked again";
    // With a count of 3 the segments are 0 to 2. firmwarePastCount adds a request for segment 3,
    // and the session is still complete.
    EXPECT_EQ(client.with(240)[4][11], 3) << "one request past the count";
    const rig::FirmwareSession *fw = server->peer().firmware(1, 5);
    ASSERT_TRUE(fw && fw->complete);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fw->image[std::size_t(k) * 1024 + 500], k);

    // Restarting: the cabinet answers nothing until it reports.
    client.send(frame(12, 0, 0, {}, true));
    // 15 minus the restarting cabinet gives 14 answers. None of them may come from 1/5.
    ASSERT_TRUE(client.waitFor(12, 14));
    for (const Frame &f : client.with(12))
        EXPECT_FALSE(f[7] == 0x10 && f[8] == 5);
    ASSERT_TRUE(client.waitFor(241));
    ASSERT_TRUE(client.waitFor(33));
    // The restart ends with 241 and a command 33 report from id 5. Only after that does 1/5 answer
    // enumerations again.
    EXPECT_EQ(client.with(33)[0][8], 5);
    const std::size_t before = client.with(12).size();
    client.send(frame(12, 0, 0, {}, true));
    // Replies are counted from `before` on, so only answers to the second enumeration are
    // searched. Byte 12, which was 1 for the bad ROM, must now read 0.
    ASSERT_TRUE(client.waitFor(12, before + 15));
    const auto replies = client.with(12);
    const auto back = std::find_if(replies.begin() + std::ptrdiff_t(before), replies.end(),
        [](const Frame &f) { return f[7] == 0x10 && f[8] == 5; });
    ASSERT_NE(back, replies.end());
    EXPECT_EQ((*back)[12], 0) << "sound firmware after the update";
}

TEST_F(Rig, FirmwareFaultsNoReadyAndStall)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareNoReady = true;
    start(std::move(in));
    ASSERT_FALSE(ask(frame(238, 1, 2), 238).empty());
    client.send(frame(239, 1, 2, {2}));
    spinFor(200);
    // With firmwareNoReady the start frame is answered, but the block count gets no answer and no
    // segment is requested.
    EXPECT_TRUE(client.with(239).empty());
    EXPECT_TRUE(client.with(240).empty());

    // Faults are changed on the running server. The next dialogue starts from cleared faults plus
    // a stall after one segment.
    server->installation().faults = {};
    server->installation().faults.firmwareStallAfter = 1;
    ASSERT_FALSE(ask(frame(239, 1, 5, {3}), 239).empty());
    ASSERT_TRUE(client.waitFor(240, 1));
    client.send(segmentOf(1, 5, 0));
    spinFor(200);
    // After segment 0 the rig stalls, so no second request comes.
    EXPECT_EQ(client.with(240).size(), 1u);
    // Leaving is answered once, and the dialogue is gone.
    EXPECT_FALSE(ask(frame(224, 1, 5), 224).empty());
    client.send(frame(224, 1, 5));
    spinFor(100);
    EXPECT_EQ(client.with(224).size(), 1u);
    // A second 224 gets no answer, and the firmware session for 1/5 is gone.
    EXPECT_EQ(server->peer().firmware(1, 5), nullptr);
}

// A cabinet that asks for every other segment, or reports finished after the first one, and
// comes back as another cabinet with its bad ROM.
TEST_F(Rig, FirmwareFaultsSkipFinishEarlyAndAnotherIdentity)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareSkip = true;
    in.faults.firmwareAfterName = "Spare";
    in.faults.firmwareAfterModel = "LAC-2 1.00";
    in.faults.firmwareKeepBadRom = true;
    start(std::move(in));
    server->peer().setRestartDelayMs(50);
    // With firmwareSkip and a count of 5, the rig asks for segments 0, 2 and 4 only. Each request
    // is awaited by its index, k / 2 + 1.
    ASSERT_FALSE(ask(frame(239, 1, 5, {5}), 239).empty());
    for (int k : {0, 2, 4}) {
        ASSERT_TRUE(client.waitFor(240, std::size_t(k / 2 + 1)));
        EXPECT_EQ(client.with(240).back()[11], k);
        client.send(segmentOf(1, 5, k));
    }
    ASSERT_TRUE(client.waitFor(241));
    EXPECT_EQ(client.with(240).size(), 3u);
    const rig::Cabinet &c = *server->installation().find(1, 5);
    EXPECT_EQ(c.name, "Spare");
    // The model text changes while the firmware number stays the same, and firmwareKeepBadRom
    // leaves the bad-ROM flag at 1.
    EXPECT_EQ(c.secondText, "LAC-2 1.19") << "the model changes, the firmware number stays";
    EXPECT_EQ(c.badRom, 1);

    server->installation().faults = {};
    server->installation().faults.firmwareFinishEarly = true;
    ASSERT_FALSE(ask(frame(238, 1, 2), 238).empty());
    ASSERT_FALSE(ask(frame(239, 1, 2, {5}), 239).empty());
    // Three requests came from the earlier 1/5 transfer. The fourth is segment 0 of 1/2.
    ASSERT_TRUE(client.waitFor(240, 4));
    client.send(segmentOf(1, 2, 0));
    // firmwareFinishEarly sends the second 241 straight after segment 0, and no further request
    // follows.
    ASSERT_TRUE(client.waitFor(241, 2));
    EXPECT_EQ(client.with(240).size(), 4u) << "nothing asked for after the first segment";
}

TEST(RigInstallation, FirmwareRehearsalFaultsFromJson)
{
    QString error;
    auto in = rig::Installation::fromJson(R"({
        "cabinets": [{"line": 2, "id": 3}],
        "faults": {"firmwareAfter": "120", "firmwareDefaults": true,
                   "firmwareFailRestart": "2/3", "firmwareFinishEarly": true,
                   "firmwareSkip": true, "firmwareAfterName": "Spare",
                   "firmwareAfterModel": "LAC-2 1.19", "firmwareKeepBadRom": true,
                   "firmwareRefuseSettings": true}
    })",
        &error);
    ASSERT_TRUE(in) << error.toStdString();
    EXPECT_EQ(in->faults.firmwareAfter, "120");
    EXPECT_TRUE(in->faults.firmwareDefaults);
    EXPECT_TRUE(in->faults.firmwareFinishEarly);
    EXPECT_TRUE(in->faults.firmwareSkip);
    EXPECT_EQ(in->faults.firmwareAfterName, "Spare");
    EXPECT_EQ(in->faults.firmwareAfterModel, "LAC-2 1.19");
    EXPECT_TRUE(in->faults.firmwareKeepBadRom);
    EXPECT_TRUE(in->faults.firmwareRefuseSettings);
    // firmwareFailRestart is parsed from "line/id" text into a cabinet address.
    EXPECT_EQ(in->faults.firmwareFailRestart, (protocol::CabinetAddress {2, 3}));
    // "120" is accepted, while "1.2" and "1200" are refused. A restart failure naming 1/1, which
    // is not in that cabinet list, is refused, and so is text that is not "line/id".
    for (const char *bad :
        {R"({"faults":{"firmwareAfter":"1.2"}})", R"({"faults":{"firmwareAfter":"1200"}})",
            R"({"cabinets":[{"line":1,"id":0}],"faults":{"firmwareFailRestart":"1/1"}})",
            R"({"faults":{"firmwareFailRestart":"five"}})"}) {
        EXPECT_FALSE(rig::Installation::fromJson(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

// The settings misbehaviours: bytes a cabinet holds whatever it is sent, a second answer to a
// recall that comes late, and the connection closed by a settings snapshot.
TEST_F(Rig, HeldBytesLateSecondAnswersAndACloseAtASnapshot)
{
    rig::Installation in = rig::Installation::demo();
    QString error;
    // Each entry reads line/id:byte=value. The lists below are refused for byte 10, for value 256,
    // for naming cabinet 9/0, and for a missing byte. The third list shows that one bad entry
    // refuses the whole list.
    for (const char *bad : {"1/2:10=62", "1/2:11=256", "1/2:11=62,9/0:11=1", "1/2=62"})
        EXPECT_FALSE(in.holdBytes(bad, &error)) << bad;
    EXPECT_TRUE(in.find(1, 2)->heldBytes.empty()) << "a refused list holds nothing";
    // 1/2 now reports 62 at byte 11 and 250 at byte 16, whatever it is sent.
    ASSERT_TRUE(in.holdBytes("1/2:11=62,1/2:16=250", &error)) << error.toStdString();
    in.find(1, 3)->answerTwice = true;
    in.faults.closeAtSnapshot = 2;
    start(std::move(in));

    // The gain frame is echoed normally, but the recall still shows the held 62 in place of 40.
    ask(frame(1, 1, 2, {40, 0}), 1); // gain step 40, to 1/2 alone: no group byte
    const Frame held = ask(frame(13, 1, 2, {1}), 13);
    ASSERT_EQ(held.size(), 79u);
    EXPECT_EQ(held[11], 62);
    EXPECT_EQ(held[16], 250);

    auto answersOf3 = [&] {
        std::vector<int> gains;
        for (const Frame &f : client.with(13))
            if (f[8] == 3)
                gains.push_back(f[11]);
        return gains;
    };
    // 1/3 answers a recall twice. ask() returns at the first answer, so the second, still holding
    // 61, arrives later.
    ask(frame(13, 1, 3, {1}), 13);
    ask(frame(1, 1, 3, {30, 1}), 1);
    client.send(frame(13, 1, 3, {1}));
    ASSERT_TRUE(spinUntil([&] { return answersOf3().size() == 3; }));
    // The late second answer to the first recall, still 61, comes before the first answer to the
    // new recall, which shows the gain of 30. The wait ends at three answers.
    EXPECT_EQ(answersOf3(), (std::vector<int> {61, 61, 30})) << "the late one comes first";

    std::vector<int> snapshot(66, 0);
    snapshot[0] = 20; // gain step 20
    // closeAtSnapshot = 2: the first snapshot, to 2/1, is applied and answered. The second, to
    // 2/2, closes the connection without being applied.
    ask(frame(11, 2, 1, snapshot), 11);
    client.send(frame(11, 2, 2, snapshot));
    ASSERT_TRUE(
        spinUntil([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(server->installation().find(2, 1)->user->gain.gain(0), 20);
    EXPECT_NE(server->installation().find(2, 2)->user->gain.gain(0), 20) << "not applied";
}
