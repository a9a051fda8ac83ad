/*
 * Reads channel 0 of a cabinet's processors into a comparable value and turns it into a complex
 * frequency response. The snapshot overload of settingsOf applies the snapshot to a fresh
 * ProcessorSet and then reads it like a live one. TransferFunction designs its biquad sections
 * once, in its constructor. The at() method then multiplies their responses with the linear gain
 * and a delay phase.
 */
#include "transfer.h"

#include "dsp/crossover_design.h"
#include "dsp/eq_design.h"
#include "protocol/processors.h"
#include "protocol/snapshot.h"

#include <cmath>
#include <numbers>

namespace predict {

namespace {

// Member-wise comparison of every field of an EQ band.
bool sameBand(const protocol::EqBand &a, const protocol::EqBand &b)
{
    return a.type == b.type && a.frequency == b.frequency && a.gainIndex == b.gainIndex
        && a.qIndex == b.qIndex && a.bypass == b.bypass;
}

// Only the type index and the frequency are compared; a filter's third field is left out.
bool sameFilter(const protocol::CrossoverFilter &a, const protocol::CrossoverFilter &b)
{
    return a.typeIndex == b.typeIndex && a.frequency == b.frequency;
}

} // namespace

// Each band starts unbypassed at its default frequency, the default Q and the middle index of the
// user gain scale (integer division of maxGainIndex by 2).
CabinetSettings::CabinetSettings()
{
    for (int b = 0; b < protocol::EqBank::kBands; ++b)
        bands[std::size_t(b)] = {1, protocol::kDefaultBandFrequencies[std::size_t(b)],
            protocol::kUserEqScale.maxGainIndex / 2, protocol::kDefaultQIndex, 0};
}

bool CabinetSettings::operator==(const CabinetSettings &o) const
{
    // The bands are compared in order, so the same bands in another order count as different
    // settings.
    return std::equal(bands.begin(), bands.end(), o.bands.begin(), sameBand)
        && sameFilter(highPass, o.highPass) && sameFilter(lowPass, o.lowPass)
        && eqBypass == o.eqBypass && crossoverBypass == o.crossoverBypass && gainStep == o.gainStep
        && delaySteps == o.delaySteps && inverted == o.inverted;
}

CabinetSettings settingsOf(const protocol::ProcessorSet &p)
{
    CabinetSettings s;
    for (int b = 0; b < protocol::EqBank::kBands; ++b)
        s.bands[std::size_t(b)] = p.eq.band(0, b);
    s.highPass = p.xover.filter(0, protocol::CrossoverBank::kHighPass);
    s.lowPass = p.xover.filter(0, protocol::CrossoverBank::kLowPass);
    s.eqBypass = p.bypass.eqBypass(0) != 0;
    s.crossoverBypass = p.bypass.crossoverBypass(0) != 0;
    s.gainStep = p.gain.gain(0);
    s.delaySteps = p.delay.delay(0);
    s.inverted = p.invert.polarity(0) != 0;
    return s;
}

CabinetSettings settingsOf(const protocol::PresetParameter &snapshot)
{
    protocol::ProcessorSet p;
    protocol::applySnapshot(snapshot, p);
    return settingsOf(p);
}

// The gain step's dB becomes amplitude through 10^(dB/20), so -6 dB gives about 0.501, negated
// when inverted; 100 delay steps give 2.08 ms.
TransferFunction::TransferFunction(const CabinetSettings &s)
    : m_gain(std::pow(10.0, protocol::gainStepDb(s.gainStep) / 20.0) * (s.inverted ? -1 : 1))
    , m_delaySeconds(s.delaySteps * kDelayStepSeconds)
{
    // The same sections the editor draws, in the same cases.
    static const protocol::EqBank scale(protocol::kUserEqScale);
    if (!s.eqBypass) {
        for (const protocol::EqBand &b : s.bands) {
            if (b.bypass)
                continue;
            // Bands for which designEqBand returns no section add nothing to the product.
            if (const auto q = dsp::designEqBand(
                    protocol::eqGainDb(b.gainIndex), b.frequency, scale.qValue(b.qIndex), b.type))
                m_sections[m_count++] = *q;
        }
    }
    if (!s.crossoverBypass) {
        // The high-pass comes first and the low-pass second; the boolean tells crossoverSections
        // which side to design.
        for (const auto &[f, low] : {std::pair {s.highPass, false}, std::pair {s.lowPass, true}}) {
            // Kept in a variable: a span of the returned temporary would outlive it.
            const dsp::SectionList list = dsp::crossoverSections(f.typeIndex, f.frequency, low);
            for (const dsp::Biquad &q : list.span())
                m_sections[m_count++] = q;
        }
    }
}

std::complex<double> TransferFunction::at(double hz) const
{
    // The delay is a pure phase turn of -2πfτ: at 1 kHz, 1 ms turns a full circle. Each section's
    // response is then multiplied in.
    std::complex<double> h = std::polar(m_gain, -2 * std::numbers::pi * hz * m_delaySeconds);
    for (std::size_t i = 0; i < m_count; ++i)
        h *= dsp::responseAt(m_sections[i], hz);
    return h;
}

} // namespace predict
