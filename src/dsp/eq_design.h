#pragma once

#include "biquad.h"

#include <functional>
#include <optional>

namespace dsp {

enum EqType { EqPeak = 1, EqLowShelf = 2, EqHighShelf = 3 };

// Second-order peak and shelving designs (bilinear transform at 48 kHz).
// Shelves ignore q. A type outside 1..3 has no design.
std::optional<Biquad> designEqBand(double gainDb, double centreHz, double q, int type);

// The shelf measurement programs propose: the bilinear cookbook shelf whose gain is half the
// shelf gain (in dB) at `midpointHz`, its steepness set by q (1/sqrt(2): 12 dB per octave
// without overshoot).
Biquad cookbookShelf(bool low, double gainDb, double midpointHz, double q);
// The q of a cookbook shelf of the given slope in dB per octave (12: the steepest without
// overshoot).
double shelfQFromSlope(double gainDb, double slopeDbPerOctave);

// The x in [lo, hi] (searched on a log scale) where the monotonic f(x) reaches `target`;
// none when the target lies outside f(lo)..f(hi).
std::optional<double> solveLog(
    const std::function<double(double)> &f, double target, double lo, double hi);

} // namespace dsp
