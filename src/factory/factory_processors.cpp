/*
 * Implements the factory processors' setters, frame encoding and frame decoding, plus the
 * dispatcher that hands a received frame to its processor. Each send here fills the member frame
 * inside transmit's callback and stamps the group last. Decoders parse the bytes into a fresh
 * frame object. Delay and limiter values go back through their clamping setters, EQ and crossover
 * frames with an invalid path are dropped, and the clip LED step is stored as received.
 */
#include "factory_processors.h"

#include <algorithm>

namespace factory {

namespace {

// A default-constructed frame is filled from the received bytes and returned by value.
template<class Frame> Frame decoded(ByteView received)
{
    Frame f;
    f.assign(received);
    return f;
}

} // namespace

void FGainProcessor::setGain(int path, int step)
{
    // Out-of-range steps are pulled to the nearest bound: 0 becomes 1, and anything above the
    // maximum becomes kMaxFactoryGainStep.
    m_value.set(path, std::clamp(step, 1, kMaxFactoryGainStep));
}

void FDelayProcessor::setDelay(int path, int steps)
{
    m_delay.set(path, std::clamp(steps, 0, kMaxFactoryDelay));
}

void FDelayProcessor::send()
{
    // Both paths always go out together. The trace line is written only when transmit reports
    // success.
    const bool sent = transmit(m_frame, [&] {
        m_frame.setDelay(0, delay(0));
        m_frame.setDelay(1, delay(1));
        m_frame.setGroup(group());
    });
    if (sent)
        m_frame.trace();
}

// Received delays pass through setDelay, so a negative value is stored as 0.
void FDelayProcessor::decode(ByteView frame)
{
    const auto f = decoded<FDelayParameter>(frame);
    setDelay(0, f.delay(0));
    setDelay(1, f.delay(1));
}

void FEQProcessor::send(int path, int b)
{
    // An invalid path or band sends nothing.
    if (!validBand(path, b))
        return;
    transmit(m_frame, [&] {
        m_frame.setPath(path);
        writeBand(path, b, m_frame);
        m_frame.setGroup(group());
    });
}

void FEQProcessor::decode(ByteView frame)
{
    const auto f = decoded<FEQParameter>(frame);
    const int path = f.path(), b = f.band();
    if (!validBand(path, b))
        return;
    readBand(path, b, f);
}

void FXOVERProcessor::send(int path, int f)
{
    if (!validFilter(path, f))
        return;
    transmit(m_frame, [&] {
        const protocol::CrossoverFilter &x = filter(path, f);
        m_frame.setPath(path);
        m_frame.setFilter(f);
        m_frame.setTypeIndex(x.typeIndex);
        m_frame.setFrequency(x.frequency);
        m_frame.setGroup(group());
    });
}

void FXOVERProcessor::decode(ByteView frame)
{
    const auto x = decoded<FXORParameter>(frame);
    const int path = x.path(), f = x.filter();
    // Only the path is checked here; the filter index goes to the setters as received.
    if (!validPath(path))
        return;
    setTypeIndex(path, f, x.typeIndex());
    setFrequency(path, f, x.frequency());
    // The recompute runs after both the type and the frequency are set, so it sees the pair
    // together.
    recompute(path, f);
}

void LimiterProcessor::setThreshold(int path, int s)
{
    update(path, [s](LimiterSettings &l) { l.threshold = std::clamp(s, 0, kMaxThreshold); });
}

void LimiterProcessor::setRatio(int path, int s)
{
    update(path, [s](LimiterSettings &l) { l.ratio = std::clamp(s, 0, kMaxRatio); });
}

void LimiterProcessor::setAttack(int path, int s)
{
    update(path, [s](LimiterSettings &l) { l.attack = std::clamp(s, 0, kMaxAttack); });
}

void LimiterProcessor::setDecay(int path, int s)
{
    update(path, [s](LimiterSettings &l) { l.decay = std::clamp(s, 0, kMaxDecay); });
}

void LimiterProcessor::setLevel(int path, int s)
{
    update(path, [s](LimiterSettings &l) { l.level = std::clamp(s, 0, kMaxLevel); });
}

void LimiterProcessor::send(int path)
{
    if (!validPath(path))
        return;
    transmit(m_frame, [&] {
        const LimiterSettings &l = settings(path);
        m_frame.setPath(path);
        m_frame.setThreshold(l.threshold);
        m_frame.setRatio(l.ratio);
        m_frame.setAttack(l.attack);
        m_frame.setDecay(l.decay);
        m_frame.setLevel(l.level);
        m_frame.setGroup(group());
    });
}

// Each value is clamped by its setter; for example, a received threshold of 100 is stored as
// kMaxThreshold (92).
void LimiterProcessor::decode(ByteView frame)
{
    const auto f = decoded<LimiterParameter>(frame);
    const int path = f.path();
    if (!validPath(path))
        return;
    setThreshold(path, f.threshold());
    setRatio(path, f.ratio());
    setAttack(path, f.attack());
    setDecay(path, f.decay());
    setLevel(path, f.level());
}

void ClickLedProcessor::send()
{
    transmit(m_frame, [&] {
        m_frame.setStep(m_step);
        m_frame.setGroup(group());
    });
}

void ClickLedProcessor::decode(ByteView frame)
{
    // Stored without clamping; fitLevelsAndSwitches clamps it into 0..kMaxStep later.
    m_step = decoded<ClickLEDParameter>(frame).step();
}

bool FactoryProcessorSet::decode(ByteView frame)
{
    // Dispatch uses the frame's command code. Mute, meter, bypass, cabinet mute and group frames
    // fall to the default branch and return false.
    switch (protocol::frameCommand(frame)) {
    case FCmdGain:
        gain.decode(frame);
        return true;
    case FCmdDelay:
        delay.decode(frame);
        return true;
    case FCmdEQ:
        eq.decode(frame);
        return true;
    case FCmdCrossover:
        xover.decode(frame);
        return true;
    case FCmdLimiter:
        limiter.decode(frame);
        return true;
    case FCmdInvert:
        invert.decode(frame);
        return true;
    case FCmdLimiterBypass:
        limiterBypass.decode(frame);
        return true;
    case FCmdClipLed:
        clipLed.decode(frame);
        return true;
    default:
        return false;
    }
}

std::array<FProcessor *, 12> FactoryProcessorSet::senders()
{
    // Every member except meter, in a fixed order from eq to group.
    return {&eq, &xover, &delay, &invert, &mute, &gain, &limiter, &limiterBypass, &clipLed, &bypass,
        &cabinetMute, &group};
}

} // namespace factory
