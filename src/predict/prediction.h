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
    std::vector<std::string> centreNames; // of a site, in order (to name its lines)
    int fraction = 3; // of an octave
    int mapBand = kPinkNoise; // a band of the plan, or kPinkNoise
    bool withMap = true;
    int nx = 200, nz = 100;
    std::vector<int> curveBands; // up to four bands along the audience
    std::vector<PlanePoint> seats; // up to eight
};

// When and how loud the sound of one line reaches a seat.
struct Arrival
{
    int centre = 0, line = 1;
    double ms = 0; // the travel from its nearest sounding cabinet plus that cabinet's delay
    double db = 0; // its broadband level alone (pink noise, as the map's)
};

// Arrivals closer together than this count as aligned: the delays make the lines one sound.
inline constexpr double kAlignedMs = 5.0;
bool aligned(const std::vector<Arrival> &arrivals);

struct SeatResult
{
    PlanePoint at;
    // Without a level: the cabinet (index into `placeCabinets`) the seat is inside or at.
    int inside = -1;
    std::vector<double> bandDb; // per band of the plan; empty without a level
    dsp::Curve responseDb {}; // on the editor's frequency grid
    std::vector<Arrival> arrivals; // of each sounding line, earliest first
};

struct PredictResult
{
    Plane plane;
    std::vector<double> mapDb; // [row * nx + column], empty without a map
    std::vector<PlanePoint> audience; // the sampled audience line
    std::vector<std::vector<double>> curvesDb; // per curve band, along `audience`
    std::vector<SeatResult> seats;
    // Why nothing sounds in the plane ("Nothing sounds in the plane: ..."): then there is no
    // map, no curve and no seat level. Empty when a cabinet sounds.
    std::string silence;
};

// Why no cabinet of `r` sounds in the plane, as a sentence, or empty when one does.
std::string silenceOf(const PredictRequest &r);

// The side view's frame without levels: the plane and the sampled audience line, cheap
// enough to draw before any level is known.
PredictResult frameOf(const PredictRequest &r);

// The request's seats with their levels, responses and arrivals (no map, no curve): a few
// points, answered at once.
std::vector<SeatResult> seatResults(const PredictRequest &r);

// "line A", or on a site of several centres "Delay 1 line A".
std::string lineName(const std::vector<std::string> &centreNames, int centre, int line);

// "Main line A 58.3 ms -3.2 dB, Delay 1 line A 60.1 ms -1.2 dB: aligned within 5 ms" (or
// "not aligned, 12.4 ms apart"); empty for fewer than two arrivals.
std::string arrivalsText(
    const std::vector<Arrival> &arrivals, const std::vector<std::string> &centreNames);

// Says how much of a prediction is done, 0..1.
using Progress = std::function<void(double)>;

// The seat's level in every band of the plan (`bandPowerOf` of each line's sum).
std::vector<double> bandLevels(
    const std::vector<SceneCabinet> &scene, PlanePoint seat, const BandPlan &plan, const Medium &m);

// Computes predictions and keeps the fields of the map and the audience curves between
// requests, so that a change to one group's settings recomputes only that group's share.
class Predictor
{
public:
    // False when cancelled; `out` is then incomplete.
    bool run(const PredictRequest &r, PredictResult &out, const Cancelled &cancelled = {},
        const Progress &progress = {});

private:
    FieldCache m_map;
    std::array<FieldCache, kMaxCurveBands> m_curves;
};

} // namespace predict
