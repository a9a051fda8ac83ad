// What a prediction answers besides levels: nothing sounding, a seat inside a cabinet, and a
// site of several centres whose lines hang at their own places and arrive at a seat in turn.
#include "predict/prediction.h"
#include "six_on_line_a.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace predict;

namespace {

// The six cabinets with the 1 kHz curve, without a map.
PredictRequest sixWithACurve()
{
    PredictRequest r = sixOnLineA();
    const BandPlan plan;
    r.curveBands = {plan.nearest(1000)};
    r.withMap = false;
    return r;
}

// A main hang at x 0 and, on a second centre, a delay line 40 m out, 5 m up, aimed level.
PredictRequest mainAndDelay(int delaySteps)
{
    PredictRequest r = sixWithACurve();
    r.geometry.moreCentres.push_back({});
    LineRig &delay = r.geometry.moreCentres[0][0];
    delay = {true, 40, 5, 0, {2, 2, 2}};
    r.centreNames = {"Main", "Delay 1"};
    for (int id = 0; id < 4; ++id) {
        r.cabinets.push_back({1, id, "LAC-1", 1, 1});
        CabinetSettings s;
        s.delaySteps = delaySteps;
        r.settings.push_back(s);
    }
    return r;
}

} // namespace

// Every line left out, every cabinet muted, or included lines without cabinets: nothing
// sounds, and no map, curve or seat level stands for it.
TEST(NothingSounds, NoLevelIsGivenAndTheReasonIsSaid)
{
    struct Case
    {
        const char *what;
        std::function<void(PredictRequest &)> edit;
        const char *reason;
    };
    const Case cases[] = {
        {"every line excluded", [](PredictRequest &r) { r.geometry.lines[0].included = false; },
            "Nothing sounds in the plane: no line is in the plane"},
        {"every cabinet muted", [](PredictRequest &r) { r.sounding.assign(6, false); },
            "Nothing sounds in the plane: every cabinet on the lines in the plane is muted"},
        {"an included line without cabinets",
            [](PredictRequest &r) {
                r.geometry.lines[0].included = false;
                r.geometry.lines[1].included = true;
            },
            "Nothing sounds in the plane: the lines in the plane hold no cabinets"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PredictRequest r = sixWithACurve();
        c.edit(r);
        r.withMap = true;
        r.nx = 20;
        r.nz = 10;
        r.seats = {{20, 1.2}};
        PredictResult out;
        ASSERT_TRUE(Predictor().run(r, out));
        EXPECT_EQ(out.silence, c.reason);
        EXPECT_TRUE(out.mapDb.empty());
        EXPECT_TRUE(out.curvesDb.empty());
        ASSERT_EQ(out.seats.size(), 1u);
        EXPECT_TRUE(out.seats[0].bandDb.empty());
        EXPECT_FALSE(out.audience.empty()) << "the frame is still drawn";
    }
    // One cabinet sounding is enough.
    PredictRequest one = sixWithACurve();
    one.sounding = {false, false, true, false, false, false};
    PredictResult out;
    ASSERT_TRUE(Predictor().run(one, out));
    EXPECT_EQ(out.silence, "");
    EXPECT_EQ(out.curvesDb.size(), 1u);
}

// Inside the top cabinet, at its acoustic centre or just in front of it a seat has no level;
// a little farther out it has one.
TEST(SeatAtACabinet, IsMarkedWithTheCabinetAndHasNoLevel)
{
    PredictRequest r = sixWithACurve();
    const std::vector<PlacedCabinet> placed = placeCabinets(r.geometry, r.cabinets);
    const PlacedCabinet &top = placed.front();
    ASSERT_EQ(top.id, 5);
    const PlanePoint behindFront {top.centre.x - 0.2, top.centre.z};
    r.seats = {behindFront, top.centre, {top.centre.x + 0.05, top.centre.z},
        {top.centre.x + 0.5, top.centre.z}, {20, 1.2}};
    const std::vector<SeatResult> seats = seatResults(r);
    ASSERT_EQ(seats.size(), 5u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seats[i].inside, 0);
        EXPECT_TRUE(seats[i].bandDb.empty());
    }
    for (std::size_t i = 3; i < 5; ++i) {
        EXPECT_EQ(seats[i].inside, -1);
        EXPECT_EQ(seats[i].bandDb.size(), std::size_t(BandPlan().count()));
    }
    // The bottom cabinet of the line, by its own box.
    const PlacedCabinet &bottom = placed.back();
    EXPECT_EQ(cabinetAt(placed, bottom.centre), int(placed.size() - 1));
    EXPECT_DOUBLE_EQ(distanceToBox(bottom, bottom.centre), 0.0);
    EXPECT_NEAR(
        distanceToBox(bottom,
            {bottom.centre.x + std::cos(bottom.axis), bottom.centre.z - std::sin(bottom.axis)}),
        1.0, 1e-9);
}

