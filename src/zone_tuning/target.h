#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tuning {
struct Response;
}

namespace zone_tuning {

// What the audience should hear: how the level falls from the front to the back and the
// tonal balance, over a band range.
struct Target
{
    double dropDb = 0; // the back's level less the front's; 0 is even
    double tiltDbPerDecade = 0; // tonal tilt around 1 kHz; 0 with no house curve is flat
    std::vector<std::pair<double, double>> house; // Hz, dB (rising); replaces the tilt
    double lowHz = 100, highHz = 10000;

    // The tonal target at `hz` in dB, relative to 1 kHz (a house curve is interpolated on a
    // log scale and held flat beyond its ends).
    double tonalDb(double hz) const;
    // The level target at `share` (0 the front of the audience, 1 its back) in dB.
    double levelDb(double share) const { return dropDb * share; }
    // A fault in the values (empty when sound): the field and its range.
    std::string fault() const;
};

// A house curve from a measured response as the measurement readers read it.
std::vector<std::pair<double, double>> houseCurveOf(const tuning::Response &r);

} // namespace zone_tuning
