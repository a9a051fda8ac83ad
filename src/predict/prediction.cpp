/*
 * Turns a prediction request into its results: the plotting plane, samples along the audience, a
 * reason for silence, per-seat levels, level curves along the audience and a map over the plane.
 * `sceneOf` and `placeCabinets` come first. `frameOf` and `seatResults` run without caches,
 * computing band levels point by point via `pressureAt` and `bandPowerOf`. `Predictor::run` then
 * fills the curves and the map through `FieldCache`s. The curve caches persist in the predictor
 * across runs, so an unchanged share is not computed again. Levels are in dB relative to the
 * engine's reference, and the helpers also format drops and arrivals as text.
 */
#include "prediction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace predict {

namespace {

std::string metres(double x)
{
    char buf[32];
    // Values within 0.05 m of a whole number print without a decimal: 12.03 prints "12", while
    // 12.3 prints "12.3".
    std::snprintf(buf, sizeof buf, std::fabs(x - std::round(x)) < 0.05 ? "%.0f" : "%.1f", x);
    return buf;
}

std::vector<double> toDb(const std::vector<double> &power)
{
    std::vector<double> out(power.size());
    std::transform(power.begin(), power.end(), out.begin(), powerDb);
    return out;
}

} // namespace

std::vector<PlanePoint> Plane::points() const
{
    std::vector<PlanePoint> out;
    out.reserve(std::size_t(nx) * std::size_t(nz));
    // Cell centres, row by row from the bottom, so a point's index is iz * nx + ix. For example,
    // with x0 0, x1 10 and nx 2, the points sit at x 2.5 and 7.5.
    for (int iz = 0; iz < nz; ++iz)
        for (int ix = 0; ix < nx; ++ix)
            out.push_back({x0 + (x1 - x0) * (ix + 0.5) / nx, z0 + (z1 - z0) * (iz + 0.5) / nz});
    return out;
}

Plane planeFor(const Geometry &g, const std::vector<PlacedCabinet> &placed, int nx, int nz)
{
    // The plane covers at least x 0..10 and z 0..5, widened by the cabinets and the audience, with
    // margins of 2 m behind, 3 m beyond and 2 m above. The floor stays at 0.
    double x0 = 0, x1 = 10, z1 = 5;
    for (const PlacedCabinet &p : placed) {
        x0 = std::min({x0, p.top.x, p.bottom.x});
        z1 = std::max(z1, p.top.z);
    }
    for (const PlanePoint &a : g.audience) {
        x0 = std::min(x0, a.x);
        x1 = std::max(x1, a.x);
        z1 = std::max(z1, a.z);
    }
    return {x0 - 2, x1 + 3, 0, z1 + 2, nx, nz};
}

std::vector<PlanePoint> alongPolyline(const std::vector<PlanePoint> &line, int count)
{
    std::vector<PlanePoint> out;
    // Fewer than 2 points or a count below 2 returns the polyline unchanged.
    if (line.size() < 2 || count < 2)
        return line;
    std::vector<double> at {0};
    for (std::size_t i = 1; i < line.size(); ++i)
        at.push_back(at.back() + std::hypot(line[i].x - line[i - 1].x, line[i].z - line[i - 1].z));
    std::size_t segment = 1;
    for (int k = 0; k < count; ++k) {
        // Points are evenly spaced by arc length. For example, (0,0), (3,0), (3,4) with count 3
        // gives s of 0, 3.5 and 7, which yields (0,0), (3,0.5) and (3,4).
        const double s = at.back() * k / (count - 1);
        // The segment only moves forward, because s grows with k.
        while (segment + 1 < line.size() && at[segment] < s)
            ++segment;
        const double length = at[segment] - at[segment - 1];
        // A zero-length segment takes its start point.
        const double t = length > 0 ? std::clamp((s - at[segment - 1]) / length, 0.0, 1.0) : 0.0;
        const PlanePoint &a = line[segment - 1], &b = line[segment];
        out.push_back({a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t});
    }
    return out;
}

