/*
 * Holds the factory editor's processor set for one cabinet and keeps it in step with the link.
 * Incoming frames are decoded into the processors and reported through tell as a FactoryChange.
 * Operator edits are stored, tagged with the model's group, sent through the pacing callback and
 * captured into the current snapshot slot. m_read is true only when the held values came from this
 * cabinet: a recall reply, or settings taken for it and sent. The free functions at the end map
 * edit block kinds to processors, commands, keys and description text.
 */
#include "factory_editor_model.h"
#include "protocol/cabinet_address.h"

#include "factory_values.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace factory {

namespace {

// Frame lengths of the factory codes the editor decodes.
int lengthOf(int command)
{
    // These are minimum lengths: decode rejects shorter frames and any command not listed here
    // (-1).
    switch (command) {
    case FCmdPathMute:
    case FCmdGain:
    case FCmdInvert:
    case FCmdLimiterBypass:
        return 16;
    case FCmdMeter:
    case FCmdDelay:
        return 18;
    case FCmdEQ:
        return 22;
    case FCmdCrossover:
    case FCmdLimiter:
        return 20;
    case FCmdRecall:
        return FPresetParameter::kLength;
    case FCmdClipLed:
        return 15;
    default:
        return -1;
    }
}

} // namespace

FactoryEditorModel::FactoryEditorModel()
    : sendEdit([this](const edit::BlockId &block, edit::Pace) {
        // Frames go out only while online; offline edits stay in the processors.
        if (online())
            sendFactoryBlockFrame(processors, block);
    })
{
}

FactoryChange FactoryEditorModel::take(protocol::ByteView frame)
{
    return tell(decode(frame));
}

void FactoryEditorModel::edit(
    const edit::BlockId &block, const edit::BlockValue &value, edit::Pace pace)
{
    // The clip LED belongs to the whole cabinet, so editing it leaves the selected path unchanged.
    if (block.kind != FBlockClipLed)
        currentPath = block.path;
    storeFactoryBlock(processors, block, value);
    // The edited processor gets the model's group before its frame is sent.
    factoryBlockProcessor(processors, block).setGroup(group);
    sendEdit(block, pace);
    captureSlot();
    // Online the echo shows the value; polarity and mute show at once.
    const bool awaitingEcho = online() && block.kind != FBlockPolarity && block.kind != FBlockMute;
    // awaitingEcho is true only while online, and only for blocks other than polarity and mute.
    tell({factoryBlockCommand(block), block.path, block.index, awaitingEcho});
}

void FactoryEditorModel::takeBlock(const edit::BlockId &block, const edit::BlockValue &value)
{
    storeFactoryBlock(processors, block, value);
    tellAll();
}

FactoryChange FactoryEditorModel::decode(protocol::ByteView frame)
{
    const int command = protocol::frameCommand(frame);
    const int length = lengthOf(command);
    // Unknown commands, frames shorter than the listed length and frames that takesReply refuses
    // all give an empty change.
    if (length < 0 || int(frame.size()) < length || !takesReply(frame))
        return {};
    // Each value is fitted to what the controls can show before anything shows it.
    switch (command) {
    case FCmdPathMute:
        processors.mute.decode(frame);
        break;
    case FCmdMeter:
        processors.meter.decode(frame);
        break;
    case FCmdRecall: {
        FPresetParameter snap;
        snap.assign(frame);
        loadRecall(snap);
        break;
    }
    case FCmdEQ:
        processors.decode(frame);
        processors.eq.fitBand(frame[11], frame[12]);
        break;
    case FCmdCrossover: {
        processors.decode(frame);
        FXORParameter x;
        x.assign(frame);
        processors.xover.fitFilter(x.path(), x.filter());
        // Crossover reports the filter in the index place, not byte 12.
        return {command, x.path(), x.filter()};
    }
    case FCmdDelay:
    case FCmdLimiter:
        processors.decode(frame);
        break;
    default:
        processors.decode(frame);
        // Gain, polarity, limiter bypass and clip LED frames end up here and are fitted by
        // fitLevelsAndSwitches.
        fitLevelsAndSwitches(processors);
        break;
    }
    // Bytes 11 and 12 fill the change's path and index places, just as block.path and block.index
    // do in edit.
    return {command, frame[11], frame[12]};
}

