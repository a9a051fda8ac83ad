/*
 * Turns factory-side frames into readable text. Each entry of kFactoryEntries pairs a command with
 * a name, a frame length and a function. That function decodes the frame into its parameter type,
 * joins its fields and appends the group. frameDescriber registers these entries.
 * factorySnapshotSettings reads a full snapshot at fixed byte offsets into name and value
 * settings: one block per path, then the clip LED and the group.
 */
#include "factory_describer.h"

#include "factory_snapshot.h"
#include "factory_values.h"

namespace factory {

using protocol::ByteView;
using protocol::groupText;

namespace {

// Path 0 is named LPF and path 1 HPF in both the frame text and the settings.
constexpr const char *kPathNames[2] = {"LPF", "HPF"};

// Loads the frame into a fresh parameter of type Frame through assign, so its accessors can read
// the fields.
template<class Frame> Frame decoded(ByteView frame)
{
    Frame f;
    f.assign(frame);
    return f;
}

std::string withGroup(const std::string &text, int group)
{
    return text + ", " + groupText(group);
}

std::string pathText(int path)
{
    return "path " + std::to_string(path);
}

// "LPF <path 0>, HPF <path 1>" for frames that carry both paths.
template<class F> std::string bothPaths(F text)
{
    // If text returns x for path 0 and y for path 1, the result is "LPF x, HPF y".
    return std::string(kPathNames[0]) + " " + text(0) + ", " + kPathNames[1] + " " + text(1);
}

std::string gainFields(ByteView f)
{
    const auto p = decoded<FGainParameter>(f);
    return withGroup(
        bothPaths([&](int path) { return protocol::dbText(pathGainDb(p.value(path))); }),
        p.group());
}

std::string delayFields(ByteView f)
{
    const auto p = decoded<FDelayParameter>(f);
    return withGroup(bothPaths([&](int path) { return delayText(p.delay(path)); }), p.group());
}

std::string eqFields(ByteView f)
{
    const auto p = decoded<FEQParameter>(f);
    // The gain index counts half-dB steps from -24 dB: index 48 gives 0 dB and index 0 gives -24
    // dB.
    return withGroup(pathText(p.path()) + " band " + std::to_string(p.band()) + ": "
            + protocol::eqBandText(
                p.frequency(), p.gainIndex() * 0.5 - 24, p.qIndex(), p.type(), p.bypass()),
        p.group());
}

std::string crossoverFields(ByteView f)
{
    const auto p = decoded<FXORParameter>(f);
    // Filter 0 is described as high-pass and any other value as low-pass.
    return withGroup(pathText(p.path()) + (p.filter() == 0 ? " high-pass: " : " low-pass: ")
            + protocol::crossoverText(p.byte(13), p.frequency(), kFactoryCrossoverTypes),
        p.group());
}

std::string limiterText(int threshold, int ratio, int attack, int decay)
{
    return "threshold " + protocol::dbText(thresholdDb(threshold)) + ", ratio " + ratioText(ratio)
        + ", attack " + attackText(attack) + ", decay " + decayText(decay);
}

std::string limiterFields(ByteView f)
{
    const auto p = decoded<LimiterParameter>(f);
    return withGroup(pathText(p.path()) + ": "
            + limiterText(p.threshold(), p.ratio(), p.attack(), p.decay()) + ", level "
            + protocol::dbText(levelDb(p.level())),
        p.group());
}

std::string invertFields(ByteView f)
{
    const auto p = decoded<FInvertParameter>(f);
    return withGroup(
        bothPaths([&](int path) { return protocol::polarityName(p.value(path)); }), p.group());
}

std::string limiterBypassFields(ByteView f)
{
    const auto p = decoded<LimiterBypassParam>(f);
    return withGroup(pathText(p.path()) + (p.value() ? " bypassed" : " active"), p.group());
}

std::string snapshotSummary(ByteView f)
{
    const auto s = decoded<FPresetParameter>(f);
    // Reads the two path gains from bytes 11 and 12 and the clip LED level from byte 143 directly.
    return withGroup(
        bothPaths([&](int path) { return protocol::dbText(pathGainDb(s.byte(11 + path))); })
            + ", clip LED " + protocol::dbText(levelDb(s.byte(143))),
        s.groupByte());
}

std::string recallFields(ByteView f)
{
    // A frame of at least snapshot length is a recall reply and a 14-byte frame is the request.
    // Anything else is described only by its size.
    if (f.size() >= std::size_t(FPresetParameter::kLength))
        return snapshotSummary(f);
    if (f.size() == 14)
        return "request, " + groupText(decoded<FRecallParameter>(f).group());
    return "short reply (" + std::to_string(f.size()) + " bytes)";
}

std::string clipLedFields(ByteView f)
{
    const auto p = decoded<ClickLEDParameter>(f);
    return withGroup(protocol::dbText(levelDb(p.step())), p.group());
}

// The third field is the frame length listed for each command. It matches lengthOf in the editor
// model except for recall, where 14 is the request's length.
constexpr protocol::FrameDescriber::Entry kFactoryEntries[] = {
    {FCmdGain, "Factory gain", 16, gainFields},
    {FCmdDelay, "Factory delay", 18, delayFields},
    {FCmdEQ, "Factory EQ", 22, eqFields},
    {FCmdCrossover, "Factory crossover", 20, crossoverFields},
    {FCmdLimiter, "Limiter", 20, limiterFields},
    {FCmdInvert, "Factory polarity", 16, invertFields},
    {FCmdLimiterBypass, "Limiter bypass", 16, limiterBypassFields},
    {FCmdRecall, "Factory recall", 14, recallFields},
    {FCmdSnapshot, "Factory snapshot", FPresetParameter::kLength, snapshotSummary},
    {FCmdClipLed, "Clip LED", 15, clipLedFields},
};

} // namespace

protocol::FrameDescriber frameDescriber()
{
    protocol::FrameDescriber d;
    d.add(kFactoryEntries);
    return d;
}

protocol::Settings factorySnapshotSettings(ByteView snapshot)
{
    const auto s = decoded<FPresetParameter>(snapshot);
    protocol::Settings out;
    for (int path = 0; path < 2; ++path) {
        const std::string p = kPathNames[path];
        out.push_back({p + " gain", protocol::dbText(pathGainDb(s.byte(11 + path)))});
        out.push_back({p + " delay", delayText(s.pair(13 + 2 * path))});
        out.push_back({p + " polarity", protocol::polarityName(s.byte(17 + path))});
        for (int b = 0; b < protocol::kEqBands; ++b) {
            // Each path's EQ area is 48 bytes starting at byte 19, 6 bytes per band, so path 1
            // band 0 starts at 67. Within a band: type at 0, frequency pair at 1, Q at 3, gain
            // index at 4, bypass at 5.
            const int at = 19 + 48 * path + 6 * b;
            out.push_back({p + " EQ band " + std::to_string(b + 1),
                protocol::eqBandText(s.pair(at + 1),
                    (kMaxFactoryEqGainIndex - s.byte(at + 4)) * 0.5 - 24, s.byte(at + 3),
                    s.byte(at), s.byte(at + 5))});
        }
        // Crossovers start at byte 115, 8 bytes per path, so path 1 starts at 123. The low-pass
        // type and frequency pair come first, then the high-pass at offset 4.
        const int xo = 115 + 8 * path;
        out.push_back({p + " low-pass",
            protocol::crossoverText(s.byte(xo), s.pair(xo + 1), kFactoryCrossoverTypes)});
        out.push_back({p + " high-pass",
            protocol::crossoverText(s.byte(xo + 4), s.pair(xo + 5), kFactoryCrossoverTypes)});
        // Limiter bytes start at 131, 4 per path: threshold, ratio, attack, decay. Bypass flags
        // follow at 139 and 140, and path mutes at 141 and 142.
        const int lim = 131 + 4 * path;
        out.push_back({p + " limiter",
            limiterText(s.byte(lim), s.byte(lim + 1), s.byte(lim + 2), s.byte(lim + 3))});
        out.push_back({p + " limiter bypass", s.byte(139 + path) ? "on" : "off"});
        out.push_back({p + " mute", protocol::pathMuteText(s.byte(141 + path))});
    }
    out.push_back({"Clip LED", protocol::dbText(levelDb(s.byte(143)))});
    out.push_back({"Group", protocol::groupName(s.groupByte())});
    return out;
}

} // namespace factory
