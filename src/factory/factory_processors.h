#pragma once

#include "factory_frames.h"
#include "protocol/processors.h"

namespace factory {

using protocol::ChannelValues;
using protocol::validPath;

// The factory side speaks through the same transport as the user side.
using FClient = protocol::Client;
using FSender = protocol::Sender;
using FProcessor = protocol::Processor;

// Blocks whose factory twins behave exactly like the user-side ones.
using FGroupProcessor = protocol::GroupProcessor;
using FBypassProcessor = protocol::BypassProcessor;
using FGainMuteProcessor = protocol::GainMuteProcessor;
using FHLPFMuteProcessor = protocol::HLPFMeteProcessor;

// Blocks whose frame always carries both paths side by side, whichever changed.
template<class Frame> class PathPairProcessor : public FProcessor
{
public:
    explicit PathPairProcessor(int initial)
        : m_value(initial)
    {
    }
    void send()
    {
        transmit(m_frame, [&] {
            m_frame.setValue(0, m_value.get(0));
            m_frame.setValue(1, m_value.get(1));
            m_frame.setGroup(group());
        });
    }
    // Both values are stored as received.
    void decode(ByteView frame)
    {
        Frame f;
        f.assign(frame);
        m_value.set(0, f.value(0));
        m_value.set(1, f.value(1));
    }

protected:
    ChannelValues m_value;

private:
    Frame m_frame;
};

class FGainProcessor : public PathPairProcessor<FGainParameter>
{
public:
    FGainProcessor()
        : PathPairProcessor(kFactoryZeroGainStep)
    {
        setGroup(1);
    }
    void setGain(int path, int step); // clamped 1..141
    int gain(int path) const { return m_value.get(path); }
};

class FDelayProcessor : public FProcessor
{
public:
    void setDelay(int path, int steps); // clamped 0..600
    int delay(int path) const { return m_delay.get(path); }
    void send(); // both paths, then the trace line
    void decode(ByteView frame);

private:
    ChannelValues m_delay {0};
    FDelayParameter m_frame;
};

class FEQProcessor : public FProcessor, public protocol::EqBank
{
public:
    FEQProcessor()
        : EqBank(protocol::kFactoryEqScale)
    {
    }
    void send(int path, int band);
    void decode(ByteView frame);

private:
    FEQParameter m_frame;
};

class FXOVERProcessor : public FProcessor, public protocol::CrossoverBank
{
public:
    void send(int path, int filter);
    void decode(ByteView frame);

private:
    FXORParameter m_frame;
};

class FInvertProcessor : public PathPairProcessor<FInvertParameter>
{
public:
    FInvertProcessor()
        : PathPairProcessor(0)
    {
    }
    void setPolarity(int path, int v) { m_value.set(path, v); }
    int polarity(int path) const { return m_value.get(path); }
};

// A mute value other than 0 or 1 is stored as 0.
inline int zeroOrOne(int v)
{
    return v == 0 || v == 1 ? v : 0;
}

class FMuteProcessor : public protocol::PathValueProcessor<FMteParameter, zeroOrOne>
{
public:
    void setMute(int path, int v) { setValue(path, v); }
    int mute(int path) const { return value(path); }
};

// Compressor/limiter steps of one path.
struct LimiterSettings
{
    int threshold = 80, ratio = 0, attack = 0, decay = 0, level = 20;
};

class LimiterProcessor : public FProcessor
{
public:
    static constexpr int kMaxThreshold = 92, kMaxRatio = 22, kMaxAttack = 29, kMaxDecay = 34,
                         kMaxLevel = 40;
    void setThreshold(int path, int s);
    void setRatio(int path, int s);
    void setAttack(int path, int s);
    void setDecay(int path, int s);
    void setLevel(int path, int s);
    const LimiterSettings &settings(int path) const { return m_paths[validPath(path) ? path : 0]; }
    void send(int path);
    void decode(ByteView frame);

private:
    template<class F> void update(int path, F change)
    {
        if (validPath(path))
            change(m_paths[path]);
    }
    LimiterSettings m_paths[2];
    LimiterParameter m_frame;
};

class LimiterBypassProce : public protocol::PathValueProcessor<LimiterBypassParam>
{
public:
    void setBypass(int path, int v) { setValue(path, v); }
    int bypass(int path) const { return value(path); }
};

class ClickLedProcessor : public FProcessor
{
public:
    static constexpr int kMaxStep = 40; // the threshold's up-down runs 0..40
    void setStep(int s) { m_step = s; } // stored unclamped
    int step() const { return m_step; }
    void send();
    void decode(ByteView frame);

private:
    int m_step = 0;
    ClickLEDParameter m_frame;
};

// Every factory block of one cabinet.
struct FactoryProcessorSet : protocol::ProcessorGroup<FactoryProcessorSet>
{
    FEQProcessor eq;
    FXOVERProcessor xover;
    FDelayProcessor delay;
    FInvertProcessor invert;
    FMuteProcessor mute;
    FGainProcessor gain;
    FHLPFMuteProcessor meter;
    LimiterProcessor limiter;
    LimiterBypassProce limiterBypass;
    ClickLedProcessor clipLed;
    FBypassProcessor bypass;
    FGainMuteProcessor cabinetMute;
    FGroupProcessor group;

    // Every member that sends.
    std::array<FProcessor *, 12> senders();
    // A factory setting frame (gain, delay, EQ, crossover, limiter, polarity, limiter bypass,
    // clip LED) decoded into its processor; false for any other code.
    bool decode(ByteView frame);
};

} // namespace factory
