/*
 * Converts between grid points and frequencies on the logarithmic grid, and builds the per-point
 * trigonometry table once, on first use, for curve evaluation to read.
 */
#include "frequency_grid.h"

#include <cmath>
#include <numbers>

namespace dsp {

double gridFrequency(std::size_t s)
{
    // 0.0009765625 is 1/1024, so s = 512 gives 24000^0.5, about 155 Hz, and s = 0 gives 1 Hz.
    return std::pow(10.0, std::log10(kNyquist) * double(s) * 0.0009765625);
}

double gridPosition(double hz)
{
    return std::log10(hz) / std::log10(kNyquist) * double(kGridPoints);
}

const GridTrig &gridTrig()
{
    static const GridTrig table = [] {
        GridTrig t {};
        for (std::size_t s = 0; s < kGridPoints; ++s) {
            const double w = gridFrequency(s) * std::numbers::pi / kNyquist;
            t.cos1[s] = std::cos(w);
            t.sin1[s] = std::sin(w);
            t.cos2[s] = std::cos(2 * w);
            t.sin2[s] = std::sin(2 * w);
        }
        return t;
    }();
    return table;
}

} // namespace dsp
