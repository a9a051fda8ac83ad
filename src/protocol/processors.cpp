/*
 * Each processor keeps the values of one block of a cabinet. send fills its own frame inside
 * transmit, and decode copies a received frame into a fresh frame object and stores what it reads.
 * Decoded values always land in channel 0. ProcessorSet::decode picks the processor from the
 * frame's command code, and senders lists every member that can transmit.
 */
#include "processors.h"

#include <algorithm>

namespace protocol {

namespace {

// A received frame copied into a fresh object of its class.
template<class Frame, class... Args> Frame decoded(ByteView received, Args... args)
{
    // Using a fresh object means bytes beyond a short received frame keep the constructor's
    // defaults rather than an earlier frame's contents.
    Frame f(args...);
    f.assign(received);
    return f;
}

} // namespace

void GainProcessor::setGain(int channel, int step)
{
    // A step of 0 becomes 1, and anything above kMaxGainStep becomes kMaxGainStep.
    m_gain.set(channel, std::clamp(step, 1, kMaxGainStep));
}

void GainProcessor::send(int channel)
{
    transmit(m_frame, [&] {
        m_frame.setGain(gain(channel));
        m_frame.setGroup(group());
    });
}

void GainProcessor::decode(ByteView frame)
{
    // This stores the decoded gain without the clamp in setGain. The delay decoder, by contrast,
    // goes through setDelay and is clamped.
    m_gain.set(0, decoded<GainParameter>(frame).gain());
}

void DelayProcessor::setDelay(int channel, int steps)
{
    m_delay.set(channel, std::clamp(steps, 0, kMaxDelaySteps));
}

void DelayProcessor::send(int channel)
{
    transmit(m_frame, [&] {
        m_frame.setDelay(delay(channel));
        m_frame.setGroup(group());
    });
}

void DelayProcessor::decode(ByteView frame)
{
    setDelay(0, decoded<DelayParameter>(frame).delay());
}

void EQProcessor::send(int channel, int b)
{
    if (!validBand(channel, b))
        return;
    transmit(m_frame, [&] {
        writeBand(channel, b, m_frame);
        m_frame.setGroup(group());
    });
}

void EQProcessor::decode(ByteView frame)
{
    const auto f = decoded<EQParameter>(frame);
    const int b = f.band();
    // A band at or past kBands is dropped rather than written into the bank.
    if (b >= kBands)
        return;
    readBand(0, b, f);
}

void XOVERProcessor::send(int channel, int f)
{
    if (!validFilter(channel, f))
        return;
    transmit(m_frame, [&] {
        const CrossoverFilter &x = filter(channel, f);
        m_frame.setFilter(f);
        m_frame.setTypeIndex(x.typeIndex);
        m_frame.setFrequency(x.frequency);
        m_frame.setFlag(x.flag);
        m_frame.setGroup(group());
    });
}

void XOVERProcessor::decode(ByteView frame)
{
    const auto x = decoded<XORParameter>(frame);
    const int f = x.filter();
    setTypeIndex(0, f, x.typeIndex());
    setFrequency(0, f, x.frequency());
    setFlag(0, f, x.flag());
    // recompute runs only after type, frequency and flag are all stored, so it sees the new filter
    // as a whole.
    recompute(0, f);
}

void InvertProcessor::send(int channel)
{
    transmit(m_frame, [&] {
        m_frame.setPolarity(polarity(channel));
        m_frame.setGroup(group());
    });
}

void InvertProcessor::decode(ByteView frame)
{
    m_polarity.set(0, decoded<InvertParameter>(frame).polarity());
}

void BypassProcessor::sendCrossoverBypass(int channel)
{
    transmit(m_crossoverFrame, [&] {
        m_crossoverFrame.setBypass(crossoverBypass(channel));
        m_crossoverFrame.setGroup(group());
    });
}

void BypassProcessor::sendEqBypass(int channel)
{
    transmit(m_eqFrame, [&] {
        m_eqFrame.setBypass(eqBypass(channel));
        m_eqFrame.setGroup(group());
    });
}

void BypassProcessor::decode(ByteView frame)
{
    // The command is read first because the bypass frame class is built for one command. A code
    // other than the two bypass commands decodes but is discarded.
    const int command = frameCommand(frame);
    const int value = decoded<BypassParameter>(frame, command).bypass();
    if (command == CmdCrossoverBypass)
        m_crossover.set(0, value);
    else if (command == CmdEQBypass)
        m_eq.set(0, value);
}

void GainMuteProcessor::send()
{
    transmit(m_frame, [&] {
        m_frame.setMute(m_mute);
        m_frame.setGroup(group());
    });
}

void GainMuteProcessor::decode(ByteView frame)
{
    m_mute = decoded<Gain_MuteParameter>(frame).mute();
}

void GroupProcessor::setGroupNumber(int group)
{
    // Group 0 or a negative group is sent as 1, and anything above 16 is sent as 16.
    m_number = std::clamp(group, 1, 16);
}

void GroupProcessor::send()
{
    transmit(m_frame, [&] { m_frame.setGroup(m_number); });
}

void GroupProcessor::decode(ByteView frame)
{
    m_number = decoded<GroupParam>(frame).group();
}

void HLPFMeteProcessor::decode(ByteView frame)
{
    const auto f = decoded<HLPMteParameter>(frame);
    for (int path = 0; path < kChannels; ++path) {
        m_level.set(path, f.level(path));
        m_limit.set(path, f.limiting(path));
    }
}

void MIFaceMuteProce::setMute(int line, int position, int value)
{
    if (valid(line, position))
        m_mute[std::size_t(line * kPositions + position)] = value;
}

int MIFaceMuteProce::mute(int line, int position) const
{
    // An invalid cabinet reads as 1, the same value the constructor gives every cabinet.
    return valid(line, position) ? m_mute[std::size_t(line * kPositions + position)] : 1;
}

void MIFaceMuteProce::sendCabinetMute(int line, int position)
{
    transmit(m_frame, [&] {
        // Both mute kinds share m_frame, so each send sets its command again.
        m_frame.setCommand(CmdPanelMute);
        m_frame.setMute(mute(line, position));
        m_frame.setGroup(group());
    });
}

void MIFaceMuteProce::sendLineMute(int value)
{
    transmit(m_frame, [&] {
        m_frame.setCommand(CmdLineMute);
        m_frame.setMute(value);
        // The line mute puts 1 in byte 12 and sends no group.
        m_frame.setByte(12, 1);
    });
}

bool ProcessorSet::decode(ByteView frame)
{
    // Neither faceMute nor meter is reached here; any other code returns false and leaves every
    // processor unchanged.
    switch (frameCommand(frame)) {
    case CmdGain:
        gain.decode(frame);
        return true;
    case CmdDelay:
        delay.decode(frame);
        return true;
    case CmdEQ:
        eq.decode(frame);
        return true;
    case CmdCrossover:
        xover.decode(frame);
        return true;
    case CmdInvert:
        invert.decode(frame);
        return true;
    case CmdCrossoverBypass:
    case CmdEQBypass:
        bypass.decode(frame);
        return true;
    case CmdPathMute:
        mute.decode(frame);
        return true;
    case CmdCabinetMute:
        cabinetMute.decode(frame);
        return true;
    case CmdGroup:
        group.decode(frame);
        return true;
    default:
        return false;
    }
}

std::array<Processor *, 10> ProcessorSet::senders()
{
    // meter is left out because HLPFMeteProcessor does not derive from Processor, which leaves 10
    // of the 11 members.
    return {&gain, &delay, &eq, &xover, &invert, &bypass, &mute, &cabinetMute, &group, &faceMute};
}

} // namespace protocol
