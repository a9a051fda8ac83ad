#pragma once

#include "dsp/biquad.h"
#include "protocol/filter_banks.h"

#include <array>
#include <complex>

namespace protocol {
struct ProcessorSet;
struct PresetParameter;
} // namespace protocol

namespace predict {

// One delay step in seconds, as the editor shows it (0.0208 ms).
inline constexpr double kDelayStepSeconds = 0.0208e-3;

// What of a cabinet's user settings shapes its sound (channel 0): the EQ bands, the
// high- and low-pass crossover, the output gain, the delay and the polarity.
struct CabinetSettings
{
    std::array<protocol::EqBand, protocol::EqBank::kBands> bands {};
    protocol::CrossoverFilter highPass {0, protocol::kDefaultHighPassHz, 0};
    protocol::CrossoverFilter lowPass {0, protocol::kDefaultLowPassHz, 0};
    bool eqBypass = false, crossoverBypass = false;
    int gainStep = 61; // 61 is 0 dB
    int delaySteps = 0;
    bool inverted = false;
    CabinetSettings();
    // Equal settings sound the same; the crossover flags do not count.
    bool operator==(const CabinetSettings &o) const;
};

// Channel 0 of the processors, as the device editor draws it.
CabinetSettings settingsOf(const protocol::ProcessorSet &p);
// The settings a snapshot holds, read through the processors' clamping setters.
CabinetSettings settingsOf(const protocol::PresetParameter &snapshot);

// A cabinet's complex transfer function: the editor's filter designs with their phase, times
// the output gain, the polarity and the delay.
class TransferFunction
{
public:
    explicit TransferFunction(const CabinetSettings &s);
    std::complex<double> at(double hz) const;
    double delaySeconds() const { return m_delaySeconds; }

private:
    std::array<dsp::Biquad, protocol::EqBank::kBands + 16> m_sections {};
    std::size_t m_count = 0;
    double m_gain = 1.0; // linear, signed by the polarity
    double m_delaySeconds = 0.0;
};

} // namespace predict
