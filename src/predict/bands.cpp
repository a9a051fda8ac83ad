/*
 * Builds the base-ten band centres once at construction. From a centre it then derives, on demand,
 * the band's log-spaced parts, their frequencies and a printed nominal name. The centres are the
 * only stored state.
 */
#include "bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace predict {

namespace {

// Nominal names of the one-third-octave centres (they include the octave centres).
constexpr std::array<double, 31> kNominal
    = {20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250,
        1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Snaps to a listed nominal value within about 3% on the log scale. Otherwise it rounds to three
// significant digits: 1122 Hz has floor(log10) = 3, digits = 10, so it becomes 1120.
double nominal(double hz)
{
    for (double n : kNominal)
        if (std::fabs(std::log(hz / n)) < 0.03)
            return n;
    const double digits = std::pow(10.0, std::floor(std::log10(hz)) - 2);
    return std::round(hz / digits) * digits;
}

} // namespace

BandPlan::BandPlan(int fraction)
    : m_fraction(fraction == 1 || fraction == 6 ? fraction : 3)
{
    // Centres 1000 * 10^(3k / (10 n)) from about 20 Hz to about 20 kHz.
    const double step = 0.3 / m_fraction;
    // For thirds, k runs from -30 to 30 and the filter keeps k = -17 (≈ 19.95 Hz) through k = 13
    // (≈ 19953 Hz), which is 31 bands. For octaves it keeps 10 bands, from 31.6 Hz to 15.8 kHz.
    for (int k = -10 * m_fraction; k <= 10 * m_fraction; ++k) {
        const double centre = 1000.0 * std::pow(10.0, k * step);
        if (centre > 19.0 && centre < 21000.0)
            m_centres.push_back(centre);
    }
}

int BandPlan::nearest(double hz) const
{
    int best = 0;
    // Distance is the ratio measured on a log scale, and the strict comparison keeps the lower
    // band on a tie.
    for (int b = 1; b < count(); ++b)
        if (std::fabs(std::log(m_centres[std::size_t(b)] / hz))
            < std::fabs(std::log(m_centres[std::size_t(best)] / hz)))
            best = b;
    return best;
}

std::vector<BandPart> BandPlan::parts(int band) const
{
    // The band spans centre * 10^(+-0.15 / n), cut into equal parts on the log scale.
    const double width = 0.3 / m_fraction;
    const auto at = [&](double share) { return centre(band) * std::pow(10.0, width * share); };
    std::vector<BandPart> out;
    // For the 1 kHz third-octave band, part 0 spans 10^-0.05 ≈ 891 Hz to 10^-0.0333 ≈ 926 Hz, with
    // its frequency at 10^-0.0417 ≈ 908.5 Hz.
    for (int i = 0; i < kFrequenciesPerBand; ++i)
        out.push_back({at((i + 0.5) / kFrequenciesPerBand - 0.5),
            at(double(i) / kFrequenciesPerBand - 0.5), at((i + 1.0) / kFrequenciesPerBand - 0.5)});
    return out;
}

std::vector<double> BandPlan::frequencies(int band) const
{
    std::vector<double> out;
    for (const BandPart &p : parts(band))
        out.push_back(p.hz);
    return out;
}

std::string BandPlan::name(int band) const
{
    const double n = nominal(centre(band));
    char buf[32];
    // %g prints 31.5 as "31.5" and 4000 / 1000 as "4".
    if (n >= 1000)
        std::snprintf(buf, sizeof buf, "%g kHz", n / 1000);
    else
        std::snprintf(buf, sizeof buf, "%g Hz", n);
    return buf;
}

} // namespace predict
