#pragma once

#include "frequency_grid.h"

namespace dsp {

// Evaluation of EQ bands and crossover filters on the frequency grid, in dB.
class MyFFT
{
public:
    // One EQ band; a type outside 1..3 draws flat.
    static void band(double gainDb, double centreHz, double q, int type, Curve &out);
    // One crossover filter of the given type index (0..20); bypass and unknown types draw flat.
    static void crossover(int typeIndex, double cornerHz, bool lowPass, Curve &out);
};

} // namespace dsp
