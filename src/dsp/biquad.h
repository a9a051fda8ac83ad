#pragma once

#include "frequency_grid.h"

#include <complex>
#include <span>

namespace dsp {

// One second-order section b0 + b1 z^-1 + b2 z^-2 over a0 + a1 z^-1 + a2 z^-2.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0;
    double a0 = 1, a1 = 0, a2 = 0;
};

// Adds the magnitude in dB of the cascade of `sections` to `curve`, point by point.
// The sections' squared magnitudes are multiplied first, so each point costs one logarithm.
void addCascadeDb(std::span<const Biquad> sections, Curve &curve);

// Magnitude in dB of one section at grid point s.
double magnitudeDb(const Biquad &q, std::size_t s);
// Magnitude in dB of one section at any frequency below the Nyquist frequency.
double magnitudeDbAt(const Biquad &q, double hz);
// Complex response, magnitude and phase, of one section at any frequency below the Nyquist
// frequency.
std::complex<double> responseAt(const Biquad &q, double hz);

} // namespace dsp
