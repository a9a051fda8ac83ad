/*
 * Evaluates one EQ band or one crossover filter as a dB curve, first clearing the curve to 0 dB so
 * that a band with no designed section draws flat.
 */
#include "my_fft.h"

#include "crossover_design.h"
#include "eq_design.h"

namespace dsp {

void MyFFT::band(double gainDb, double centreHz, double q, int type, Curve &out)
{
    out.fill(0.0);
    if (const auto section = designEqBand(gainDb, centreHz, q, type))
        addCascadeDb({&*section, 1}, out);
}

void MyFFT::crossover(int typeIndex, double cornerHz, bool lowPass, Curve &out)
{
    out.fill(0.0);
    addCascadeDb(crossoverSections(typeIndex, cornerHz, lowPass).span(), out);
}

} // namespace dsp
