// The zone tuner, judged through the prediction: every figure here is computed from the
// plan's settings by the prediction engine, not taken from the tuner's own bookkeeping.
#include "twelve_in_three.h"
#include "zone_tuning/tuner.h"

#include "protocol/commands.h"
#include "protocol/filter_banks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using namespace zone_tuning;
using predict::CabinetSettings;
using predict::Complex;

namespace {

TunePlan planFor(const predict::PredictRequest &scene, Target target = {}, Locks locks = {},
    bool neverAbove = false)
{
    TuneRequest r;
    r.scene = scene;
    r.target = target;
    r.locks = std::move(locks);
    r.neverAboveCurrent = neverAbove;
    TunePlan plan;
    EXPECT_TRUE(tune(r, plan));
    EXPECT_EQ(plan.fault, "");
    return plan;
}

// Per group, at each seat, its pressure at the parts of the octave bands at 1, 2 and 4 kHz
// with the plan's settings (the prediction's own sum over its cabinets).
struct GroupPressures
{
    std::vector<double> frequencies; // 3 bands x parts
    std::vector<std::vector<std::vector<Complex>>> at; // [group][seat][frequency]
};

constexpr int kOctaves[] = {1000, 2000, 4000};

GroupPressures groupPressures(
    const predict::PredictRequest &scene, const std::vector<predict::PlanePoint> &seats)
{
    GroupPressures g;
    const predict::BandPlan octaves(1);
    for (int hz : kOctaves)
        for (double f : octaves.frequencies(octaves.nearest(hz)))
            g.frequencies.push_back(f);
    const predict::Medium m(scene.geometry.air);
    const auto all
        = predict::sceneOf(scene.geometry, scene.cabinets, scene.settings, scene.sounding);
    for (int group = 1; group <= 3; ++group) {
        std::vector<predict::SceneCabinet> members;
        std::copy_if(all.begin(), all.end(), std::back_inserter(members),
            [&](const predict::SceneCabinet &c) { return c.group == group; });
        std::vector<std::vector<Complex>> perSeat;
        for (const predict::PlanePoint &s : seats)
            perSeat.push_back(predict::pressureAt(members, s, g.frequencies, m));
        g.at.push_back(perSeat);
    }
    return g;
}

// The spread (max - min over the seats) of each of the three octaves with extra gains (dB)
// on the groups.
std::array<double, 3> spreads(const GroupPressures &g, const std::array<double, 3> &gainDb)
{
    const std::size_t per = predict::BandPlan::kFrequenciesPerBand;
    std::array<double, 3> lo {1e9, 1e9, 1e9}, hi {-1e9, -1e9, -1e9}, out {};
    std::array<double, 3> scale {};
    for (std::size_t k = 0; k < 3; ++k)
        scale[k] = std::pow(10.0, gainDb[k] / 20);
    for (std::size_t s = 0; s < g.at[0].size(); ++s)
        for (std::size_t b = 0; b < 3; ++b) {
            double power = 0;
            for (std::size_t f = b * per; f < (b + 1) * per; ++f)
                power += std::norm(
                    scale[0] * g.at[0][s][f] + scale[1] * g.at[1][s][f] + scale[2] * g.at[2][s][f]);
            const double db = predict::powerDb(power / double(per));
            lo[b] = std::min(lo[b], db);
            hi[b] = std::max(hi[b], db);
        }
    for (std::size_t b = 0; b < 3; ++b)
        out[b] = hi[b] - lo[b];
    return out;
}

// The level over the band range at each seat: the mean power of its 1/3-octave bands from
// `lowHz` to `highHz`, through the prediction.
std::vector<std::vector<double>> thirdOctaves(const predict::PredictRequest &scene,
    const std::vector<predict::PlanePoint> &seats, double lowHz, double highHz,
    std::vector<double> *centres)
{
    const predict::BandPlan plan(3);
    const predict::Medium m(scene.geometry.air);
    const auto all
        = predict::sceneOf(scene.geometry, scene.cabinets, scene.settings, scene.sounding);
    std::vector<std::vector<double>> out;
    for (const predict::PlanePoint &s : seats) {
        const std::vector<double> levels = predict::bandLevels(all, s, plan, m);
        std::vector<double> mine;
        centres->clear();
        for (int b = 0; b < plan.count(); ++b)
            if (plan.centre(b) > lowHz * 0.95 && plan.centre(b) < highHz * 1.05) {
                mine.push_back(levels[std::size_t(b)]);
                centres->push_back(plan.centre(b));
            }
        out.push_back(mine);
    }
    return out;
}

double meanLevelDb(const std::vector<double> &bandsDb)
{
    double p = 0;
    for (double db : bandsDb)
        p += std::pow(10.0, db / 10) / double(bandsDb.size());
    return predict::powerDb(p);
}

const ZonePlan &zoneOf(const TunePlan &plan, int group)
{
    return *std::find_if(plan.zones.begin(), plan.zones.end(),
        [&](const ZonePlan &z) { return z.key.group == group; });
}

} // namespace

