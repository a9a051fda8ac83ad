/*
 * Checks the ProcessorSet's blocks through their setters, senders and decoders. Setters clamp
 * values into range and ignore out-of-range channel, band or filter indices. Sends need a client
 * that is both bound with rebind and connected, and each frame carries the value, the address from
 * setAddress and the group from setGroup at fixed offsets. Decoding a received frame goes through
 * the same ranges and recomputes the curves it touches. RecordingClient keeps every frame sent,
 * and last() returns the newest.
 */
#include "protocol/processors.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

using namespace protocol;

// Each pair pushes a value past one end of its range and reads back the bound: gain steps stop at
// 1 and 61, delay at 0 and 15000, EQ frequency at 20, Q index at 71, gain index at 48, group at 1
// and 16, and crossover frequency at 20000.
TEST(Processors, ClampingOnSet)
{
    ProcessorSet p;
    p.gain.setGain(0, 0);
    EXPECT_EQ(p.gain.gain(0), 1);
    p.gain.setGain(0, 100);
    EXPECT_EQ(p.gain.gain(0), 61);
    p.delay.setDelay(0, -5);
    EXPECT_EQ(p.delay.delay(0), 0);
    p.delay.setDelay(0, 20000);
    EXPECT_EQ(p.delay.delay(0), 15000);
    p.eq.setFrequency(0, 2, 10);
    EXPECT_EQ(p.eq.band(0, 2).frequency, 20);
    p.eq.setQIndex(0, 2, 80);
    EXPECT_EQ(p.eq.band(0, 2).qIndex, 71);
    p.eq.setGainIndex(0, 2, 60);
    EXPECT_EQ(p.eq.band(0, 2).gainIndex, 48);
    p.group.setGroupNumber(0);
    EXPECT_EQ(p.group.groupNumber(), 1);
    p.group.setGroupNumber(17);
    EXPECT_EQ(p.group.groupNumber(), 16);
    p.xover.setFrequency(0, 1, 30000);
    EXPECT_EQ(p.xover.filter(0, 1).frequency, 20000);
}

// Channel 2, band 8, channel -1, filter 2 and face-mute index 5 are all outside the stores, so
// each call changes nothing and the defaults checked below remain.
TEST(Processors, OutOfRangeIndicesAreIgnored)
{
    ProcessorSet p;
    p.gain.setGain(2, 5);
    p.eq.setGainIndex(0, 8, 0);
    p.eq.setGainIndex(-1, 0, 0);
    p.xover.setTypeIndex(0, 2, 5);
    p.faceMute.setMute(5, 0, 0);
    EXPECT_EQ(p.gain.gain(0), 61);
    EXPECT_EQ(p.eq.band(0, 0).gainIndex, 24);
    EXPECT_EQ(p.xover.filter(0, 0).typeIndex, 0);
    EXPECT_EQ(p.faceMute.mute(4, 12), 1);
}

// The first send runs before any client is bound; after rebind the client reports connected as
// false, so no block writes a frame.
TEST(Processors, NothingIsSentOffline)
{
    RecordingClient client;
    client.connected = false;
    ProcessorSet p;
    p.gain.send(0); // null client
    p.rebind(&client);
    p.gain.send(0);
    p.delay.send(0);
    p.eq.send(0, 1);
    p.xover.send(0, 0);
    p.invert.send(0);
    p.bypass.sendEqBypass(0);
    p.mute.send(0);
    p.cabinetMute.send();
    p.group.send();
    p.faceMute.sendLineMute(0);
    EXPECT_TRUE(client.sent.empty());
}

