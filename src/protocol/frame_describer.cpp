/*
 * Turns received or sent frames into short English text for logs and the terminal tool, and lists
 * a snapshot's settings label by label. A table maps each command to a name, the shortest frame
 * its reader may touch, and an optional reader function. FrameDescriber looks a frame's command up
 * in that table and rejects frames too short for the entry before calling the reader. The readers
 * decode fields through the frame classes and share the value-text helpers at the end, which also
 * serve file descriptions.
 */
#include "frame_describer.h"

#include "snapshot.h"

#include <cstdarg>
#include <cstdio>

namespace protocol {

namespace {

std::string format(const char *fmt, ...)
{
    char buf[160];
    va_list args;
    va_start(args, fmt);
    // Text longer than 159 characters is cut off; vsnprintf still ends the buffer with a
    // terminator.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

template<class Frame> Frame decoded(ByteView frame)
{
    Frame f;
    // assign copies at most the frame's own length, so any bytes past a short frame keep the
    // class's defaults.
    f.assign(frame);
    return f;
}

std::string withGroup(const std::string &text, int group)
{
    // With no other text the result is just "group A"; otherwise ", group A" is appended.
    return text.empty() ? groupText(group) : text + ", " + groupText(group);
}

std::string onOff(int v)
{
    return v ? "on" : "off";
}

std::string gainDbText(int step)
{
    return dbText(gainStepDb(step));
}

std::string gainFields(ByteView f)
{
    const auto p = decoded<GainParameter>(f);
    return withGroup(gainDbText(p.gain()), p.group());
}

std::string delayFields(ByteView f)
{
    const auto p = decoded<DelayParameter>(f);
    return withGroup(delayMsText(p.delay()), p.group());
}

std::string eqFields(ByteView f)
{
    const auto p = decoded<EQParameter>(f);
    return withGroup(format("band %d: ", p.band())
            + eqBandText(p.frequency(), eqGainDb(p.gainIndex()), p.qIndex(), p.type(), p.bypass()),
        p.group());
}

std::string filterName(int filter)
{
    // Any value other than 0 reads as low-pass.
    return filter == 0 ? "high-pass" : "low-pass";
}

std::string crossoverFields(ByteView f)
{
    const auto p = decoded<XORParameter>(f);
    std::string text
        = filterName(p.filter()) + ": " + crossoverText(p.byte(12), p.frequency(), kCrossoverTypes);
    // The flag is shown only when it is set, so ordinary frames stay short.
    if (p.flag() != 0)
        text += format(", flag %d", p.flag());
    return withGroup(text, p.group());
}

std::string invertFields(ByteView f)
{
    const auto p = decoded<InvertParameter>(f);
    return withGroup(polarityName(p.polarity()), p.group());
}

std::string groupOnlyFields(ByteView f)
{
    return groupText(decoded<FlatParameter>(f).group());
}

std::string bypassFields(ByteView f)
{
    // The same reader serves both bypass commands, so the parameter is built with the frame's own
    // command before the bytes are copied in.
    BypassParameter p(frameCommand(f));
    p.assign(f);
    return withGroup(onOff(p.bypass()), p.group());
}

std::string pathMuteFields(ByteView f)
{
    const auto p = decoded<MteParameter>(f);
    return withGroup(format("path %d ", p.path()) + pathMuteText(p.value()), p.group());
}

std::string snapshotSummary(ByteView f)
{
    const auto s = decoded<PresetParameter>(f);
    // Gain is byte 11, the delay is the decimal pair at 12..13, and polarity is byte 14.
    return withGroup(gainDbText(s.byte(11)) + ", " + delayMsText(s.pair(12)) + ", "
            + polarityName(s.byte(14)) + ", " + muteText(s.cabinetMute()),
        s.groupByte());
}

std::string enumerateFields(ByteView f)
{
    CabinetReport r;
    if (!CabinetReport::decode(f, r))
        return f.size() == kEnumerateRequest.size() ? "request"
                                                    : format("short reply (%zu bytes)", f.size());
    std::string text = "\"" + r.name.toLatin1().toStdString() + "\", version "
        + r.firmwareNumber.toLatin1().toStdString() + ", " + muteText(r.mute);
    if (r.badRom)
        text += ", bad ROM";
    return withGroup(text, r.group);
}

std::string recallFields(ByteView f)
{
    // Only a reply long enough for a full snapshot is summarised; a 14-byte frame is the request.
    if (f.size() >= std::size_t(PresetParameter::kLength))
        return snapshotSummary(f);
    if (f.size() == 14)
        return "request, " + groupText(decoded<RecallParameter>(f).group());
    return format("short reply (%zu bytes)", f.size());
}

std::string meterFields(ByteView f)
{
    const auto p = decoded<HLPMteParameter>(f);
    std::string text;
    for (int path = 0; path < 2; ++path) {
        text += format("%spath %d level %d", path ? ", " : "", path, p.level(path));
        if (p.limiting(path))
            text += " limiting";
    }
    return text;
}

std::string cabinetMuteFields(ByteView f)
{
    const auto p = decoded<Gain_MuteParameter>(f);
    return withGroup(muteText(p.mute()), p.group());
}

std::string groupFields(ByteView f)
{
    return groupText(decoded<GroupParam>(f).group());
}

std::string nameFields(ByteView f)
{
    const auto p = decoded<DeviceParameter>(f);
    return withGroup("\"" + p.name() + "\"", p.group());
}

std::string panelMuteFields(ByteView f)
{
    const auto p = decoded<MIFaceMuteParam>(f);
    return withGroup(muteText(p.mute()), p.group());
}

std::string lineMuteFields(ByteView f)
{
    return muteText(decoded<MIFaceMuteParam>(f).mute());
}

std::string statusFields(ByteView f)
{
    if (f.size() == 16) {
        const auto p = decoded<GetAddrParam>(f);
        if (p.targetLineAddress() == 255 && p.targetDeviceId() == 255)
            return "poll, no cabinet";
        // The high nibble of the line address is the line, so address 0x30 with device 2 reads
        // "poll 3/2".
        return format("poll %d/%d", p.targetLineAddress() >> 4, p.targetDeviceId());
    }
    StatusReply r;
    StatusReply::decode(f, r);
    return withGroup(format("%d \u00b0C, warning %d, signal %d, flag %d", r.temperatureC(),
                         r.warning, r.signal, r.flag),
        r.group);
}

std::string onlineFields(ByteView f)
{
    // Both header bytes at 0xFF mark a request; any other pair is a presence reply.
    return f[5] == 0xFF && f[6] == 0xFF ? "request" : "present";
}

std::string blockRequestFields(ByteView f)
{
    if (f.size() < 14)
        return "ready";
    const int count = f[11];
    // A count byte of 0 stands for 256 segments.
    return format("%d segments", count == 0 ? 256 : count);
}

std::string segmentFields(ByteView f)
{
    if (f.size() < 1039)
        return format("request for %d", f[11]);
    // The shown segment number is one less than byte 11, wrapping: byte 1 reads 0 and byte 0 reads
    // 255. The check passes when byte 12 is 255 minus byte 11, for example 3 and 252.
    return format("%d, check %s", (f[11] + 255) % 256, f[12] == 255 - f[11] ? "ok" : "bad");
}

// Each row gives a command, its name, the shortest length its reader may touch, and the reader. A
// null reader means the name alone describes the frame.
constexpr FrameDescriber::Entry kUserEntries[] = {
    {CmdGain, "Gain", 15, gainFields},
    {CmdDelay, "Delay", 16, delayFields},
    {CmdEQ, "EQ", 21, eqFields},
    {CmdCrossover, "Crossover", 19, crossoverFields},
    {CmdInvert, "Polarity", 15, invertFields},
    {CmdFlat, "Flat", 14, groupOnlyFields},
    {CmdCrossoverBypass, "Crossover bypass", 15, bypassFields},
    {CmdEQBypass, "EQ bypass", 15, bypassFields},
    {CmdPathMute, "Path mute", 16, pathMuteFields},
    {CmdSnapshot, "Snapshot", 79, snapshotSummary},
    {CmdEnumerate, "Enumerate", 14, enumerateFields},
    {CmdRecall, "Recall", 14, recallFields},
    {CmdMeter, "Meter", 18, meterFields},
    {CmdCabinetMute, "Cabinet mute", 15, cabinetMuteFields},
    {CmdGroup, "Group", 14, groupFields},
    {CmdFactorySnapshot, "Factory snapshot", 147, nullptr},
    {CmdWriteName, "Write name", 30, nameFields},
    {CmdPanelMute, "Panel mute", 15, panelMuteFields},
    {CmdStatus, "Status", StatusReply::kMinLength, statusFields},
    {33, "Re-enumerate request", 13, nullptr},
    {CmdOnlineCheck, "Online check", 13, onlineFields},
    {CmdLineMute, "Line mute", 15, lineMuteFields},
    {224, "Leave programming", 13, nullptr},
    {236, "Centre start programming", 13, nullptr},
    {237, "Centre block request", 13, blockRequestFields},
    {238, "Start programming", 13, nullptr},
    {239, "Block request", 13, blockRequestFields},
    {240, "Segment", 14, segmentFields},
    {241, "Update finished", 13, nullptr},
};

} // namespace

FrameDescriber::FrameDescriber()
{
    add(kUserEntries);
}

void FrameDescriber::add(std::span<const Entry> entries)
{
    // insert_or_assign lets a later table replace the name, length or reader of a command already
    // known.
    for (const Entry &e : entries)
        m_entries.insert_or_assign(e.command, e);
}

std::vector<int> FrameDescriber::commands() const
{
    std::vector<int> out;
    // std::map iterates in key order, which gives the ascending list the header promises.
    for (const auto &[command, entry] : m_entries)
        out.push_back(command);
    return out;
}

std::string FrameDescriber::name(int command) const
{
    const auto it = m_entries.find(command);
    return it == m_entries.end() ? format("unknown command %d", command)
                                 : std::string(it->second.name);
}

std::string FrameDescriber::fields(ByteView frame) const
{
    const auto it = m_entries.find(frameCommand(frame));
    if (it == m_entries.end() || !it->second.fields)
        return {};
    // Checking length before calling the reader keeps every reader's fixed offsets inside the
    // frame.
    if (frame.size() < it->second.minLength)
        return format("short frame (%zu bytes)", frame.size());
    return it->second.fields(frame);
}

std::string FrameDescriber::describe(ByteView frame) const
{
    // The header check comes first because both fields and name read the command bytes.
    if (frame.size() < std::size_t(kMinFrameLength))
        return format("short frame (%zu bytes)", frame.size());
    const std::string f = fields(frame);
    const std::string n = name(frameCommand(frame));
    return f.empty() ? n : n + " " + f;
}

std::string groupName(int group)
{
    if (group == 0)
        return "none";
    if (group >= 1 && group <= 15)
        return std::string(1, char('A' + group - 1));
    // Values outside 0..15, including negatives, are shown as their number so they are never taken
    // for a letter.
    return std::to_string(group);
}

std::string groupText(int group)
{
    return group == 0 ? "no group" : "group " + groupName(group);
}

std::string muteText(int mute)
{
    // Cabinet mute uses 1 for sound on and 0 for muted, the opposite of a path's mute byte below.
    return mute == 1 ? "sound on" : mute == 0 ? "muted" : format("mute %d", mute);
}

std::string pathMuteText(int mute)
{
    // Any value other than 0 or 1 reads as muted, with its byte shown.
    return mute == 0 ? "sound on" : mute == 1 ? "muted" : format("muted (byte %d)", mute);
}

std::string polarityName(int polarity)
{
    return polarity == 0 ? "normal" : polarity == 1 ? "invert" : format("polarity %d", polarity);
}

std::string eqBandText(int frequency, double gainDb, int qIndex, int type, int bypass)
{
    static constexpr const char *kTypes[] = {"Peak", "Low", "High"};
    // The Q index is checked against the factory table size, the larger of the two scales, so
    // frames from either side are shown. Index 210-hundredths prints "Q 2.10".
    const std::string q = qIndex >= 0 && qIndex < kFactoryQCount
        ? format("Q %.2f", kQHundredths[std::size_t(qIndex)] / 100.0)
        : format("Q index %d", qIndex);
    // Types 1..3 map to Peak, Low and High; anything else is shown as its number.
    const std::string t = type >= 1 && type <= 3 ? kTypes[type - 1] : format("type %d", type);
    return format("%d Hz, ", frequency) + dbText(gainDb) + ", " + q + ", " + t
        + (bypass ? ", bypassed" : "");
}

std::string crossoverText(
    int code, int frequency, const std::array<std::string_view, kCrossoverTypeCount> &typeNames)
{
    const int index = crossoverIndex(code);
    // A code with no index in the list prints as its raw slope code.
    const std::string type = index >= 0 && index < kCrossoverTypeCount
        ? std::string(typeNames[std::size_t(index)])
        : format("slope code %d", code);
    return type + format(", %d Hz", frequency);
}

std::string dbText(double db)
{
    // The sign is always shown: 3 prints "+3.0 dB" and -10 prints "-10.0 dB".
    return format("%+.1f dB", db);
}

std::string delayMsText(int steps)
{
    // Each step is 0.0208 ms, so 60 steps print "1.2480 ms".
    return format("%.4f ms", steps * 0.0208);
}

Settings snapshotSettings(ByteView snapshot)
{
    const auto s = decoded<PresetParameter>(snapshot);
    Settings out;
    out.push_back({"Gain", gainDbText(s.byte(11))});
    out.push_back({"Delay", delayMsText(s.pair(12)) + format(" (%d steps)", s.pair(12))});
    out.push_back({"Polarity", polarityName(s.byte(14))});
    for (int b = 0; b < kEqBands; ++b) {
        // Each band entry starts at kBandBase plus kBandStride per band. Within it, the type is at
        // +0, the frequency pair at +1..+2, the Q index at +3, the gain at +4 and the bypass at
        // +5.
        const int at = PresetParameter::kBandBase + PresetParameter::kBandStride * b;
        out.push_back({format("EQ band %d", b + 1),
            eqBandText(s.pair(at + 1), eqGainDb(kMaxEqGainIndex - s.byte(at + 4)), s.byte(at + 3),
                s.byte(at), s.byte(at + 5))});
    }
    out.push_back({"High-pass",
        crossoverText(
            s.byte(PresetParameter::kHighPassEntry), s.pair(PresetParameter::kHighPassEntry + 1))});
    out.push_back({"Low-pass",
        crossoverText(
            s.byte(PresetParameter::kLowPassEntry), s.pair(PresetParameter::kLowPassEntry + 1))});
    out.push_back({"Crossover bypass", onOff(s.byte(71))});
    out.push_back({"EQ bypass", onOff(s.byte(72))});
    // Bytes 71..74 hold the two bypass switches and then the low-pass and high-pass mutes, in that
    // order.
    out.push_back({"LPF mute", pathMuteText(s.byte(73))});
    out.push_back({"HPF mute", pathMuteText(s.byte(74))});
    out.push_back({"Cabinet mute", muteText(s.cabinetMute())});
    out.push_back({"Group", groupName(s.groupByte())});
    return out;
}

} // namespace protocol
