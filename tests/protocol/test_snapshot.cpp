#include "protocol/snapshot.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Snapshot, DefaultFill)
{
    ProcessorSet p;
    PresetParameter s;
    fillSnapshot(s, p);
    EXPECT_EQ(s.length(), 79);
    EXPECT_EQ(s.byte(11), 61);
    EXPECT_EQ(s.pair(12), 0);
    EXPECT_EQ(s.byte(14), 0);
    const int freqs[] = {55, 111, 222, 445, 1000, 1700, 3570, 7130};
    for (int b = 0; b < 8; ++b) {
        const int o = 15 + 6 * b;
        EXPECT_EQ(s.byte(o), 1);
        EXPECT_EQ(s.pair(o + 1), freqs[b]);
        EXPECT_EQ(s.byte(o + 3), 35);
        EXPECT_EQ(s.byte(o + 4), 24);
        EXPECT_EQ(s.byte(o + 5), 0);
    }
    EXPECT_EQ(s.byte(63), 0);
    EXPECT_EQ(s.byte(64), 142);
    EXPECT_EQ(s.byte(65), 60);
    EXPECT_EQ(s.byte(67), 0);
    EXPECT_EQ(s.byte(68), 0);
    EXPECT_EQ(s.byte(69), 27);
    const int tail[] = {0, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.byte(71 + i), tail[i]) << "offset " << 71 + i;
    EXPECT_EQ(s.byte(78), 0x40);
}

TEST(Snapshot, ApplyDecodesAndClamps)
{
    ProcessorSet p;
    PresetParameter s;
    fillSnapshot(s, p);
    s.setByte(67, 23); // high-pass LK48
    s.setByte(63, 0);
    s.setByte(76, 0);
    s.setByte(11, 0);
    s.setByte(15 + 6 * 2 + 3, 99);
    applySnapshot(s, p);
    EXPECT_EQ(p.xover.filter(0, 0).typeIndex, 20);
    EXPECT_EQ(p.xover.filter(0, 1).typeIndex, 0);
    EXPECT_EQ(p.group.groupNumber(), 1);
    EXPECT_EQ(p.gain.gain(0), 1);
    EXPECT_EQ(p.eq.band(0, 2).qIndex, 71);
    EXPECT_LT(p.xover.sum(0)[300], -20.0) << "filters are recomputed";
}

TEST(Snapshot, FillApplyRoundTrip)
{
    ProcessorSet a;
    a.gain.setGain(0, 40);
    a.delay.setDelay(0, 12345);
    a.invert.setPolarity(0, 1);
    a.eq.setType(0, 6, 3);
    a.eq.setGainIndex(0, 6, 7);
    a.eq.setBypass(0, 1, 1);
    a.xover.setTypeIndex(0, 1, 9);
    a.xover.setFrequency(0, 1, 2500);
    a.mute.setMute(1, 1);
    a.cabinetMute.setMute(0);
    a.bypass.setEqBypass(0, 1);
    a.group.setGroupNumber(5);
    PresetParameter s;
    fillSnapshot(s, a);
    ProcessorSet b;
    applySnapshot(s, b);
    PresetParameter t;
    fillSnapshot(t, b);
    EXPECT_EQ(hex(s.bytes()), hex(t.bytes()));
    EXPECT_EQ(b.delay.delay(0), 12345);
}

TEST(Snapshot, GroupTableStartsAtDefaultsAndBoundsIndex)
{
    GroupSnapshots g;
    EXPECT_EQ(g.at(4, 15).byte(11), 61);
    EXPECT_EQ(GroupSnapshots::slotIndex(4, 15), 79);
    EXPECT_EQ(GroupSnapshots::slotIndex(9, 99), 79);
    EXPECT_EQ(GroupSnapshots::slotIndex(-1, -1), 0);
}

TEST(Snapshot, CoreDataIsTakenOnce)
{
    auto &x = XCoreData::instance();
    x.fill(1, 0, 7);
    auto v = x.take();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->mute0, 1);
    EXPECT_EQ(v->group, 7);
    EXPECT_FALSE(x.take());
}
