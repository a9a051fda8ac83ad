#include "editor_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

EditorModel::EditorModel() = default;

void EditorModel::bind(protocol::Client *client)
{
    m_client = client;
    processors.rebind(client);
}

void EditorModel::sendFrame(protocol::Parameter &frame)
{
    if (!connected())
        return;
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
    if (!connected())
        return;
    m_poll.setTarget(pollLineAddress, pollDeviceId);
    sendFrame(m_poll);
    ++unansweredPolls;
}

void EditorModel::SendData(int lineAddress, int target, int g, int current)
{
    deviceId = target;
    line = lineAddress / 16;
    group = g;
    if (pushPending) {
        ownPushPending = true;
        protocol::PresetParameter &snap = snapshots.at(line, g);
        snap.setLineAddress(lineAddress);
        snap.setDeviceId(target);
        snap.setGroupByte(g);
        sendFrame(snap);
        pushPending = false;
    }
    if (sendRecall) {
        protocol::RecallParameter recall;
        recall.setLineAddress(lineAddress);
        recall.setDeviceId(target);
        recall.setGroup(g);
        sendFrame(recall);
        sendRecall = false;
    }
    processors.setAddress(lineAddress, target);
    // The group frame goes to the cabinet being edited, not to the group's last one.
    processors.group.setAddress(lineAddress, current);
}

void EditorModel::applyGroupSnapshot(int l, int g)
{
    protocol::applySnapshot(snapshots.at(l, g), processors);
}

void EditorModel::refreshSnapshot()
{
    protocol::fillSnapshot(snapshots.at(line, group), processors);
}

dsp::Curve EditorModel::composeCurve(int channel) const
{
    const double g = gainDb();
    const bool eqOff = processors.bypass.eqBypass(channel) != 0;
    const bool xoverOff = processors.bypass.crossoverBypass(channel) != 0;
    const dsp::Curve &eq = processors.eq.sum(channel);
    const dsp::Curve &x = processors.xover.sum(channel);
    dsp::Curve out;
    for (std::size_t s = 0; s < dsp::kGridPoints; ++s)
        out[s] = g + (eqOff ? 0.0 : eq[s]) + (xoverOff ? 0.0 : x[s]);
    return out;
}

double EditorModel::bandHandleDb(int band) const
{
    return gainDb() + protocol::eqGainDb(processors.eq.band(0, band).gainIndex);
}

std::string delayText(int steps, int unit)
{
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
    const int command = protocol::frameCommand(frame);
    switch (command) {
    case protocol::CmdEQ:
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
