#pragma once

#include "commands.h"
#include "filter_banks.h"
#include "transport.h"

#include <array>

namespace protocol {

// Per-channel integer state; an out-of-range channel is ignored on write and reads channel 0.
class ChannelValues
{
public:
    explicit ChannelValues(int initial)
        : m_v {initial, initial}
    {
    }
    int get(int channel) const { return m_v[validPath(channel) ? std::size_t(channel) : 0]; }
    void set(int channel, int value)
    {
        if (validPath(channel))
            m_v[std::size_t(channel)] = value;
    }

private:
    std::array<int, kChannels> m_v;
};

class GainProcessor : public Processor
{
public:
    void setGain(int channel, int step); // clamped 1..61
    int gain(int channel) const { return m_gain.get(channel); }
    void send(int channel);
    void decode(ByteView frame);

private:
    ChannelValues m_gain {kMaxGainStep};
    GainParameter m_frame;
};

class DelayProcessor : public Processor
{
public:
    void setDelay(int channel, int steps); // clamped 0..15000
    int delay(int channel) const { return m_delay.get(channel); }
    void send(int channel);
    void decode(ByteView frame);

private:
    ChannelValues m_delay {0};
    DelayParameter m_frame;
};

class EQProcessor : public Processor, public EqBank
{
public:
    EQProcessor()
        : EqBank(kUserEqScale)
    {
    }
    void send(int channel, int band);
    void decode(ByteView frame);

private:
    EQParameter m_frame;
};

class XOVERProcessor : public Processor, public CrossoverBank
{
public:
    void send(int channel, int filter);
    void decode(ByteView frame);

private:
    XORParameter m_frame;
};

class InvertProcessor : public Processor
{
public:
    void setPolarity(int channel, int value) { m_polarity.set(channel, value); }
    int polarity(int channel) const { return m_polarity.get(channel); }
    void send(int channel);
    void decode(ByteView frame);

private:
    ChannelValues m_polarity {0};
    InvertParameter m_frame;
};

class BypassProcessor : public Processor
{
public:
    void setCrossoverBypass(int channel, int v) { m_crossover.set(channel, v); }
    int crossoverBypass(int channel) const { return m_crossover.get(channel); }
    void setEqBypass(int channel, int v) { m_eq.set(channel, v); }
    int eqBypass(int channel) const { return m_eq.get(channel); }
    void sendCrossoverBypass(int channel);
    void sendEqBypass(int channel);
    // Command 8 or 9.
    void decode(ByteView frame);

private:
    ChannelValues m_crossover {0}, m_eq {0};
    BypassParameter m_crossoverFrame {CmdCrossoverBypass}, m_eqFrame {CmdEQBypass};
};

inline int storedAsGiven(int v)
{
    return v;
}

// One value per path, sent with its path number; `Rule` is applied to every stored value.
template<class Frame, int (*Rule)(int) = storedAsGiven> class PathValueProcessor : public Processor
{
public:
    void setValue(int path, int v) { m_value.set(path, Rule(v)); }
    int value(int path) const { return m_value.get(path); }
    void send(int path)
    {
        if (!validPath(path))
            return;
        transmit(m_frame, [&] {
            m_frame.setPath(path);
            m_frame.setValue(value(path));
            m_frame.setGroup(group());
        });
    }
    // A path other than 0 or 1 is ignored.
    void decode(ByteView frame)
    {
        Frame f;
        f.assign(frame);
        setValue(f.path(), f.value());
    }

private:
    ChannelValues m_value {0};
    Frame m_frame;
};

// Mute of one path: 0 sound on (what every playing cabinet holds), any other value muted.
class MuteProcessor : public PathValueProcessor<MteParameter>
{
public:
    void setMute(int path, int v) { setValue(path, v); }
    int mute(int path) const { return value(path); }
};

class GainMuteProcessor : public Processor
{
public:
    void setMute(int value) { m_mute = value; }
    int mute() const { return m_mute; }
    void send();
    void decode(ByteView frame);

private:
    int m_mute = 1;
    Gain_MuteParameter m_frame;
};

// The cabinet's group; the group byte of the frame is the group value itself.
class GroupProcessor : public Processor
{
public:
    void setGroupNumber(int group); // clamped 1..16
    int groupNumber() const { return m_number; }
    void send();
    void decode(ByteView frame); // unclamped

private:
    int m_number = 0;
    GroupParam m_frame;
};

class HLPFMeteProcessor
{
public:
    void decode(ByteView frame);
    int level(int path) const { return m_level.get(path); }
    int limiting(int path) const { return m_limit.get(path); }

private:
    ChannelValues m_level {0}, m_limit {0};
};

// Panel mutes of single cabinets (command 30) and whole lines (command 37).
class MIFaceMuteProce : public Processor
{
public:
    static constexpr int kLines = 5, kPositions = 13;
    MIFaceMuteProce() { m_mute.fill(1); }
    void setMute(int line, int position, int value);
    int mute(int line, int position) const;
    void sendCabinetMute(int line, int position);
    void sendLineMute(int value);

private:
    static bool valid(int line, int position)
    {
        return line >= 0 && line < kLines && position >= 0 && position < kPositions;
    }
    std::array<int, kLines * kPositions> m_mute {};
    MIFaceMuteParam m_frame;
};

// The processor set of one editor: every block of one cabinet.
struct ProcessorSet : ProcessorGroup<ProcessorSet>
{
    GainProcessor gain;
    DelayProcessor delay;
    EQProcessor eq;
    XOVERProcessor xover;
    InvertProcessor invert;
    BypassProcessor bypass;
    MuteProcessor mute;
    GainMuteProcessor cabinetMute;
    GroupProcessor group;
    HLPFMeteProcessor meter;
    MIFaceMuteProce faceMute;

    // Every member that sends.
    std::array<Processor *, 10> senders();
    // A setting frame (gain, delay, EQ, crossover, polarity, either bypass, path mute, cabinet
    // mute, group) decoded into its processor; false for any other code.
    bool decode(ByteView frame);
};

} // namespace protocol
