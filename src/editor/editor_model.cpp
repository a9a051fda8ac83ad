/*
 * Keeps the device editor's state for one cabinet: the processors, the per line and group
 * snapshots mirrored from them, and the addressing and polling of frames. Frames received pass
 * receivable, then an optional hold-back, then decode, which fits values and refreshes the
 * snapshot. Edits go through edit, which stores the value, sends it through sendEdit and emits
 * changed. open must come before SendData so that SendData sends the one recall, after any pending
 * push. Free functions map block kinds to commands, processors, frames and history text.
 */
#include "editor_model.h"
#include "plot/editor_curve.h"
#include "protocol/cabinet_address.h"
#include "protocol/parameter_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// sendEdit starts as sendAtOnce: each edit's frame goes out immediately whatever its pace, and
// nothing is sent offline.
EditorModel::EditorModel()
    : sendEdit(sendAtOnce(*this))
{
}

std::function<void(const edit::BlockId &, edit::Pace)> EditorModel::sendAtOnce(EditorModel &m)
{
    return [&m](const edit::BlockId &block, edit::Pace) {
        if (m.connected())
            sendBlockFrame(m.processors, block);
    };
}

bool EditorModel::receivable(protocol::ByteView frame)
{
    // Frames over 1024 bytes or without a command are dropped before anything reads them.
    const int c = protocol::frameCommand(frame);
    if (frame.size() > 1024 || c < 0)
        return false;
    // Commands with a status text update lastCommand, except enumeration frames.
    const int index = protocol::statusTextIndex(c);
    if (index >= 0 && c != protocol::CmdEnumerate)
        lastCommand = index;
    return takesReply(frame);
}

EditorChange EditorModel::take(protocol::ByteView frame)
{
    return tell(decode(frame));
}

void EditorModel::receive(
    protocol::ByteView frame, const std::function<bool(protocol::ByteView)> &heldBack)
{
    // A frame that heldBack claims is dropped unread; an empty heldBack holds nothing back.
    if (receivable(frame) && !(heldBack && heldBack(frame)))
        take(frame);
}

EditorChange EditorModel::decode(protocol::ByteView frame)
{
    using namespace protocol;
    const int c = frameCommand(frame);
    // Byte 11 reads as 0 when the frame has 11 bytes or fewer, so later uses never index past its
    // end.
    const int byte11 = frame.size() > 11 ? frame[11] : 0;
    switch (c) {
    case CmdFlat:
        clearChannel(0);
        return {c};
    case CmdRecall:
        return takeRecall(frame) ? EditorChange {c} : EditorChange {};
    case CmdMeter:
        processors.meter.decode(frame);
        return {c};
    case CmdEQ:
        // Bands run 0..7, so a band index of 8 or more gives an empty change and the processors
        // never see the frame.
        if (byte11 > 7)
            return {}; // no such band
        break;
    default:
        break;
    }
    // A frame the processors cannot decode gives an empty change.
    if (!processors.decode(frame))
        return {};
    // Each value is fitted to what the controls can show before anything shows it; what the
    // group's cabinets echo is what the group holds, so its stored settings follow.
    switch (c) {
    case CmdEQ:
        processors.eq.fitBand(0, byte11);
        refreshSnapshot();
        return {c, byte11};
    case CmdCrossover: {
        // The filter index comes from the crossover frame itself, not from byte 11, and becomes
        // the change's index.
        XORParameter x;
        x.assign(frame);
        processors.xover.fitFilter(0, x.filter());
        refreshSnapshot();
        return {c, x.filter()};
    }
    // A group frame leaves the snapshot as it is; the change carries the new group number.
    case CmdGroup:
        return {c, processors.group.groupNumber()};
    case CmdDelay:
        refreshSnapshot();
        return {c};
    default:
        fitLevelsAndSwitches(processors);
        // Only these level and switch commands refresh the snapshot; the other commands reaching
        // here are only fitted.
        if (c == CmdGain || c == CmdInvert || c == CmdEQBypass || c == CmdCrossoverBypass)
            refreshSnapshot();
        return {c, byte11};
    }
}

bool EditorModel::takeRecall(protocol::ByteView frame)
{
    // A recall frame under 15 bytes is not taken and gives an empty change.
    if (frame.size() < 15)
        return false;
    protocol::PresetParameter snap;
    snap.assign(frame);
    const int l = std::clamp(line, 0, 4), g = std::clamp(group, 0, 15);
    // The cabinet mute comes from allMuted for the shown line and group, not from the recalled
    // frame; the clamps keep the index inside the 5 by 16 table. Example: groupMuted 1 stores 0,
    // audio off.
    snap.setCabinetMute(1 - allMuted[std::size_t(l)][std::size_t(g)]);
    protocol::applySnapshot(snap, processors);
    protocol::fitToControls(processors);
    refreshSnapshot();
    return true;
}

