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
    static const CabinetKind kind {"", 0.35, 0.5, {}};
    return kind;
}

bool within(double v, double lo, double hi)
{
    return std::isfinite(v) && v >= lo && v <= hi;
}

} // namespace

const CabinetKind &Geometry::kind(const std::string &model) const
{
    const auto k = std::find_if(
        kinds.begin(), kinds.end(), [&](const CabinetKind &c) { return c.model == model; });
    return k != kinds.end() ? *k : kinds.empty() ? fallbackKind() : kinds.front();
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
    std::map<int, std::vector<const CabinetRef *>> byLine;
    for (const CabinetRef &c : cabinets)
        if (c.line >= 1 && c.line <= kLines && g.lines[std::size_t(c.line - 1)].included)
            byLine[c.line].push_back(&c);
    std::vector<PlacedCabinet> out;
    for (auto &[line, list] : byLine) {
        std::sort(list.begin(), list.end(),
            [](const CabinetRef *a, const CabinetRef *b) { return a->id > b->id; });
        const LineRig &rig = g.lines[std::size_t(line - 1)];
        PlanePoint edge {rig.x, rig.topHeight};
        double angle = rig.topAngle;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                angle += rig.splays[std::min(i - 1, rig.splays.size() - 1)];
            PlacedCabinet p;
            p.line = line;
            p.id = list[i]->id;
            p.group = list[i]->group;
            p.kind = &g.kind(list[i]->model);
            p.axis = angle * kDegree;
            // The front runs down from the top edge, square to the axis.
            const double h = p.kind->height;
            p.top = edge;
            p.bottom = {edge.x - h * std::sin(p.axis), edge.z - h * std::cos(p.axis)};
            p.centre = {(p.top.x + p.bottom.x) / 2, (p.top.z + p.bottom.z) / 2};
            out.push_back(p);
            edge = p.bottom;
        }
    }
    return out;
}

std::string geometryFault(const Geometry &g)
{
    for (std::size_t l = 0; l < g.lines.size(); ++l) {
        const LineRig &r = g.lines[l];
        const std::string at = "line " + std::to_string(l + 1) + ": ";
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
