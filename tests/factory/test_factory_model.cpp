/*
 * Tests the factory processor set against its 147-byte snapshot, the frames it sends and receives,
 * and the file format that stores a snapshot. captureFactorySnapshot writes the processors'
 * settings into an FPresetParameter, and applyFactorySnapshot reads them back, clamping bytes that
 * are out of range. The tests fix the byte offset of each field and check that capture, apply and
 * capture again give the same bytes. The Online fixture points a processor set at a
 * RecordingClient so that each send can be checked as raw bytes, and the decode tests feed in
 * frames built by the parameter types. FactoryFileOperator tests cover how the extension is
 * handled, the trailing marker, and which damaged files read refuses.
 */
#include "factory/factory_snapshot.h"
#include "support/snapshot_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace factory;

namespace {

// SetUp rebinds the set before each test, so every send in a test body reaches client, whose
// last() and sent expose the frames as bytes.
struct Online : ::testing::Test
{
    RecordingClient client;
    FactoryProcessorSet p;
    void SetUp() override { p.rebind(&client); }
};

} // namespace

TEST(FactorySnapshot, DefaultCapture)
{
    FPresetParameter s;
    captureFactorySnapshot(s, FactoryProcessorSet {});
    // A default capture is 147 bytes, with command 28 at offset 10 and both path gains at step 121
    // in bytes 11 and 12.
    EXPECT_EQ(s.length(), 147);
    EXPECT_EQ(s.command(), 28);
    EXPECT_EQ(s.byte(11), 121);
    EXPECT_EQ(s.byte(12), 121);
    const int freqs[] = {55, 111, 222, 445, 1000, 1700, 3570, 7130};
    for (int path = 0; path < 2; ++path) {
        for (int b = 0; b < 8; ++b) {
            // EQ bands start at offset 19, with 48 bytes per path and 6 per band: type, two-byte
            // frequency, Q index, gain byte and bypass. For example, path 1 band 2 starts at 19 +
            // 48 + 12 = 79.
            const int o = 19 + 48 * path + 6 * b;
            EXPECT_EQ(s.byte(o), 1);
            EXPECT_EQ(s.pair(o + 1), freqs[b]);
            EXPECT_EQ(s.byte(o + 3), 35);
            EXPECT_EQ(s.byte(o + 4), 48);
        }
    }
    // Crossover filters take 4 bytes each from offset 115: path 0 low-pass, path 0 high-pass, then
    // path 1 low-pass and high-pass. Each has a type byte, a frequency pair and a spare byte.
    // Low-pass defaults to 14260 and high-pass to 27.
    for (int o : {115, 119, 123, 127})
        EXPECT_EQ(s.byte(o), 0);
    EXPECT_EQ(s.pair(116), 14260);
    EXPECT_EQ(s.pair(124), 14260);
    EXPECT_EQ(s.pair(120), 27);
    EXPECT_EQ(s.pair(128), 27);
    // Limiters take 4 bytes per path, from 131 and from 135, with threshold first, defaulting to
    // 80. Byte 143 is the clip LED step.
    EXPECT_EQ(s.byte(131), 80);
    EXPECT_EQ(s.byte(135), 80);
    EXPECT_EQ(s.byte(143), 0);
}

TEST(FactorySnapshot, ApplyClampsAndKeepsLevel)
{
    FactoryProcessorSet p;
    p.limiter.setLevel(1, 33);
    FPresetParameter s;
    captureFactorySnapshot(s, p);
    s.setByte(11, 0); // gain below range
    s.setByte(141, 2); // mute outside 0/1
    s.setByte(127, 23); // path 1 high-pass "LR48"
    s.setByte(133, 30); // attack above range
    s.setByte(144, 0);
    s.setByte(143, 77); // clip LED unclamped
    s.setByte(19 + 3, 120); // Q above range
    // Apply clamps each field to its range. Gain 0 becomes 1, mute 2 becomes 0, attack 30 becomes
    // 29, group 0 becomes 1 and Q 120 becomes 100. Crossover byte 23 maps to type index 20 because
    // the byte holds the index plus 3. The clip LED step passes through as written.
    applyFactorySnapshot(s, p);
    EXPECT_EQ(p.gain.gain(0), 1);
    EXPECT_EQ(p.mute.mute(0), 0);
    EXPECT_EQ(p.xover.filter(1, 0).typeIndex, 20);
    EXPECT_EQ(kFactoryCrossoverTypes[20], "LR48");
    EXPECT_EQ(p.limiter.settings(0).attack, 29);
    // The four limiter bytes hold only threshold, ratio, attack and decay, so apply keeps the
    // level 33 set on path 1 instead of reading it from the snapshot.
    EXPECT_EQ(p.limiter.settings(1).level, 33);
    EXPECT_EQ(p.group.groupNumber(), 1);
    EXPECT_EQ(p.clipLed.step(), 77);
    EXPECT_EQ(p.eq.band(0, 0).qIndex, 100);
}