// A site's second centre hangs its lines at their own place; a seat between lists each line's
// arrival, and the delay that makes up the 40 m aligns them.
TEST(SitePrediction, EachCentresLinesHangAtTheirPlaceAndArriveInTurn)
{
    const PredictRequest plain = mainAndDelay(0);
    const std::vector<PlacedCabinet> placed = placeCabinets(plain.geometry, plain.cabinets);
    ASSERT_EQ(placed.size(), 10u);
    int atDelay = 0;
    for (const PlacedCabinet &p : placed)
        if (p.centreIndex == 1) {
            ++atDelay;
            EXPECT_GT(p.top.x, 39.9);
            EXPECT_LE(p.top.z, 5.0);
        }
    EXPECT_EQ(atDelay, 4);

    const Medium m(plain.geometry.air);
    const PlanePoint seat {50, 1.2};
    // The main's nearest cabinet and the delay's: the delay that makes up the difference.
    double mainR = 1e9, delayR = 1e9;
    for (const PlacedCabinet &p : placed)
        (p.centreIndex == 0 ? mainR : delayR) = std::min(p.centreIndex == 0 ? mainR : delayR,
            std::hypot(seat.x - p.centre.x, seat.z - p.centre.z));
    const int steps = int(std::lround((mainR - delayR) / m.c / kDelayStepSeconds));
    for (const int delay : {0, steps}) {
        SCOPED_TRACE(delay);
        PredictRequest r = mainAndDelay(delay);
        r.seats = {seat};
        const std::vector<SeatResult> seats = seatResults(r);
        ASSERT_EQ(seats.size(), 1u);
        const std::vector<Arrival> &a = seats[0].arrivals;
        ASSERT_EQ(a.size(), 2u);
        const Arrival &main = a[0].centre == 0 ? a[0] : a[1];
        const Arrival &tower = a[0].centre == 0 ? a[1] : a[0];
        EXPECT_NEAR(main.ms, 1000 * mainR / m.c, 1e-6);
        EXPECT_NEAR(tower.ms, 1000 * (delayR / m.c + delay * kDelayStepSeconds), 1e-6);
        EXPECT_LT(tower.db, 20);
        EXPECT_GT(tower.db, main.db) << "the tower is the nearer";
        EXPECT_EQ(aligned(a), delay != 0);
        const std::string text = arrivalsText(a, r.centreNames);
        EXPECT_NE(text.find("Main line A "), std::string::npos) << text;
        EXPECT_NE(text.find("Delay 1 line A "), std::string::npos) << text;
        EXPECT_NE(text.find(delay ? ": aligned within 5 ms" : ": not aligned, "), std::string::npos)
            << text;
    }
    // The site's curves include the tower: 4 m in front of it, on its axis, it is far louder
    // than the main 44 m away.
    PredictRequest mainOnly = mainAndDelay(steps);
    mainOnly.geometry.moreCentres[0][0].included = false;
    PredictResult site, alone;
    ASSERT_TRUE(Predictor().run(mainAndDelay(steps), site));
    ASSERT_TRUE(Predictor().run(mainOnly, alone));
    std::size_t near = 0;
    for (std::size_t i = 0; i < site.audience.size(); ++i)
        if (std::fabs(site.audience[i].x - 44) < std::fabs(site.audience[near].x - 44))
            near = i;
    EXPECT_GT(site.curvesDb[0][near], alone.curvesDb[0][near] + 10);
}