void EditorModel::resetChannel(int channel)
{
    // Unlike clearChannel, this emits changed, so views redraw as after a received Flat frame.
    clearChannel(channel);
    emit changed({protocol::CmdFlat});
}

void EditorModel::clearChannel(int channel)
{
    processors.eq.resetChannel(channel);
    processors.xover.resetChannel(channel);
    processors.bypass.setEqBypass(channel, 0);
    // Every band and both filters are recomputed after the reset so their stored curves match the
    // reset values.
    for (int b = 0; b < 8; ++b)
        processors.eq.recompute(channel, b);
    for (int f = 0; f < 2; ++f)
        processors.xover.recompute(channel, f);
    processors.bypass.setCrossoverBypass(channel, 0);
    processors.eq.setGroup(group);
    processors.xover.setGroup(group);
    refreshSnapshot();
}

void EditorModel::edit(const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace)
{
    // The value is stored before sendEdit runs because the frame is built from the processors, not
    // from value.
    storeBlock(processors, block, value);
    blockProcessor(processors, block).setGroup(group);
    sendEdit(block, pace);
    const bool online = connected();
    EditorChange change {blockCommand(block), block.index};
    switch (block.kind) {
    case BlockEqBand:
    case BlockCrossover:
    case BlockGain:
    case BlockDelay:
        // Dragged values show at once; the others wait for the cabinet's echo while online.
        change.awaitingEcho = online && pace != edit::Pace::Dragged;
        break;
    case BlockCrossoverBypass:
        change.awaitingEcho = online;
        break;
    case BlockCabinetMute:
        // A cabinet mute edit copies the new value into cabinetMute and sets groupMuteSync.
        cabinetMute = processors.cabinetMute.mute();
        groupMuteSync = true;
        break;
    default:
        break;
    }
    // The bypass buttons leave the snapshot as it is.
    if (block.kind != BlockEqBypass && block.kind != BlockCrossoverBypass)
        refreshSnapshot();
    emit changed(change);
}

void EditorModel::takeBlock(const edit::BlockId &block, const edit::BlockValue &value)
{
    // Stores the value without sending a frame or refreshing the snapshot, and reports every
    // setting as changed.
    storeBlock(processors, block, value);
    emit changed({EditorChange::kAllSettings});
}

void EditorModel::takeCabinetMute(int audioOn)
{
    processors.cabinetMute.setMute(audioOn);
    emit changed({protocol::CmdCabinetMute});
}

bool EditorModel::takeGroupMute(int l, int g, int audioOn, int groupMuted, bool takeGroup)
{
    // The group's muted state is recorded whether or not it is shown.
    allMuted[std::size_t(std::clamp(l, 0, 4))][std::size_t(std::clamp(g, 0, 15))] = groupMuted;
    bool shown = l == line && g == group;
    // A closed editor given takeGroup adopts group g, so the mute it shows follows that group.
    if (!m_open && takeGroup) {
        group = g;
        shown = true;
    }
    if (shown)
        cabinetMute = 1 - groupMuted;
    // Unmuting a cabinet wakes its group in the editor; muting the last one of the group
    // silences it there too. Anything in between leaves the editor as it is.
    if (audioOn == groupMuted || (m_open && !shown))
        return false;
    // Example: audioOn 1 with groupMuted 0 reaches here and sets the cabinet mute to 1; audioOn 1
    // with groupMuted 1 returned false above.
    takeCabinetMute(audioOn);
    return true;
}

void EditorModel::bind(protocol::Client *client)
{
    m_client = client;
    // The processors are rebound to the same client as the model.
    processors.rebind(client);
}

void EditorModel::sendFrame(protocol::Parameter &frame)
{
    if (!connected())
        return;
    // The frame is sealed only when connected, just before it goes out.
    frame.seal();
    protocol::Sender(m_client).send(frame);
}

void EditorModel::sendBytes(protocol::ByteView frame)
{
    if (connected())
        protocol::Sender(m_client).send(frame.data(), int(frame.size()));
}

void EditorModel::SendPoll()
{
    sendPollTo(pollLineAddress, pollDeviceId);
}

void EditorModel::SendTimedPoll()
{
    // Without pollTurn this is SendPoll; with it, pollTurn picks the target from the stored one.
    if (!pollTurn) {
        SendPoll();
        return;
    }
    const auto [lineAddress, device] = pollTurn(pollLineAddress, pollDeviceId);
    sendPollTo(lineAddress, device);
}

