/*
 * Evaluates second-order sections in the frequency domain. Magnitudes come from the squared sizes
 * of the numerator and denominator polynomials on the unit circle, using the grid's stored cosines
 * and sines at grid points or fresh trigonometry at any frequency. Each ratio becomes dB through
 * one logarithm, and a cascade multiplies its powers first.
 */
#include "biquad.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {

// |b0 + b1 e^-jw + b2 e^-2jw|^2 from the precomputed cos/sin of w and 2w.
inline double power(double c0, double c1, double c2, double cw, double sw, double c2w, double s2w)
{
    // Only the squared size is needed, so the sign taken for the imaginary part does not change
    // the result.
    const double re = c0 + c1 * cw + c2 * c2w;
    const double im = c1 * sw + c2 * s2w;
    return re * re + im * im;
}

// dB of a power ratio through the natural logarithm: log10 costs a log and a scaling anyway.
constexpr double kDbPerNaturalLog = 10.0 / std::numbers::ln10;
inline double powerDb(double numerator, double denominator)
{
    // Equals 10·log10(numerator/denominator): numerator 4 over denominator 1 gives about 6.02 dB.
    return -kDbPerNaturalLog * std::log(denominator / numerator);
}

} // namespace

double magnitudeDb(const Biquad &q, std::size_t s)
{
    const GridTrig &t = gridTrig();
    const double n = power(q.b0, q.b1, q.b2, t.cos1[s], t.sin1[s], t.cos2[s], t.sin2[s]);
    const double d = power(q.a0, q.a1, q.a2, t.cos1[s], t.sin1[s], t.cos2[s], t.sin2[s]);
    return powerDb(n, d);
}

double magnitudeDbAt(const Biquad &q, double hz)
{
    // w runs from 0 at 0 Hz to pi at kNyquist.
    const double w = hz * std::numbers::pi / kNyquist;
    const double cw = std::cos(w), sw = std::sin(w), c2w = std::cos(2 * w), s2w = std::sin(2 * w);
    return powerDb(
        power(q.b0, q.b1, q.b2, cw, sw, c2w, s2w), power(q.a0, q.a1, q.a2, cw, sw, c2w, s2w));
}

std::complex<double> responseAt(const Biquad &q, double hz)
{
    const double w = hz * std::numbers::pi / kNyquist;
    // z1 is e^-jw, so at 0 Hz the response is (b0+b1+b2)/(a0+a1+a2).
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return (q.b0 + q.b1 * z1 + q.b2 * z2) / (q.a0 + q.a1 * z1 + q.a2 * z2);
}

void addCascadeDb(std::span<const Biquad> sections, Curve &curve)
{
    // With no sections the curve is left as it was.
    if (sections.empty())
        return;
    const GridTrig &t = gridTrig();
    for (std::size_t s = 0; s < kGridPoints; ++s) {
        const double cw = t.cos1[s], sw = t.sin1[s], c2w = t.cos2[s], s2w = t.sin2[s];
        double num = 1.0, den = 1.0;
        for (const Biquad &q : sections) {
            num *= power(q.b0, q.b1, q.b2, cw, sw, c2w, s2w);
            den *= power(q.a0, q.a1, q.a2, cw, sw, c2w, s2w);
        }
        curve[s] += powerDb(num, den);
    }
}

} // namespace dsp
