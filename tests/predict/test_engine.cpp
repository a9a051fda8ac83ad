// The engine's own rules: where cabinets hang, the directivity file, the bands and the kept
// shares of a field.
#include "predict/bands.h"
#include "predict/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace predict;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// Builds `count` references on one line, with IDs 0 up to count-1, all of model "LAC-1" and in the
// same group.
std::vector<CabinetRef> lineOf(int line, int count, int group)
{
    std::vector<CabinetRef> out;
    for (int id = 0; id < count; ++id)
        out.push_back({line, id, "LAC-1", group});
    return out;
}

} // namespace

TEST(Geometry, CabinetsHangFromTheTopHingedAtTheFront)
{
    Geometry g = defaultGeometry();
    // The rig hangs from (1, 9) with its top cabinet tilted 2 degrees and a 10 degree splay below
    // it, so the second cabinet's axis is 2 + 10 = 12 degrees.
    g.lines[0] = {true, 1.0, 9.0, 2.0, {10.0}};
    const auto placed = placeCabinets(g, lineOf(1, 2, 0));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].id, 1); // the highest ID at the top
    const double a0 = 2 * kDegree, a1 = 12 * kDegree;
    // Each cabinet is 0.35 m tall and swings about its top front edge, so its bottom lies 0.35 m
    // down its tilted face: x shrinks by 0.35 sin(a) and z by 0.35 cos(a).
    EXPECT_NEAR(placed[0].bottom.x, 1.0 - 0.35 * std::sin(a0), 1e-12);
    EXPECT_NEAR(placed[0].bottom.z, 9.0 - 0.35 * std::cos(a0), 1e-12);
    // The cabinets form a chain: each one's top is the previous one's bottom, and each bottom
    // steps down by its own angle.
    EXPECT_EQ(placed[1].top, placed[0].bottom);
    EXPECT_NEAR(placed[1].axis, a1, 1e-12);
    EXPECT_NEAR(placed[1].bottom.z, placed[0].bottom.z - 0.35 * std::cos(a1), 1e-12);
    // A line left out of the plane hangs nothing.
    EXPECT_TRUE(placeCabinets(g, lineOf(2, 3, 0)).empty());
}

TEST(Geometry, ModelOfAVersionTextLeavesOutTheFirmwareNumber)
{
    EXPECT_EQ(modelOfVersion("LAC-1 1.19"), "LAC-1");
    EXPECT_EQ(modelOfVersion("LAC-1 1.18"), "LAC-1");
    EXPECT_EQ(modelOfVersion("SUB"), "SUB");
    EXPECT_EQ(modelOfVersion(""), "");
}

TEST(Geometry, FaultsNameTheField)
{
    Geometry g = defaultGeometry();
    // An empty string means the geometry passes every check.
    EXPECT_EQ(geometryFault(g), "");
    g.audience.resize(1);
    EXPECT_EQ(geometryFault(g), "audience: 2 to 9 points");
    g = defaultGeometry();
    g.lines[2].splays[4] = std::nan("");
    EXPECT_EQ(geometryFault(g), "line 3: splay out of range -20..20 degrees");
    g = defaultGeometry();
    g.air.humidityPercent = 120;
    EXPECT_EQ(geometryFault(g), "air: humidity out of range 0..100 %");
}

