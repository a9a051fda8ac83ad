// The engine against closed-form physics: values from textbook formulas and ISO 9613-1's
// table, none from the engine itself.
#include "editor/editor_model.h"
#include "predict/air.h"
#include "predict/bands.h"
#include "predict/engine.h"
#include "predict/prediction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace predict;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The temperature at which the engine's speed of sound is `c`.
double temperatureFor(double c)
{
    return 273.15 * ((c / 331.3) * (c / 331.3) - 1.0);
}

Medium medium(double c, bool absorption = false)
{
    Air air;
    air.temperatureC = temperatureFor(c);
    return Medium(air, absorption);
}

SceneCabinet cabinetAt(double x, double z, ElementModel::Kind kind = ElementModel::Point)
{
    SceneCabinet c;
    c.source.at = {x, z};
    c.source.element.kind = kind;
    c.id = 0;
    return c;
}

double levelDb(const std::vector<SceneCabinet> &scene, PlanePoint at, double hz, const Medium &m)
{
    const double f[] = {hz};
    return powerDb(std::norm(pressureAt(scene, at, f, m)[0]));
}

} // namespace

TEST(Physics, SpeedOfSoundFollowsTheTemperature)
{
    EXPECT_NEAR(speedOfSound(0), 331.3, 1e-9);
    EXPECT_NEAR(speedOfSound(20), 343.2, 0.05);
    EXPECT_NEAR(medium(343).c, 343.0, 1e-9);
}

// Eight point sources 0.35 m apart: D = sin(N k d sin t / 2) / (N sin(k d sin t / 2)) has its
// first null at 7.04 degrees and falls to -6 dB at 4.26 degrees.
TEST(Physics, StraightLineOfEightHasTheArrayFactorNullAndHalfLevelAngles)
{
    std::vector<SceneCabinet> line;
    for (int i = 0; i < 8; ++i)
        line.push_back(cabinetAt(0, 20 + 0.35 * i));
    const double centre = 20 + 0.35 * 3.5;
    const Medium m = medium(343);
    const auto at = [&](double degrees) {
        return levelDb(line,
            {1000 * std::cos(degrees * kDegree), centre - 1000 * std::sin(degrees * kDegree)}, 1000,
            m);
    };
    const double axis = at(0);
    double null = 0, half = 0, previous = 0;
    for (double t = 0.001; t < 10; t += 0.001) {
        const double l = at(t) - axis;
        if (half == 0 && l <= -6.0206)
            half = t;
        if (t > 1 && l > previous && null == 0)
            null = t - 0.001;
        previous = l;
    }
    EXPECT_NEAR(null, 7.04, 0.05);
    EXPECT_NEAR(half, 4.26, 0.05);
}

// A 4 m line of small elements at 1 kHz falls about 3 dB per doubling close in and 6 dB far
// out; it turns at (3/2) F H^2 sqrt(1 - (1/(3 F H))^2) = 23.9 m.
TEST(Physics, TallLineTurnsFromNearToFarFieldAtTheClosedFormDistance)
{
    const Medium m = medium(343);
    const int n = 100; // 0.04 m apart, below a ninth of the wavelength
    std::vector<SceneCabinet> line;
    for (int i = 0; i < n; ++i)
        line.push_back(cabinetAt(0, 0.04 * i + 0.02));
    const auto level = [&](double r) { return levelDb(line, {r, 2.0}, 1000, m); };
    const double step = std::pow(2.0, 1.0 / 64);
    std::vector<double> r, l;
    for (double d = 0.5; d < 1000; d *= step) {
        r.push_back(d);
        l.push_back(level(d));
    }
    // Slope over a quarter of a doubling either side, in dB per doubling.
    const auto slope = [&](std::size_t i) { return (l[i + 8] - l[i - 8]) / 0.25; };
    std::size_t lastMax = 0;
    for (std::size_t i = 1; i + 1 < l.size(); ++i)
        if (l[i] > l[i - 1] && l[i] >= l[i + 1])
            lastMax = i;
    double turn = 0;
    for (std::size_t i = std::max<std::size_t>(lastMax, 8); i + 8 < l.size(); ++i) {
        if (slope(i) <= -4.5) {
            turn = r[i];
            break;
        }
    }
    const double expected = 1.5 * 1.0 * 16.0 * std::sqrt(1 - std::pow(1 / (3.0 * 4.0), 2));
    EXPECT_NEAR(expected, 23.9, 0.05);
    EXPECT_NEAR(turn, expected, 0.1 * expected);
    // Close in, from 0.5 m to 12 m: about 3 dB per doubling, as the least-squares slope of
    // level against the number of doublings (the near field ripples around it).
    double count = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < r.size() && r[i] <= 12; ++i) {
        const double x = std::log2(r[i]);
        count += 1;
        sx += x;
        sy += l[i];
        sxx += x * x;
        sxy += x * l[i];
    }
    EXPECT_NEAR((count * sxy - sx * sy) / (count * sxx - sx * sx), -3.0, 0.5);
    // Far out: 6 dB.
    EXPECT_NEAR(level(800) - level(400), -6.02, 0.1);
}

