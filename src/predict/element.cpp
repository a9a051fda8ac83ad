/*
 * Evaluates a cabinet's vertical directivity in one of three ways: flat, a sinc line piston, or
 * interpolation in a measured grid. It can also tabulate the result over the angle so callers
 * avoid per-point trigonometry. The CSV parser collects rows in a map keyed by (frequency, angle),
 * which sorts them. From the map it builds ascending axes and frequency-major level and phase
 * arrays, and measuredAt indexes those as f * angles.size() + a.
 */
#include "element.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace predict {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr std::size_t kMaxRows = 200000;

double sinc(double x)
{
    // sin(x)/x is 0/0 at zero, where its limit is 1.
    return std::fabs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
}

// Index of the last entry of `v` at or below `x` and the fraction toward the next, clamped
// to the table's ends.
std::pair<std::size_t, double> bracket(const std::vector<double> &v, double x)
{
    // For v = {100, 200, 400} and x = 300, upper_bound lands on 400, giving {1, 0.5}. Below the
    // first entry, or with fewer than two entries, the result is {0, 0}. Above the last entry it
    // is the last interval with fraction 1.
    if (v.size() < 2 || x <= v.front())
        return {0, 0.0};
    if (x >= v.back())
        return {v.size() - 2, 1.0};
    const std::size_t i = std::size_t(std::upper_bound(v.begin(), v.end(), x) - v.begin()) - 1;
    return {i, (x - v[i]) / (v[i + 1] - v[i])};
}

std::complex<double> measuredAt(const MeasuredDirectivity &m, double hz, double angleDeg)
{
    const std::size_t na = m.angles.size();
    // An empty table acts as flat: unit gain and zero phase.
    if (m.frequencies.empty() || na == 0)
        return 1.0;
    // Frequency on a log scale, angle linear; level and phase interpolated separately.
    const auto [fi, fLinear] = bracket(m.frequencies, hz);
    // Between 100 and 400 Hz at 200 Hz, the linear fraction 0.333 becomes ln2 / ln4 = 0.5. At the
    // clamped ends the fraction 0 or 1 is kept as it is.
    const double ff = fLinear > 0 && fLinear < 1
        ? std::log(hz / m.frequencies[fi]) / std::log(m.frequencies[fi + 1] / m.frequencies[fi])
        : fLinear;
    const auto [ai, af] = bracket(m.angles, angleDeg);
    // Copied into the lambda: clang 14 cannot capture structured bindings.
    const auto value = [&, fi = fi, ai = ai, af = af](const std::vector<double> &t) {
        const auto row = [&](std::size_t f) {
            // The clamp keeps a grid with one angle or one frequency in range. In that case the
            // fraction is 0, so the repeated index adds nothing.
            const std::size_t a1 = std::min(ai + 1, na - 1);
            return t[f * na + ai] * (1 - af) + t[f * na + a1] * af;
        };
        const std::size_t f1 = std::min(fi + 1, m.frequencies.size() - 1);
        return row(fi) * (1 - ff) + row(f1) * ff;
    };
    // Level and phase are interpolated separately, then combined as amplitude 10^(dB/20) at the
    // phase in radians.
    return std::polar(std::pow(10.0, value(m.levelDb) / 20.0), value(m.phaseDeg) * kDegree);
}

bool number(std::string_view field, double &out)
{
    // from_chars rejects surrounding whitespace, so spaces, tabs and a trailing CR are trimmed.
    // The field counts only if all of it parses to a finite value.
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r'))
        field.remove_suffix(1);
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
    return ec == std::errc() && end == field.data() + field.size() && std::isfinite(out);
}

bool splitRow(std::string_view line, std::array<double, 4> &v)
{
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t comma = line.find(',');
        // The first three fields must end at a comma and the fourth must not, so both "1,2,3" and
        // "1,2,3,4,5" fail.
        if ((comma == std::string_view::npos) != (i == 3))
            return false;
        if (!number(line.substr(0, comma), v[i]))
            return false;
        line = comma == std::string_view::npos ? std::string_view {} : line.substr(comma + 1);
    }
    return true;
}

} // namespace

