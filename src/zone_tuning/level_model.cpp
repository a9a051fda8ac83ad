/*
 * Keeps, for each zone, the complex pressure of its members at every seat and band part with no
 * settings applied, so levels only has to multiply each one by the zone's transfer from transferOf
 * and add. Zones on one line add coherently, and distinct lines combine through cross-term kernels
 * that setDelays derives from the lines' arrival times. build must succeed before levels or shares
 * read the fields, and with two lines or more setDelays must run before levels.
 */
#include "level_model.h"

#include <algorithm>
#include <cmath>

namespace zone_tuning {

using predict::Complex;

LevelModel::LevelModel(std::vector<ZoneField> zones, std::vector<predict::PlanePoint> seats,
    std::vector<predict::BandPart> parts, const predict::Medium &m)
    : m_zones(std::move(zones))
    , m_seats(std::move(seats))
    , m_parts(std::move(parts))
    , m_medium(m)
{
    for (const ZoneField &z : m_zones)
        m_lines = std::max(m_lines, std::size_t(z.line) + 1);
}

bool LevelModel::build(const predict::Cancelled &cancelled)
{
    std::vector<double> frequencies;
    for (const predict::BandPart &p : m_parts)
        frequencies.push_back(p.hz);
    m_fields.assign(m_zones.size(), {});
    for (std::size_t z = 0; z < m_zones.size(); ++z) {
        std::vector<predict::Source> sources;
        for (const predict::SceneCabinet *c : m_zones[z].members)
            sources.push_back(c->source);
        // Each field starts at zero and addField fills it; a cancelled build returns at once and
        // leaves the later zones' fields empty.
        m_fields[z].assign(m_seats.size() * frequencies.size(), {});
        if (!predict::addField(sources, m_seats, frequencies, m_medium, m_fields[z], cancelled))
            return false;
    }
    return true;
}

double LevelModel::travel(std::size_t zone, std::size_t seat) const
{
    const std::vector<const predict::SceneCabinet *> &members = m_zones[zone].members;
    double sum = 0;
    for (const predict::SceneCabinet *c : members)
        sum += std::hypot(m_seats[seat].x - c->source.at.x, m_seats[seat].z - c->source.at.z);
    return members.empty() ? 0 : sum / double(members.size()) / m_medium.c;
}

void LevelModel::setDelays(const std::vector<int> &delaySteps)
{
    // L lines give L(L−1)/2 pairs: 3 lines give the 3 pairs 0-1, 0-2 and 1-2, and one line gives
    // none.
    const std::size_t np = m_parts.size(), pairs = m_lines * (m_lines - 1) / 2;
    m_kernels.assign(m_seats.size() * pairs * np, {});
    if (pairs == 0)
        return;
    for (std::size_t s = 0; s < m_seats.size(); ++s) {
        // Each line's arrival: its sounding members' travel plus delay, averaged.
        std::vector<double> sum(m_lines), count(m_lines);
        for (std::size_t z = 0; z < m_zones.size(); ++z) {
            const double n = double(m_zones[z].members.size());
            // Each zone is weighted by its member count, so a line's arrival is the mean over all
            // its members; a line with no members keeps arrival 0.
            sum[std::size_t(m_zones[z].line)]
                += n * (travel(z, s) + delaySteps[z] * predict::kDelayStepSeconds);
            count[std::size_t(m_zones[z].line)] += n;
        }
        std::vector<double> arrival(m_lines);
        for (std::size_t l = 0; l < m_lines; ++l)
            arrival[l] = count[l] > 0 ? sum[l] / count[l] : 0;
        // A pair's cross term weighs p_a conj(p_b) by the average of the travel difference's
        // phase over a part; the prediction's band power of unit pressures gives it.
        std::size_t pair = 0;
        for (std::size_t a = 0; a < m_lines; ++a)
            for (std::size_t b = a + 1; b < m_lines; ++b, ++pair) {
                const double times[2] = {arrival[a], arrival[b]};
                for (std::size_t i = 0; i < np; ++i) {
                    const Complex real[2] = {1.0, 1.0}, imaginary[2] = {1.0, Complex(0, 1)};
                    const auto part = std::span(m_parts).subspan(i, 1);
                    // Subtracting 2 removes the two unit pressures' own power and halving leaves
                    // one cross term's real part; making the second pressure i gives the imaginary
                    // counterpart in the same way.
                    const double re = (predict::bandPowerOf(part, real, times) - 2) / 2;
                    const double im = (predict::bandPowerOf(part, imaginary, times) - 2) / 2;
                    m_kernels[(s * pairs + pair) * np + i] = {re, im};
                }
            }
    }
}

std::vector<Complex> LevelModel::transferOf(const predict::CabinetSettings &s) const
{
    const predict::TransferFunction h(s);
    std::vector<Complex> out;
    out.reserve(m_parts.size());
    for (const predict::BandPart &p : m_parts)
        out.push_back(h.at(p.hz));
    return out;
}

std::vector<double> LevelModel::levels(
    const std::vector<std::vector<Complex>> &transfers, std::size_t first, std::size_t last) const
{
    // For first = 2 and last = 5, nb = 3, and a seat's bands 2 to 4 land at out[s*3 + 0..2]; only
    // parts 2*kPerBand to 5*kPerBand are summed, and the other parts of line stay zero.
    const std::size_t np = m_parts.size(), nb = last - first, pairs = m_lines * (m_lines - 1) / 2;
    std::vector<double> out(m_seats.size() * nb);
    const std::size_t from = first * kPerBand, to = last * kPerBand;
    std::vector<Complex> line(m_lines * np);
    for (std::size_t s = 0; s < m_seats.size(); ++s) {
        std::fill(line.begin(), line.end(), Complex {});
        for (std::size_t z = 0; z < m_zones.size(); ++z) {
            const Complex *field = &m_fields[z][s * np];
            const Complex *h = transfers[z].data();
            Complex *sum = &line[std::size_t(m_zones[z].line) * np];
            for (std::size_t i = from; i < to; ++i)
                sum[i] += h[i] * field[i];
        }
        for (std::size_t b = 0; b < nb; ++b) {
            double power = 0;
            for (std::size_t i = (first + b) * kPerBand; i < (first + b + 1) * kPerBand; ++i) {
                // The pair index restarts at each part and advances in the same a < c order
                // setDelays used, so it picks the matching kernel.
                std::size_t pair = 0;
                for (std::size_t a = 0; a < m_lines; ++a) {
                    const Complex pa = line[a * np + i];
                    power += std::norm(pa);
                    for (std::size_t c = a + 1; c < m_lines; ++c, ++pair)
                        power += 2
                            * (pa * std::conj(line[c * np + i])
                                * m_kernels[(s * pairs + pair) * np + i])
                                  .real();
                }
            }
            // The band's power is the mean over its kPerBand parts, taken before the conversion to
            // dB.
            out[s * nb + b] = predict::powerDb(power / double(kPerBand));
        }
    }
    return out;
}

std::vector<double> LevelModel::shares(
    const std::vector<std::vector<Complex>> &transfers, std::size_t z) const
{
    const std::size_t np = m_parts.size(), nb = bands();
    std::vector<double> out(m_seats.size() * nb);
    for (std::size_t s = 0; s < m_seats.size(); ++s)
        for (std::size_t b = 0; b < nb; ++b) {
            double own = 0, all = 0;
            for (std::size_t y = 0; y < m_zones.size(); ++y)
                for (std::size_t i = b * kPerBand; i < (b + 1) * kPerBand; ++i) {
                    // Each zone's power is taken alone, ignoring lines and their interference: own
                    // 1 and all 4 give a share of 0.25, and a seat with no power gets 0.
                    const double p = std::norm(transfers[y][i] * m_fields[y][s * np + i]);
                    all += p;
                    own += y == z ? p : 0;
                }
            out[s * nb + b] = all > 0 ? own / all : 0;
        }
    return out;
}

} // namespace zone_tuning
