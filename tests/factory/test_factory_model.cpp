#include "factory/factory_snapshot.h"
#include "support/recording_client.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace factory;

namespace {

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
    EXPECT_EQ(s.length(), 147);
    EXPECT_EQ(s.command(), 28);
    EXPECT_EQ(s.byte(11), 121);
    EXPECT_EQ(s.byte(12), 121);
    const int freqs[] = {55, 111, 222, 445, 1000, 1700, 3570, 7130};
    for (int path = 0; path < 2; ++path) {
        for (int b = 0; b < 8; ++b) {
            const int o = 19 + 48 * path + 6 * b;
            EXPECT_EQ(s.byte(o), 1);
            EXPECT_EQ(s.pair(o + 1), freqs[b]);
            EXPECT_EQ(s.byte(o + 3), 35);
            EXPECT_EQ(s.byte(o + 4), 48);
        }
    }
    for (int o : {115, 119, 123, 127})
        EXPECT_EQ(s.byte(o), 0);
    EXPECT_EQ(s.pair(116), 14260);
    EXPECT_EQ(s.pair(124), 14260);
    EXPECT_EQ(s.pair(120), 27);
    EXPECT_EQ(s.pair(128), 27);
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
    applyFactorySnapshot(s, p);
    EXPECT_EQ(p.gain.gain(0), 1);
    EXPECT_EQ(p.mute.mute(0), 0);
    EXPECT_EQ(p.xover.filter(1, 0).typeIndex, 20);
    EXPECT_EQ(kFactoryCrossoverTypes[20], "LR48");
    EXPECT_EQ(p.limiter.settings(0).attack, 29);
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
    EXPECT_EQ(hex(s.bytes()), hex(t.bytes()));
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
    p.setAddress(0x20, 3);
    p.setGroup(4);

    p.delay.setDelay(0, 600);
    p.delay.setDelay(1, 601);
    p.delay.send();
    EXPECT_EQ(p.delay.delay(1), 600);
    EXPECT_EQ(client.last().size(), 18u);
    EXPECT_EQ(client.last()[11], 6);
    EXPECT_EQ(client.last()[12], 0);
    EXPECT_EQ(client.last()[15], 4);

    p.eq.setGainIndex(0, 1, 0);
    p.eq.send(0, 1);
    EXPECT_EQ(client.last().size(), 22u);
    EXPECT_EQ(client.last()[17], 96);
    EXPECT_EQ(client.last()[7], 0x20);
    EXPECT_EQ(client.last()[8], 3);

    p.xover.setTypeIndex(1, 0, 20);
    p.xover.send(1, 0);
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 1);
    EXPECT_EQ(client.last()[13], 23);
    EXPECT_EQ(client.last()[16], 0);

    // A gain frame carries both paths whichever changed.
    p.gain.setGain(1, 150);
    p.gain.send();
    EXPECT_EQ(client.last()[11], 121);
    EXPECT_EQ(client.last()[12], 141);

    p.limiterBypass.setBypass(1, 1);
    p.limiterBypass.send(1);
    EXPECT_EQ(client.last()[10], 26);
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 1);

    p.limiter.send(0);
    EXPECT_EQ(client.last()[16], 20); // the hidden level still travels

    for (const auto &f : client.sent)
        EXPECT_EQ(f[f.size() - 2], protocol::frameChecksum(f.data(), f.size()));
}

TEST_F(Online, NothingSentWhenDisconnected)
{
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
    e.setQIndex(120);
    e.setGainIndex(0);
    p.eq.decode(e.bytes());
    EXPECT_EQ(p.eq.band(1, 2).qIndex, 100);
    EXPECT_EQ(p.eq.band(1, 2).gainIndex, 0);
    e.setPath(2);
    e.setGainIndex(96);
    p.eq.decode(e.bytes());
    e.setPath(0);
    e.setBand(8);
    p.eq.decode(e.bytes());
    EXPECT_EQ(p.eq.band(0, 0).gainIndex, 48);

    FXORParameter x;
    x.setPath(1);
    x.setByte(12, 1);
    x.setByte(13, 0);
    p.xover.setTypeIndex(1, 0, 5);
    p.xover.decode(x.bytes());
    EXPECT_EQ(p.xover.filter(1, 0).typeIndex, 0);

    FMteParameter m;
    m.setPath(0);
    m.setValue(2);
    p.mute.setMute(0, 1);
    p.mute.decode(m.bytes());
    EXPECT_EQ(p.mute.mute(0), 0);

    LimiterParameter l;
    l.setPath(1);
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
    p.gain.decode(protocol::ByteView(g.bytes()).first(12));
    EXPECT_EQ(p.gain.gain(0), 50);
    EXPECT_EQ(p.gain.gain(1), 0);
    protocol::Bytes longer(g.bytes().begin(), g.bytes().end());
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
    ASSERT_EQ(bytes.size(), 159);
    EXPECT_EQ(bytes.mid(147), QByteArray("FactoryFile", 12));

    FPresetParameter back;
    EXPECT_EQ(FactoryFileOperator::read(dir.filePath("a.LFac"), back), 147);
    EXPECT_EQ(back.byte(143), 12);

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
    EXPECT_EQ(FactoryFileOperator::read(dir.filePath("missing.LFac"), target), -1);
}
