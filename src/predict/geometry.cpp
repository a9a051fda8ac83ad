/*
 * Places a line array's cabinets in the vertical plane, measures how far a point lies from a
 * placed cabinet's box, and checks a geometry's values against their ranges. `placeCabinets` sorts
 * each included line's cabinets by ID and hinges each one from the bottom front edge of the one
 * above it, turning by the accumulated splay. `distanceToBox` and `cabinetAt` then work on that
 * placed list. `Geometry`'s accessors resolve centres and model texts to their lines and kinds,
 * falling back to a static default when nothing matches, so callers always get a valid reference.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace predict {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

const CabinetKind &fallbackKind()
{
    // A function-local static, so the reference returned by `kind` stays valid for a geometry with
    // no kinds.
    static const CabinetKind kind {"", 0.35, 0.5, {}};
    return kind;
}

bool within(double v, double lo, double hi)
{
    // The finiteness test makes NaN and infinities fail every range check in `geometryFault`.
    return std::isfinite(v) && v >= lo && v <= hi;
}

} // namespace

const CabinetKind &Geometry::kind(const std::string &model) const
{
    const auto k = std::find_if(
        kinds.begin(), kinds.end(), [&](const CabinetKind &c) { return c.model == model; });
    // Order of choice: the matching kind, else the first kind, else the static fallback.
    return k != kinds.end() ? *k : kinds.empty() ? fallbackKind() : kinds.front();
}

const CentreLines &Geometry::linesOf(int centre) const
{
    // Default-constructed rigs are not included, so a centre the geometry lacks places no
    // cabinets.
    static const CentreLines none {};
    if (centre == 0)
        return lines;
    return centre > 0 && std::size_t(centre) <= moreCentres.size()
        ? moreCentres[std::size_t(centre - 1)]
        : none;
}

LineRig &Geometry::rig(int centre, int line)
{
    // A centre of 0 or less resolves to the first centre; `at` throws for a centre past
    // `moreCentres`. The line is clamped into 1..kLines rather than rejected.
    CentreLines &l = centre <= 0 ? lines : moreCentres.at(std::size_t(centre - 1));
    return l[std::size_t(std::clamp(line, 1, kLines) - 1)];
}

Geometry Geometry::centrePart(int centre) const
{
    // The copy keeps the kinds, the audience and the air; only the lines are replaced, and the
    // other centres are dropped.
    Geometry part = *this;
    part.lines = linesOf(centre);
    part.moreCentres.clear();
    return part;
}

Geometry defaultGeometry()
{
    Geometry g;
    g.lines[0].included = true;
    for (LineRig &l : g.lines) {
        l.topAngle = 2;
        l.splays = {1, 2, 4, 6, 9, 10, 10, 10, 10, 10, 10};
    }
    g.kinds.push_back({"LAC-1", 0.35, 0.5, {ElementModel::LinePiston, nullptr}});
    g.audience = {{8, 1.2}, {30, 1.2}, {52, 6.0}};
    return g;
}

std::string modelOfVersion(const std::string &versionText)
{
    std::string model = versionText;
    // Erasing from the highest index down keeps the lower indices pointing at the same characters.
    // For example, "LAC-1 1.19" becomes "LAC-1 ." and is then trimmed to "LAC-1".
    for (std::size_t i : {9, 8, 6})
        if (i < model.size())
            model.erase(i, 1);
    const auto keep = [](char ch) { return ch != ' ' && ch != '.'; };
    while (!model.empty() && !keep(model.back()))
        model.pop_back();
    const auto first = std::find_if(model.begin(), model.end(), keep);
    return {first, model.end()};
}

std::vector<PlacedCabinet> placeCabinets(const Geometry &g, const std::vector<CabinetRef> &cabinets)
{
    // By centre, then line.
    std::map<std::pair<int, int>, std::vector<const CabinetRef *>> byLine;
    // Drops cabinets on a line outside 1..kLines, on an excluded line, or of a centre the geometry
    // lacks (its lines are never included).
    for (const CabinetRef &c : cabinets)
        if (c.line >= 1 && c.line <= kLines
            && g.linesOf(c.centre)[std::size_t(c.line - 1)].included)
            byLine[{c.centre, c.line}].push_back(&c);
    std::vector<PlacedCabinet> out;
    for (auto &[key, list] : byLine) {
        const auto [centre, line] = key;
        // Sorting by descending ID puts the highest ID first, so it hangs at the top and ID 0 at
        // the bottom.
        std::sort(list.begin(), list.end(),
            [](const CabinetRef *a, const CabinetRef *b) { return a->id > b->id; });
        const LineRig &rig = g.linesOf(centre)[std::size_t(line - 1)];
        PlanePoint edge {rig.x, rig.topHeight};
        double angle = rig.topAngle;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                angle += rig.splays[std::min(i - 1, rig.splays.size() - 1)];
            PlacedCabinet p;
            p.line = line;
            p.centreIndex = centre;
            p.id = list[i]->id;
            p.group = list[i]->group;
            p.kind = &g.kind(list[i]->model);
            p.axis = angle * kDegree;
            // The front runs down from the top edge, square to the axis.
            const double h = p.kind->height;
            p.top = edge;
            // The front runs down at angle `axis` from the vertical. At axis 0 the bottom edge
            // lies h straight below the top; positive angles move it back (smaller x).
            p.bottom = {edge.x - h * std::sin(p.axis), edge.z - h * std::cos(p.axis)};
            p.centre = {(p.top.x + p.bottom.x) / 2, (p.top.z + p.bottom.z) / 2};
            out.push_back(p);
            // The next cabinet hinges at this one's bottom front edge.
            edge = p.bottom;
        }
    }
    return out;
}

double distanceToBox(const PlacedCabinet &c, PlanePoint p)
{
    // Along the axis (forward) and down the front from its top edge.
    const double ux = std::cos(c.axis), uz = -std::sin(c.axis);
    const double vx = -std::sin(c.axis), vz = -std::cos(c.axis);
    const double dx = p.x - c.top.x, dz = p.z - c.top.z;
    const double forward = dx * ux + dz * uz, down = dx * vx + dz * vz;
    const double depth = c.kind ? c.kind->depth : 0.5, height = c.kind ? c.kind->height : 0.35;
    // The box spans forward from -depth to 0 and down from 0 to height. Each term is how far the
    // point lies outside one of these ranges, and 0 when it lies within it.
    const double outForward = std::max({-depth - forward, 0.0, forward});
    const double outDown = std::max({-down, 0.0, down - height});
    return std::hypot(outForward, outDown);
}

int cabinetAt(const std::vector<PlacedCabinet> &placed, PlanePoint p)
{
    // Linear search that returns the first match in placement order, even if several boxes are
    // within clearance.
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (distanceToBox(placed[i], p) <= kSeatClearance)
            return int(i);
    return -1;
}

std::string geometryFault(const Geometry &g)
{
    // k walks every centre's lines: k / kLines is the centre and k % kLines is the line. Excluded
    // lines are checked as well.
    for (int k = 0; k < g.centres() * kLines; ++k) {
        const LineRig &r = g.linesOf(k / kLines)[std::size_t(k % kLines)];
        // Only centres after the first are named in the message.
        const std::string at = (k >= kLines ? "centre " + std::to_string(k / kLines + 1) + " " : "")
            + "line " + std::to_string(k % kLines + 1) + ": ";
        if (!within(r.x, -100, 100))
            return at + "position out of range -100..100 m";
        if (!within(r.topHeight, 0, 50))
            return at + "height out of range 0..50 m";
        if (!within(r.topAngle, -90, 90))
            return at + "angle out of range -90..90 degrees";
        for (double s : r.splays)
            if (!within(s, -20, 20))
                return at + "splay out of range -20..20 degrees";
    }
    for (const CabinetKind &k : g.kinds) {
        if (!within(k.height, 0.05, 3) || !within(k.depth, 0.05, 3))
            return "kind " + k.model + ": height and depth out of range 0.05..3 m";
    }
    // The bound is kMaxAudienceSegments + 1 points, which the message states as 9.
    if (g.audience.size() < 2 || g.audience.size() > kMaxAudienceSegments + 1)
        return "audience: 2 to 9 points";
    for (const PlanePoint &p : g.audience)
        if (!within(p.x, -500, 500) || !within(p.z, -50, 100))
            return "audience: point out of range";
    if (!within(g.air.temperatureC, -20, 50))
        return "air: temperature out of range -20..50 degC";
    if (!within(g.air.humidityPercent, 0, 100))
        return "air: humidity out of range 0..100 %";
    if (!within(g.air.pressureKPa, 50, 120))
        return "air: pressure out of range 50..120 kPa";
    return {};
}

} // namespace predict
