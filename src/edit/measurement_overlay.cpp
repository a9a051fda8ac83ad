#include "measurement_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace edit {

namespace {

// Colours apart from the channel curves (red, yellow) on the dark plot.
constexpr std::array<std::uint32_t, 6> kPalette
    = {0x40C0FF, 0xFF9020, 0xC070FF, 0x60E060, 0xFF60A0, 0xE0E0E0};

double hzAt(double x)
{
    return std::pow(dsp::kNyquist, x / double(dsp::kGridPoints));
}

} // namespace

double levelAt(const tuning::Response &r, double hz)
{
    const auto above = std::upper_bound(r.hz.begin(), r.hz.end(), hz);
    if (above == r.hz.begin())
        return r.db.front();
    if (above == r.hz.end())
        return r.db.back();
    const std::size_t i = std::size_t(above - r.hz.begin());
    const double t
        = (std::log(hz) - std::log(r.hz[i - 1])) / (std::log(r.hz[i]) - std::log(r.hz[i - 1]));
    return r.db[i - 1] + t * (r.db[i] - r.db[i - 1]);
}

Series decimate(const Series &s, double xMin, double xMax, int columns)
{
    Series out;
    const auto keep = [&](std::size_t i) {
        out.x.push_back(s.x[i]);
        out.y.push_back(s.y[i]);
    };
    const std::size_t n = s.x.size();
    std::size_t i = 0;
    while (i < n && s.x[i] < xMin)
        ++i;
    if (i > 0)
        keep(i - 1);
    const double perColumn = double(std::max(columns, 1)) / (xMax - xMin);
    while (i < n && s.x[i] <= xMax) {
        const auto column = std::floor((s.x[i] - xMin) * perColumn);
        std::size_t low = i, high = i, j = i;
        for (; j < n && s.x[j] <= xMax && std::floor((s.x[j] - xMin) * perColumn) == column; ++j) {
            if (s.y[j] < s.y[low])
                low = j;
            if (s.y[j] > s.y[high])
                high = j;
        }
        keep(std::min(low, high));
        if (low != high)
            keep(std::max(low, high));
        i = j;
    }
    if (i < n)
        keep(i);
    return out;
}

int MeasurementOverlay::add(std::string name, tuning::Response data)
{
    Measurement m;
    m.name = std::move(name);
    m.rgb = kPalette[std::size_t(m_added++) % kPalette.size()];
    double total = 0;
    int count = 0;
    for (std::size_t i = 0; i < data.hz.size(); ++i)
        if (data.hz[i] >= 20 && data.hz[i] <= 20000) {
            total += data.db[i];
            ++count;
        }
    m.offsetDb = count ? -std::round(total / count * 2) / 2 : 0;
    m.data = std::move(data);
    m_items.push_back(std::move(m));
    return int(m_items.size()) - 1;
}

void MeasurementOverlay::remove(int index)
{
    if (index >= 0 && index < int(m_items.size()))
        m_items.erase(m_items.begin() + index);
}

Series MeasurementOverlay::trace(const Measurement &m, double xMin, double xMax, int columns)
{
    Series all;
    for (std::size_t i = 0; i < m.data.hz.size(); ++i) {
        all.x.push_back(dsp::gridPosition(m.data.hz[i]));
        all.y.push_back(m.data.db[i] + m.offsetDb);
    }
    return decimate(all, xMin, xMax, columns);
}

const Series &MeasurementOverlay::reducedTrace(
    Measurement &m, double xMin, double xMax, int columns)
{
    const auto &r = m.reduced;
    if (!r || r->xMin != xMin || r->xMax != xMax || r->columns != columns
        || r->offsetDb != m.offsetDb)
        m.reduced = ReducedTrace {xMin, xMax, m.offsetDb, columns, trace(m, xMin, xMax, columns)};
    return m.reduced->series;
}

Series MeasurementOverlay::sum(const Measurement &m, const dsp::Curve &curve)
{
    Series s;
    for (std::size_t p = 0; p < dsp::kGridPoints; ++p) {
        const double hz = dsp::gridFrequency(p);
        if (hz < m.data.hz.front() || hz > m.data.hz.back())
            continue;
        s.x.push_back(double(p));
        s.y.push_back(levelAt(m.data, hz) + m.offsetDb + curve[p]);
    }
    return s;
}

Series MeasurementOverlay::targetLine(double xMin, double xMax) const
{
    if (target.kind == Target::None)
        return {};
    const double tilt = target.kind == Target::Tilt ? target.tiltDbPerOctave : 0;
    Series s {{xMin, xMax}, {}};
    for (double x : s.x)
        s.y.push_back(target.levelDb + tilt * std::log2(hzAt(x) / 1000));
    return s;
}

std::uint32_t MeasurementOverlay::sumColour(std::uint32_t rgb)
{
    // Halfway to white: the same hue, lighter.
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= ((((rgb >> shift) & 0xFF) + 0xFF) / 2) << shift;
    return out;
}

} // namespace edit