void EditorModel::sendPollTo(int lineAddress, int device)
{
    if (!connected())
        return;
    m_poll.setTarget(lineAddress, device);
    sendFrame(m_poll);
    // Each poll sent adds one to unansweredPolls; an offline call sends nothing and counts
    // nothing.
    ++unansweredPolls;
}

void EditorModel::SendData(int lineAddress, int target, int g, int current)
{
    // The address is set before any frame goes, so the snapshot slot used below belongs to the new
    // line and group.
    deviceId = target;
    line = protocol::CabinetAddress::lineOf(lineAddress);
    group = g;
    // A push set by chooseGroup while connected sends the group's stored snapshot, readdressed to
    // target, and sets m_ownPushPending so takeOwnPushEcho can claim its echo.
    if (pushPending) {
        m_ownPushPending = true;
        protocol::PresetParameter &snap = snapshots.at(line, g);
        snap.setLineAddress(lineAddress);
        snap.setDeviceId(target);
        snap.setGroupByte(g);
        sendFrame(snap);
        pushPending = false;
    }
    // open sets m_sendRecall, so the first SendData after opening asks the cabinet for its
    // settings once, after any push.
    if (m_sendRecall) {
        protocol::RecallParameter recall;
        recall.setLineAddress(lineAddress);
        recall.setDeviceId(target);
        recall.setGroup(g);
        sendFrame(recall);
        m_sendRecall = false;
    }
    processors.setAddress(lineAddress, target);
    // The group frame goes to the cabinet being edited, not to the group's last one.
    processors.group.setAddress(lineAddress, current);
}

void EditorModel::open(int l, int device, int g, int groupMuted)
{
    line = l;
    deviceId = device;
    group = g;
    m_open = true;
    m_sendRecall = true;
    pollLineAddress = protocol::CabinetAddress::lineByteOf(l);
    pollDeviceId = device;
    allMuted[std::size_t(std::clamp(l, 0, 4))][std::size_t(std::clamp(g, 0, 15))] = groupMuted;
}

void EditorModel::close()
{
    m_open = false;
    // Polls once with kNoTarget as line and device.
    pollLineAddress = kNoTarget;
    pollDeviceId = kNoTarget;
    SendPoll();
}

bool EditorModel::takeOwnPushEcho(int l, int device)
{
    // One-shot: only the first echo from the pushed line and device after a push is claimed.
    if (!m_ownPushPending || l != line || device != deviceId)
        return false;
    m_ownPushPending = false;
    return true;
}

void EditorModel::applyGroupSnapshot(int l, int g)
{
    protocol::applySnapshot(snapshots.at(l, g), processors);
    emit changed({EditorChange::kAllSettings});
}

bool EditorModel::chooseGroup(int g)
{
    // Groups 1..15 only; anything else is refused with nothing changed.
    if (g < 1 || g > 15)
        return false;
    groupChanged = true;
    // While connected, the next SendData pushes this group's snapshot.
    if (connected())
        pushPending = true;
    group = g;
    // The processors take the stored snapshot of line and g before the group frame is sent, so the
    // editor shows that group's settings.
    applyGroupSnapshot(line, g);
    processors.group.setGroupNumber(g);
    if (connected())
        processors.group.send();
    return true;
}

bool EditorModel::saveFile(const QString &name, QString *why)
{
    // Refreshed first so the file holds the processors' current values rather than the last stored
    // snapshot.
    refreshSnapshot();
    return protocol::writeUserFile(name, snapshots.at(line, group), why) >= 0;
}

EditorModel::LoadResult EditorModel::readFile(
    const QString &name, bool acceptUnsealed, protocol::PresetParameter &out) const
{
    if (protocol::readUserFile(name, out) < 0)
        return LoadResult::NotASettingsFile;
    // Unsealed frames pass only when the caller asks for them.
    if (!acceptUnsealed && !protocol::isSealed(out.bytes()))
        return LoadResult::Unsealed;
    return LoadResult::Loaded;
}

void EditorModel::takeSettings(const protocol::PresetParameter &stored)
{
    protocol::PresetParameter &slot = snapshots.at(line, group);
    // The slot is rebuilt from the file's frame, the processors and the editor's current address,
    // then sent while connected.
    slot = protocol::storedSettingsFrame(
        stored, processors, protocol::CabinetAddress::lineByteOf(line), deviceId, group);
    groupMuteSync = true;
    sendFrame(slot);
    emit changed({EditorChange::kAllSettings});
}