std::string dropText(const std::string &band, double dropDb, double frontX, double backX)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s: %+.1f dB from %s m to %s m", band.c_str(),
        std::round(dropDb * 10) / 10 + 0.0, metres(frontX).c_str(), metres(backX).c_str());
    return buf;
}

std::vector<double> bandLevels(
    const std::vector<SceneCabinet> &scene, PlanePoint seat, const BandPlan &plan, const Medium &m)
{
    std::vector<BandPart> parts;
    std::vector<double> frequencies;
    for (int b = 0; b < plan.count(); ++b)
        for (const BandPart &q : plan.parts(b)) {
            parts.push_back(q);
            frequencies.push_back(q.hz);
        }
    // Each coherent sum's pressure at every part and its mean arrival.
    std::vector<int> sums;
    // The distinct coherent sums among sounding cabinets, in first-seen order. Muted cabinets join
    // no sum.
    for (const SceneCabinet &c : scene)
        if (c.sounding && std::find(sums.begin(), sums.end(), coherentSum(c)) == sums.end())
            sums.push_back(coherentSum(c));
    std::vector<std::vector<Complex>> pressure;
    std::vector<double> arrival;
    for (int sum : sums) {
        std::vector<SceneCabinet> members;
        double at = 0;
        for (const SceneCabinet &c : scene)
            if (c.sounding && coherentSum(c) == sum) {
                members.push_back(c);
                at += arrivalAt(c, seat, m);
            }
        pressure.push_back(pressureAt(members, seat, frequencies, m));
        // Each sum has at least one member, so the mean arrival never divides by zero.
        arrival.push_back(at / double(members.size()));
    }
    std::vector<double> out;
    const std::size_t per = BandPlan::kFrequenciesPerBand;
    // Laid out as [sum * per + part], the layout that `bandPowerOf` reads. Slicing at b * per
    // relies on every band of the plan having exactly kFrequenciesPerBand parts.
    std::vector<Complex> band(sums.size() * per);
    for (std::size_t b = 0; b < std::size_t(plan.count()); ++b) {
        for (std::size_t i = 0; i < sums.size(); ++i)
            std::copy_n(pressure[i].begin() + std::ptrdiff_t(b * per), per, &band[i * per]);
        out.push_back(powerDb(bandPowerOf(std::span(parts).subspan(b * per, per), band, arrival)));
    }
    return out;
}

bool aligned(const std::vector<Arrival> &arrivals)
{
    const auto [first, last] = std::minmax_element(arrivals.begin(), arrivals.end(),
        [](const Arrival &a, const Arrival &b) { return a.ms < b.ms; });
    // Emptiness is tested before dereferencing, so an empty list counts as aligned without
    // touching the end iterators.
    return arrivals.empty() || last->ms - first->ms <= kAlignedMs;
}

std::string silenceOf(const PredictRequest &r)
{
    const std::vector<SceneCabinet> scene = sceneOf(r.geometry, r.cabinets, r.settings, r.sounding);
    if (std::any_of(scene.begin(), scene.end(), [](const SceneCabinet &c) { return c.sounding; }))
        return {};
    bool anyIncluded = false;
    for (int c = 0; c < r.geometry.centres(); ++c)
        for (const LineRig &l : r.geometry.linesOf(c))
            anyIncluded = anyIncluded || l.included;
    // Reasons are checked in order: no included line, then included lines without cabinets, then
    // only muted cabinets.
    const char *why = !anyIncluded ? "no line is in the plane"
        : scene.empty()            ? "the lines in the plane hold no cabinets"
                                   : "every cabinet on the lines in the plane is muted";
    return std::string("Nothing sounds in the plane: ") + why;
}

std::string lineName(const std::vector<std::string> &centreNames, int centre, int line)
{
    const std::string name = "line " + std::string(1, char('A' + line - 1));
    return centreNames.size() > 1 && centre >= 0 && std::size_t(centre) < centreNames.size()
        ? centreNames[std::size_t(centre)] + " " + name
        : name;
}

