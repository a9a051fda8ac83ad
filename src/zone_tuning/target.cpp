/*
 * Evaluates and checks a Target: tonalDb reads a house curve by log-frequency interpolation
 * normalised to 1 kHz, or otherwise a straight tilt, and fault rejects out-of-range values, NaN
 * included, through negated comparisons.
 */
#include "target.h"

#include "tuning/response_file.h"

#include <algorithm>
#include <cmath>

namespace zone_tuning {

namespace {

double interpolated(const std::vector<std::pair<double, double>> &curve, double hz)
{
    if (hz <= curve.front().first)
        return curve.front().second;
    if (hz >= curve.back().first)
        return curve.back().second;
    // Pairing hz with −1e300 makes lower_bound find the first point at or above hz; the end checks
    // above keep that point past the first, so lo exists.
    const auto hi = std::lower_bound(curve.begin(), curve.end(), std::pair {hz, -1e300});
    const auto lo = hi - 1;
    // Interpolation is linear in log frequency: between (100 Hz, 0 dB) and (1000 Hz, 6 dB), 316 Hz
    // gives t ≈ 0.5 and so 3 dB.
    const double t = std::log(hz / lo->first) / std::log(hi->first / lo->first);
    return lo->second + (hi->second - lo->second) * t;
}

} // namespace

double Target::tonalDb(double hz) const
{
    if (!house.empty())
        return interpolated(house, hz) - interpolated(house, 1000);
    // A tilt of −3 dB per decade gives +3 dB at 100 Hz and −3 dB at 10 kHz.
    return tiltDbPerDecade * std::log10(hz / 1000);
}

std::string Target::fault() const
{
    if (!std::isfinite(dropDb) || std::fabs(dropDb) > 30)
        return "the level drop must lie between -30 and 30 dB";
    if (!std::isfinite(tiltDbPerDecade) || std::fabs(tiltDbPerDecade) > 12)
        return "the tilt must lie between -12 and 12 dB per decade";
    if (!(lowHz >= 20 && highHz <= 20000 && highHz >= lowHz * 2))
        return "the band range must lie within 20 Hz to 20 kHz and span an octave";
    for (std::size_t i = 0; i < house.size(); ++i)
        if (!(house[i].first > 0) || !std::isfinite(house[i].second)
            || std::fabs(house[i].second) > 40 || (i > 0 && house[i].first <= house[i - 1].first))
            return "the house curve must rise in frequency with levels within +-40 dB";
    return {};
}

std::vector<std::pair<double, double>> houseCurveOf(const tuning::Response &r)
{
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i < r.hz.size() && i < r.db.size(); ++i)
        out.push_back({r.hz[i], r.db[i]});
    return out;
}

} // namespace zone_tuning
