#pragma once

#include <complex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace predict {

// A vertical directivity measured at a grid of frequencies and angles: level in dB and phase
// in degrees, relative to the axis. Angles are in degrees from the axis in the vertical
// plane, positive below it.
struct MeasuredDirectivity
{
    std::vector<double> frequencies; // ascending, Hz
    std::vector<double> angles; // ascending, degrees
    std::vector<double> levelDb, phaseDeg; // [frequency * angles.size() + angle]
    bool operator==(const MeasuredDirectivity &) const = default;
};

// How one cabinet radiates in the vertical plane.
struct ElementModel
{
    enum Kind {
        Point, // the same in every direction (for tests and small boxes)
        LinePiston, // a straight vertical piston as tall as the cabinet
        Measured, // a measured table, interpolated in angle and frequency
    };
    Kind kind = LinePiston;
    std::shared_ptr<const MeasuredDirectivity> measured; // for Measured
    bool operator==(const ElementModel &o) const
    {
        return kind == o.kind
            && (measured == o.measured || (measured && o.measured && *measured == *o.measured));
    }
};

// The complex directivity of a cabinet `height` metres tall toward `angleRad` off the axis
// (positive below) at `hz`, with the speed of sound `c`; 1 on the axis.
std::complex<double> directivity(
    const ElementModel &m, double height, double hz, double c, double angleRad);

// One model at one frequency, tabulated over the angle so that a map needs no trigonometry
// per point for it; values between the table's steps are interpolated linearly.
class DirectivityTable
{
public:
    DirectivityTable(const ElementModel &m, double height, double hz, double c);
    bool flat() const { return m_flat; }
    // Position of an angle in the table (the same for every frequency).
    static double position(double angleRad);
    std::complex<double> at(double position) const
    {
        if (m_flat)
            return 1.0;
        const double p = position < 0 ? 0 : position > kSteps ? kSteps : position;
        const std::size_t i = std::size_t(p);
        const double f = p - double(i);
        return m_values[i] + (m_values[i + 1] - m_values[i]) * f;
    }
    static constexpr int kSteps = 1440; // a quarter of a degree

private:
    bool m_flat = false;
    std::vector<std::complex<double>> m_values;
};

// Reads our directivity CSV: one row per measured point, "frequency_hz,angle_deg,level_db,
// phase_deg"; lines starting with '#' and one header line are skipped. The rows must cover a
// full grid (every angle at every frequency, in any order). On a fault: nothing, with the
// line and the reason in `error`.
std::shared_ptr<const MeasuredDirectivity> parseDirectivityCsv(
    std::string_view text, std::string *error);

} // namespace predict
