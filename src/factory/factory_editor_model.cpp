#include "factory_editor_model.h"

#include "factory_values.h"

namespace factory {

namespace {

// Frame lengths of the factory codes the editor decodes.
int lengthOf(int command)
{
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

FactoryChange FactoryEditorModel::take(protocol::ByteView frame)
{
    const int command = protocol::frameCommand(frame);
    const int length = lengthOf(command);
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
        applyRecallReply(snap);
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
        return {command, x.path(), x.filter()};
    }
    case FCmdDelay:
    case FCmdLimiter:
        processors.decode(frame);
        break;
    default:
        processors.decode(frame);
        fitLevelsAndSwitches(processors);
        break;
    }
    return {command, frame[11], frame[12]};
}

void FactoryEditorModel::goOnline(protocol::Client *client)
{
    m_client = client;
    processors.rebind(client);
    m_online = true;
}

void FactoryEditorModel::bindAddress(int l, int d, int g)
{
    line = l;
    deviceId = d;
    group = g;
    processors.setAddress(l * 16, d);
}

void FactoryEditorModel::bindAddressAtOpening(int l, int d)
{
    bindAddress(l, d, d + 1);
    applySnapshot(currentSlot());
}

void FactoryEditorModel::requestRecall()
{
    m_read = false; // until the answer comes, what is held is not this cabinet's
    FRecallParameter recall;
    recall.setLineAddress(line * 16);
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
    if (online())
        protocol::Sender(m_client).send(frame.data(), int(frame.size()));
}

bool FactoryEditorModel::saveFile(const QString &name, QString *why)
{
    captureSlot();
    return FactoryFileOperator::write(name, currentSlot(), why) >= 0;
}

FactoryEditorModel::LoadResult FactoryEditorModel::loadFile(
    const QString &name, bool acceptUnsealed)
{
    FPresetParameter stored;
    if (FactoryFileOperator::read(name, stored) < 0)
        return LoadResult::NotAFactoryFile;
    if (!acceptUnsealed && !protocol::isSealed(stored.bytes()))
        return LoadResult::Unsealed;
    currentSlot() = storedFactoryFrame(stored, processors, line * 16, deviceId, group);
    m_read = true;
    sendFrame(currentSlot());
    return LoadResult::Loaded;
}

void FactoryEditorModel::applySnapshot(const FPresetParameter &snap)
{
    applyFactorySnapshot(snap, processors);
    fitToControls(processors);
    m_read = false;
}

void FactoryEditorModel::applyRecallReply(const FPresetParameter &snap)
{
    applySnapshot(snap);
    captureSlot();
    m_read = true;
}

bool FactoryEditorModel::takeHandedOverMutes()
{
    const auto handed = protocol::XCoreData::instance().take();
    if (!handed)
        return false;
    group = handed->group;
    processors.mute.setMute(0, handed->mute0);
    processors.mute.setMute(1, handed->mute1);
    return true;
}

double FactoryEditorModel::pathGainDb(int path) const
{
    return processors.gain.gain(path) * 0.5 - 60.5;
}

dsp::Curve FactoryEditorModel::composeCurve(int path) const
{
    dsp::Curve c = processors.eq.sum(path);
    const dsp::Curve &x = processors.xover.sum(path);
    const double gain = pathGainDb(path);
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] += gain + x[i];
    return c;
}

} // namespace factory
