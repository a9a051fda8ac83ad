// Predicted seats among the measurements over an editor's curve: they replace the previous
// prediction, keep the measurements and their colours, and a measurement named after a seat
// gets its difference from the prediction.
#include "edit/measurement_overlay.h"

#include <gtest/gtest.h>

using edit::MeasurementOverlay;

namespace {

tuning::Response flat(double db, std::vector<double> hz = {100, 1000, 10000})
{
    tuning::Response r;
    r.hz = hz;
    r.db.assign(hz.size(), db);
    return r;
}

std::vector<std::string> names(const MeasurementOverlay &o)
{
    std::vector<std::string> out;
    for (const edit::Measurement &m : o.items())
        out.push_back(m.name);
    return out;
}

} // namespace

TEST(PredictedSeats, ReplaceTheLastPredictionAndAddTheDifferenceWithTheSeatsMeasurement)
{
    MeasurementOverlay o;
    o.add("hall.txt", flat(-3));
    tuning::Response atSeat2 {{100, 1000, 10000}, {-20, -14, -26}, {}, {}};
    o.add("Seat 2 front.txt", atSeat2);
    o.setPredictedSeats({flat(-30), flat(-40)}, 8);
    EXPECT_EQ(names(o),
        (std::vector<std::string> {"hall.txt", "Seat 2 front.txt", "Predicted seat 1",
            "Predicted seat 2", "Seat 2 front.txt - predicted seat 2"}));
    // Both with their offsets (the measurement's mean sits at 0 dB, -20 dB, the prediction's
    // at 0 dB, -40 dB): the shape of the measurement is what differs.
    const edit::Measurement &difference = o.items()[4];
    EXPECT_EQ(difference.data.db, (std::vector<double> {0, 6, -6}));
    EXPECT_EQ(difference.offsetDb, 0);
    const std::uint32_t colour = o.items()[2].rgb;

    o.setPredictedSeats({flat(-31)}, 8);
    EXPECT_EQ(
        names(o), (std::vector<std::string> {"hall.txt", "Seat 2 front.txt", "Predicted seat 1"}));
    EXPECT_EQ(o.items()[2].rgb, colour);
    EXPECT_EQ(o.items()[2].data.db.front(), -31);
    // Full: what does not fit is left out, the measurements stay.
    o.setPredictedSeats({flat(-30), flat(-40), flat(-50)}, 4);
    EXPECT_EQ(names(o),
        (std::vector<std::string> {
            "hall.txt", "Seat 2 front.txt", "Predicted seat 1", "Predicted seat 2"}));
    o.setPredictedSeats({}, 8);
    EXPECT_EQ(names(o), (std::vector<std::string> {"hall.txt", "Seat 2 front.txt"}));
}