TEST(Processors, SendsCarryValuesGroupAndAddress)
{
    RecordingClient client;
    ProcessorSet p;
    p.rebind(&client);
    p.setAddress(0x20, 4);
    p.setGroup(3);

    p.eq.setType(0, 2, 2);
    p.eq.setFrequency(0, 2, 1234);
    p.eq.setQIndex(0, 2, 10);
    p.eq.setGainIndex(0, 2, 0);
    p.eq.send(0, 2);
    // Frequency 1234 goes out split as 12 and 34, and gain index 0 goes out as 48 in byte 16.
    const Bytes &f = client.last();
    ASSERT_EQ(f.size(), 21u);
    EXPECT_EQ(f[7], 0x20);
    EXPECT_EQ(f[8], 4);
    EXPECT_EQ(f[10], CmdEQ);
    EXPECT_EQ(f[11], 2);
    EXPECT_EQ(f[12], 2);
    EXPECT_EQ(f[13], 12);
    EXPECT_EQ(f[14], 34);
    EXPECT_EQ(f[15], 10);
    EXPECT_EQ(f[16], 48);
    EXPECT_EQ(f[18], 3);
    EXPECT_EQ(f[19], frameChecksum(f.data(), f.size()));

    p.xover.setTypeIndex(0, 0, 20);
    p.xover.send(0, 0);
    // Filter 0 is sent as 1 in byte 11, type index 20 as 23 in byte 12, and group 3 in byte 16.
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 23);
    EXPECT_EQ(client.last()[16], 3);

    p.faceMute.setMute(2, 5, 0);
    p.faceMute.sendCabinetMute(2, 5);
    EXPECT_EQ(client.last()[10], 30);
    EXPECT_EQ(client.last()[11], 0);
    p.faceMute.sendLineMute(1);
    EXPECT_EQ(client.last()[10], 37);
    EXPECT_EQ(client.last()[11], 1);
    EXPECT_EQ(client.last()[12], 1);

    p.bypass.setCrossoverBypass(0, 1);
    p.bypass.sendCrossoverBypass(0);
    EXPECT_EQ(client.last()[10], 8);
    EXPECT_EQ(client.last()[11], 1);
}

TEST(Processors, DecodeReceivedFrames)
{
    ProcessorSet p;
    XORParameter x;
    x.setByte(11, 1);
    x.setByte(12, 0);
    x.setFrequency(100);
    p.xover.setTypeIndex(0, 0, 5);
    p.xover.decode(x.bytes());
    // On decode, byte 11 set to 1 selects filter 0 and 0 selects filter 1; type byte 0 reads as
    // index 0 and 23 as index 20.
    EXPECT_EQ(p.xover.filter(0, 0).typeIndex, 0);
    EXPECT_EQ(p.xover.filter(0, 0).frequency, 100);
    x.setByte(11, 0);
    x.setByte(12, 23);
    x.setFlag(7);
    p.xover.decode(x.bytes());
    EXPECT_EQ(p.xover.filter(0, 1).typeIndex, 20);
    EXPECT_EQ(p.xover.filter(0, 1).flag, 7);

    InvertParameter inv;
    inv.setPolarity(1);
    p.invert.decode(inv.bytes());
    EXPECT_EQ(p.invert.polarity(0), 1);

    EQParameter e;
    e.setBand(9);
    e.setGainIndex(0);
    p.eq.decode(e.bytes());
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(p.eq.band(0, b).gainIndex, 24) << "band above 7 must be ignored";
    e.setBand(3);
    e.setByte(13, 250); // frequency pair far above range
    e.setQIndex(200);
    e.setType(2);
    p.eq.decode(e.bytes());
    EXPECT_EQ(p.eq.band(0, 3).frequency, 20000);
    EXPECT_EQ(p.eq.band(0, 3).qIndex, 71);
    EXPECT_EQ(p.eq.band(0, 3).gainIndex, 0);
    EXPECT_LT(p.eq.sum(0)[1000], -5.0) << "the decoded band is recomputed";

    MteParameter m;
    m.setPath(2);
    m.setValue(1);
    p.mute.decode(m.bytes());
    // Path 2 is out of range, so neither path changes.
    EXPECT_EQ(p.mute.mute(0), 0);
    EXPECT_EQ(p.mute.mute(1), 0);

    // Truncated input decodes as far as it goes: the rest reads as a fresh frame.
    p.gain.decode(ByteView(e.bytes()).first(5));
    EXPECT_EQ(p.gain.gain(0), 0);
}

TEST(Processors, EqSumAndBypass)
{
    // Sum is checked against the two band curves added sample by sample; a bypassed band's curve
    // reads 0, and resetChannel clears the sum and restores band 5 to 1700.
    EQProcessor eq;
    eq.setGainIndex(0, 0, 48);
    eq.recompute(0, 0);
    eq.setGainIndex(0, 5, 48);
    eq.recompute(0, 5);
    for (std::size_t s : {300u, 700u, 900u})
        EXPECT_NEAR(eq.sum(0)[s], eq.bandCurve(0, 0)[s] + eq.bandCurve(0, 5)[s], 1e-9);
    eq.setBypass(0, 5, 1);
    eq.recompute(0, 5);
    EXPECT_EQ(eq.bandCurve(0, 5)[800], 0.0);
    eq.resetChannel(0);
    EXPECT_EQ(eq.sum(0)[700], 0.0);
    EXPECT_EQ(eq.band(0, 5).frequency, 1700);
}
