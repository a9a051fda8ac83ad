/*
 * Keeps the EQ and crossover settings of every channel, each with a magnitude curve on the shared
 * frequency grid and a per-channel sum curve for drawing. The setters only store a clamped value
 * and never touch a curve, so a caller must follow them with recompute or recomputeAll before
 * reading bandCurve, filterCurve or sum. Each bank keeps its curves in one vector: the per-band or
 * per-filter curves come first, indexed channel-major, and the channel sums follow them. A bad
 * channel, band or filter is ignored by writers and reads slot 0.
 */
#include "filter_banks.h"

#include "commands.h"
#include "dsp/my_fft.h"
#include "transport.h"

#include <algorithm>
#include <array>
#include <utility>

namespace protocol {

int clampFrequency(int hz)
{
    // Every frequency written by either bank passes through here, so stored values never leave
    // kMinFrequency..kMaxFrequency.
    return std::clamp(hz, kMinFrequency, kMaxFrequency);
}

EqBank::EqBank(EqScale scale)
    : m_scale(scale)
    , m_curves(kChannels * kBands + kChannels, dsp::Curve {})
{
    // The curves stay zeroed here and are not computed; the first recompute or recomputeAll fills
    // them.
    for (int c = 0; c < kChannels; ++c)
        resetChannel(c);
}

bool EqBank::validBand(int channel, int band)
{
    return validPath(channel) && band >= 0 && band < kBands;
}

const EqBand &EqBank::band(int channel, int band) const
{
    // Falling back to slot 0 keeps the returned reference valid on bad input instead of failing.
    if (!validBand(channel, band))
        return m_bands[0];
    return m_bands[std::size_t(channel * kBands + band)];
}

void EqBank::setType(int c, int b, int type)
{
    if (validBand(c, b))
        at(c, b).type = type;
}

void EqBank::setFrequency(int c, int b, int hz)
{
    if (validBand(c, b))
        at(c, b).frequency = clampFrequency(hz);
}

void EqBank::setGainIndex(int c, int b, int index)
{
    if (validBand(c, b))
        at(c, b).gainIndex = std::clamp(index, 0, m_scale.maxGainIndex);
}

void EqBank::setQIndex(int c, int b, int index)
{
    if (validBand(c, b))
        at(c, b).qIndex = std::clamp(index, 0, m_scale.qCount - 1);
}

void EqBank::setBypass(int c, int b, int bypass)
{
    if (validBand(c, b))
        at(c, b).bypass = bypass;
}

void EqBank::fitBand(int c, int b)
{
    if (!validBand(c, b))
        return;
    EqBand &e = at(c, b);
    // Keeps the old values so that a band which already fits costs no curve rebuild.
    const EqBand before = e;
    e.type = std::clamp(e.type, kFirstEqType, kLastEqType);
    e.bypass = switchValue(e.bypass);
    // For example, a stored bypass of 5 becomes 1 and type 0 becomes 1, so the band is recomputed.
    // Type 2 with bypass 0 is left untouched.
    if (e.type != before.type || e.bypass != before.bypass)
        recompute(c, b);
}

double EqBank::qValue(int qIndex) const
{
    // The table holds Q in hundredths, so an entry of 210 gives Q 2.10. An index outside the
    // scale's range reads the nearest end of the table.
    return kQHundredths[std::size_t(std::clamp(qIndex, 0, m_scale.qCount - 1))] * 0.01;
}

dsp::Curve &EqBank::curveAt(int c, int b)
{
    return m_curves[std::size_t(c * kBands + b)];
}

const dsp::Curve &EqBank::bandCurve(int c, int b) const
{
    if (!validBand(c, b))
        return m_curves[0];
    return m_curves[std::size_t(c * kBands + b)];
}

const dsp::Curve &EqBank::sum(int c) const
{
    // Sums sit after all kChannels * kBands band curves; with 2 channels of 8 bands, channel 1's
    // sum is slot 17.
    return m_curves[std::size_t(kChannels * kBands + (validPath(c) ? c : 0))];
}

void EqBank::rebuildSum(int c)
{
    dsp::Curve &total = m_curves[std::size_t(kChannels * kBands + c)];
    // One pass over the grid, adding the bands in order at each point.
    [&]<std::size_t... B>(std::index_sequence<B...>)
    {
        // The fold expands to bands[0][s] + bands[1][s] + ... + bands[7][s], always in the same
        // order, so the same band curves give the same floating-point total.
        const std::array<const double *, kBands> bands {curveAt(c, int(B)).data()...};
        for (std::size_t s = 0; s < dsp::kGridPoints; ++s)
            total[s] = (... + bands[B][s]);
    }
    (std::make_index_sequence<kBands>());
}

void EqBank::computeBand(int c, int b)
{
    const EqBand &e = at(c, b);
    dsp::Curve &curve = curveAt(c, b);
    // A bypassed band becomes all zeros, so it adds nothing to the channel sum.
    if (e.bypass)
        curve.fill(0.0);
    else
        dsp::MyFFT::band(gainDb(e.gainIndex), e.frequency, qValue(e.qIndex), e.type, curve);
}

void EqBank::recompute(int c, int b)
{
    if (!validBand(c, b))
        return;
    computeBand(c, b);
    // The sum is rebuilt from all eight curves, so the other bands' curves must already be
    // current.
    rebuildSum(c);
}

void EqBank::recomputeAll(int c)
{
    if (!validPath(c))
        return;
    for (int b = 0; b < kBands; ++b)
        computeBand(c, b);
    // The sum is built once after all bands are computed, rather than once per band.
    rebuildSum(c);
}

void EqBank::resetChannel(int c)
{
    if (!validPath(c))
        return;
    for (int b = 0; b < kBands; ++b) {
        // The defaults are peak type, the band's default frequency, the scale's 0 dB index (24 on
        // the user scale), the default Q index, and not bypassed.
        at(c, b) = EqBand {
            1, kDefaultBandFrequencies[std::size_t(b)], zeroGainIndex(), kDefaultQIndex, 0};
        curveAt(c, b).fill(0.0);
    }
    m_curves[std::size_t(kChannels * kBands + c)].fill(0.0);
}

CrossoverBank::CrossoverBank()
    : m_curves(kChannels * 2 + kChannels, dsp::Curve {})
{
    for (int c = 0; c < kChannels; ++c)
        resetChannel(c);
}

bool CrossoverBank::validFilter(int channel, int filter)
{
    // Only 0 (high-pass) and 1 (low-pass) are filters, so a channel has two slots, at c * 2 and c
    // * 2 + 1.
    return validPath(channel) && (filter == kHighPass || filter == kLowPass);
}

const CrossoverFilter &CrossoverBank::filter(int c, int f) const
{
    return validFilter(c, f) ? m_filters[std::size_t(c * 2 + f)] : m_filters[0];
}

void CrossoverBank::setTypeIndex(int c, int f, int index)
{
    // The index is not checked against the type list here; fitFilter does that.
    if (validFilter(c, f))
        at(c, f).typeIndex = index;
}

void CrossoverBank::setFrequency(int c, int f, int hz)
{
    if (validFilter(c, f))
        at(c, f).frequency = clampFrequency(hz);
}

void CrossoverBank::setFlag(int c, int f, int flag)
{
    if (validFilter(c, f))
        at(c, f).flag = flag;
}

void CrossoverBank::fitFilter(int c, int f)
{
    if (!validFilter(c, f))
        return;
    CrossoverFilter &x = at(c, f);
    // An index of 25, for example, becomes kCrossoverTypeCount - 1 and triggers a rebuild. An
    // index already in range returns without any work.
    const int fitted = std::clamp(x.typeIndex, 0, kCrossoverTypeCount - 1);
    if (fitted == x.typeIndex)
        return;
    x.typeIndex = fitted;
    recompute(c, f);
}

const dsp::Curve &CrossoverBank::filterCurve(int c, int f) const
{
    return validFilter(c, f) ? m_curves[std::size_t(c * 2 + f)] : m_curves[0];
}

const dsp::Curve &CrossoverBank::sum(int c) const
{
    // The sums follow the 2 * kChannels filter curves, at slots 4 and 5 for two channels.
    return m_curves[std::size_t(kChannels * 2 + (validPath(c) ? c : 0))];
}

void CrossoverBank::recompute(int c, int f)
{
    if (!validFilter(c, f))
        return;
    const CrossoverFilter &x = at(c, f);
    dsp::MyFFT::crossover(
        x.typeIndex, x.frequency, f == kLowPass, m_curves[std::size_t(c * 2 + f)]);
    const dsp::Curve &hp = m_curves[std::size_t(c * 2)];
    const dsp::Curve &lp = m_curves[std::size_t(c * 2 + 1)];
    dsp::Curve &total = m_curves[std::size_t(kChannels * 2 + c)];
    // The sum always adds both filters, so the other filter's curve must already be current or it
    // is taken as it stands.
    for (std::size_t s = 0; s < dsp::kGridPoints; ++s)
        total[s] = hp[s] + lp[s];
}

void CrossoverBank::recomputeAll(int c)
{
    recompute(c, kHighPass);
    // The sum is written twice; only the second pass sees both new curves.
    recompute(c, kLowPass);
}

void CrossoverBank::resetChannel(int c)
{
    if (!validPath(c))
        return;
    // Type index 0 and flag 0, at the default corner frequency for each side.
    at(c, kHighPass) = {0, kDefaultHighPassHz, 0};
    at(c, kLowPass) = {0, kDefaultLowPassHz, 0};
    for (int f = 0; f < 2; ++f)
        m_curves[std::size_t(c * 2 + f)].fill(0.0);
    m_curves[std::size_t(kChannels * 2 + c)].fill(0.0);
}

} // namespace protocol
