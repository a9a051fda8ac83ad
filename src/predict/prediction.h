#pragma once

#include "bands.h"
#include "engine.h"

#include "dsp/frequency_grid.h"

#include <string>
#include <vector>

namespace predict {

// The rectangle of the side view over which the map is computed, in rows of `nx` points from
// the bottom (z0) up.
struct Plane
{
    double x0 = 0, x1 = 60, z0 = 0, z1 = 15;
    int nx = 200, nz = 100;
    std::vector<PlanePoint> points() const;
    bool operator==(const Plane &) const = default;
};

// A plane that shows the cabinets and the whole audience with a margin.
Plane planeFor(
    const Geometry &g, const std::vector<PlacedCabinet> &placed, int nx = 200, int nz = 100);

// `count` points spread evenly along a polyline by its length, the first and last on its ends.
std::vector<PlanePoint> alongPolyline(const std::vector<PlanePoint> &line, int count);

// "4 kHz: -7.5 dB from 8 m to 52 m": the level at the back less the level at the front.
std::string dropText(const std::string &band, double dropDb, double frontX, double backX);

inline constexpr int kPinkNoise = -1; // the map's band for the broadband sum
inline constexpr int kMaxCurveBands = 4, kMaxSeats = 8;
inline constexpr int kAudienceSamples = 240;

// What to compute: the installation at its places and what to show of it.
struct PredictRequest
{
    Geometry geometry;
    std::vector<CabinetRef> cabinets;
    std::vector<CabinetSettings> settings; // per cabinet
    std::vector<bool> sounding; // per cabinet; missing ones sound
    int fraction = 3; // of an octave
    int mapBand = kPinkNoise; // a band of the plan, or kPinkNoise
    bool withMap = true;
    int nx = 200, nz = 100;
    std::vector<int> curveBands; // up to four bands along the audience
    std::vector<PlanePoint> seats; // up to eight
};

struct SeatResult
{
    PlanePoint at;
    std::vector<double> bandDb; // per band of the plan
    dsp::Curve responseDb {}; // on the editor's frequency grid
};

struct PredictResult
{
    Plane plane;
    std::vector<double> mapDb; // [row * nx + column], empty without a map
    std::vector<PlanePoint> audience; // the sampled audience line
    std::vector<std::vector<double>> curvesDb; // per curve band, along `audience`
    std::vector<SeatResult> seats;
};

// The seat's level in every band of the plan (`bandPowerOf` of each line's sum).
std::vector<double> bandLevels(
    const std::vector<SceneCabinet> &scene, PlanePoint seat, const BandPlan &plan, const Medium &m);

// Computes predictions and keeps the fields of the map and the audience curves between
// requests, so that a change to one group's settings recomputes only that group's share.
class Predictor
{
public:
    // False when cancelled; `out` is then incomplete.
    bool run(const PredictRequest &r, PredictResult &out, const Cancelled &cancelled = {});

private:
    FieldCache m_map;
    std::array<FieldCache, kMaxCurveBands> m_curves;
};

} // namespace predict