TEST(FactorySnapshot, CaptureApplyRoundTrip)
{
    FactoryProcessorSet a;
    a.gain.setGain(1, 99);
    a.delay.setDelay(0, 345);
    a.invert.setPolarity(1, 1);
    a.eq.setGainIndex(1, 7, 3);
    a.eq.setType(0, 4, 3);
    a.xover.setTypeIndex(0, 1, 12);
    a.xover.setFrequency(0, 1, 3000);
    a.limiter.setRatio(1, 22);
    a.limiterBypass.setBypass(0, 1);
    a.mute.setMute(1, 1);
    a.clipLed.setStep(30);
    a.group.setGroupNumber(9);
    FPresetParameter s, t;
    captureFactorySnapshot(s, a);
    FactoryProcessorSet b;
    applyFactorySnapshot(s, b);
    captureFactorySnapshot(t, b);
    // Every setting changed on a survives capture into s and apply onto the fresh set b, so
    // capturing b yields identical bytes. Comparing them as hex shows exactly which bytes differ
    // on failure.
    EXPECT_EQ(hex(s.bytes()), hex(t.bytes()));
}

namespace {

using protocol::Bytes;
using protocol::CrossoverBank;

// A factory snapshot for line 2, device ID 5, every field away from its default value.
const Bytes kFactoryImage = sealedImage(
    {0x01, 0x20, 0x03, 0x00, 0x93, 0x00, 0x02, 0x20, 0x05, 0x00, 0x1C, // header, command 28
        99, 45, // gain steps of paths 0 and 1
        3, 45, 5, 12, // delays 345 and 512
        1, 1, // polarities
        // path 0, EQ bands 0..7: type, frequency (hundreds, rest), Q index, 96 - gain index, bypass
        2, 0, 63, 60, 93, 1, //
        3, 2, 50, 61, 88, 1, //
        2, 12, 34, 62, 83, 1, //
        3, 25, 0, 63, 78, 1, //
        2, 43, 21, 64, 73, 1, //
        3, 80, 0, 65, 68, 1, //
        2, 120, 0, 66, 63, 1, //
        3, 199, 99, 67, 58, 1, //
        // path 1, EQ bands 0..7
        3, 0, 31, 80, 46, 1, //
        2, 1, 77, 81, 45, 1, //
        3, 8, 88, 82, 44, 1, //
        2, 15, 0, 83, 43, 1, //
        3, 30, 3, 84, 42, 1, //
        2, 60, 6, 85, 41, 1, //
        3, 150, 0, 86, 40, 1, //
        2, 190, 0, 87, 39, 1, //
        8, 24, 68, 0, // path 0 low-pass: type index 5, 2468 Hz
        17, 0, 83, 0, // path 0 high-pass: type index 14, 83 Hz
        22, 91, 0, 0, // path 1 low-pass: type index 19, 9100 Hz
        5, 1, 50, 0, // path 1 high-pass: type index 2, 150 Hz
        70, 11, 12, 25, // path 0 limiter: threshold, ratio, attack, decay
        33, 22, 29, 7, // path 1 limiter
        1, 1, // limiter bypasses
        1, 1, // path mutes
        17, 12, // clip LED step, group
        0, 0x40});

// The processors that kFactoryImage describes, set through their setters.
FactoryProcessorSet factoryImageProcessors()
{
    // Builds the values the image encodes. EQ frequency 1234 is stored as hundreds 12 and rest 34.
    // Path 0 gain index 3 + 5 * b gives bytes 93, 88 and so on, since the byte holds 96 minus the
    // index. Crossover type index 5 appears as byte 8, the index plus 3.
    FactoryProcessorSet p;
    const int gains[] = {99, 45}, delays[] = {345, 512}, firstQ[] = {60, 80}, firstGain[] = {3, 50};
    const int freqs[2][8] = {{63, 250, 1234, 2500, 4321, 8000, 12000, 19999},
        {31, 177, 888, 1500, 3003, 6006, 15000, 19000}};
    const int lowPass[2][2] = {{5, 2468}, {19, 9100}}, highPass[2][2] = {{14, 83}, {2, 150}};
    const int limiter[2][4] = {{70, 11, 12, 25}, {33, 22, 29, 7}};
    for (int path = 0; path < 2; ++path) {
        p.gain.setGain(path, gains[path]);
        p.delay.setDelay(path, delays[path]);
        p.invert.setPolarity(path, 1);
        for (int b = 0; b < 8; ++b) {
            // Types alternate between 2 and 3, starting with 2 on path 0 and 3 on path 1, which
            // matches the first column of each image row.
            p.eq.setType(path, b, 2 + (b + path) % 2);
            p.eq.setFrequency(path, b, freqs[path][b]);
            p.eq.setQIndex(path, b, firstQ[path] + b);
            p.eq.setGainIndex(path, b, firstGain[path] + (path == 0 ? 5 : 1) * b);
            p.eq.setBypass(path, b, 1);
        }
        p.xover.setTypeIndex(path, CrossoverBank::kLowPass, lowPass[path][0]);
        p.xover.setFrequency(path, CrossoverBank::kLowPass, lowPass[path][1]);
        p.xover.setTypeIndex(path, CrossoverBank::kHighPass, highPass[path][0]);
        p.xover.setFrequency(path, CrossoverBank::kHighPass, highPass[path][1]);
        p.limiter.setThreshold(path, limiter[path][0]);
        p.limiter.setRatio(path, limiter[path][1]);
        p.limiter.setAttack(path, limiter[path][2]);
        p.limiter.setDecay(path, limiter[path][3]);
        p.limiterBypass.setBypass(path, 1);
        p.mute.setMute(path, 1);
    }
    p.clipLed.setStep(17);
    p.group.setGroupNumber(12);
    return p;
}

} // namespace

