#pragma once

#include "target.h"

#include "predict/prediction.h"

#include <string>
#include <vector>

namespace zone_tuning {

// A zone: a group of one line of one centre, or a cabinet without a group on its own.
struct ZoneKey
{
    int centre = 0, line = 1;
    int group = 0; // 1..15, or 0 for a cabinet without a group
    int id = -1; // the cabinet's ID when `group` is 0
    bool operator==(const ZoneKey &) const = default;
    auto operator<=>(const ZoneKey &) const = default;
};

// What the tuner may not change.
struct Locks
{
    std::vector<ZoneKey> zones; // gain, EQ and delay stay as they are
    std::vector<std::pair<ZoneKey, int>> bands; // an EQ band (0..7) of a zone stays
    bool zone(const ZoneKey &k) const;
    bool band(const ZoneKey &k, int band) const;
};

struct TuneRequest
{
    predict::PredictRequest scene; // geometry, cabinets and the settings they hold now
    // Per cabinet of `scene`: why it is left out ("bad ROM", "no answer"), empty when usable.
    std::vector<std::string> leftOut;
    Target target;
    Locks locks;
    bool neverAboveCurrent = false; // no group's gain rises above what it holds
};

// One zone's part of the plan.
struct ZonePlan
{
    ZoneKey key;
    std::string name; // "line A group B", "Delay 1 line B cabinet 3"
    std::vector<int> ids; // its cabinets, highest first
    predict::CabinetSettings before, after;
    bool locked = false;
    bool changed() const { return !(before == after); }
    // "gain -3 dB -> -7 dB", "EQ 2: 1000 Hz +0.0 dB Q 1.41 -> 2500 Hz -3.5 dB Q 2.00", ...
    std::vector<std::string> changes() const;
};

// The audience's levels in one octave band.
struct BandFigures
{
    std::string band; // "1 kHz"
    double meanDb = 0, spreadDb = 0, stdDb = 0; // over the covered seats
};

struct Figures
{
    std::vector<BandFigures> octaves; // the octave bands inside the band range
    // Over the covered seats and the 1/3-octave bands in range, after the best offset.
    double rmsDeviationDb = 0, maxDeviationDb = 0;
    double meanDb = 0; // the mean audience level over the range
    std::vector<std::vector<double>> seatBandsDb; // [seat][1/3-octave band in range]
};

struct TunePlan
{
    std::string fault; // why nothing was computed (a target out of range); empty otherwise
    std::vector<ZonePlan> zones;
    std::vector<std::string> leftOut; // "line A cabinet 5: bad ROM"
    std::vector<std::string> limits; // what keeps the result from the target
    std::vector<predict::PlanePoint> seats; // the audience, every half metre
    std::vector<bool> covered; // per seat
    std::vector<double> thirdHz; // the 1/3-octave centres in range
    std::vector<double> targetDb; // [seat * thirdHz.size() + band], best offset of "after"
    Figures before, after;
    double objectiveBefore = 0, objectiveAfter = 0; // mean squared deviation, dB^2
    int rounds = 0;
};

// Computes the plan; false when cancelled (then `out` is incomplete). Deterministic: the same
// request gives the same plan.
bool tune(const TuneRequest &request, TunePlan &out, const predict::Cancelled &cancelled = {},
    const predict::Progress &progress = {});

// The scene with the plan's settings in place of those of the zones it changes.
predict::PredictRequest applied(const predict::PredictRequest &scene, const TunePlan &plan);

// "line A group B", or on a site "Main line A group B"; "line A cabinet 3" without a group.
std::string zoneName(const std::vector<std::string> &centreNames, const ZoneKey &k);

// The half-metre sampling of the audience line the tuner works on (at most 240 seats).
std::vector<predict::PlanePoint> audienceSeats(const predict::Geometry &g);

} // namespace zone_tuning

namespace protocol {
struct PresetParameter;
}

namespace zone_tuning {

// Writes what a plan changes of a cabinet's settings (channel 0's gain, EQ bands and delay)
// into a snapshot it holds, leaving the rest of it as it was.
void writeSettings(const predict::CabinetSettings &s, protocol::PresetParameter &snapshot);

} // namespace zone_tuning