TEST(Directivity, CsvGridIsReadAndInterpolatedInAngleAndLogFrequency)
{
    // The 400 Hz rows come in descending angle order; the parser still yields sorted frequency and
    // angle axes, giving a grid of 2 by 3.
    const auto m = parseDirectivityCsv("# our own format\n"
                                       "frequency_hz,angle_deg,level_db,phase_deg\n"
                                       "100,-10,-2,0\n100,0,0,0\n100,10,-4,20\n"
                                       "400,10,-8,40\n400,0,0,0\n400,-10,-6,0\n",
        nullptr);
    ASSERT_TRUE(m);
    // The level at 5 degrees and 100 Hz comes from the 0 and 10 degree rows: (0 + -4) / 2 = -2 dB,
    // and (0 + 20) / 2 = 10 degrees of phase.
    EXPECT_EQ(m->frequencies, (std::vector<double> {100, 400}));
    EXPECT_EQ(m->angles, (std::vector<double> {-10, 0, 10}));
    ElementModel e {ElementModel::Measured, m};
    // Halfway in angle at 100 Hz: -2 dB, 10 degrees of phase.
    const Complex d = directivity(e, 0.35, 100, 343, 5 * kDegree);
    EXPECT_NEAR(20 * std::log10(std::abs(d)), -2.0, 1e-9);
    EXPECT_NEAR(std::arg(d) / kDegree, 10.0, 1e-9);
    // 200 Hz lies halfway between 100 and 400 Hz on a log scale: -6 dB at 10 degrees.
    EXPECT_NEAR(
        20 * std::log10(std::abs(directivity(e, 0.35, 200, 343, 10 * kDegree))), -6.0, 1e-9);
    // Beyond the table: its edge.
    EXPECT_NEAR(
        20 * std::log10(std::abs(directivity(e, 0.35, 1000, 343, 40 * kDegree))), -8.0, 1e-9);
}

TEST(Directivity, CsvFaultsNameTheLine)
{
    struct Case
    {
        const char *text, *fault;
    };
    const Case cases[] = {
        {"", "line 1: no rows"},
        {"100,0,0,0\n100,0,1,0\n", "line 2: the same frequency and angle twice"},
        {"100,0,0,0\n100,10,0,0\n200,0,0,0\n",
            "line 4: the rows do not cover every angle at every frequency"},
        {"100,0,0,0\nfoo\n", "line 2: expected frequency_hz,angle_deg,level_db,phase_deg"},
        {"100,0,0\n", "line 1: expected frequency_hz,angle_deg,level_db,phase_deg"},
        {"freq,angle,level,phase\n100,200,0,0\n", "line 2: angle out of range -180..180 degrees"},
        {"# c\nf,a,l,p\nf,a,l,p\n", "line 3: expected frequency_hz,angle_deg,level_db,phase_deg"},
        {"0,0,0,0\n", "line 1: frequency out of range 1..24000 Hz"},
        {"100,0,nan,0\n", "line 1: expected frequency_hz,angle_deg,level_db,phase_deg"},
    };
    for (const Case &c : cases) {
        std::string error;
        // The parser fails with a falsy result and writes the message through the pointer it is
        // given.
        EXPECT_FALSE(parseDirectivityCsv(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.fault) << c.text;
    }
}

TEST(Bands, ThirdOctavesRunFromTwentyHertzToTwentyKilohertz)
{
    const BandPlan thirds;
    // The centres are base-ten thirds: 10^((13 + i) / 10) Hz. So band 0 is 20 Hz, band 17 is 1000
    // Hz, and nominal 4 kHz is really 10^3.6 = 3981.07 Hz.
    ASSERT_EQ(thirds.count(), 31);
    EXPECT_EQ(thirds.name(0), "20 Hz");
    EXPECT_EQ(thirds.name(thirds.nearest(4000)), "4 kHz");
    EXPECT_EQ(thirds.name(thirds.nearest(31.5)), "31.5 Hz");
    EXPECT_NEAR(thirds.centre(thirds.nearest(4000)), 3981.07, 0.01);
    const auto f = thirds.frequencies(17);
    ASSERT_EQ(f.size(), std::size_t(BandPlan::kFrequenciesPerBand));
    // Inside the band's edges, spread evenly around its centre.
    EXPECT_GT(f.front(), 1000 * std::pow(10.0, -0.05));
    EXPECT_LT(f.back(), 1000 * std::pow(10.0, 0.05));
    // A geometric mean equal to the centre means the frequencies are spread symmetrically on a log
    // scale.
    EXPECT_NEAR(std::sqrt(f.front() * f.back()), 1000, 1e-6);
    // With one band per octave, the same range holds 10 bands.
    EXPECT_EQ(BandPlan(1).count(), 10);
}

// A share kept for a group: a settings change in the group computes no field anew, a mute
// or a move does; either way the result is that of a fresh computation.
TEST(FieldCache, GroupChangeRecomputesOnlyThatShareAndEqualsAFreshMap)
{
    Geometry g = defaultGeometry();
    g.lines[1].included = true;
    g.lines[1].x = 3;
    std::vector<CabinetRef> refs = lineOf(1, 4, 1);
    for (const CabinetRef &r : lineOf(2, 4, 2))
        refs.push_back(r);
    std::vector<CabinetSettings> settings(refs.size());
    std::vector<PlanePoint> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({2.0 + i, 1.2 + 0.1 * i});
    const BandPlan bands;
    const Medium m(g.air);
    const auto fresh = [&](const std::vector<SceneCabinet> &scene) {
        FieldCache c;
        c.setPlane(points, bands.frequencies(20), m);
        c.update(scene);
        return c.bandPower();
    };
    const auto expectSame = [](const std::vector<double> &a, const std::vector<double> &b) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_NEAR(a[i], b[i], 1e-9 * b[i]);
    };
    FieldCache cache;
    cache.setPlane(points, bands.frequencies(20), m);
    ASSERT_TRUE(cache.update(sceneOf(g, refs, settings, {})));
    // The first update has nothing kept, so both shares are computed.
    EXPECT_EQ(cache.computedShares(), 2);

    for (std::size_t i = 4; i < 8; ++i) {
        settings[i].delaySteps = 30;
        settings[i].bands[2].gainIndex = 40;
    }
    auto scene = sceneOf(g, refs, settings, {});
    ASSERT_TRUE(cache.update(scene));
    EXPECT_EQ(cache.computedShares(), 0);
    expectSame(cache.bandPower(), fresh(scene));

    std::vector<bool> sounding(refs.size(), true);
    sounding[5] = false;
    scene = sceneOf(g, refs, settings, sounding);
    ASSERT_TRUE(cache.update(scene));
    EXPECT_EQ(cache.computedShares(), 1);
    const std::vector<double> muted = cache.bandPower();
    expectSame(muted, fresh(scene));
    // This check makes sure the mute really changed the map, so the equality above is not
    // trivially true.
    EXPECT_NE(muted, fresh(sceneOf(g, refs, settings, {})));

    // A cancelled update leaves the cache whole: the next one finishes the work.
    scene = sceneOf(g, refs, settings, {});
    // A cancel callback that answers true at once makes update return false.
    EXPECT_FALSE(cache.update(scene, [] { return true; }));
    ASSERT_TRUE(cache.update(scene));
    expectSame(cache.bandPower(), fresh(scene));
}

