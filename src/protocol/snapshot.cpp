/*
 * Moves one cabinet's channel-0 settings between a ProcessorSet and the 79-byte snapshot, in both
 * directions. fillSnapshot writes processor values at fixed byte offsets. applySnapshot reads the
 * same offsets back through the clamping setters and recomputes the curves. fitToControls snaps
 * leftover values onto what the controls can show. storedSettingsFrame chains apply, fit and fill,
 * so a stored snapshot only goes out with fitted values, and GroupSnapshots seeds every slot with
 * the snapshot of a default-constructed ProcessorSet.
 */
#include "snapshot.h"

#include "trace.h"

#include <algorithm>

namespace protocol {

namespace {
using S = PresetParameter;
// Each EQ band takes six bytes from offset 15: type at +0, the frequency pair from +1, Q at +3,
// gain at +4 and bypass at +5. Band 2 starts at 15 + 6 * 2 = 27.
constexpr int bandOffset(int b)
{
    return S::kBandBase + S::kBandStride * b;
}
// Entry 0 (offset 63) holds the low-pass filter, entry 1 (offset 67) the high-pass filter.
constexpr int entryOffset(int filter)
{
    return filter == CrossoverBank::kLowPass ? S::kLowPassEntry : S::kHighPassEntry;
}
// Fill, apply and fit all walk the two filters in this one order.
constexpr int kFilterOrder[2] = {CrossoverBank::kHighPass, CrossoverBank::kLowPass};
} // namespace

void fillSnapshot(PresetParameter &s, const ProcessorSet &p)
{
    s.setByte(11, p.gain.gain(0));
    s.setPair(12, p.delay.delay(0));
    s.setByte(14, p.invert.polarity(0));
    for (int b = 0; b < EqBank::kBands; ++b) {
        const EqBand &e = p.eq.band(0, b);
        const int o = bandOffset(b);
        s.setByte(o, e.type);
        s.setPair(o + 1, e.frequency);
        // The gain byte is stored inverted, so a gain index of 0 goes out as kMaxEqGainIndex;
        // applySnapshot undoes it with the same subtraction.
        s.setByte(o + 4, kMaxEqGainIndex - e.gainIndex);
        s.setByte(o + 5, e.bypass);
        s.setByte(o + 3, e.qIndex);
    }
    for (int f : kFilterOrder) {
        const CrossoverFilter &x = p.xover.filter(0, f);
        s.setByte(entryOffset(f), crossoverCode(x.typeIndex));
        s.setPair(entryOffset(f) + 1, x.frequency);
    }
    s.setByte(73, p.mute.mute(0));
    s.setByte(74, p.mute.mute(1));
    s.setByte(72, p.bypass.eqBypass(0));
    s.setByte(71, p.bypass.crossoverBypass(0));
    s.setByte(75, p.cabinetMute.mute());
    s.setByte(76, p.group.groupNumber());
}

void applySnapshot(const PresetParameter &s, ProcessorSet &p)
{
    for (int b = 0; b < EqBank::kBands; ++b) {
        const int o = bandOffset(b);
        p.eq.setFrequency(0, b, s.pair(o + 1));
        p.eq.setType(0, b, s.byte(o));
        p.eq.setGainIndex(0, b, kMaxEqGainIndex - s.byte(o + 4));
        p.eq.setBypass(0, b, s.byte(o + 5));
        p.eq.setQIndex(0, b, s.byte(o + 3));
        // Recomputed once, after every field of the band is set, so the curve uses the whole band.
        p.eq.recompute(0, b);
    }
    for (int f : kFilterOrder) {
        p.xover.setFrequency(0, f, s.pair(entryOffset(f) + 1));
        p.xover.setTypeIndex(0, f, crossoverIndex(s.byte(entryOffset(f))));
        p.xover.recompute(0, f);
    }
    p.invert.setPolarity(0, s.byte(14));
    p.mute.setMute(0, s.byte(73));
    p.mute.setMute(1, s.byte(74));
    p.delay.setDelay(0, s.pair(12));
    p.gain.setGain(0, s.byte(11));
    p.cabinetMute.setMute(s.byte(75));
    p.bypass.setEqBypass(0, s.byte(72));
    p.bypass.setCrossoverBypass(0, s.byte(71));
    p.group.setGroupNumber(s.byte(76));
}

void fitToControls(ProcessorSet &p)
{
    for (int b = 0; b < EqBank::kBands; ++b)
        p.eq.fitBand(0, b);
    for (int f : kFilterOrder)
        p.xover.fitFilter(0, f);
    fitLevelsAndSwitches(p);
}

void fitLevelsAndSwitches(ProcessorSet &p)
{
    // Setting the gain to its own value passes it through the setter's clamp.
    p.gain.setGain(0, p.gain.gain(0));
    p.invert.setPolarity(0, switchValue(p.invert.polarity(0)));
    p.mute.setMute(0, switchValue(p.mute.mute(0)));
    p.mute.setMute(1, switchValue(p.mute.mute(1)));
    p.cabinetMute.setMute(switchValue(p.cabinetMute.mute()));
    p.bypass.setEqBypass(0, switchValue(p.bypass.eqBypass(0)));
    p.bypass.setCrossoverBypass(0, switchValue(p.bypass.crossoverBypass(0)));
}

PresetParameter storedSettingsFrame(
    const PresetParameter &stored, ProcessorSet &p, int lineAddress, int deviceId, int group)
{
    // This changes the caller's `p`. Because `out` starts fresh, nothing of `stored` reaches the
    // frame except what passes through `p`. The frame is sealed last, after the address and group
    // bytes are written.
    applySnapshot(stored, p);
    fitToControls(p);
    PresetParameter out;
    fillSnapshot(out, p);
    out.setLineAddress(lineAddress);
    out.setDeviceId(deviceId);
    out.setGroupByte(group);
    out.seal();
    return out;
}

namespace {
PresetParameter defaultSnapshot()
{
    PresetParameter s;
    fillSnapshot(s, ProcessorSet {});
    return s;
}
} // namespace

GroupSnapshots::GroupSnapshots()
    : SnapshotSlots(defaultSnapshot())
{
}

} // namespace protocol