void EditorModel::refreshSnapshot()
{
    // Edits and decoded frames call this so the slot of the current line and group mirrors the
    // processors.
    protocol::fillSnapshot(snapshots.at(line, group), processors);
}

dsp::Curve EditorModel::composeCurve(int channel) const
{
    return plot::channelCurve(processors, channel);
}

double EditorModel::bandHandleDb(int band) const
{
    return plot::bandHandleDb(processors, band);
}

std::string delayText(int steps, int unit)
{
    // Example: 100 steps give 2.08 ms, "2.08ms"; unit 1 gives 2.08 × 340 × 0.001 = 0.7072, "0.707
    // mt"; any other unit multiplies that by 3.2808, "2.320 ft".
    const double ms = steps * 0.0208;
    char buf[48];
    if (unit == 0) {
        // The shortest decimal text of the value.
        std::snprintf(buf, sizeof buf, "%.15g", std::round(ms * 1e10) / 1e10);
        return std::string(buf) + "ms";
    }
    const double metres = ms * 340 * 0.001;
    std::snprintf(buf, sizeof buf, "%.3f", unit == 1 ? metres : metres * 3.2808);
    return std::string(buf) + (unit == 1 ? " mt" : " ft");
}

// Maps dB to an index in 0.5 dB steps from -12: -12 or less gives 0, 0 dB gives 24, 11 dB gives
// 46, 11.5 or more gives 48, and values between are clamped to 0..46. The 1e-9 keeps exact half
// steps such as -11.5 at index 1 despite floating-point error.
int LEQSort(double db)
{
    if (db >= 11.5)
        return 48;
    if (db <= -12)
        return 0;
    return std::clamp(int(std::floor((db + 12) / 0.5 + 1e-9)), 0, 46);
}

int blockKey(protocol::ByteView frame)
{
    // Frames of the same block get the same key so the edit rule can tell one block's frames from
    // another's; -1 means no key. Example: an EQ frame for band 3 gives command × 16 + 3.
    const int command = protocol::frameCommand(frame);
    switch (command) {
    case protocol::CmdEQ:
        // Frames too short for byte 11, or naming a band beyond 7, get no key.
        return frame.size() > 11 && frame[11] < 8 ? command * 16 + frame[11] : -1;
    case protocol::CmdCrossover: // byte 11 is 1 for the high-pass filter (0), else low-pass (1)
        return frame.size() > 11 ? command * 16 + (frame[11] == 1 ? 0 : 1) : -1;
    case protocol::CmdGain:
    case protocol::CmdDelay:
        return command * 16;
    default:
        return -1;
    }
}

// --- blocks ---------------------------------------------------------------------------------

int blockCommand(const edit::BlockId &block)
{
    using namespace protocol;
    // In the order of DeviceBlock.
    static constexpr int kCommands[] = {CmdEQ, CmdCrossover, CmdGain, CmdDelay, CmdInvert,
        CmdEQBypass, CmdCrossoverBypass, CmdPathMute, CmdCabinetMute};
    // Kinds outside the table give -1.
    return block.kind >= 0 && block.kind < int(std::size(kCommands))
        ? kCommands[std::size_t(block.kind)]
        : -1;
}

edit::BlockValue readBlock(const protocol::ProcessorSet &p, const edit::BlockId &block)
{
    // Shared kinds are read by readSharedBlock; only this editor's own kinds reach the switch.
    if (const auto shared = edit::readSharedBlock(p, block))
        return *shared;
    switch (block.kind) {
    case BlockEqBypass:
        // Both bypasses are kept for channel 0 only; a path mute uses the block's index as its
        // path.
        return {p.bypass.eqBypass(0)};
    case BlockCrossoverBypass:
        return {p.bypass.crossoverBypass(0)};
    case BlockPathMute:
        return {p.mute.mute(block.index)};
    case BlockCabinetMute:
        return {p.cabinetMute.mute()};
    default:
        return {};
    }
}

void storeBlock(protocol::ProcessorSet &p, const edit::BlockId &block, const edit::BlockValue &v)
{
    if (edit::storeSharedBlock(p, block, v))
        return;
    switch (block.kind) {
    case BlockEqBypass:
        p.bypass.setEqBypass(0, v[0]);
        return;
    case BlockCrossoverBypass:
        p.bypass.setCrossoverBypass(0, v[0]);
        return;
    case BlockPathMute:
        p.mute.setMute(block.index, v[0]);
        return;
    case BlockCabinetMute:
        p.cabinetMute.setMute(v[0]);
        return;
    default:
        return;
    }
}