std::string arrivalsText(
    const std::vector<Arrival> &arrivals, const std::vector<std::string> &centreNames)
{
    if (arrivals.size() < 2)
        return {};
    std::string out;
    char buf[64];
    for (const Arrival &a : arrivals) {
        std::snprintf(buf, sizeof buf, " %.1f ms %+.1f dB", a.ms, std::round(a.db * 10) / 10 + 0.0);
        out += (out.empty() ? "" : ", ") + lineName(centreNames, a.centre, a.line) + buf;
    }
    if (aligned(arrivals)) {
        std::snprintf(buf, sizeof buf, ": aligned within %.0f ms", kAlignedMs);
    } else {
        // Last minus first is the spread only when the list is sorted earliest first, as
        // `arrivalsAt` returns it.
        std::snprintf(buf, sizeof buf, ": not aligned, %.1f ms apart",
            arrivals.back().ms - arrivals.front().ms);
    }
    return out + buf;
}

PredictResult frameOf(const PredictRequest &r)
{
    // Geometry only: no field is computed here, so the frame is available even for a silent scene.
    PredictResult out;
    out.plane = planeFor(r.geometry, placeCabinets(r.geometry, r.cabinets), r.nx, r.nz);
    out.audience = alongPolyline(r.geometry.audience, kAudienceSamples);
    out.silence = silenceOf(r);
    return out;
}

namespace {

// The broadband (pink) level of `scene` at `seat`: the mean of its bands' powers.
double broadbandDb(
    const std::vector<SceneCabinet> &scene, PlanePoint seat, const BandPlan &plan, const Medium &m)
{
    double power = 0;
    for (double db : bandLevels(scene, seat, plan, m))
        power += std::pow(10.0, db / 10) / plan.count();
    return powerDb(power);
}

// Each sounding line's arrival at `seat`, earliest first.
std::vector<Arrival> arrivalsAt(
    const std::vector<SceneCabinet> &scene, PlanePoint seat, const BandPlan &plan, const Medium &m)
{
    std::vector<Arrival> out;
    std::vector<std::pair<int, int>> lines;
    for (const SceneCabinet &c : scene)
        if (c.sounding
            && std::find(lines.begin(), lines.end(), std::pair {c.centre, c.line}) == lines.end())
            lines.push_back({c.centre, c.line});
    for (const auto &[centre, line] : lines) {
        std::vector<SceneCabinet> own;
        double nearest = 1e300;
        Arrival a {centre, line, 0, 0};
        for (const SceneCabinet &c : scene) {
            if (!c.sounding || c.centre != centre || c.line != line)
                continue;
            own.push_back(c);
            const double r = std::hypot(seat.x - c.source.at.x, seat.z - c.source.at.z);
            if (r < nearest) {
                nearest = r;
                // A line's arrival is that of its nearest sounding cabinet: the straight path at
                // the speed of sound plus that cabinet's delay. For example, 34.3 m at 343 m/s
                // with no delay gives 100 ms.
                a.ms = 1000 * (r / m.c + c.settings.delaySteps * kDelayStepSeconds);
            }
        }
        // The line's own level, computed without the other lines.
        a.db = broadbandDb(own, seat, plan, m);
        out.push_back(a);
    }
    std::sort(
        out.begin(), out.end(), [](const Arrival &a, const Arrival &b) { return a.ms < b.ms; });
    return out;
}

} // namespace