TEST(ZoneTuning, EvenTargetEvensTheOctavesAsWellAsTheBestGroupGains)
{
    const predict::PredictRequest flat = twelveInThree();
    const TunePlan plan = planFor(flat);
    ASSERT_EQ(plan.zones.size(), 3u);
    const predict::PredictRequest tuned = applied(flat, plan);
    const std::vector<predict::PlanePoint> seats = audienceSeats(flat.geometry);
    ASSERT_EQ(seats.size(), 85u);
    const GroupPressures g = groupPressures(tuned, seats);
    const std::array<double, 3> mine = spreads(g, {0, 0, 0});
    std::array<double, 3> best {1e9, 1e9, 1e9};
    for (int a = -30; a <= 0; ++a)
        for (int b = -30; b <= 0; ++b)
            for (int c = -30; c <= 0; ++c) {
                const auto s = spreads(g, {double(a), double(b), double(c)});
                for (std::size_t k = 0; k < 3; ++k)
                    best[k] = std::min(best[k], s[k]);
            }
    // No gains of the three groups bring 2 and 4 kHz within 3 dB on this line (the brute
    // force's best is about 3.4 and 5.1 dB there); the plan's one set of gains, shared by every
    // band, lands within 1 dB of each band's own best.
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(kOctaves[k]);
        EXPECT_LE(mine[k], std::max(best[k], 3.0) + 1.0);
        EXPECT_LE(mine[k], best[k] + 1.0);
    }

    // The mean level over the audience falls by at most 6 dB against flat settings.
    std::vector<double> centres;
    const auto before = thirdOctaves(flat, seats, 100, 10000, &centres);
    const auto after = thirdOctaves(tuned, seats, 100, 10000, &centres);
    double was = 0, now = 0;
    for (std::size_t s = 0; s < seats.size(); ++s) {
        was += meanLevelDb(before[s]) / double(seats.size());
        now += meanLevelDb(after[s]) / double(seats.size());
    }
    EXPECT_GE(now, was - 6.0);

    // A group cut below -20 dB is named with the reason.
    for (const ZonePlan &z : plan.zones) {
        if (protocol::gainStepDb(z.after.gainStep) < -20) {
            EXPECT_TRUE(std::any_of(plan.limits.begin(), plan.limits.end(),
                [&](const std::string &l) { return l.rfind(z.name + " is cut to", 0) == 0; }))
                << z.name;
        }
    }

    // The tonal target holds within 3 dB at nearly every covered seat and band from 250 Hz to
    // 8 kHz (each seat at its own level); where the groups overlap, their sum ripples a little
    // more, never beyond 5 dB.
    const auto thirds = thirdOctaves(tuned, seats, 250, 8000, &centres);
    int within = 0, count = 0;
    for (std::size_t s = 0; s < seats.size(); ++s) {
        if (!plan.covered[s])
            continue;
        const double mean
            = std::accumulate(thirds[s].begin(), thirds[s].end(), 0.0) / double(thirds[s].size());
        for (std::size_t b = 0; b < centres.size(); ++b) {
            EXPECT_NEAR(thirds[s][b], mean, 5.0) << seats[s].x << " m, " << centres[b] << " Hz";
            within += std::fabs(thirds[s][b] - mean) <= 3.0;
            ++count;
        }
    }
    EXPECT_GE(within, count * 95 / 100);
}

TEST(ZoneTuning, ADropTargetFollowsItsLineAndATiltItsSlope)
{
    const predict::PredictRequest flat = twelveInThree();
    Target target;
    target.dropDb = -3;
    const TunePlan plan = planFor(flat, target);
    const predict::PredictRequest tuned = applied(flat, plan);
    const std::vector<predict::PlanePoint> seats = audienceSeats(flat.geometry);
    std::vector<double> centres;
    const auto thirds = thirdOctaves(tuned, seats, 100, 10000, &centres);
    std::vector<double> deviation;
    std::vector<std::size_t> at;
    for (std::size_t s = 0; s < seats.size(); ++s)
        if (seats[s].x >= 10 - 1e-9) {
            deviation.push_back(
                meanLevelDb(thirds[s]) - target.levelDb((seats[s].x - 8) / (50 - 8)));
            at.push_back(s);
        }
    const double offset
        = std::accumulate(deviation.begin(), deviation.end(), 0.0) / double(deviation.size());
    // Within 1.5 dB to 45 m; beyond, the low bands, which every cabinet radiates alike, fall
    // with the distance whatever the groups' gains, and pull the broadband level down to 2.5 dB.
    for (std::size_t i = 0; i < deviation.size(); ++i)
        EXPECT_NEAR(deviation[i], offset, seats[at[i]].x <= 45 ? 1.5 : 2.5)
            << seats[at[i]].x << " m";

    // A tilt of -3 dB per decade: the mean response falls from 250 Hz to 8 kHz as asked.
    Target tilt;
    tilt.tiltDbPerDecade = -3;
    const auto tilted
        = thirdOctaves(applied(flat, planFor(flat, tilt)), seats, 250, 8000, &centres);
    std::vector<double> mean(centres.size());
    for (const std::vector<double> &seat : tilted)
        for (std::size_t b = 0; b < centres.size(); ++b)
            mean[b] += seat[b] / double(tilted.size());
    for (std::size_t b = 0; b < centres.size(); ++b)
        EXPECT_NEAR(mean[b] - mean[0], tilt.tonalDb(centres[b]) - tilt.tonalDb(centres[0]), 2.0)
            << centres[b] << " Hz";
}