protocol::Processor &blockProcessor(protocol::ProcessorSet &p, const edit::BlockId &block)
{
    if (protocol::Processor *shared = edit::sharedProcessor(p, block.kind))
        return *shared;
    if (block.kind == BlockPathMute)
        return p.mute;
    if (block.kind == BlockCabinetMute)
        return p.cabinetMute;
    // Any kind not matched above, the EQ and crossover bypass among them, falls to the bypass
    // processor.
    return p.bypass; // the EQ and the crossover bypass
}

void sendBlockFrame(protocol::ProcessorSet &p, const edit::BlockId &block)
{
    if (edit::sendSharedFrame(p, block))
        return;
    switch (block.kind) {
    case BlockEqBypass:
        p.bypass.sendEqBypass(0);
        return;
    case BlockCrossoverBypass:
        p.bypass.sendCrossoverBypass(0);
        return;
    case BlockPathMute:
        p.mute.send(block.index);
        return;
    case BlockCabinetMute:
        p.cabinetMute.send();
        return;
    default:
        return;
    }
}

namespace {

std::string signedDb(double db)
{
    char text[32];
    // Always signed with one decimal; example: -1.5 gives "-1.5 dB".
    std::snprintf(text, sizeof text, "%+.1f dB", db);
    return text;
}

std::string onOff(int v)
{
    return v ? "on" : "off";
}

// "a, b" of the parts whose field changed.
std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

} // namespace

std::optional<int> typedQIndex(double q, int current)
{
    const auto &table = protocol::kQHundredths;
    const double hundredths = std::round(q * 100.0);
    // The negated comparison also refuses NaN, whose comparisons are all false.
    if (!(hundredths >= table.front() && hundredths <= table[protocol::kUserQCount - 1]))
        return std::nullopt;
    int best = 0;
    for (int i = 1; i < protocol::kUserQCount; ++i)
        if (std::abs(table[std::size_t(i)] - hundredths)
            < std::abs(table[std::size_t(best)] - hundredths))
            best = i;
    if (current >= 0 && current < protocol::kUserQCount
        && table[std::size_t(current)] == table[std::size_t(best)])
        return current;
    return best;
}

std::string describeBlock(
    const edit::BlockId &block, const edit::BlockValue &from, const edit::BlockValue &to)
{
    const auto changed = [&](std::size_t field) { return from[field] != to[field]; };
    switch (block.kind) {
    case BlockEqBand: {
        static const char *const types[] = {"Peak", "Low", "High"};
        std::vector<std::string> parts;
        if (changed(0))
            parts.push_back(std::string("type ") + types[std::clamp(to[0], 1, 3) - 1]);
        if (changed(1))
            parts.push_back(std::to_string(to[1]) + " Hz");
        if (changed(2))
            parts.push_back("gain " + signedDb(protocol::eqGainDb(to[2])));
        if (changed(3)) {
            char q[16];
            std::snprintf(q, sizeof q, "Q %.2f",
                protocol::kQHundredths[std::size_t(std::clamp(to[3], 0, protocol::kUserQCount - 1))]
                    * 0.01);
            parts.push_back(q);
        }
        if (changed(4))
            parts.push_back("bypass " + onOff(to[4]));
        // Bands are numbered from 1 in the text; example: band index 2 with frequency and gain
        // changed reads "EQ 3 1000 Hz, gain +3.0 dB".
        return "EQ " + std::to_string(block.index + 1) + " " + joined(parts);
    }
    case BlockCrossover: {
        std::vector<std::string> parts;
        if (changed(0))
            parts.emplace_back(protocol::kCrossoverTypes[std::size_t(
                std::clamp(to[0], 0, protocol::kCrossoverTypeCount - 1))]);
        if (changed(1))
            parts.push_back(std::to_string(to[1]) + " Hz");
        // Filter 0 is named high-pass and 1 low-pass, as blockKey keys them.
        return (block.index == 0 ? "High Pass " : "Low Pass ") + joined(parts);
    }
    case BlockGain:
        return "gain " + signedDb(protocol::gainStepDb(to[0]));
    case BlockDelay:
        return "delay " + delayText(to[0], 0);
    case BlockPolarity:
        return to[0] ? "polarity invert" : "polarity normal";
    case BlockEqBypass:
        return "ALLBypass " + onOff(to[0]);
    case BlockCrossoverBypass:
        return "XOver bypass " + onOff(to[0]);
    case BlockPathMute:
        // Path mute index 0 is named LPF, any other HPF.
        return (block.index == 0 ? "LPF mute " : "HPF mute ") + onOff(to[0]);
    case BlockCabinetMute:
        // The cabinet mute value means audio on, so 0 reads "mute on".
        return "mute " + onOff(to[0] == 0);
    default:
        return {};
    }
}