// A map tabulates directivity, absorption and the angle; a seat computes them directly. Both
// give the same levels.
TEST(FieldCache, MapOfManyPointsAgreesWithTheDirectComputation)
{
    std::vector<SceneCabinet> scene(2);
    scene[0].source = {{0, 9}, 0.05, 0.35, {ElementModel::LinePiston, nullptr}};
    scene[1].source = {{-0.1, 8.6}, 0.2, 0.35, {ElementModel::LinePiston, nullptr}};
    scene[1].id = 1;
    scene[1].settings.delaySteps = 7;
    std::vector<PlanePoint> points;
    // The points run from x = -5 to 54.8 while z falls from 12 to 0.04, crossing both in front of
    // and behind the sources.
    for (int i = 0; i < 300; ++i)
        points.push_back({-5.0 + 0.2 * i, 12.0 - 0.04 * i}); // in front of and behind the line
    const double frequencies[] = {125, 2000, 16000};
    const Medium m; // absorption on
    FieldCache cache;
    cache.setPlane(points, std::vector<double>(std::begin(frequencies), std::end(frequencies)), m);
    ASSERT_TRUE(cache.update(scene));
    const std::vector<double> map = cache.bandPower();
    for (std::size_t i = 0; i < points.size(); ++i) {
        double power = 0;
        for (const Complex &p : pressureAt(scene, points[i], frequencies, m))
            power += std::norm(p) / 3;
        EXPECT_NEAR(powerDb(map[i]), powerDb(power), 0.05) << points[i].x << ", " << points[i].z;
    }
}
