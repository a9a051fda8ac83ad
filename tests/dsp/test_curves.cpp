#include "dsp/crossover_design.h"
#include "dsp/frequency_grid.h"
#include "dsp/my_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <vector>

using namespace dsp;

namespace {

// Curve value at a frequency, interpolated linearly between grid points.
double at(const Curve &c, double hz)
{
    const double x = gridPosition(hz);
    const auto i = std::size_t(x);
    const double t = x - double(i);
    return c[i] * (1 - t) + c[i + 1] * t;
}

Curve eq(double gain, double hz, double q, int type)
{
    Curve c;
    MyFFT::band(gain, hz, q, type, c);
    return c;
}

Curve xover(int type, double hz, bool lowPass)
{
    Curve c;
    MyFFT::crossover(type, hz, lowPass, c);
    return c;
}

} // namespace

TEST(FrequencyGrid, PointsAndInverse)
{
    EXPECT_DOUBLE_EQ(gridFrequency(0), 1.0);
    EXPECT_NEAR(gridFrequency(256), 12.45, 0.01);
    EXPECT_NEAR(gridFrequency(1023), 23765, 1);
    EXPECT_NEAR(gridPosition(gridFrequency(700)), 700.0, 1e-9);
    EXPECT_NEAR(gridPosition(1000), 701.3, 0.05);
}

TEST(EqCurves, ZeroGainPeakIsFlat)
{
    for (double v : eq(0, 1000, 3.0, 1))
        EXPECT_NEAR(v, 0.0, 1e-9);
}

TEST(EqCurves, PeakReachesItsGainNearCentre)
{
    const Curve c = eq(12, 1000, 3.0, 1);
    EXPECT_NEAR(at(c, 1000), 12.0, 0.1);
    EXPECT_NEAR(c[300], 0.0, 0.01);
    EXPECT_NEAR(at(c, 20000), 0.0, 0.5);
}

TEST(EqCurves, ShelvesMatchReferenceValues)
{
    const Curve low = eq(12, 1000, 3.0, 2);
    EXPECT_NEAR(at(low, 20), 12.0, 0.02);
    EXPECT_NEAR(at(low, 1000), 9.26, 0.05);
    EXPECT_NEAR(at(low, 10000), 0.0, 0.1);

    const Curve high = eq(12, 1000, 3.0, 3);
    EXPECT_NEAR(at(high, 20), 0.0, 0.02);
    EXPECT_NEAR(at(high, 10000), 12.0, 0.3);

    // A cut is the exact negative of the boost.
    for (int type : {2, 3}) {
        const Curve boost = eq(12, 1000, 3.0, type), cut = eq(-12, 1000, 3.0, type);
        for (std::size_t s = 0; s < kGridPoints; s += 37)
            EXPECT_NEAR(boost[s], -cut[s], 1e-6) << "type " << type << " point " << s;
    }
}

TEST(EqCurves, UnknownTypeDrawsFlat)
{
    for (int type : {0, 4, 255})
        for (double v : eq(12, 1000, 3.0, type))
            ASSERT_EQ(v, 0.0);
}

TEST(CrossoverCurves, ReferenceValues)
{
    const Curve bes12 = xover(4, 1000, true);
    EXPECT_NEAR(at(bes12, 1000), -3.0, 0.15);
    EXPECT_NEAR(at(bes12, 2000), -9.9, 0.2);

    EXPECT_NEAR(at(xover(3, 1000, false), 1000), -3.0, 0.1); // BW12 high-pass
    EXPECT_NEAR(at(xover(10, 1000, false), 1000), -6.0, 0.1); // LK24
    EXPECT_NEAR(at(xover(5, 1000, true), 1000), -6.0, 0.1); // LK12
}

TEST(CrossoverCurves, BypassAndUnknownAreFlat)
{
    for (int type : {0, -1, 21, 99})
        for (double v : xover(type, 1000, true))
            ASSERT_EQ(v, 0.0);
}

// Linkwitz-Riley slopes are the Butterworth filter of half the order applied twice.
TEST(CrossoverCurves, LinkwitzRileyIsButterworthTwice)
{
    struct Case
    {
        int lk, bw;
    };
    for (const Case c : {Case {5, 1}, Case {10, 3}, Case {15, 6}, Case {20, 8}}) {
        for (bool lowPass : {true, false}) {
            const Curve lk = xover(c.lk, 800, lowPass), bw = xover(c.bw, 800, lowPass);
            for (std::size_t s = 256; s < kGridPoints; s += 17)
                ASSERT_NEAR(lk[s], 2 * bw[s], 1e-6) << "LK index " << c.lk << " point " << s;
            EXPECT_NEAR(at(lk, 800), -6.0, 0.1) << "LK index " << c.lk;
        }
    }
}

TEST(CrossoverCurves, SlopesFollowTheOrder)
{
    // Far below the corner of a high-pass, each order adds 6 dB per octave.
    const int orders[] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int bwIndex[] = {1, 3, 6, 8, 11, 13, 16, 18};
    for (int i = 0; i < 8; ++i) {
        const Curve c = xover(bwIndex[i], 4000, false);
        const double slope = at(c, 200) - at(c, 100);
        EXPECT_NEAR(slope, 6.02 * orders[i], 0.3) << "order " << orders[i];
    }
}

