#pragma once

#include "air.h"
#include "element.h"

#include <array>
#include <string>
#include <vector>

namespace predict {

inline constexpr int kLines = 4, kPositions = 12;
inline constexpr int kMaxAudienceSegments = 8;
// Cabinet kinds a geometry holds, and the characters of a kind's model text.
inline constexpr int kMaxKinds = 32, kMaxModelChars = 16;

// Where a line hangs, in the vertical plane of the prediction: x forward from the line, z up
// from the floor, in metres; angles in degrees, positive aiming down.
struct LineRig
{
    bool included = false; // whether the line sounds in the plane
    double x = 0.0; // the top cabinet's front edge
    double topHeight = 9.0; // of the top cabinet's top front edge
    double topAngle = 0.0; // of the top cabinet's axis
    std::array<double, kPositions - 1> splays {}; // between neighbours, counted from the top
    bool operator==(const LineRig &) const = default;
};

// A kind of cabinet, by the model text the cabinets report.
struct CabinetKind
{
    std::string model;
    double height = 0.35, depth = 0.5; // m
    ElementModel element;
    bool operator==(const CabinetKind &) const = default;
};

struct PlanePoint
{
    double x = 0.0, z = 0.0;
    bool operator==(const PlanePoint &) const = default;
};

using CentreLines = std::array<LineRig, kLines>;

// Everything the prediction needs besides the cabinets' settings. A site of several control
// centres has one geometry: one air, one audience and one list of kinds, and the lines of
// every centre at their own places.
struct Geometry
{
    CentreLines lines {}; // the first (or only) centre's
    std::vector<CentreLines> moreCentres; // a site's second centre's lines and on
    std::vector<CabinetKind> kinds;
    // The audience at ear height: 2..9 points, front to back (up to 8 segments).
    std::vector<PlanePoint> audience;
    Air air;
    bool operator==(const Geometry &) const = default;

    // The kind of a model text; the first kind (or a default one) when none matches.
    const CabinetKind &kind(const std::string &model) const;
    // The lines of centre `centre` (0 the first); a centre the geometry does not hold has
    // none in the plane.
    const CentreLines &linesOf(int centre) const;
    // The rig of line `line` (1..4) of centre `centre`, which the geometry holds.
    LineRig &rig(int centre, int line);
    int centres() const { return 1 + int(moreCentres.size()); }
    // What centre `centre` of a site holds of it: its own lines as the first, the rest as is.
    Geometry centrePart(int centre) const;
};

// The geometry a show without one opens with: line 1 included, the demo kind "LAC-1".
Geometry defaultGeometry();

// The model a cabinet's version text names: the text without its firmware number
// (characters 6, 8 and 9), trimmed ("LAC-1 1.19" is "LAC-1").
std::string modelOfVersion(const std::string &versionText);

// A cabinet present on a line.
struct CabinetRef
{
    int line = 1, id = 0; // id 0 hangs at the bottom
    std::string model;
    int group = 0; // 0 none, 1..15
    int centre = 0; // of a site, 0 the first
    bool operator==(const CabinetRef &) const = default;
};

// A cabinet at its place: the top and bottom front edges, the axis angle (radians, positive
// down) and the acoustic centre (the middle of the front).
struct PlacedCabinet
{
    int line = 1, id = 0, group = 0;
    int centreIndex = 0; // the control centre of a site it hangs from, 0 the first
    const CabinetKind *kind = nullptr;
    PlanePoint top, bottom, centre;
    double axis = 0.0;
};

// Hangs the cabinets of the included lines: on each line the highest ID at the top, each next
// one hinged at the front edge of the one above and turned by the splay between them.
std::vector<PlacedCabinet> placeCabinets(
    const Geometry &g, const std::vector<CabinetRef> &cabinets);

// How near a seat may come to a cabinet's box and still have a level: closer, the level is an
// artefact of a source taken as a point.
inline constexpr double kSeatClearance = 0.1; // m

// The distance from `p` to the box of a placed cabinet (its front and its depth behind it),
// 0 inside it.
double distanceToBox(const PlacedCabinet &c, PlanePoint p);

// The index of the first cabinet that `p` lies inside or within kSeatClearance of, or -1.
int cabinetAt(const std::vector<PlacedCabinet> &placed, PlanePoint p);

// A fault in a geometry's values (empty when it is sound): the field and the range.
std::string geometryFault(const Geometry &g);

} // namespace predict