// ISO 9613-1, Table 1 (dB/km at the exact one-third-octave mid frequencies, 101.325 kPa).
TEST(Physics, AirAbsorptionMatchesTheIsoTable)
{
    struct Row
    {
        double hz, celsius, humidity, dbPerKm;
    };
    const Row rows[] = {
        {1000, 20, 70, 4.98},
        {3981.07, 20, 70, 22.9},
        {1000, 10, 70, 3.66},
        {3981.07, 20, 10, 109},
    };
    for (const Row &row : rows) {
        Air air;
        air.temperatureC = row.celsius;
        air.humidityPercent = row.humidity;
        EXPECT_NEAR(absorptionDbPerMetre(row.hz, air) * 1000, row.dbPerKm, 0.02 * row.dbPerKm)
            << row.hz << " Hz, " << row.celsius << " degC, " << row.humidity << " %";
    }
}

TEST(Physics, OneCabinetFallsSixDecibelsPerDoublingFarOut)
{
    const Medium m = medium(343);
    const std::vector<SceneCabinet> one {cabinetAt(0, 5, ElementModel::LinePiston)};
    for (double hz : {125.0, 1000.0, 8000.0})
        EXPECT_NEAR(levelDb(one, {400, 5}, hz, m) - levelDb(one, {200, 5}, hz, m), -6.02, 0.05)
            << hz;
    // One flat cabinet on its axis at 1 m is the reference.
    EXPECT_NEAR(levelDb(one, {1, 5}, 1000, m), 0.0, 1e-9);
}

// Two coincident cabinets, one 48 steps (0.9984 ms) late: the first null at 1 / (2 t).
TEST(Physics, DelayedPairNullsAtHalfTheInverseDelayAndInvertedPairCancels)
{
    const Medium m = medium(343);
    std::vector<SceneCabinet> pair {cabinetAt(0, 5), cabinetAt(0, 5)};
    pair[1].id = 1;
    pair[1].settings.delaySteps = 48;
    double null = 0, lowest = 1e9;
    for (double hz = 400; hz < 600; hz += 0.05) {
        const double l = levelDb(pair, {10, 5}, hz, m);
        if (l < lowest) {
            lowest = l;
            null = hz;
        }
    }
    EXPECT_NEAR(null, 500.8, 0.1);

    pair[1].settings.delaySteps = 0;
    pair[1].settings.inverted = true;
    for (double hz : {50.0, 1000.0, 15000.0})
        EXPECT_LT(levelDb(pair, {1, 5}, hz, m), -60.0) << hz;
}