void FactoryEditorModel::goOnline(protocol::Client *client)
{
    // The client is set and the processors rebound before online turns true, so sendBytes never
    // runs online without a client.
    m_client = client;
    processors.rebind(client);
    m_online = true;
}

void FactoryEditorModel::bindAddress(int l, int d, int g)
{
    line = l;
    deviceId = d;
    group = g;
    // The processors take the line byte, not the line number.
    processors.setAddress(protocol::CabinetAddress::lineByteOf(l), d);
}

void FactoryEditorModel::bindAddressAtOpening(int l, int d)
{
    // At opening, the group is taken as the device ID plus one, so device 3 gets group 4.
    bindAddress(l, d, d + 1);
    applySnapshot(currentSlot());
}

void FactoryEditorModel::requestRecall()
{
    m_read = false; // until the answer comes, what is held is not this cabinet's
    FRecallParameter recall;
    recall.setLineAddress(protocol::CabinetAddress::lineByteOf(line));
    recall.setDeviceId(deviceId);
    recall.setGroup(group);
    recall.seal();
    sendFrame(recall);
}

void FactoryEditorModel::sendFrame(const protocol::Parameter &frame)
{
    sendBytes({frame.data(), std::size_t(frame.length())});
}

void FactoryEditorModel::sendBytes(protocol::ByteView frame)
{
    // While offline, sending is skipped silently.
    if (online())
        protocol::Sender(m_client).send(frame.data(), int(frame.size()));
}

bool FactoryEditorModel::saveFile(const QString &name, QString *why)
{
    captureSlot();
    // Any non-negative result from the writer counts as saved.
    return FactoryFileOperator::write(name, currentSlot(), why) >= 0;
}

FactoryEditorModel::LoadResult FactoryEditorModel::loadFile(
    const QString &name, bool acceptUnsealed)
{
    FPresetParameter stored;
    if (FactoryFileOperator::read(name, stored) < 0)
        return LoadResult::NotAFactoryFile;
    // Unsealed is returned before anything is taken, so the model stays as it was.
    if (!acceptUnsealed && !protocol::isSealed(stored.bytes()))
        return LoadResult::Unsealed;
    // The file's settings are taken for this cabinet's own address, so they replace the held
    // values and are sent to it.
    takeSettings(stored, line, deviceId, group);
    return LoadResult::Loaded;
}

void FactoryEditorModel::takeSettings(const FPresetParameter &stored, int l, int d, int g)
{
    if (l == line && d == deviceId && g == group) {
        currentSlot() = storedFactoryFrame(
            stored, processors, protocol::CabinetAddress::lineByteOf(line), deviceId, group);
        m_read = true;
        sendFrame(currentSlot());
        tellAll();
        return;
    }
    // For another cabinet, a scratch processor set builds the frame. The frame is stored in
    // snapshots at (line, group) and sent, and the editor's own processors are left alone.
    FactoryProcessorSet other;
    FPresetParameter &slot = snapshots.at(l, g);
    slot = storedFactoryFrame(stored, other, protocol::CabinetAddress::lineByteOf(l), d, g);
    sendFrame(slot);
}

void FactoryEditorModel::applySnapshot(const FPresetParameter &snap)
{
    load(snap);
    tellAll();
}

void FactoryEditorModel::applyRecallReply(const FPresetParameter &snap)
{
    loadRecall(snap);
    tellAll();
}

void FactoryEditorModel::load(const FPresetParameter &snap)
{
    applyFactorySnapshot(snap, processors);
    fitToControls(processors);
    // A snapshot loaded this way is not read from the cabinet; loadRecall sets the flag back to
    // true afterwards.
    m_read = false;
}

