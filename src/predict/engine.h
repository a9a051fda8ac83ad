#pragma once

#include "air.h"
#include "bands.h"
#include "element.h"
#include "geometry.h"
#include "transfer.h"

#include <complex>
#include <functional>
#include <span>
#include <vector>

namespace predict {

using Complex = std::complex<double>;
// Says, now and then during a long computation, whether its result is no longer wanted.
using Cancelled = std::function<bool()>;

// The medium between the cabinets and the listener.
struct Medium
{
    double c = 343.0; // m/s
    Air air;
    bool absorption = true;
    explicit Medium(const Air &a = {}, bool withAbsorption = true);
    bool operator==(const Medium &) const = default;
};

// One radiating cabinet: its acoustic centre, axis (radians, positive down), height and model.
struct Source
{
    PlanePoint at;
    double axis = 0.0;
    double height = 0.35;
    ElementModel element;
    bool operator==(const Source &) const = default;
};

// A cabinet as the prediction sees it: where it hangs, what it holds, whether it sounds, and
// the share it belongs to (cabinets of one line and group that hold the same settings share
// their field, so that a change to that group recomputes only its share).
struct SceneCabinet
{
    Source source;
    CabinetSettings settings;
    bool sounding = true;
    int line = 1, id = 0, group = 0, centre = 0;
};

// The cabinets of a show or of the live installation at their places.
std::vector<SceneCabinet> sceneOf(const Geometry &g, const std::vector<CabinetRef> &refs,
    const std::vector<CabinetSettings> &settings, const std::vector<bool> &sounding);

// Adds, for every point and frequency, the complex pressure of `sources` without their
// settings: directivity, spreading 1/r, the travel e^(-jkr) and the air's absorption, to
// `out[point * frequencies + f]`. False when cancelled (then `out` is partly filled).
bool addField(std::span<const Source> sources, std::span<const PlanePoint> points,
    std::span<const double> frequencies, const Medium &m, std::vector<Complex> &out,
    const Cancelled &cancelled = {});

// The complex pressure at one point and frequency of every sounding cabinet, settings
// included, relative to one flat cabinet on its axis at 1 m.
std::vector<Complex> pressureAt(const std::vector<SceneCabinet> &scene, PlanePoint point,
    std::span<const double> frequencies, const Medium &m);

// dB of a power relative to the reference (floored at -200 dB).
double powerDb(double power);

// When a cabinet's sound arrives at `point`: its travel at the speed of sound plus its delay
// (s).
double arrivalAt(const SceneCabinet &c, PlanePoint point, const Medium &m);

// The cabinets of one line of one centre sum coherently at the frequencies of a band's parts;
// lines, whose sounds may arrive tens of milliseconds apart (a delay line, another centre's
// hang), add through `bandPowerOf`.
inline int coherentSum(const SceneCabinet &c)
{
    return c.centre * 16 + c.line;
}

// The power of coherent sums that may arrive apart, averaged over a band's parts: per sum its
// pressure at each part's frequency (`pressure[sum * parts + part]`) and its arrival (s).
// Within a part each sum is its pressure at the part's frequency delayed by its arrival, so
// two sums add through their cross term averaged over the part's frequencies, exactly for any
// difference in arrival: sums that arrive together add as pressures, sums far apart in time
// as powers, and the comb between them is not sampled at a few frequencies. A part without
// width (low == high) takes its frequency alone.
double bandPowerOf(std::span<const BandPart> parts, std::span<const Complex> pressure,
    std::span<const double> arrival);

// The field of a scene at fixed points and frequencies, kept per share: a change of settings
// within a share multiplies anew and adds the shares up; only a share whose members or
// places changed is computed again.
class FieldCache
{
public:
    // Points or band parts or medium that differ from the last drop every kept share.
    void setPlane(std::vector<PlanePoint> points, std::vector<BandPart> parts, const Medium &m);
    // At single frequencies (parts without width).
    void setPlane(std::vector<PlanePoint> points, std::vector<double> frequencies, const Medium &m);
    // Brings the shares up to `scene`; false when cancelled (the cache stays consistent).
    bool update(const std::vector<SceneCabinet> &scene, const Cancelled &cancelled = {});
    // Per point, the power of the band (`bandPowerOf` of each line's sum).
    std::vector<double> bandPower() const;
    const std::vector<PlanePoint> &points() const { return m_points; }
    // How many shares were computed by the last update (for tests and the bench).
    int computedShares() const { return m_computed; }

private:
    struct Share
    {
        std::vector<Source> members; // a share with the same members keeps its field
        std::vector<Complex> field; // [point * frequencies + f], settings not included
        std::vector<double> travel; // [point]: the members' mean travel time (s)
        std::vector<Complex> transfer; // [f]
        double delay = 0; // s
        int sum = 0; // the coherent sum it belongs to
    };

    std::vector<PlanePoint> m_points;
    std::vector<BandPart> m_parts;
    std::vector<double> m_frequencies;
    Medium m_medium;
    std::vector<Share> m_shares;
    std::vector<std::vector<Complex>> m_spare; // fields of dropped shares, for reuse
    std::vector<Complex> m_averages; // the cross terms' averages over a part, tabulated
    double m_kappa = 0;
    int m_computed = 0;
};

} // namespace predict
