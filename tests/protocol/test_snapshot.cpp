/*
 * Checks the 79-byte PresetParameter image that fillSnapshot writes from a ProcessorSet and
 * applySnapshot reads back into one. The image holds gain at 11, delay as a pair at 12, polarity
 * at 14, eight six-byte EQ bands from 15, crossover filters from 63, and bypasses, mutes and group
 * from 71. Applying the image clamps each field and recomputes the curves. Fill, apply, then fill
 * again yields identical bytes. GroupSnapshots starts every slot at the default image and bounds
 * its slot index.
 */
#include "protocol/snapshot.h"
#include "support/snapshot_image.h"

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
        // Band b takes six bytes from 15 + 6 * b: type, frequency pair, Q index, gain byte and
        // bypass, so band 7 ends at offset 62.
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
    // Offsets 71 to 76 hold crossover bypass, EQ bypass, the two path mutes, cabinet mute and
    // group, in the order kUserImage lists them.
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
    // Byte 67 fills filter 0 as index 20; byte 63 at 0 gives filter 1 index 0. Group 0 rises to 1,
    // gain 0 to 1, and band 2's Q of 99 falls to 71.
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
    // Refilling from b must reproduce every byte, so each field survives decoding unchanged,
    // including delay 12345, which needs both bytes of its pair (123, 45).
    applySnapshot(s, b);
    PresetParameter t;
    fillSnapshot(t, b);
    EXPECT_EQ(hex(s.bytes()), hex(t.bytes()));
    EXPECT_EQ(b.delay.delay(0), 12345);
}

namespace {

// A user snapshot for line 3, device ID 7, every field away from its default value.
const Bytes kUserImage = sealedImage(
    {0x01, 0x20, 0x03, 0x00, 0x4F, 0x00, 0x02, 0x30, 0x07, 0x00, 0x0B, // header, command 11
        37, 123, 45, 1, // gain step, delay 12345, polarity
        // EQ bands 0..7: type, frequency (hundreds, rest), Q index, 48 - gain index, bypass
        2, 0, 63, 10, 45, 1, //
        3, 2, 50, 11, 40, 1, //
        2, 12, 34, 12, 35, 1, //
        3, 25, 0, 13, 30, 1, //
        2, 43, 21, 14, 25, 1, //
        3, 80, 0, 15, 20, 1, //
        2, 120, 0, 16, 15, 1, //
        3, 199, 99, 17, 10, 1, //
        12, 24, 68, 0, // low-pass: type index 9, 2468 Hz
        23, 0, 83, 0, // high-pass: type index 20, 83 Hz
        1, 1, 1, 1, 0, 9, // crossover and EQ bypass, path mutes, cabinet mute, group
        0, 0x40});

// The processors that kUserImage describes, set through their setters.
ProcessorSet userImageProcessors()
{
    ProcessorSet p;
    p.gain.setGain(0, 37);
    p.delay.setDelay(0, 12345);
    p.invert.setPolarity(0, 1);
    // These frequencies appear in the image split as 0,63 up to 199,99, and each gain index 3 + 5
    // * b appears as 48 minus it, running from 45 down to 10.
    const int freqs[] = {63, 250, 1234, 2500, 4321, 8000, 12000, 19999};
    for (int b = 0; b < 8; ++b) {
        p.eq.setType(0, b, 2 + b % 2);
        p.eq.setFrequency(0, b, freqs[b]);
        p.eq.setQIndex(0, b, 10 + b);
        p.eq.setGainIndex(0, b, 3 + 5 * b);
        p.eq.setBypass(0, b, 1);
    }
    // Type indices 9 and 20 appear in the image as 12 and 23, three above the index.
    p.xover.setTypeIndex(0, CrossoverBank::kLowPass, 9);
    p.xover.setFrequency(0, CrossoverBank::kLowPass, 2468);
    p.xover.setTypeIndex(0, CrossoverBank::kHighPass, 20);
    p.xover.setFrequency(0, CrossoverBank::kHighPass, 83);
    p.bypass.setCrossoverBypass(0, 1);
    p.bypass.setEqBypass(0, 1);
    p.mute.setMute(0, 1);
    p.mute.setMute(1, 1);
    p.cabinetMute.setMute(0);
    p.group.setGroupNumber(9);
    return p;
}

} // namespace

TEST(Snapshot, EveryFieldAtItsOffset)
{
    ProcessorSet base; // the default settings in group 1, as a cabinet in a group holds them
    base.group.setGroupNumber(1);
    expectSnapshotLayout<PresetParameter>(
        kUserImage, userImageProcessors(), base, applySnapshot, fillSnapshot);
}

TEST(Snapshot, GroupTableStartsAtDefaultsAndBoundsIndex)
{
    GroupSnapshots g;
    EXPECT_EQ(g.at(4, 15).byte(11), 61);
    EXPECT_EQ(GroupSnapshots::slotIndex(4, 15), 79);
    EXPECT_EQ(GroupSnapshots::slotIndex(9, 99), 79);
    EXPECT_EQ(GroupSnapshots::slotIndex(-1, -1), 0);
}
