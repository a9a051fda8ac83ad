#pragma once

#include <array>
#include <cstddef>

namespace dsp {

// The logarithmic frequency grid on which every response curve is evaluated:
// point s lies at 24000^(s/1024) Hz, sampled at 48 kHz.
inline constexpr std::size_t kGridPoints = 1024;
inline constexpr double kSampleRate = 48000.0;
inline constexpr double kNyquist = 24000.0;

using Curve = std::array<double, kGridPoints>;

// Frequency of grid point s in Hz.
double gridFrequency(std::size_t s);

// Real-valued point position of a frequency: log10(f) / log10(24000) * 1024.
double gridPosition(double hz);

// Per-point cos(w), sin(w), cos(2w), sin(2w) of the normalized angular frequency,
// computed once so that curve evaluation needs no trigonometry.
struct GridTrig
{
    Curve cos1, sin1, cos2, sin2;
};
const GridTrig &gridTrig();

} // namespace dsp
