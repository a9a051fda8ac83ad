#pragma once

#include "biquad.h"

#include <optional>

namespace dsp {

enum EqType { EqPeak = 1, EqLowShelf = 2, EqHighShelf = 3 };

// Second-order peak and shelving designs (bilinear transform at 48 kHz).
// Shelves ignore q. A type outside 1..3 has no design.
std::optional<Biquad> designEqBand(double gainDb, double centreHz, double q, int type);

} // namespace dsp