TEST(FactorySnapshot, EveryFieldAtItsOffset)
{
    FactoryProcessorSet base; // the default settings in group 1
    base.group.setGroupNumber(1);
    // Checks kFactoryImage against the processors it describes, with base being the default set
    // moved to group 1.
    expectSnapshotLayout<FPresetParameter>(kFactoryImage, factoryImageProcessors(), base,
        applyFactorySnapshot, captureFactorySnapshot);
}

TEST(FactorySnapshot, SlotsAreBounded)
{
    FactorySnapshots table;
    EXPECT_EQ(FactorySnapshots::slotIndex(2, 4), 36);
    EXPECT_EQ(FactorySnapshots::slotIndex(4, 16), 79);
    EXPECT_EQ(FactorySnapshots::slotIndex(4, 200), 79);
    EXPECT_EQ(table.at(4, 200).byte(11), 121);
}

TEST_F(Online, FramesGolden)
{
    // Address 0x20, 3 shows up at bytes 7 and 8 of each frame, and group 4 at the frame's group
    // byte, which is byte 15 in the delay frame.
    p.setAddress(0x20, 3);
    p.setGroup(4);

    p.delay.setDelay(0, 600);
    p.delay.setDelay(1, 601);
    p.delay.send();
    // Sending the delay leaves path 1 at 600, path 0's value, rather than the 601 set on it.
    EXPECT_EQ(p.delay.delay(1), 600);
    // The 18-byte delay frame carries 600 as hundreds 6 and rest 0.
    EXPECT_EQ(client.last().size(), 18u);
    EXPECT_EQ(client.last()[11], 6);
    EXPECT_EQ(client.last()[12], 0);
    EXPECT_EQ(client.last()[15], 4);

    p.eq.setGainIndex(0, 1, 0);
    p.eq.send(0, 1);
    // Gain index 0 goes out as 96 at byte 17, because the byte holds 96 minus the index.
    EXPECT_EQ(client.last().size(), 22u);
    EXPECT_EQ(client.last()[17], 96);
    EXPECT_EQ(client.last()[7], 0x20);
    EXPECT_EQ(client.last()[8], 3);

    p.xover.setTypeIndex(1, 0, 20);
    p.xover.send(1, 0);
    // The crossover frame has path 1 at byte 11, 1 at byte 12 for bank 0, and type byte 23, which
    // is index 20 plus 3.
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 1);
    EXPECT_EQ(client.last()[13], 23);
    EXPECT_EQ(client.last()[16], 0);

    // A gain frame carries both paths whichever changed.
    p.gain.setGain(1, 150);
    p.gain.send();
    // Path 0 keeps its default 121, while the 150 set on path 1 goes out as 141.
    EXPECT_EQ(client.last()[11], 121);
    EXPECT_EQ(client.last()[12], 141);

    p.limiterBypass.setBypass(1, 1);
    p.limiterBypass.send(1);
    // Limiter bypass uses command 26, with the path at byte 11 and the value at byte 12.
    EXPECT_EQ(client.last()[10], 26);
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 1);

    p.limiter.send(0);
    EXPECT_EQ(client.last()[16], 20); // the hidden level still travels

    // Each recorded frame carries its checksum in the second-to-last byte, just before the end
    // byte.
    for (const auto &f : client.sent)
        EXPECT_EQ(f[f.size() - 2], protocol::frameChecksum(f.data(), f.size()));
}