std::vector<SeatResult> seatResults(const PredictRequest &r)
{
    const BandPlan plan(r.fraction);
    const Medium m(r.geometry.air);
    const std::vector<SceneCabinet> scene = sceneOf(r.geometry, r.cabinets, r.settings, r.sounding);
    const std::vector<PlacedCabinet> placed = placeCabinets(r.geometry, r.cabinets);
    const bool silent = !silenceOf(r).empty();
    std::vector<SeatResult> out;
    // At most kMaxSeats seats are evaluated; any further seats are ignored.
    for (std::size_t i = 0; i < r.seats.size() && i < std::size_t(kMaxSeats); ++i) {
        SeatResult s;
        s.at = r.seats[i];
        s.inside = cabinetAt(placed, s.at);
        // A seat inside or within clearance of a cabinet, or any seat in a silent scene, keeps
        // only its position and `inside`.
        if (s.inside < 0 && !silent) {
            s.bandDb = bandLevels(scene, s.at, plan, m);
            std::vector<double> grid(dsp::kGridPoints);
            for (std::size_t g = 0; g < grid.size(); ++g)
                grid[g] = dsp::gridFrequency(g);
            // All sounding cabinets are summed coherently here, unlike the per-line power sum in
            // `bandLevels`.
            const std::vector<Complex> p = pressureAt(scene, s.at, grid, m);
            for (std::size_t g = 0; g < grid.size(); ++g)
                s.responseDb[g] = powerDb(std::norm(p[g]));
            s.arrivals = arrivalsAt(scene, s.at, plan, m);
        }
        out.push_back(s);
    }
    return out;
}

bool Predictor::run(const PredictRequest &r, PredictResult &out, const Cancelled &cancelled,
    const Progress &progress)
{
    const BandPlan plan(r.fraction);
    const Medium m(r.geometry.air);
    const std::vector<SceneCabinet> scene = sceneOf(r.geometry, r.cabinets, r.settings, r.sounding);
    out = frameOf(r);
    out.seats = seatResults(r);
    // A silent scene returns its frame and seats with no curves or map, and still counts as a
    // success.
    if (!out.silence.empty())
        return true;

    const bool pink = r.withMap && r.mapBand == kPinkNoise;
    // Progress counts one step per curve plus one for a single-band map, or one per band for pink
    // noise. For example, 2 curves and a pink map over 10 bands give 12 steps; the max keeps the
    // division defined at 0.
    const std::size_t steps = r.curveBands.size() + (r.withMap ? pink ? plan.count() : 1 : 0);
    std::size_t done = 0;
    const auto stepDone = [&] {
        if (progress)
            progress(double(++done) / double(std::max<std::size_t>(steps, 1)));
    };
    // Curves beyond the number of cached `m_curves` are skipped. Each cache keeps its shares
    // across runs, so an unchanged share is not computed again.
    for (std::size_t i = 0; i < r.curveBands.size() && i < m_curves.size(); ++i) {
        FieldCache &c = m_curves[i];
        c.setPlane(out.audience, plan.parts(std::clamp(r.curveBands[i], 0, plan.count() - 1)), m);
        // On cancel the result is returned partly filled, with false.
        if (!c.update(scene, cancelled))
            return false;
        out.curvesDb.push_back(toDb(c.bandPower()));
        stepDone();
    }
    if (!r.withMap)
        return true;
    const std::vector<PlanePoint> points = out.plane.points();
    if (!pink) {
        m_map.setPlane(points, plan.parts(std::clamp(r.mapBand, 0, plan.count() - 1)), m);
        if (!m_map.update(scene, cancelled))
            return false;
        out.mapDb = toDb(m_map.bandPower());
        stepDone();
        return true;
    }
    // Pink noise carries equal power in every band of a fractional-octave plan: the broadband
    // level is the mean of the bands' powers.
    std::vector<double> sum(points.size());
    FieldCache band;
    for (int b = 0; b < plan.count(); ++b) {
        // Each band has different parts, so `setPlane` drops the kept shares and every band is
        // computed in full.
        band.setPlane(points, plan.parts(b), m);
        if (!band.update(scene, cancelled))
            return false;
        const std::vector<double> p = band.bandPower();
        for (std::size_t i = 0; i < p.size(); ++i)
            sum[i] += p[i] / plan.count();
        stepDone();
    }
    out.mapDb = toDb(sum);
    return true;
}

} // namespace predict
