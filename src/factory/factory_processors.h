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

class FGainProcessor : public FProcessor
{
public:
    FGainProcessor() { setGroup(1); }
    void setGain(int path, int step); // clamped 1..141
    int gain(int path) const { return m_gain.get(path); }
    void send(); // both paths
    void decode(ByteView frame); // stored as received

private:
    ChannelValues m_gain {kFactoryZeroGainStep};
    FGainParameter m_frame;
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

class FInvertProcessor : public FProcessor
{
public:
    void setPolarity(int path, int v) { m_polarity.set(path, v); }
    int polarity(int path) const { return m_polarity.get(path); }
    void send(); // both paths
    void decode(ByteView frame);

private:
    ChannelValues m_polarity {0};
    FInvertParameter m_frame;
};

class FMuteProcessor : public FProcessor
{
public:
    void setMute(int path, int v) { m_mute.set(path, v == 0 || v == 1 ? v : 0); }
    int mute(int path) const { return m_mute.get(path); }
    void send(int path);
    void decode(ByteView frame);

private:
    ChannelValues m_mute {0};
    FMteParameter m_frame;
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

class LimiterBypassProce : public FProcessor
{
public:
    void setBypass(int path, int v) { m_bypass.set(path, v); }
    int bypass(int path) const { return m_bypass.get(path); }
    void send(int path);
    void decode(ByteView frame);

private:
    ChannelValues m_bypass {0};
    LimiterBypassParam m_frame;
};

class ClickLedProcessor : public FProcessor
{
public:
    void setStep(int s) { m_step = s; } // stored unclamped
    int step() const { return m_step; }
    void send();
    void decode(ByteView frame);

private:
    int m_step = 0;
    ClickLEDParameter m_frame;
};

// Every factory block of one cabinet.
struct FactoryProcessorSet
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

    void rebind(FClient *client);
    void setGroup(int group);
    void setAddress(int lineAddress, int deviceId);

private:
    std::array<FProcessor *, 12> senders();
};

} // namespace factory