TEST(ZoneTuning, ThePlanIsTheSameOnEveryRun)
{
    const TunePlan a = planFor(twelveInThree()), b = planFor(twelveInThree());
    ASSERT_EQ(a.zones.size(), b.zones.size());
    for (std::size_t z = 0; z < a.zones.size(); ++z) {
        EXPECT_EQ(a.zones[z].after, b.zones[z].after);
        EXPECT_EQ(a.zones[z].changes(), b.zones[z].changes());
    }
    EXPECT_EQ(a.limits, b.limits);
}

TEST(ZoneTuning, LocksAndTheCurrentGainAreKept)
{
    predict::PredictRequest scene = twelveInThree();
    for (std::size_t i = 0; i < scene.cabinets.size(); ++i) {
        scene.settings[i].gainStep = 55; // -6 dB everywhere
        scene.settings[i].bands[2].gainIndex = 30; // +3 dB at 222 Hz
    }
    Locks locks;
    locks.zones.push_back({0, 1, 2, -1});
    locks.bands.push_back({{0, 1, 3, -1}, 2});
    const TunePlan plan = planFor(scene, {}, locks, true);
    const ZonePlan &locked = zoneOf(plan, 2);
    EXPECT_TRUE(locked.locked);
    EXPECT_EQ(locked.after, locked.before);
    EXPECT_TRUE(locked.changes().empty());
    const ZonePlan &third = zoneOf(plan, 3);
    EXPECT_EQ(third.after.bands[2].gainIndex, 30);
    EXPECT_EQ(third.after.bands[2].frequency, third.before.bands[2].frequency);
    for (const ZonePlan &z : plan.zones)
        EXPECT_LE(z.after.gainStep, 55) << z.name;
    // Through the prediction: the locked group's cabinets hold what they held.
    const predict::PredictRequest tuned = applied(scene, plan);
    for (std::size_t i = 0; i < scene.cabinets.size(); ++i) {
        if (scene.cabinets[i].group == 2) {
            EXPECT_EQ(tuned.settings[i], scene.settings[i]);
        }
    }
}

TEST(ZoneTuning, ExtremeTargetsKeepEveryValueInTheDevicesRanges)
{
    const predict::PredictRequest scene = twelveInThree();
    struct Case
    {
        double drop, tilt;
        std::vector<std::pair<double, double>> house;
    };
    const Case cases[] = {
        {30, 0, {}},
        {-30, 0, {}},
        {0, 12, {}},
        {0, -12, {}},
        {-30, -12, {}},
        {0, 0, {{20, 40}, {200, -40}, {2000, 40}, {20000, -40}}},
    };
    for (const Case &c : cases) {
        Target t;
        t.dropDb = c.drop;
        t.tiltDbPerDecade = c.tilt;
        t.house = c.house;
        SCOPED_TRACE(c.drop);
        SCOPED_TRACE(c.tilt);
        const TunePlan plan = planFor(scene, t);
        for (const ZonePlan &z : plan.zones) {
            EXPECT_GE(z.after.gainStep, 1);
            EXPECT_LE(z.after.gainStep, protocol::kMaxGainStep);
            EXPECT_GE(z.after.delaySteps, 0);
            EXPECT_LE(z.after.delaySteps, protocol::kMaxDelaySteps);
            for (const protocol::EqBand &b : z.after.bands) {
                EXPECT_GE(b.gainIndex, 0);
                EXPECT_LE(b.gainIndex, protocol::kMaxEqGainIndex);
                EXPECT_GE(b.qIndex, 0);
                EXPECT_LT(b.qIndex, protocol::kUserEqScale.qCount);
                EXPECT_GE(b.frequency, protocol::kMinFrequency);
                EXPECT_LE(b.frequency, protocol::kMaxFrequency);
                EXPECT_GE(b.type, protocol::kFirstEqType);
                EXPECT_LE(b.type, protocol::kLastEqType);
            }
        }
    }
    // A target out of range is refused with the reason, and nothing is planned.
    TuneRequest r;
    r.scene = scene;
    r.target.dropDb = 31;
    TunePlan plan;
    ASSERT_TRUE(tune(r, plan));
    EXPECT_EQ(plan.fault, "the level drop must lie between -30 and 30 dB");
    EXPECT_TRUE(plan.zones.empty());
}

