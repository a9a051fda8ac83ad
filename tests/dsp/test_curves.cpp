#include "dsp/crossover_design.h"
#include "dsp/frequency_grid.h"
#include "dsp/my_fft.h"

#include <gtest/gtest.h>

#include <cmath>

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