std::complex<double> directivity(
    const ElementModel &m, double height, double hz, double c, double angleRad)
{
    // On the axis the piston's sinc argument is 0, giving 1. The Measured case passes the angle to
    // its table in degrees.
    switch (m.kind) {
    case ElementModel::Point:
        return 1.0;
    case ElementModel::LinePiston: {
        const double k = 2 * std::numbers::pi * hz / c;
        return sinc(k * height / 2 * std::sin(angleRad));
    }
    case ElementModel::Measured:
        return m.measured ? measuredAt(*m.measured, hz, angleRad / kDegree) : 1.0;
    }
    return 1.0;
}

DirectivityTable::DirectivityTable(const ElementModel &m, double height, double hz, double c)
    : m_flat(m.kind == ElementModel::Point || (m.kind == ElementModel::Measured && !m.measured))
{
    if (m_flat)
        return;
    // Entry kSteps covers +pi, and the extra one lets at() read i + 1 when the position clamps to
    // kSteps.
    m_values.resize(kSteps + 2);
    for (int i = 0; i <= kSteps + 1; ++i)
        m_values[std::size_t(i)]
            = directivity(m, height, hz, c, -std::numbers::pi + i * 2 * std::numbers::pi / kSteps);
}

double DirectivityTable::position(double angleRad)
{
    // Maps -pi to 0, 0 to 720 and pi to 1440.
    return (angleRad + std::numbers::pi) * (kSteps / (2 * std::numbers::pi));
}

std::shared_ptr<const MeasuredDirectivity> parseDirectivityCsv(
    std::string_view text, std::string *error)
{
    std::map<std::pair<double, double>, std::pair<double, double>> points;
    std::size_t lineNo = 0;
    bool headerSeen = false;
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return nullptr;
    };
    while (!text.empty()) {
        ++lineNo;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        // Skipped lines are still counted, so error messages give the line number in the text.
        if (line.find_first_not_of(" \t\r") == std::string_view::npos || line.front() == '#')
            continue;
        std::array<double, 4> v {};
        if (!splitRow(line, v)) {
            // One header line of names (no digits) may lead.
            if (!headerSeen && points.empty()
                && line.find_first_of("0123456789") == std::string_view::npos) {
                headerSeen = true;
                continue;
            }
            return fail("expected frequency_hz,angle_deg,level_db,phase_deg");
        }
        if (v[0] < 1 || v[0] > 24000)
            return fail("frequency out of range 1..24000 Hz");
        if (v[1] < -180 || v[1] > 180)
            return fail("angle out of range -180..180 degrees");
        if (v[2] < -200 || v[2] > 60)
            return fail("level out of range -200..60 dB");
        if (std::fabs(v[3]) > 100000)
            return fail("phase out of range");
        // emplace returns false for a key that is already present.
        if (!points.emplace(std::pair {v[0], v[1]}, std::pair {v[2], v[3]}).second)
            return fail("the same frequency and angle twice");
        if (points.size() > kMaxRows)
            return fail("more than 200000 rows");
    }
    auto m = std::make_shared<MeasuredDirectivity>();
    for (const auto &[key, value] : points) {
        // The map iterates by frequency, then by angle, so the rows of the first frequency give
        // the full ascending angle list.
        if (m->frequencies.empty() || m->frequencies.back() != key.first)
            m->frequencies.push_back(key.first);
        if (m->frequencies.size() == 1)
            m->angles.push_back(key.second);
    }
    // Faults about the whole table are reported one past the last line.
    ++lineNo;
    if (m->frequencies.empty())
        return fail("no rows");
    // Matching counts alone can still hide gaps. For example, 100 Hz at {0, 10} and 200 Hz at {0,
    // 20} make four rows, but angle 20 is not in the list, which the loop below catches.
    if (points.size() != m->frequencies.size() * m->angles.size())
        return fail("the rows do not cover every angle at every frequency");
    for (const auto &[key, value] : points) {
        const auto a = std::lower_bound(m->angles.begin(), m->angles.end(), key.second);
        if (a == m->angles.end() || *a != key.second)
            return fail("the rows do not cover every angle at every frequency");
        // Map order matches the frequency-major layout that measuredAt indexes.
        m->levelDb.push_back(value.first);
        m->phaseDeg.push_back(value.second);
    }
    return m;
}

} // namespace predict