TEST_F(Online, NothingSentWhenDisconnected)
{
    // With the client disconnected, none of the four sends records a frame.
    client.connected = false;
    p.delay.send();
    p.gain.send();
    p.eq.send(1, 1);
    p.clipLed.send();
    EXPECT_TRUE(client.sent.empty());
}

TEST(FactoryDecode, ReceivedFrames)
{
    FactoryProcessorSet p;
    FEQParameter e;
    e.setPath(1);
    e.setBand(2);
    // Decode clamps the same way apply does, so Q 120 becomes 100.
    e.setQIndex(120);
    e.setGainIndex(0);
    p.eq.decode(e.bytes());
    EXPECT_EQ(p.eq.band(1, 2).qIndex, 100);
    EXPECT_EQ(p.eq.band(1, 2).gainIndex, 0);
    // Frames for path 2 and for band 8, both carrying gain index 96, leave band (0, 0) at its
    // default 48.
    e.setPath(2);
    e.setGainIndex(96);
    p.eq.decode(e.bytes());
    e.setPath(0);
    e.setBand(8);
    p.eq.decode(e.bytes());
    EXPECT_EQ(p.eq.band(0, 0).gainIndex, 48);

    FXORParameter x;
    x.setPath(1);
    // Type byte 0 decodes to index 0, replacing the 5 set just before.
    x.setByte(12, 1);
    x.setByte(13, 0);
    p.xover.setTypeIndex(1, 0, 5);
    p.xover.decode(x.bytes());
    EXPECT_EQ(p.xover.filter(1, 0).typeIndex, 0);

    FMteParameter m;
    m.setPath(0);
    // Mute value 2 decodes to 0 rather than leaving the earlier 1 in place.
    m.setValue(2);
    p.mute.setMute(0, 1);
    p.mute.decode(m.bytes());
    EXPECT_EQ(p.mute.mute(0), 0);

    LimiterParameter l;
    l.setPath(1);
    // Attack 30 clamps to 29 and threshold 200 clamps to 92.
    l.setAttack(30);
    l.setThreshold(200);
    p.limiter.decode(l.bytes());
    EXPECT_EQ(p.limiter.settings(1).attack, 29);
    EXPECT_EQ(p.limiter.settings(1).threshold, 92);

    ClickLEDParameter c;
    c.setStep(35);
    p.clipLed.decode(c.bytes());
    EXPECT_EQ(p.clipLed.step(), 35);

    // A shorter frame leaves the rest as constructed; a longer one is cut.
    FGainParameter g;
    g.setValue(0, 50);
    // Only the first 12 bytes reach decode. They include path 0's gain at byte 11 but not path 1's
    // at byte 12.
    p.gain.decode(protocol::ByteView(g.bytes()).first(12));
    EXPECT_EQ(p.gain.gain(0), 50);
    EXPECT_EQ(p.gain.gain(1), 0);
    protocol::Bytes longer(g.bytes().begin(), g.bytes().end());
    // Padding the frame to 300 bytes with 0xEE leaves both gains unchanged.
    longer.resize(300, 0xEE);
    p.gain.decode(longer);
    EXPECT_EQ(p.gain.gain(0), 50);
}