void FactoryEditorModel::loadRecall(const FPresetParameter &snap)
{
    load(snap);
    captureSlot();
    // This must come after load, which has just cleared the flag.
    m_read = true;
}

void FactoryEditorModel::takePathMutes(int mute0, int mute1, int g)
{
    group = g;
    processors.mute.setMute(0, mute0);
    processors.mute.setMute(1, mute1);
    // One change is told per path, both under FCmdPathMute.
    for (int path = 0; path < 2; ++path)
        tell({FCmdPathMute, path});
}

double FactoryEditorModel::pathGainDb(int path) const
{
    // The gain index counts half-dB steps from -60.5 dB: index 121 gives 0 dB.
    return processors.gain.gain(path) * 0.5 - 60.5;
}

dsp::Curve FactoryEditorModel::composeCurve(int path) const
{
    dsp::Curve c = processors.eq.sum(path);
    const dsp::Curve &x = processors.xover.sum(path);
    const double gain = pathGainDb(path);
    // The EQ sum, the crossover sum and the flat path gain are added point by point, so the
    // crossover curve must be at least as long as the EQ curve.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] += gain + x[i];
    return c;
}

} // namespace factory

namespace factory {

// --- blocks -----------------------------------------------------------------------------------

edit::BlockValue readFactoryBlock(const FactoryProcessorSet &p, const edit::BlockId &block)
{
    // Blocks shared with the user side are answered by readSharedBlock. Only factory-only kinds
    // reach the switch, and unknown kinds give an empty value.
    if (const auto shared = edit::readSharedBlock(p, block))
        return *shared;
    const int path = block.path;
    switch (block.kind) {
    case FBlockMute:
        return {p.mute.mute(path)};
    case FBlockCompressor: {
        const LimiterSettings &l = p.limiter.settings(path);
        // Five values in the order storeFactoryBlock reads them back.
        return {l.threshold, l.ratio, l.attack, l.decay, l.level};
    }
    case FBlockLimiterBypass:
        return {p.limiterBypass.bypass(path)};
    case FBlockClipLed:
        return {p.clipLed.step()};
    default:
        return {};
    }
}

void storeFactoryBlock(
    FactoryProcessorSet &p, const edit::BlockId &block, const edit::BlockValue &v)
{
    // Shared kinds are stored by storeSharedBlock; unknown kinds are ignored.
    if (edit::storeSharedBlock(p, block, v))
        return;
    const int path = block.path;
    switch (block.kind) {
    case FBlockMute:
        p.mute.setMute(path, v[0]);
        return;
    case FBlockCompressor:
        p.limiter.setThreshold(path, v[0]);
        p.limiter.setRatio(path, v[1]);
        p.limiter.setAttack(path, v[2]);
        p.limiter.setDecay(path, v[3]);
        p.limiter.setLevel(path, v[4]);
        return;
    case FBlockLimiterBypass:
        p.limiterBypass.setBypass(path, v[0]);
        return;
    case FBlockClipLed:
        p.clipLed.setStep(v[0]);
        return;
    default:
        return;
    }
}

FProcessor &factoryBlockProcessor(FactoryProcessorSet &p, const edit::BlockId &block)
{
    if (FProcessor *shared = edit::sharedProcessor(p, block.kind))
        return *shared;
    switch (block.kind) {
    case FBlockMute:
        return p.mute;
    case FBlockCompressor:
        return p.limiter;
    case FBlockLimiterBypass:
        return p.limiterBypass;
    default:
        // Any other kind, clip LED included, maps to the clip LED processor.
        return p.clipLed;
    }
}

void sendFactoryBlockFrame(FactoryProcessorSet &p, const edit::BlockId &block)
{
    if (edit::sendSharedFrame(p, block))
        return;
    switch (block.kind) {
    case FBlockClipLed: // the whole cabinet's, then each path's
        p.clipLed.send();
        return;
    case FBlockMute:
        p.mute.send(block.path);
        return;
    case FBlockCompressor:
        p.limiter.send(block.path);
        return;
    case FBlockLimiterBypass:
        p.limiterBypass.send(block.path);
        return;
    default:
        return;
    }
}

int factoryBlockCommand(const edit::BlockId &block)
{
    // In the order of FactoryBlock.
    static constexpr int kCommands[] = {FCmdEQ, FCmdCrossover, FCmdGain, FCmdDelay, FCmdInvert,
        FCmdPathMute, FCmdLimiter, FCmdLimiterBypass, FCmdClipLed};
    // A kind outside the table gives -1.
    return block.kind >= 0 && block.kind < int(std::size(kCommands))
        ? kCommands[std::size_t(block.kind)]
        : -1;
}

int factoryBlockKey(const edit::BlockId &block)
{
    switch (block.kind) {
    case FBlockEqBand:
        // The key packs the command with the path and index, so each EQ band and each crossover
        // filter has its own key. For example, EQ path 1 band 3 is FCmdEQ*16+11. Gain and delay
        // have one key each, because their frames carry both paths.
        return FCmdEQ * 16 + block.path * 8 + block.index;
    case FBlockCrossover:
        return FCmdCrossover * 16 + block.path * 2 + block.index;
    case FBlockGain:
        return FCmdGain * 16;
    case FBlockDelay:
        return FCmdDelay * 16;
    default:
        // Other kinds get no key (-1).
        return -1;
    }
}

std::string describeFactoryBlock(
    const edit::BlockId &block, const edit::BlockValue &from, const edit::BlockValue &to)
{
    const std::string path = block.path == 0 ? "LPF " : "HPF ";
    const auto changed = [&](std::size_t field) { return from[field] != to[field]; };
    const auto onOff = [](int v) { return std::string(v ? "on" : "off"); };
    char text[64];
    switch (block.kind) {
    case FBlockEqBand: {
        std::string out = path + "EQ " + std::to_string(block.index + 1);
        static const char *const types[] = {"Peak", "Low", "High"};
        if (changed(0))
            out += std::string(" type ") + types[std::clamp(to[0], 1, 3) - 1];
        if (changed(1))
            out += " " + std::to_string(to[1]) + " Hz";
        if (changed(2)) {
            // The gain uses the EQ frame's half-dB scale from -24 dB: 52 gives +2.0 dB.
            std::snprintf(text, sizeof text, " gain %+.1f dB", to[2] * 0.5 - 24);
            out += text;
        }
        if (changed(3))
            out += " Q step " + std::to_string(to[3]);
        if (changed(4))
            out += " bypass " + onOff(to[4]);
        return out;
    }
    case FBlockCrossover: {
        // Index 0 is the high-pass filter and 1 the low-pass.
        std::string out = path + (block.index == 0 ? "High Pass" : "Low Pass");
        if (changed(0))
            out += " "
                + std::string(protocol::kCrossoverTypes[std::size_t(
                    std::clamp(to[0], 0, protocol::kCrossoverTypeCount - 1))]);
        if (changed(1))
            out += " " + std::to_string(to[1]) + " Hz";
        return out;
    }
    case FBlockGain:
        // The gain uses the same scale as pathGainDb: 125 gives +2.0 dB.
        std::snprintf(text, sizeof text, "gain %+.1f dB", to[0] * 0.5 - 60.5);
        return path + text;
    case FBlockDelay:
        // Each delay step is 0.0208 ms: 100 steps give 2.0800 ms.
        std::snprintf(text, sizeof text, "delay %.4f ms", to[0] * 0.0208);
        return path + text;
    case FBlockPolarity:
        return path + (to[0] ? "phase 180." : "phase 0.");
    case FBlockMute:
        return path + "mute " + onOff(to[0]);
    case FBlockCompressor:
        // Only the block is named; the five limiter values are not described.
        return path + "compressor";
    case FBlockLimiterBypass:
        return path + "limiter bypass " + onOff(to[0]);
    case FBlockClipLed:
        return "clip LED " + std::to_string(to[0]);
    default:
        return {};
    }
}

} // namespace factory