TEST(ZoneTuning, ThePlanNamesWhatLimitsIt)
{
    // The audience starts under the line, where no cabinet reaches; two cabinets have no
    // group; one cabinet does not answer; the tuner may not raise any gain and the target asks
    // the back to be louder than the line can make it.
    predict::PredictRequest scene = twelveInThree();
    scene.geometry.audience = {{0.5, 1.2}, {50, 1.2}};
    scene.cabinets[10].group = 0;
    scene.cabinets[11].group = 0;
    for (CabinetSettings &s : scene.settings)
        s.gainStep = 51; // -10 dB
    TuneRequest r;
    r.scene = scene;
    r.leftOut.assign(scene.cabinets.size(), "");
    r.leftOut[5] = "no answer";
    r.target.dropDb = 20;
    r.target.lowHz = 31.5;
    r.neverAboveCurrent = true;
    TunePlan plan;
    ASSERT_TRUE(tune(r, plan));
    const auto names = [&](const std::string &text) {
        return std::any_of(plan.limits.begin(), plan.limits.end(),
            [&](const std::string &l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(names("No group covers the audience from 0.5 m to "));
    EXPECT_TRUE(names("2 cabinets without a group are tuned each on its own"));
    EXPECT_TRUE(names("the array cannot reach it"));
    EXPECT_TRUE(names("would rise above its current gain"));
    EXPECT_EQ(plan.leftOut, (std::vector<std::string> {"line A cabinet 6: no answer"}));
    // The cabinet left out is in no zone of the plan; the ungrouped ones are zones of their own.
    for (const ZonePlan &z : plan.zones) {
        if (z.key.group == 2) {
            EXPECT_EQ(z.ids, (std::vector<int> {7, 5, 4}));
        }
    }
    EXPECT_EQ(std::count_if(plan.zones.begin(), plan.zones.end(),
                  [](const ZonePlan &z) { return z.key.group == 0; }),
        2);
}

TEST(ZoneTuning, CancellingStopsTheComputation)
{
    TuneRequest r;
    r.scene = twelveInThree();
    TunePlan plan;
    int asked = 0;
    std::vector<double> progress;
    EXPECT_FALSE(tune(r, plan, [&] { return ++asked > 3; }));
    EXPECT_LE(asked, 5);
    EXPECT_TRUE(tune(r, plan, {}, [&](double p) { progress.push_back(p); }));
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
}

// A delay line 30 m out and a main hang cover the seats between them: the plan delays the
// delay line so that both arrive together there, judged by the prediction's arrivals.
TEST(ZoneTuning, LinesOfTwoCentresThatShareSeatsAreAligned)
{
    predict::PredictRequest scene = twelveInThree();
    scene.geometry.moreCentres.push_back({});
    scene.geometry.moreCentres[0][0] = {true, 30, 5, 2, {2, 2, 2}};
    scene.geometry.audience = {{8, 1.2}, {70, 1.2}};
    scene.centreNames = {"Main", "Delay 1"};
    for (int id = 3; id >= 0; --id) {
        scene.cabinets.push_back({1, id, "LAC-1", 1, 1});
        scene.settings.push_back({});
        scene.sounding.push_back(true);
    }
    const TunePlan plan = planFor(scene);
    const ZonePlan &delay = *std::find_if(
        plan.zones.begin(), plan.zones.end(), [](const ZonePlan &z) { return z.key.centre == 1; });
    EXPECT_GT(delay.after.delaySteps, 0);
    for (const ZonePlan &z : plan.zones)
        if (z.key.centre == 0) {
            EXPECT_EQ(z.after.delaySteps, 0) << z.name;
        }
    predict::PredictRequest tuned = applied(scene, plan);
    tuned.seats = {{40, 1.2}, {45, 1.2}};
    for (const predict::SeatResult &s : predict::seatResults(tuned)) {
        ASSERT_EQ(s.arrivals.size(), 2u);
        EXPECT_TRUE(predict::aligned(s.arrivals)) << s.at.x << " m";
    }
    predict::PredictRequest before = scene;
    before.seats = tuned.seats;
    EXPECT_FALSE(predict::aligned(predict::seatResults(before)[0].arrivals));
}
