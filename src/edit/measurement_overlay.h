#pragma once

#include "dsp/frequency_grid.h"
#include "tuning/response_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Measured responses laid over an editor's response curve: each in its own colour, shown or
// hidden, moved by an offset in dB; beside each the measurement plus the computed curve;
// and a target line. Plain C++: the plot draws the series it gives. Nothing of it goes to a
// cabinet.

namespace edit {

// Points in the plot's units: x a point position of the frequency grid, y in dB.
struct Series
{
    std::vector<double> x, y;
};

// A measurement's trace as last reduced for the plot, with what it was reduced for.
struct ReducedTrace
{
    double xMin = 0, xMax = 0, offsetDb = 0;
    int columns = 0;
    Series series;
};

struct Measurement
{
    std::string name;
    std::uint32_t rgb = 0; // 0xRRGGBB
    bool visible = true;
    double offsetDb = 0;
    tuning::Response data;
    std::optional<ReducedTrace> reduced;
};

struct Target
{
    enum Kind { None, Flat, Tilt };
    Kind kind = None;
    double levelDb = 0;
    double tiltDbPerOctave = 0; // Tilt only; 0 dB at 1 kHz plus the level
};

// Level of a response at `hz`, linear between its points over log frequency; the end values
// beyond its ends.
double levelAt(const tuning::Response &r, double hz);

// At most two points (the lowest and highest, in their order) per pixel column of the
// `columns` columns across xMin..xMax, plus one point either side so the line reaches the edges.
Series decimate(const Series &s, double xMin, double xMax, int columns);

class MeasurementOverlay
{
public:
    // Adds a measurement with the next colour of the palette, its offset set so that its mean
    // level over 20 Hz..20 kHz sits at 0 dB (in 0.5 dB steps); its index.
    int add(std::string name, tuning::Response data);
    void remove(int index);
    std::vector<Measurement> &items() { return m_items; }
    const std::vector<Measurement> &items() const { return m_items; }
    Target target;

    // The measurement with its offset, decimated to the plot's columns.
    static Series trace(const Measurement &m, double xMin, double xMax, int columns);
    // The same, reduced again only when the plot's range or width or the offset changed since
    // the last call, so redraws after EQ changes do not walk every measured point.
    static const Series &reducedTrace(Measurement &m, double xMin, double xMax, int columns);
    // Measurement (with its offset) plus `curve` at every grid point inside the measurement's
    // frequencies.
    static Series sum(const Measurement &m, const dsp::Curve &curve);
    // The target line across xMin..xMax; empty for no target.
    Series targetLine(double xMin, double xMax) const;
    // Predicted responses at seats, as measurements: the entries "Predicted seat N" become
    // `seats` (seat 1 first), and each measurement whose name names a seat ("seat 3",
    // "Seat3.txt") gets "NAME - predicted seat N", the measurement less the prediction, both
    // with their offsets. Measurements stay; entries beyond `capacity` are left out.
    void setPredictedSeats(const std::vector<tuning::Response> &seats, std::size_t capacity);
    // Whether an entry is a prediction or a difference with one.
    static bool isPredicted(const std::string &name);

    // The colour of the sum beside a measurement of colour `rgb`.
    static std::uint32_t sumColour(std::uint32_t rgb);

private:
    std::vector<Measurement> m_items;
    int m_added = 0;
};

} // namespace edit