TEST(FactoryFile, ExtensionMarkerAndRefusals)
{
    QTemporaryDir dir;
    FPresetParameter s;
    captureFactorySnapshot(s, FactoryProcessorSet {});
    s.setByte(143, 12);
    // write returns the 147 snapshot bytes and appends .LFac unless the name already ends in it.
    // The check is case-sensitive, so c.lfac becomes c.lfac.LFac.
    EXPECT_EQ(FactoryFileOperator::write(dir.filePath("a"), s), 147);
    EXPECT_EQ(FactoryFileOperator::write(dir.filePath("b.LFac"), s), 147);
    EXPECT_EQ(FactoryFileOperator::write(dir.filePath("c.lfac"), s), 147);
    EXPECT_TRUE(QFile::exists(dir.filePath("a.LFac")));
    EXPECT_TRUE(QFile::exists(dir.filePath("b.LFac")));
    EXPECT_FALSE(QFile::exists(dir.filePath("b.LFac.LFac")));
    EXPECT_TRUE(QFile::exists(dir.filePath("c.lfac.LFac")));

    QFile f(dir.filePath("a.LFac"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The file holds the 147 snapshot bytes followed by the 12-byte marker FactoryFile with its
    // zero terminator, 159 bytes in all.
    ASSERT_EQ(bytes.size(), 159);
    EXPECT_EQ(bytes.mid(147), QByteArray("FactoryFile", 12));

    FPresetParameter back;
    EXPECT_EQ(FactoryFileOperator::read(dir.filePath("a.LFac"), back), 147);
    EXPECT_EQ(back.byte(143), 12);

    // Returns true only when read fails with -1 and also leaves target's byte 143 at 5.
    auto refused = [&](const QByteArray &content) {
        const QString path = dir.filePath("bad.LFac");
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
        out.close();
        FPresetParameter target;
        target.setByte(143, 5);
        const int r = FactoryFileOperator::read(path, target);
        return r == -1 && target.byte(143) == 5;
    };
    // Refused cases are a lower-case marker, a last byte other than zero, a file cut at 150 bytes
    // and an empty file. A 158-byte file that lacks the terminator is accepted.
    QByteArray lower = bytes;
    lower[147] = 'f';
    QByteArray noZero = bytes.left(158) + "X";
    EXPECT_TRUE(refused(lower));
    EXPECT_TRUE(refused(noZero));
    EXPECT_TRUE(refused(bytes.left(150)));
    EXPECT_TRUE(refused({}));
    EXPECT_FALSE(refused(bytes.left(158))) << "a file ending right after the letters passes";
    // A damaged frame header or end marker: start bytes, length, routing, command, end.
    for (int offset : {0, 1, 2, 3, 4, 5, 6, 9, 10, 146}) {
        QByteArray damaged = bytes;
        damaged[offset] = char(damaged[offset] ^ 0xFF);
        EXPECT_TRUE(refused(damaged)) << "offset " << offset;
        EXPECT_FALSE(FactoryFileOperator::isFactoryFile(
            {reinterpret_cast<const std::uint8_t *>(damaged.constData()), 159}));
    }
    FPresetParameter target;
    // A missing file also reads as -1.
    EXPECT_EQ(FactoryFileOperator::read(dir.filePath("missing.LFac"), target), -1);
}