TEST(CrossoverSections, RbjFormsAndFlat)
{
    const Biquad flat = crossoverSection(SectionFlat, 1000, 1, 0);
    EXPECT_EQ(flat.b0, 1);
    EXPECT_EQ(flat.a1, 0);
    // The RBJ low-pass and high-pass are unity far inside their pass band.
    const Biquad lp = crossoverSection(SectionLowPassRbj, 1000, 0, 0);
    const Biquad hp = crossoverSection(SectionHighPassRbj, 1000, 0, 0);
    EXPECT_NEAR(magnitudeDb(lp, 300), 0.0, 0.01);
    EXPECT_NEAR(magnitudeDb(hp, 1000), 0.0, 0.05);
}

namespace {

// Magnitude in dB of a cascade at `hz`, from its transfer function on the unit circle.
double cascadeDbAt(const SectionList &list, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / kSampleRate);
    const std::complex<double> z2 = z1 * z1;
    double db = 0;
    for (const Biquad &q : list.span())
        db += 20
            * std::log10(std::abs((q.b0 + q.b1 * z1 + q.b2 * z2) / (q.a0 + q.a1 * z1 + q.a2 * z2)));
    return db;
}

// Butterworth of order n: all poles on the unit circle, so |H|^2 = 1 / (1 + w^2n).
double butterworthDb(int order, double w)
{
    return -10 * std::log10(1 + std::pow(w, 2 * order));
}

// Bessel low-pass prototypes normalised to -3 dB at w = 1, as published: a first-order
// factor 1 + a s (a = 0: none) and second-order factors 1 + a s + b s^2.
struct BesselFactors
{
    double first;
    double pairs[4][2];
};
constexpr BesselFactors kPublishedBessel[8] = {
    {1.0, {}},
    {0, {{1.3617, 0.6180}}},
    {0.7560, {{0.9996, 0.4772}}},
    {0, {{1.3397, 0.4889}, {0.7743, 0.3890}}},
    {0.6656, {{1.1402, 0.4128}, {0.6216, 0.3245}}},
    {0, {{1.2217, 0.3887}, {0.9686, 0.3505}, {0.5131, 0.2756}}},
    {0.5937, {{1.0944, 0.3395}, {0.8304, 0.3011}, {0.4332, 0.2381}}},
    {0, {{1.1112, 0.3162}, {0.9754, 0.2979}, {0.7202, 0.2621}, {0.3728, 0.2087}}},
};

double besselDb(int order, double w)
{
    const BesselFactors &f = kPublishedBessel[order - 1];
    const std::complex<double> s(0, w);
    std::complex<double> d = f.first != 0 ? 1.0 + f.first * s : 1.0;
    for (const auto &p : f.pairs)
        if (p[0] != 0)
            d *= 1.0 + p[0] * s + p[1] * s * s;
    return -20 * std::log10(std::abs(d));
}

} // namespace

// Every type of the list, as low-pass and high-pass, at half, once and twice a 100 Hz corner
// (where the bilinear transform barely warps), against the analogue prototypes. A high-pass
// is its low-pass prototype at the mirrored frequency (s -> 1/s); an LK type is the
// Butterworth filter of half its slope applied twice.
TEST(CrossoverCurves, EveryTypeMatchesItsPrototype)
{
    struct Type
    {
        int index;
        const char *name;
        std::function<double(double)> lowPassDb;
    };
    std::vector<Type> types;
    const char *bw[] = {"BW6", "BW12", "BW18", "BW24", "BW30", "BW36", "BW42", "BW48"};
    const char *bes[] = {"BES6", "BES12", "BES18", "BES24", "BES30", "BES36", "BES42", "BES48"};
    const int bwIndex[] = {1, 3, 6, 8, 11, 13, 16, 18};
    const int besIndex[] = {2, 4, 7, 9, 12, 14, 17, 19};
    for (int n = 1; n <= 8; ++n) {
        types.push_back({bwIndex[n - 1], bw[n - 1], [n](double w) { return butterworthDb(n, w); }});
        types.push_back({besIndex[n - 1], bes[n - 1], [n](double w) { return besselDb(n, w); }});
    }
    const int lkIndex[] = {5, 10, 15, 20};
    const char *lk[] = {"LK12", "LK24", "LK36", "LK48"};
    for (int m = 1; m <= 4; ++m)
        types.push_back(
            {lkIndex[m - 1], lk[m - 1], [m](double w) { return 2 * butterworthDb(m, w); }});

    constexpr double fc = 100;
    for (const Type &t : types) {
        for (bool lowPass : {true, false}) {
            const SectionList list = crossoverSections(t.index, fc, lowPass);
            for (double f : {fc / 2, fc, 2 * fc}) {
                const double w = lowPass ? f / fc : fc / f;
                EXPECT_NEAR(cascadeDbAt(list, f), t.lowPassDb(w), 0.005)
                    << t.name << (lowPass ? " low-pass" : " high-pass") << " at " << f << " Hz";
            }
        }
    }
}