// The engine's response at a seat on the axis, less spreading and absorption, is the curve
// the device editor draws for the same settings.
TEST(Physics, SeatOnTheAxisEqualsTheEditorsCurve)
{
    EditorModel editor;
    protocol::ProcessorSet &p = editor.processors;
    p.gain.setGain(0, 55);
    p.delay.setDelay(0, 120);
    p.invert.setPolarity(0, 1);
    const int gains[8] = {30, 18, 24, 40, 12, 26, 33, 20};
    for (int b = 0; b < 8; ++b) {
        p.eq.setType(0, b, b == 0 ? 2 : b == 7 ? 3 : 1);
        p.eq.setGainIndex(0, b, gains[b]);
        p.eq.setQIndex(0, b, 10 + 7 * b);
        p.eq.recompute(0, b);
    }
    p.eq.setBypass(0, 5, 1);
    p.eq.recompute(0, 5);
    p.xover.setTypeIndex(0, protocol::CrossoverBank::kHighPass, 8); // BW24
    p.xover.setFrequency(0, protocol::CrossoverBank::kHighPass, 80);
    p.xover.setTypeIndex(0, protocol::CrossoverBank::kLowPass, 10); // LK24
    p.xover.setFrequency(0, protocol::CrossoverBank::kLowPass, 16000);
    p.xover.recomputeAll(0);
    const dsp::Curve drawn = editor.composeCurve(0);

    Air air; // absorption on, taken off again below
    const Medium m(air, true);
    SceneCabinet cabinet = cabinetAt(0, 5, ElementModel::LinePiston);
    cabinet.settings = settingsOf(p);
    const double r = 12.5;
    std::vector<double> grid;
    for (std::size_t s = 256; s < dsp::kGridPoints; ++s)
        grid.push_back(dsp::gridFrequency(s));
    const std::vector<Complex> seat = pressureAt({cabinet}, {r, 5}, grid, m);
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const double level = powerDb(std::norm(seat[i])) + 20 * std::log10(r)
            + absorptionDbPerMetre(grid[i], air) * r;
        ASSERT_NEAR(level, drawn[256 + i], 0.01) << grid[i] << " Hz";
    }
}

namespace {

// A band's power as its weighting defines it, integrated finely: the mean over its parts of
// the power averaged across each part's frequencies, from the coherent sum of every cabinet.
double bandIntegralDb(const std::vector<SceneCabinet> &scene, PlanePoint at, const BandPlan &plan,
    int band, const Medium &m)
{
    constexpr int kSamples = 600; // per part: several per period of a 0.3 s comb
    double power = 0;
    const std::vector<BandPart> parts = plan.parts(band);
    for (const BandPart &q : parts) {
        std::vector<double> f;
        for (int i = 0; i < kSamples; ++i)
            f.push_back(q.low + (q.high - q.low) * (i + 0.5) / kSamples);
        for (const Complex &p : pressureAt(scene, at, f, m))
            power += std::norm(p) / kSamples;
    }
    return powerDb(power / double(parts.size()));
}

// The band level of a one-point map of the scene.
double mapLevelDb(const std::vector<SceneCabinet> &scene, PlanePoint at, const BandPlan &plan,
    int band, const Medium &m)
{
    FieldCache map;
    map.setPlane({at}, plan.parts(band), m);
    map.update(scene);
    return powerDb(map.bandPower()[0]);
}

// Delay steps of 0.0208 ms.
constexpr double kStepSeconds = 0.0208e-3;

} // namespace

// Two equal sources 50 ms apart: in the 1 kHz sixth-octave band their comb has about six
// periods, so the band holds twice the power of one (+2.9 dB) however six frequencies fall
// on the comb.
TEST(Physics, BandLevelOfTwoSourcesFiftyMillisecondsApartIsTheBandsIntegral)
{
    const Medium m = medium(343);
    std::vector<SceneCabinet> pair {cabinetAt(0, 5), cabinetAt(0, 5)};
    pair[1].line = 2;
    pair[1].settings.delaySteps = 2404; // 50.0 ms
    const BandPlan sixths(6);
    const int band = sixths.nearest(1000);
    const PlanePoint seat {1, 5};
    const double integral = bandIntegralDb(pair, seat, sixths, band, m);
    EXPECT_NEAR(integral, 2.9, 0.3);
    EXPECT_NEAR(bandLevels(pair, seat, sixths, m)[std::size_t(band)], integral, 0.5);
    EXPECT_NEAR(mapLevelDb(pair, seat, sixths, band, m), integral, 0.5);
}

