/*
 * Designs equaliser sections. designEqBand turns gain, centre and q into a bilinear peak or shelf
 * whose cut is the exact reciprocal of the boost of the same size. cookbookShelf and
 * shelfQFromSlope give the other shelf form, the one measurement proposals use. solveLog finds
 * where a monotonic response reaches a target by bisecting on a log-frequency scale.
 */
#include "eq_design.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {

// Divides every coefficient by d so that a0 comes out as 1.
Biquad normalized(double b0, double b1, double b2, double a1, double a2, double d)
{
    return {b0 / d, b1 / d, b2 / d, 1.0, a1 / d, a2 / d};
}

Biquad peak(double v, double k, double q, bool boost)
{
    const double k2 = k * k;
    // Moving v between numerator and denominator makes a cut the reciprocal of the boost: at the
    // centre the boost gives v, the cut 1/v.
    const double up = boost ? v : 1.0; // gain of the numerator's bandwidth term
    const double down = boost ? 1.0 : v; // and of the denominator's
    const double d = 1 + down * k / q + k2;
    return normalized(1 + up * k / q + k2, 2 * (k2 - 1), 1 - up * k / q + k2, 2 * (k2 - 1),
        1 - down * k / q + k2, d);
}

Biquad lowShelf(double v, double k, bool boost)
{
    // The cut branch below swaps the boost's numerator and denominator, so a cut mirrors the boost
    // in dB.
    const double k2 = k * k, r2 = std::numbers::sqrt2, r2v = std::sqrt(2 * v);
    if (boost)
        return normalized(1 + r2v * k + v * k2, 2 * (v * k2 - 1), 1 - r2v * k + v * k2,
            2 * (k2 - 1), 1 - r2 * k + k2, 1 + r2 * k + k2);
    return normalized(1 + r2 * k + k2, 2 * (k2 - 1), 1 - r2 * k + k2, 2 * (v * k2 - 1),
        1 - r2v * k + v * k2, 1 + r2v * k + v * k2);
}

Biquad highShelf(double v, double k, bool boost)
{
    const double k2 = k * k, r2 = std::numbers::sqrt2, r2v = std::sqrt(2 * v);
    if (boost)
        return normalized(v + r2v * k + k2, 2 * (k2 - v), v - r2v * k + k2, 2 * (k2 - 1),
            1 - r2 * k + k2, 1 + r2 * k + k2);
    // The cut's denominator is the boost numerator divided by v and normalised by d2. Since d1
    // equals v·d2, the result is still the boost's reciprocal, with a0 at 1.
    const double r2iv = std::sqrt(2 / v);
    const double d1 = v + r2v * k + k2;
    const double d2 = 1 + r2iv * k + k2 / v;
    return {(1 + r2 * k + k2) / d1, 2 * (k2 - 1) / d1, (1 - r2 * k + k2) / d1, 1.0,
        2 * (k2 / v - 1) / d2, (1 - r2iv * k + k2 / v) / d2};
}

} // namespace

std::optional<Biquad> designEqBand(double gainDb, double centreHz, double q, int type)
{
    const double k = std::tan(std::numbers::pi * centreHz / kSampleRate);
    // v is the linear amplitude of the gain's size, about 1.995 for 6 dB; the sign only chooses
    // boost or cut.
    const double v = std::pow(10.0, 0.05 * std::fabs(gainDb));
    const bool boost = gainDb >= 0;
    switch (type) {
    case EqPeak:
        return peak(v, k, q, boost);
    case EqLowShelf:
        return lowShelf(v, k, boost);
    case EqHighShelf:
        return highShelf(v, k, boost);
    default:
        return std::nullopt;
    }
}

Biquad cookbookShelf(bool low, double gainDb, double midpointHz, double q)
{
    // Dividing by 40 makes a the square root of the linear gain.
    const double a = std::pow(10.0, gainDb / 40);
    const double w = 2 * std::numbers::pi * midpointHz / kSampleRate;
    const double cw = std::cos(w), alpha = std::sin(w) / (2 * q), root = 2 * std::sqrt(a) * alpha;
    // High shelf: the low shelf with the sign of cos(w) turned.
    const double s = low ? 1 : -1;
    const double b0 = a * ((a + 1) - s * (a - 1) * cw + root);
    const double b1 = s * 2 * a * ((a - 1) - s * (a + 1) * cw);
    const double b2 = a * ((a + 1) - s * (a - 1) * cw - root);
    const double a0 = (a + 1) + s * (a - 1) * cw + root;
    const double a1 = -s * 2 * ((a - 1) + s * (a + 1) * cw);
    const double a2 = (a + 1) + s * (a - 1) * cw - root;
    return {b0 / a0, b1 / a0, b2 / a0, 1.0, a1 / a0, a2 / a0};
}

double shelfQFromSlope(double gainDb, double slopeDbPerOctave)
{
    const double a = std::pow(10.0, gainDb / 40);
    const double s = slopeDbPerOctave / 12;
    // S of 1 (12 dB per octave) makes this 2, giving q = 1/sqrt(2). A steeper slope with enough
    // gain drives it to zero or below, and q then falls back to 1/sqrt(2).
    const double inverse = (a + 1 / a) * (1 / s - 1) + 2;
    return inverse > 0 ? 1 / std::sqrt(inverse) : 1 / std::numbers::sqrt2;
}

std::optional<double> solveLog(
    const std::function<double(double)> &f, double target, double lo, double hi)
{
    // lo and hi must be positive for these logarithms.
    double l = std::log(lo), h = std::log(hi);
    const double atLo = f(lo) - target, atHi = f(hi) - target;
    // Ends on the same side of the target mean it is not bracketed.
    if ((atLo > 0) == (atHi > 0))
        return std::nullopt;
    const bool rising = atLo < 0;
    // From 20 to 20000 the log span is about 6.9, so the 1e-12 width ends the loop after about 43
    // halvings, well inside the 100 cap.
    for (int i = 0; i < 100 && h - l > 1e-12; ++i) {
        const double m = (l + h) / 2;
        // rising says which half holds the target: on a rising f, a midpoint still below the
        // target moves the low end up.
        if ((f(std::exp(m)) < target) == rising)
            l = m;
        else
            h = m;
    }
    return std::exp((l + h) / 2);
}

} // namespace dsp
