/*
 * Holds the measured and predicted responses shown over an editor's plot and makes the series
 * drawn for them: traces in grid positions, reduced to at most two points per pixel column; sums
 * with the computed curve; and the target line. add gives each item a palette colour and an offset
 * that brings its 20 Hz to 20 kHz mean near 0 dB. setPredictedSeats replaces the predictions and
 * adds each seat-named measurement's difference from its seat's prediction.
 */
#include "measurement_overlay.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace edit {

namespace {

// Colours apart from the channel curves (red, yellow) on the dark plot.
constexpr std::array<std::uint32_t, 6> kPalette
    = {0x40C0FF, 0xFF9020, 0xC070FF, 0x60E060, 0xFF60A0, 0xE0E0E0};

// Grid position 0 maps to 1 Hz and kGridPoints maps to kNyquist on a log scale. The halfway
// position gives the square root of kNyquist.
double hzAt(double x)
{
    return std::pow(dsp::kNyquist, x / double(dsp::kGridPoints));
}

} // namespace

double levelAt(const tuning::Response &r, double hz)
{
    // hz must be sorted ascending and non-empty. Below the first point or above the last, the end
    // level is held.
    const auto above = std::upper_bound(r.hz.begin(), r.hz.end(), hz);
    if (above == r.hz.begin())
        return r.db.front();
    if (above == r.hz.end())
        return r.db.back();
    const std::size_t i = std::size_t(above - r.hz.begin());
    // Interpolation is on log frequency. Between 100 Hz at 0 dB and 1000 Hz at 10 dB, 316 Hz gives
    // t near 0.5, and so about 5 dB.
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
    // Points left of the view are skipped, but the last of them is kept so the line enters from
    // the edge.
    while (i < n && s.x[i] < xMin)
        ++i;
    if (i > 0)
        keep(i - 1);
    const double perColumn = double(std::max(columns, 1)) / (xMax - xMin);
    while (i < n && s.x[i] <= xMax) {
        // Points in the same pixel column shrink to the lowest and highest, kept in their order,
        // so peaks and dips survive while a dense file gets short.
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
    // Colours follow m_added, which counts every add, so a removal does not free its colour for
    // the next item.
    m.rgb = kPalette[std::size_t(m_added++) % kPalette.size()];
    double total = 0;
    int count = 0;
    for (std::size_t i = 0; i < data.hz.size(); ++i)
        if (data.hz[i] >= 20 && data.hz[i] <= 20000) {
            total += data.db[i];
            ++count;
        }
    // The offset is minus the in-band mean, rounded to half a dB: a mean of 71.3 dB gives -71.5.
    // With no point between 20 Hz and 20 kHz, the offset is 0.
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
    // The cache is rebuilt when the range, column count or offset differs from what it was built
    // with.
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
        // Grid points outside the measured range are left out rather than extended.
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

namespace {

constexpr char kPredictedSeat[] = "Predicted seat ";
constexpr char kLessPrediction[] = " - predicted seat ";

// The seat a measurement's name names ("seat 3", "Seat3"), 0 when none.
int seatNamed(const std::string &name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char ch) { return char(std::tolower(ch)); });
    const std::size_t at = lower.find("seat");
    if (at == std::string::npos)
        return 0;
    std::size_t i = at + 4;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '_' || lower[i] == '-'))
        ++i;
    // Only the first digit counts, and it must be 1 to 8. "Seat_3b" gives 3, "seat 9" gives 0 and
    // "seat 12" gives 1.
    return i < lower.size() && lower[i] >= '1' && lower[i] <= '8' ? lower[i] - '0' : 0;
}

} // namespace

bool MeasurementOverlay::isPredicted(const std::string &name)
{
    // Differences carry the second marker, so they are removed and made again together with the
    // predictions.
    return name.rfind(kPredictedSeat, 0) == 0 || name.find(kLessPrediction) != std::string::npos;
}

void MeasurementOverlay::setPredictedSeats(
    const std::vector<tuning::Response> &seats, std::size_t capacity)
{
    // Predictions and differences from an earlier call are dropped first. Measurements keep their
    // places at the front.
    std::erase_if(m_items, [](const Measurement &m) { return isPredicted(m.name); });
    const std::size_t measured = m_items.size();
    // A seat keeps its colours from one prediction to the next; the palette goes on for
    // the measurements as before.
    const int added = m_added;
    for (std::size_t s = 0; s < seats.size() && m_items.size() < capacity; ++s) {
        const int seat = int(s) + 1;
        add(kPredictedSeat + std::to_string(seat), seats[s]);
        m_items.back().rgb = kPalette[s % kPalette.size()];
        // This is a copy, because later adds can reallocate m_items.
        const Measurement predicted = m_items.back();
        for (std::size_t i = 0; i < measured && m_items.size() < capacity; ++i) {
            const Measurement &m = m_items[i];
            if (seatNamed(m.name) != seat)
                continue;
            tuning::Response difference;
            for (std::size_t k = 0; k < m.data.hz.size(); ++k) {
                difference.hz.push_back(m.data.hz[k]);
                // Both sides include their offsets, so the difference compares the levels as
                // drawn.
                difference.db.push_back(m.data.db[k] + m.offsetDb
                    - (levelAt(predicted.data, m.data.hz[k]) + predicted.offsetDb));
            }
            const std::string name = m.name + kLessPrediction + std::to_string(seat);
            add(name, std::move(difference));
            m_items.back().offsetDb = 0; // the difference as it is
            m_items.back().rgb = kPalette[(s + 3) % kPalette.size()];
        }
    }
    m_added = added;
}

} // namespace edit