// A main line and a delay line 40 m out: behind the delay line their arrivals differ by
// tens of milliseconds unless the delay aligns them; either way every band's level is the
// band's integral.
namespace {
void checkMainAndDelayLine(
    const Geometry &g, const std::vector<CabinetRef> &refs, bool aligned, PlanePoint seat)
{
    const Medium m(g.air);
    const BandPlan thirds;
    std::vector<CabinetSettings> settings(refs.size());
    if (aligned) {
        const auto scene = sceneOf(g, refs, settings, {});
        const double late = arrivalAt(scene[0], seat, m) - arrivalAt(scene.back(), seat, m);
        for (std::size_t i = 12; i < refs.size(); ++i)
            settings[i].delaySteps = int(std::round(late / kStepSeconds));
    }
    const auto scene = sceneOf(g, refs, settings, {});
    const std::vector<double> levels = bandLevels(scene, seat, thirds, m);
    for (double hz : {125.0, 1000.0, 4000.0}) {
        const int band = thirds.nearest(hz);
        const double integral = bandIntegralDb(scene, seat, thirds, band, m);
        EXPECT_NEAR(levels[std::size_t(band)], integral, 0.5) << hz << " Hz, " << aligned;
        // A map looks the cross terms' averages up in a table: within 0.01 dB of the seat.
        EXPECT_NEAR(mapLevelDb(scene, seat, thirds, band, m), levels[std::size_t(band)], 0.01)
            << hz << " Hz, " << aligned;
    }
}
} // namespace

// The delay line is line 2 of the main's centre, or line 1 of a second centre in the same group
// as the main's line 1 (its cabinets must not sum with the main's as one line).
TEST(Physics, BandLevelOfAMainAndADelayLineIsTheBandsIntegral)
{
    for (const bool ownCentre : {false, true})
        for (const bool aligned : {false, true})
            for (const double x : {55.0, 70.0}) {
                SCOPED_TRACE((ownCentre ? "a second centre, seat at " : "line 2, seat at ")
                    + std::to_string(x));
                Geometry g = defaultGeometry();
                const LineRig tower {true, 40.0, 5.0, 1.0, {1, 2, 3, 4, 5}};
                std::vector<CabinetRef> refs;
                for (int id = 0; id < 12; ++id)
                    refs.push_back({1, id, "LAC-1", 1});
                if (ownCentre) {
                    g.moreCentres.resize(1);
                    g.moreCentres[0][0] = tower;
                    for (int id = 0; id < 6; ++id)
                        refs.push_back({1, id, "LAC-1", 1, 1});
                } else {
                    g.lines[1] = tower;
                    for (int id = 0; id < 6; ++id)
                        refs.push_back({2, id, "LAC-1", 2});
                }
                checkMainAndDelayLine(g, refs, aligned, {x, 1.2});
            }
}

// Two cabinets 10 m apart in depth, a seat far in front: delaying the nearer one by the
// difference in arrival sums them as pressures there (+6 dB on one of them, less the
// farther one's lower level); delaying the farther one by as much sets them 58 ms apart, a
// power sum. Whether the two are one line or two.
TEST(Physics, DelayingTheNearerCabinetAlignsThemAndDelayingTheFartherDoesNot)
{
    const Medium m = medium(343);
    const int steps = 1400;
    const double apart = 343 * steps * kStepSeconds; // 9.99 m
    const PlanePoint seat {300, 5};
    const double near = 1 / 300.0, far = 1 / (300.0 + apart);
    const BandPlan thirds;
    const int band = thirds.nearest(1000);
    for (const int farLine : {1, 2}) {
        std::vector<SceneCabinet> pair {cabinetAt(0, 5), cabinetAt(-apart, 5)};
        pair[1].id = 1;
        pair[1].line = farLine;
        pair[0].settings.delaySteps = steps;
        EXPECT_NEAR(
            bandLevels(pair, seat, thirds, m)[std::size_t(band)], 20 * std::log10(near + far), 0.1)
            << "line " << farLine;
        pair[0].settings.delaySteps = 0;
        pair[1].settings.delaySteps = steps;
        const double late = bandLevels(pair, seat, thirds, m)[std::size_t(band)];
        EXPECT_LT(late, 20 * std::log10(near + far) - 1.0) << "line " << farLine;
        if (farLine == 2) {
            EXPECT_NEAR(late, 10 * std::log10(near * near + far * far), 0.5);
        }
    }
}
