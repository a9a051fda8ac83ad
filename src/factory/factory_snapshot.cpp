/*
 * Maps a cabinet's factory processors to and from the fixed byte layout of a factory snapshot
 * frame, and reads and writes that frame as a signed file. captureFactorySnapshot and
 * applyFactorySnapshot walk the same offsets in opposite directions. storedFactoryFrame chains
 * apply, fitToControls and capture, so a stored frame comes back holding values the controls can
 * show; it then stamps the address, device id and group and seals the frame. FactorySnapshots
 * starts its slots from the snapshot of a default-constructed processor set.
 */
#include "factory_snapshot.h"

#include "protocol/parameter_files.h"

#include <algorithm>

namespace factory {

namespace {

// Byte offsets inside the snapshot. Two-byte pairs sit at kDelay + 2·path, so delays use bytes
// 13..16, and each single-byte value uses base + path.
constexpr int kGain = 11, kDelay = 13, kPolarity = 17, kBands = 19, kCrossover = 115,
              kLimiter = 131, kLimiterBypass = 139, kMute = 141, kClipLed = 143, kGroup = 144;
constexpr int bandOffset(int path, int b)
{
    // Each band takes six bytes: type, a two-byte frequency, Q, gain and bypass. Path 1 band 2
    // starts at 19 + 48 + 12 = 79.
    return kBands + 48 * path + 6 * b;
}
// Entries of four bytes: path 0 low-pass, path 0 high-pass, path 1 low-pass, path 1 high-pass.
constexpr int filterOffset(int path, int filter)
{
    // For example, path 1 high-pass starts at 115 + 8 + 4 = 127, so the last entry ends at 130,
    // just before kLimiter.
    return kCrossover + 8 * path + (filter == protocol::CrossoverBank::kLowPass ? 0 : 4);
}
constexpr int kFiltersInOrder[2]
    = {protocol::CrossoverBank::kHighPass, protocol::CrossoverBank::kLowPass};

} // namespace

void captureFactorySnapshot(FPresetParameter &s, const FactoryProcessorSet &p)
{
    for (int path = 0; path < 2; ++path) {
        s.setByte(kGain + path, p.gain.gain(path));
        s.setPair(kDelay + 2 * path, p.delay.delay(path));
        s.setByte(kPolarity + path, p.invert.polarity(path));
    }
    for (int b = 0; b < protocol::EqBank::kBands; ++b) {
        for (int path = 0; path < 2; ++path) {
            const protocol::EqBand &e = p.eq.band(path, b);
            const int o = bandOffset(path, b);
            s.setByte(o, e.type);
            s.setPair(o + 1, e.frequency);
            // EQ gain is stored inverted: index 0 is written as kMaxFactoryEqGainIndex.
            // applyFactorySnapshot subtracts the same way to undo it.
            s.setByte(o + 4, kMaxFactoryEqGainIndex - e.gainIndex);
            s.setByte(o + 5, e.bypass);
            s.setByte(o + 3, e.qIndex);
        }
    }
    for (int f : kFiltersInOrder) {
        for (int path = 0; path < 2; ++path) {
            const protocol::CrossoverFilter &x = p.xover.filter(path, f);
            // The stored byte is the crossover code of the type index; applyFactorySnapshot
            // converts it back with crossoverIndex.
            s.setByte(filterOffset(path, f), protocol::crossoverCode(x.typeIndex));
            s.setPair(filterOffset(path, f) + 1, x.frequency);
        }
    }
    for (int path = 0; path < 2; ++path) {
        const LimiterSettings &l = p.limiter.settings(path);
        // Four limiter bytes per path (threshold, ratio, attack, decay); path 1 uses 135..138.
        // Level has no byte in the snapshot.
        const int o = kLimiter + 4 * path;
        s.setByte(o, l.threshold);
        s.setByte(o + 1, l.ratio);
        s.setByte(o + 2, l.attack);
        s.setByte(o + 3, l.decay);
        s.setByte(kLimiterBypass + path, p.limiterBypass.bypass(path));
        s.setByte(kMute + path, p.mute.mute(path));
    }
    s.setByte(kClipLed, p.clipLed.step());
    s.setByte(kGroup, p.group.groupNumber());
}

void applyFactorySnapshot(const FPresetParameter &s, FactoryProcessorSet &p)
{
    for (int b = 0; b < protocol::EqBank::kBands; ++b) {
        for (int path = 0; path < 2; ++path) {
            const int o = bandOffset(path, b);
            p.eq.setFrequency(path, b, s.pair(o + 1));
            p.eq.setType(path, b, s.byte(o));
            p.eq.setGainIndex(path, b, kMaxFactoryEqGainIndex - s.byte(o + 4));
            p.eq.setBypass(path, b, s.byte(o + 5));
            p.eq.setQIndex(path, b, s.byte(o + 3));
            // The band is recomputed only after all five of its values are in place.
            p.eq.recompute(path, b);
        }
    }
    for (int f : kFiltersInOrder) {
        for (int path = 0; path < 2; ++path) {
            p.xover.setFrequency(path, f, s.pair(filterOffset(path, f) + 1));
            p.xover.setTypeIndex(path, f, protocol::crossoverIndex(s.byte(filterOffset(path, f))));
            p.xover.recompute(path, f);
        }
    }
    for (int path = 0; path < 2; ++path) {
        p.invert.setPolarity(path, s.byte(kPolarity + path));
        p.mute.setMute(path, s.byte(kMute + path));
        p.delay.setDelay(path, s.pair(kDelay + 2 * path));
        // The gain and delay setters clamp here, so a stored gain byte of 0 arrives as 1.
        p.gain.setGain(path, s.byte(kGain + path));
    }
    // Level is not read, so each path keeps its current limiter level.
    for (int path = 0; path < 2; ++path) {
        const int o = kLimiter + 4 * path;
        p.limiter.setAttack(path, s.byte(o + 2));
        p.limiter.setRatio(path, s.byte(o + 1));
        p.limiter.setDecay(path, s.byte(o + 3));
        p.limiter.setThreshold(path, s.byte(o));
    }
    // Taken unclamped here; fitLevelsAndSwitches, called through fitToControls, clamps it.
    p.clipLed.setStep(s.byte(kClipLed));
    for (int path = 0; path < 2; ++path)
        p.limiterBypass.setBypass(path, s.byte(kLimiterBypass + path));
    p.group.setGroupNumber(s.byte(kGroup));
}

FPresetParameter storedFactoryFrame(const FPresetParameter &stored, FactoryProcessorSet &p,
    int lineAddress, int deviceId, int group)
{
    // The caller's processor set is overwritten with the stored values and then fitted, and it
    // keeps that state after the call returns.
    applyFactorySnapshot(stored, p);
    fitToControls(p);
    FPresetParameter out;
    captureFactorySnapshot(out, p);
    out.setLineAddress(lineAddress);
    out.setDeviceId(deviceId);
    // Offset 144 is kGroup, so the group taken from the processors is replaced by the argument.
    out.setByte(144, group);
    // Sealing comes last, after every byte, including address, device id and group, is final.
    out.seal();
    return out;
}

void fitToControls(FactoryProcessorSet &p)
{
    for (int path = 0; path < 2; ++path) {
        for (int b = 0; b < protocol::EqBank::kBands; ++b)
            p.eq.fitBand(path, b);
        for (int f : kFiltersInOrder)
            p.xover.fitFilter(path, f);
    }
    fitLevelsAndSwitches(p);
}

void fitLevelsAndSwitches(FactoryProcessorSet &p)
{
    for (int path = 0; path < 2; ++path) {
        // Setting the gain to its own value runs the 1..max clamp on it.
        p.gain.setGain(path, p.gain.gain(path));
        p.invert.setPolarity(path, protocol::switchValue(p.invert.polarity(path)));
        p.limiterBypass.setBypass(path, protocol::switchValue(p.limiterBypass.bypass(path)));
    }
    // For example, a step of 55 becomes 40.
    p.clipLed.setStep(std::clamp(p.clipLed.step(), 0, ClickLedProcessor::kMaxStep));
}

namespace {
FPresetParameter defaultFactorySnapshot()
{
    FPresetParameter s;
    // A default-constructed set supplies each processor's initial values, such as limiter
    // threshold 80 and level 20.
    captureFactorySnapshot(s, FactoryProcessorSet {});
    return s;
}
} // namespace

FactorySnapshots::FactorySnapshots()
    : SnapshotSlots(defaultFactorySnapshot())
{
}

int FactoryFileOperator::write(const QString &name, const FPresetParameter &snap, QString *why)
{
    // The copy is sealed, so the caller's snapshot stays unchanged.
    FPresetParameter sealed = snap;
    sealed.seal();
    return protocol::writeSignedFile(name, kExtension, sealed.bytes(), kMarker, why);
}

int FactoryFileOperator::read(const QString &name, FPresetParameter &snap)
{
    const auto head = protocol::readFileHead(name, FPresetParameter::kLength, kMarker);
    // Returns -1 when no head can be read; otherwise it returns parse's result.
    return head ? parse(*head, snap) : -1;
}

bool FactoryFileOperator::isFactoryFile(protocol::ByteView contents)
{
    return protocol::hasSignature(contents, FPresetParameter::kLength, kMarker)
        && protocol::isStoredFrame(contents, FPresetParameter::kLength, FCmdSnapshot);
}

int FactoryFileOperator::parse(protocol::ByteView contents, FPresetParameter &snap)
{
    if (!isFactoryFile(contents))
        return -1;
    std::copy_n(contents.begin(), FPresetParameter::kLength, snap.data());
    // On success the result is the number of bytes copied.
    return FPresetParameter::kLength;
}

} // namespace factory
