/*
 * Turns a tuning request into a plan of gain, EQ and delay per zone, plus the limits that held it
 * back and figures before and after. `tune` groups the request's cabinets into zones, builds a
 * `LevelModel` of the audience seats and marks the seats some cabinet's beam reaches. It then
 * aligns the lines' delays and runs rounds of gain and EQ search over a shared `Search` state that
 * holds every zone's settings, transfer and objective. The resulting settings are checked again
 * through the full prediction by `figuresOf`. `writeSettings` copies one zone's settings into a
 * device preset snapshot.
 */
#include "tuner.h"

#include "level_model.h"

#include "protocol/commands.h"
#include "protocol/filter_banks.h"
#include "protocol/processors.h"
#include "protocol/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <numeric>

namespace zone_tuning {

using predict::CabinetSettings;
using predict::Complex;

namespace {

// audienceSeats places one seat per 0.5 m of audience line: a 20 m line gives floor(40) + 1 = 41
// seats, clamped to between 2 and predict::kAudienceSamples.
constexpr double kSeatSpacing = 0.5; // m
constexpr double kBeamHz = 2000; // where a cabinet's beam is judged
constexpr double kUnreachedDb = 3; // a band's mean deviation the plan names
constexpr double kSpreadNamedDb = 6; // an octave's spread the plan names
// A free zone whose final gain step lies below this is named in the plan's limits as cut deep.
constexpr int kDeepCutStep = protocol::kMaxGainStep - 20; // -20 dB
// At most this many rounds of gains, EQ and gains again; a round that lowers the objective by less
// than kEnoughGain (1%) ends the search early, e.g. 2.00 to 1.99 stops because 1.99 > 2.00 * 0.99.
constexpr int kRounds = 4;
constexpr double kEnoughGain = 0.01; // a round that lowers the objective less stops

// Formats up to two doubles into a 96-character buffer; longer text is truncated by snprintf, and
// `b` is ignored by patterns with one conversion.
std::string format(const char *pattern, double a, double b = 0)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// From 1 kHz up the value is rounded to tenths of a kHz (1250 Hz gives round(12.5) / 10 = 1.3,
// "1.3 kHz"); below, to whole hertz (63.4 gives "63 Hz").
std::string hzText(double hz)
{
    return hz >= 1000 ? format("%g kHz", std::round(hz / 100) / 10)
                      : format("%g Hz", std::round(hz));
}

// Built once, on the first call; C++ makes the initialisation of this local static happen once
// even across threads.
const protocol::EqBank &eqTable()
{
    static const protocol::EqBank bank(protocol::kUserEqScale);
    return bank;
}

// The Q index whose Q lies nearest `q`.
int qIndexNear(double q)
{
    // Distance is measured as the absolute log of the ratio, so Q 0.7 and Q 2.8 lie equally far
    // from 1.4; on a tie the lower index stays, since only a strictly nearer one replaces it.
    int best = 0;
    for (int i = 1; i < protocol::kUserEqScale.qCount; ++i)
        if (std::fabs(std::log(eqTable().qValue(i) / q))
            < std::fabs(std::log(eqTable().qValue(best) / q)))
            best = i;
    return best;
}

// Cabinets that take one setting together: every cabinet of a group, or a single ungrouped or
// left-out cabinet.
struct Zone
{
    ZoneKey key;
    std::vector<std::size_t> cabinets; // indexes into the request's cabinets
    // Points into the scene vector built in `tune`, which must outlive every Zone; only sounding
    // cabinets are kept and only they feed the level model.
    std::vector<const predict::SceneCabinet *> sounding;
    CabinetSettings held; // held now: its highest cabinet's
    CabinetSettings settings; // where the search starts: `held` with the aligned delay
    bool locked = false; // by the operator
    bool fixed = false; // left out: sounds as it is, not in the plan
};

// The whole search's state: the zones' settings, their transfers and the objective.
class Search
{
public:
    // Keeps references to the model, the target and the coverage, so all three must outlive the
    // Search; the starting transfers and cost come from each zone's `settings`.
    Search(const LevelModel &model, const std::vector<Zone> &zones,
        const std::vector<double> &target, const std::vector<bool> &covered)
        : m_model(model)
        , m_target(target)
        , m_covered(covered)
    {
        for (const Zone &z : zones) {
            m_settings.push_back(z.settings);
            m_transfers.push_back(model.transferOf(z.settings));
        }
        m_cost = objective(m_transfers);
    }

    double cost() const { return m_cost; }
    const CabinetSettings &settings(std::size_t z) const { return m_settings[z]; }
    const std::vector<CabinetSettings> &all() const { return m_settings; }
    const std::vector<std::vector<Complex>> &transfers() const { return m_transfers; }

    // The objective with zone `z` holding `s` instead.
    double tryZone(std::size_t z, const CabinetSettings &s)
    {
        // The zone's current transfer is parked in m_spare while the trial one is evaluated, then
        // swapped back, so no transfer vector is copied; the settings and cost stay as they were.
        std::swap(m_transfers[z], m_spare);
        m_transfers[z] = m_model.transferOf(s);
        const double c = objective(m_transfers);
        std::swap(m_transfers[z], m_spare);
        return c;
    }
    // The cost is taken from the caller, not recomputed, so it must be the objective of exactly
    // these settings, as tryZone or tryAll returned it.
    void set(std::size_t z, const CabinetSettings &s, double cost)
    {
        m_settings[z] = s;
        m_transfers[z] = m_model.transferOf(s);
        m_cost = cost;
    }
    // Evaluates a whole set of settings on fresh transfers, leaving the current state untouched.
    double tryAll(const std::vector<CabinetSettings> &s)
    {
        std::vector<std::vector<Complex>> t;
        for (const CabinetSettings &one : s)
            t.push_back(m_model.transferOf(one));
        return objective(t);
    }
    // Every zone is set with the same final cost; only the last `set` leaves a cost that matters,
    // and it equals `cost`.
    void setAll(const std::vector<CabinetSettings> &s, double cost)
    {
        for (std::size_t z = 0; z < s.size(); ++z)
            set(z, s[z], cost);
    }

    // The deviation [seat * bands + band] from the target after the best offset (NaN at
    // seats not covered), and that offset.
    std::vector<double> deviation(double *offset = nullptr) const
    {
        return deviationOf(m_model.levels(m_transfers), offset);
    }

private:
    // The offset is the mean of level minus target over every covered seat and band, so only the
    // shape is judged, not the overall level: excesses of 3 and 5 dB give an offset of 4 and
    // deviations of -1 and +1. With no covered seat the offset is 0 and every entry is NaN.
    std::vector<double> deviationOf(const std::vector<double> &levels, double *offset) const
    {
        const std::size_t nb = m_model.bands();
        double sum = 0, n = 0;
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (m_covered[i / nb]) {
                sum += levels[i] - m_target[i];
                ++n;
            }
        const double o = n > 0 ? sum / n : 0;
        std::vector<double> out(levels.size(), std::nan(""));
        for (std::size_t i = 0; i < levels.size(); ++i)
            if (m_covered[i / nb])
                out[i] = levels[i] - m_target[i] - o;
        if (offset)
            *offset = o;
        return out;
    }
    // The mean squared deviation plus, per band, the square of half its spread over the
    // seats: the worst seats weigh more than a mean alone would weigh them.
    double objective(const std::vector<std::vector<Complex>> &transfers) const
    {
        // The lo/hi sentinels are replaced by the first covered value of each band; since coverage
        // is per seat, any covered seat fills every band. A band spreading 4 dB with 10 bands adds
        // 4 * 4 / 4 / 10 = 0.4.
        const std::size_t nb = m_model.bands();
        const std::vector<double> dev = deviationOf(m_model.levels(transfers), nullptr);
        std::vector<double> lo(nb, 1e300), hi(nb, -1e300);
        double sum = 0, n = 0;
        for (std::size_t i = 0; i < dev.size(); ++i)
            if (!std::isnan(dev[i])) {
                sum += dev[i] * dev[i];
                ++n;
                lo[i % nb] = std::min(lo[i % nb], dev[i]);
                hi[i % nb] = std::max(hi[i % nb], dev[i]);
            }
        if (n == 0)
            return 0;
        double spread = 0;
        for (std::size_t b = 0; b < nb; ++b)
            spread += (hi[b] - lo[b]) * (hi[b] - lo[b]) / 4 / double(nb);
        return sum / n + spread;
    }

    const LevelModel &m_model;
    const std::vector<double> &m_target;
    const std::vector<bool> &m_covered;
    std::vector<CabinetSettings> m_settings;
    std::vector<std::vector<Complex>> m_transfers;
    std::vector<Complex> m_spare;
    double m_cost = 0;
};

// Gains in whole steps by a pattern search: each zone, then all free zones together, up and
// down by 8, 4, 2 and 1 steps, keeping a move while it lowers the objective.
bool searchGains(Search &s, const std::vector<Zone> &zones, const std::vector<int> &highest,
    const predict::Cancelled &cancelled)
{
    // For each step size, passes over the zones repeat until one pass moves nothing. Up is tried
    // before down and the first direction that lowers the cost is kept; the gain stays within
    // 1..highest[z], and a clamped move that leaves the gain unchanged is skipped. The 1e-9 margin
    // keeps rounding-level gains from moving a zone back and forth. Cancellation is checked once
    // per pass and is the only way to return false.
    for (int step : {8, 4, 2, 1}) {
        for (bool moved = true; moved;) {
            moved = false;
            if (cancelled && cancelled())
                return false;
            for (std::size_t z = 0; z < zones.size(); ++z) {
                if (zones[z].locked || zones[z].fixed)
                    continue;
                for (int d : {step, -step}) {
                    CabinetSettings c = s.settings(z);
                    c.gainStep = std::clamp(c.gainStep + d, 1, highest[z]);
                    if (c.gainStep == s.settings(z).gainStep)
                        continue;
                    const double cost = s.tryZone(z, c);
                    if (cost < s.cost() - 1e-9) {
                        s.set(z, c, cost);
                        moved = true;
                        break;
                    }
                }
            }
        }
    }
    return true;
}

// Raises every free zone together as far as the objective allows: the level is kept where
// the shape of the result does not depend on it.
void raiseTogether(Search &s, const std::vector<Zone> &zones, const std::vector<int> &highest)
{
    // The lift is limited by the free zone with the least headroom: headrooms of 5 and 3 allow +3,
    // then +2 and +1 are tried. The largest lift whose cost is at most 1e-6 above the current one
    // is kept; with no free zone, or no room, nothing changes.
    int room = protocol::kMaxGainStep;
    for (std::size_t z = 0; z < zones.size(); ++z)
        if (!zones[z].locked && !zones[z].fixed)
            room = std::min(room, highest[z] - s.settings(z).gainStep);
    for (int up = room; up > 0; --up) {
        std::vector<CabinetSettings> next = s.all();
        for (std::size_t z = 0; z < zones.size(); ++z)
            if (!zones[z].locked && !zones[z].fixed)
                next[z].gainStep += up;
        const double cost = s.tryAll(next);
        if (cost <= s.cost() + 1e-6) {
            s.setAll(next, cost);
            return;
        }
    }
}

// References the search needs beyond the zone itself; all must outlive the call.
struct EqContext
{
    const LevelModel &model;
    const std::vector<double> &bandHz; // 1/3-octave centres in range
    const Locks &locks;
};

// A zone's EQ: its free bands start flat; then, band by band, the 1/3-octave band where the
// seats it covers deviate most (weighted by its share of their power) gets a peak that takes
// the deviation out, at the Q of the three tried that lowers the objective most. Stops when no
// band is free or no peak lowers the objective. Returns the boosts it had to cap.
std::vector<std::string> searchEq(Search &s, std::size_t z, const Zone &zone, const EqContext &e)
{
    std::vector<std::string> capped;
    CabinetSettings c = s.settings(z);
    // A bypassed EQ is left as it is, and nothing is reported capped.
    if (c.eqBypass)
        return capped;
    const int zero = eqTable().zeroGainIndex();
    std::vector<int> free;
    // Every band not locked is made active at the table's zero-gain index, keeping its frequency
    // and Q index, so earlier peaks do not hide the deviation the search measures.
    for (int b = 0; b < protocol::EqBank::kBands; ++b)
        if (!e.locks.band(zone.key, b)) {
            free.push_back(b);
            c.bands[std::size_t(b)]
                = {1, c.bands[std::size_t(b)].frequency, zero, c.bands[std::size_t(b)].qIndex, 0};
        }
    if (free.empty())
        return capped;
    // The flattened EQ is committed even if it raises the objective, because the residuals below
    // must be measured without the old peaks.
    s.set(z, c, s.tryZone(z, c));
    // Each 1/3-octave band is aimed at once per call, even when its peak was not kept.
    std::vector<bool> used(e.bandHz.size());
    const std::size_t nb = e.bandHz.size();
    for (int band : free) {
        const std::vector<double> dev = s.deviation();
        const std::vector<double> share = e.model.shares(s.transfers(), z);
        std::vector<double> residual(nb);
        // Per 1/3-octave band, the deviation averaged over covered seats, weighted by this zone's
        // share of the power there; a total weight below 1e-3 counts as 0, so bands the zone
        // barely reaches are not chosen.
        for (std::size_t b = 0; b < nb; ++b) {
            double sum = 0, weight = 0;
            for (std::size_t seat = 0; seat < e.model.seats(); ++seat) {
                const double d = dev[seat * nb + b];
                if (std::isnan(d))
                    continue;
                sum += share[seat * nb + b] * d;
                weight += share[seat * nb + b];
            }
            residual[b] = weight > 1e-3 ? sum / weight : 0;
        }
        // The unused band with the largest residual of at least 0.5 dB in size; `nb` means none,
        // which ends the search.
        std::size_t worst = nb;
        for (std::size_t b = 0; b < nb; ++b)
            if (!used[b] && std::fabs(residual[b]) >= 0.5
                && (worst == nb || std::fabs(residual[b]) > std::fabs(residual[worst])))
                worst = b;
        if (worst == nb)
            break;
        used[worst] = true;
        // The peak cancels the residual at two gain indexes per unit of wanted gain: a residual of
        // -2.3 wants 2.3 and gives zero + 5, clamped to the table's range.
        const double wanted = -residual[worst];
        const int index = std::clamp(
            zero + int(std::lround(wanted * 2)), 0, protocol::kUserEqScale.maxGainIndex);
        double best = s.cost();
        CabinetSettings chosen = c;
        // Each Q replaces only the current free slot; if none beats the current cost by 1e-9, the
        // slot stays flat, the band stays used, and the next slot aims at the next worst band.
        for (double q : {0.7, 1.4, 2.8}) {
            CabinetSettings t = c;
            t.bands[std::size_t(band)]
                = {1, int(std::lround(e.bandHz[worst])), index, qIndexNear(q), 0};
            const double cost = s.tryZone(z, t);
            if (cost < best - 1e-9) {
                best = cost;
                chosen = t;
            }
        }
        if (best >= s.cost() - 1e-9)
            continue;
        c = chosen;
        s.set(z, c, best);
        // Reported only for a peak that was kept and whose wanted boost exceeds the gain at the
        // table's highest index.
        if (index == protocol::kUserEqScale.maxGainIndex && wanted > eqTable().gainDb(index))
            capped.push_back("EQ boost at " + hzText(e.bandHz[worst])
                + format(" capped at %+.0f dB (%.1f dB wanted)", eqTable().gainDb(index), wanted));
    }
    return capped;
}

// Bands are compared as this text in `changes`, so a difference below the printed precision is not
// listed as a change.
std::string bandText(const protocol::EqBand &b)
{
    if (b.bypass)
        return "off";
    return hzText(b.frequency) + format(" %+.1f dB", protocol::eqGainDb(b.gainIndex))
        + format(" Q %.2f", eqTable().qValue(b.qIndex));
}

} // namespace

bool Locks::zone(const ZoneKey &k) const
{
    // A linear search over the locked zone keys.
    return std::find(zones.begin(), zones.end(), k) != zones.end();
}

bool Locks::band(const ZoneKey &k, int b) const
{
    // A locked zone locks each of its bands, whether or not they are listed one by one.
    return zone(k) || std::find(bands.begin(), bands.end(), std::pair {k, b}) != bands.end();
}

// Lists, in display text, each difference between the zone's held settings and its planned ones:
// gain in dB, each EQ band numbered from 1, then delay converted from steps to milliseconds.
std::vector<std::string> ZonePlan::changes() const
{
    std::vector<std::string> out;
    if (before.gainStep != after.gainStep)
        out.push_back(format("gain %+.0f dB -> ", protocol::gainStepDb(before.gainStep))
            + format("%+.0f dB", protocol::gainStepDb(after.gainStep)));
    for (std::size_t b = 0; b < before.bands.size(); ++b) {
        const std::string was = bandText(before.bands[b]), now = bandText(after.bands[b]);
        if (was != now)
            out.push_back("EQ " + std::to_string(b + 1) + ": " + was + " -> " + now);
    }
    if (before.delaySteps != after.delaySteps)
        out.push_back(
            format("delay %.2f ms -> ", before.delaySteps * predict::kDelayStepSeconds * 1000)
            + format("%.2f ms", after.delaySteps * predict::kDelayStepSeconds * 1000));
    return out;
}

std::string zoneName(const std::vector<std::string> &centreNames, const ZoneKey &k)
{
    // Group numbers from 1 become letters, 1 giving "A" and 2 "B"; group 0 names the single
    // cabinet by its id.
    const std::string line = predict::lineName(centreNames, k.centre, k.line);
    return k.group > 0 ? line + " group " + std::string(1, char('A' + k.group - 1))
                       : line + " cabinet " + std::to_string(k.id);
}

std::vector<predict::PlanePoint> audienceSeats(const predict::Geometry &g)
{
    // The audience line's length in the x–z plane, summed over its segments, sets how many seats
    // are spread evenly along it.
    double length = 0;
    for (std::size_t i = 1; i < g.audience.size(); ++i)
        length += std::hypot(
            g.audience[i].x - g.audience[i - 1].x, g.audience[i].z - g.audience[i - 1].z);
    const int count = std::clamp(
        int(std::floor(length / kSeatSpacing + 1e-9)) + 1, 2, predict::kAudienceSamples);
    return predict::alongPolyline(g.audience, count);
}

predict::PredictRequest applied(const predict::PredictRequest &scene, const TunePlan &plan)
{
    // Each cabinet matching a planned zone's centre, line and group, and for ungrouped zones its
    // id, takes the zone's `after` settings; the `ids` check keeps left-out cabinets of a group at
    // their own settings, and indexes beyond `settings` are skipped.
    predict::PredictRequest out = scene;
    for (const ZonePlan &z : plan.zones)
        for (std::size_t i = 0; i < out.cabinets.size(); ++i) {
            const predict::CabinetRef &c = out.cabinets[i];
            if (c.centre == z.key.centre && c.line == z.key.line && c.group == z.key.group
                && (z.key.group > 0 || c.id == z.key.id)
                && std::find(z.ids.begin(), z.ids.end(), c.id) != z.ids.end()
                && i < out.settings.size())
                out.settings[i] = z.after;
        }
    return out;
}

namespace {

// The figures of a scene through the prediction itself.
Figures figuresOf(const predict::PredictRequest &r, const std::vector<predict::PlanePoint> &seats,
    const std::vector<bool> &covered, const std::vector<int> &thirds,
    const std::vector<double> &tonal, const Target &target, const predict::Cancelled &cancelled,
    bool *whole)
{
    // Runs the full prediction seat by seat in 1/3 octaves, keeping only the bands in `thirds`. On
    // cancellation it sets *whole to false and returns what it has; it never sets *whole to true,
    // so the caller must.
    Figures f;
    const predict::BandPlan plan(3);
    const predict::Medium m(r.geometry.air);
    const std::vector<predict::SceneCabinet> scene
        = predict::sceneOf(r.geometry, r.cabinets, r.settings, r.sounding);
    std::vector<double> deviation;
    for (std::size_t s = 0; s < seats.size(); ++s) {
        if (cancelled && cancelled()) {
            *whole = false;
            return f;
        }
        const std::vector<double> all = predict::bandLevels(scene, seats[s], plan, m);
        std::vector<double> mine;
        for (std::size_t b = 0; b < thirds.size(); ++b) {
            mine.push_back(all[std::size_t(thirds[b])]);
            if (covered[s])
                deviation.push_back(mine.back() - tonal[b]
                    - target.levelDb(
                        double(s) / double(std::max<std::size_t>(seats.size() - 1, 1))));
        }
        f.seatBandsDb.push_back(mine);
    }
    // As in the search, the mean deviation is removed first, so the RMS and maximum judge shape,
    // not overall level.
    const double offset = deviation.empty()
        ? 0
        : std::accumulate(deviation.begin(), deviation.end(), 0.0) / double(deviation.size());
    double squares = 0;
    for (double d : deviation) {
        squares += (d - offset) * (d - offset);
        f.maxDeviationDb = std::max(f.maxDeviationDb, std::fabs(d - offset));
    }
    f.rmsDeviationDb = deviation.empty() ? 0 : std::sqrt(squares / double(deviation.size()));
    // Octaves: each of three whole 1/3-octave bands in range, their powers averaged.
    double meanPower = 0, n = 0;
    // An octave's centre is a 1/3-octave centre of the plan (1 kHz is its 18th band).
    for (std::size_t b = 0; b + 2 < thirds.size(); ++b) {
        // Only a band index with remainder 1 modulo 3 starts an octave; it and the next two
        // entries of `thirds` are taken as that octave's bands.
        const int first = thirds[b];
        if (first % 3 != 1)
            continue;
        std::vector<double> levels;
        for (std::size_t s = 0; s < seats.size(); ++s) {
            if (!covered[s])
                continue;
            double p = 0;
            for (std::size_t k = 0; k < 3; ++k)
                p += std::pow(10.0, f.seatBandsDb[s][b + k] / 10) / 3;
            levels.push_back(predict::powerDb(p));
            meanPower += p;
            ++n;
        }
        BandFigures o;
        // The octave is named after its middle 1/3-octave band.
        o.band = plan.name(first + 1);
        if (!levels.empty()) {
            const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
            o.spreadDb = *hi - *lo;
            o.meanDb = std::accumulate(levels.begin(), levels.end(), 0.0) / double(levels.size());
            double v = 0;
            for (double l : levels)
                v += (l - o.meanDb) * (l - o.meanDb);
            o.stdDb = std::sqrt(v / double(levels.size()));
        }
        f.octaves.push_back(o);
    }
    // The power mean over every covered seat and every octave.
    f.meanDb = predict::powerDb(n > 0 ? meanPower / n : 0);
    return f;
}

} // namespace

namespace {

// A seat counts as shared by two lines when each is within 10 dB of the loudest line there.
constexpr double kSharedDb = 10; // lines within this of each other share a seat

// Each line's broadband level per seat alone, with the zones' transfers.
std::vector<std::vector<double>> lineLevels(const LevelModel &model,
    const std::vector<LevelModel::ZoneField> &fields, const std::vector<std::vector<Complex>> &t,
    std::size_t lines)
{
    std::vector<std::vector<double>> out;
    const std::size_t nb = model.bands();
    for (std::size_t l = 0; l < lines; ++l) {
        // Zeroing the transfers of every zone on other lines leaves the model's levels for this
        // line alone.
        std::vector<std::vector<Complex>> alone = t;
        for (std::size_t z = 0; z < fields.size(); ++z)
            if (std::size_t(fields[z].line) != l)
                std::fill(alone[z].begin(), alone[z].end(), Complex {});
        const std::vector<double> levels = model.levels(alone);
        std::vector<double> broadband(model.seats());
        for (std::size_t s = 0; s < model.seats(); ++s) {
            double p = 0;
            for (std::size_t b = 0; b < nb; ++b)
                p += std::pow(10.0, levels[s * nb + b] / 10) / double(nb);
            broadband[s] = predict::powerDb(p);
        }
        out.push_back(broadband);
    }
    return out;
}

// Delays that align the arrivals of lines covering the same seats, as a delay tower is set:
// from the line loud at the most seats outwards, each line that shares seats with one already
// set is shifted so that both arrive together at the shared seat where their levels are
// closest; then all are moved together so that none is shortened below what it holds.
// Returns the delay added per line (steps).
std::vector<int> alignLines(const LevelModel &model,
    const std::vector<LevelModel::ZoneField> &fields, const std::vector<Zone> &zones,
    const std::vector<std::vector<Complex>> &t, std::size_t lines)
{
    std::vector<int> added(lines, 0);
    // With fewer than two lines there is nothing to align.
    if (lines < 2)
        return added;
    const std::vector<std::vector<double>> level = lineLevels(model, fields, t, lines);
    const std::size_t seats = model.seats();
    std::vector<double> loudest(seats, -400);
    std::vector<int> wins(lines);
    // `wins` counts the seats where each line is loudest; on equal levels the lower index wins.
    for (std::size_t s = 0; s < seats; ++s) {
        std::size_t top = 0;
        for (std::size_t l = 0; l < lines; ++l)
            if (level[l][s] > level[top][s])
                top = l;
        loudest[s] = level[top][s];
        ++wins[top];
    }
    // A line's arrival at a seat: its zones' travel and delay, weighted by their cabinets.
    const auto arrival = [&](std::size_t l, std::size_t s) {
        double sum = 0, n = 0;
        for (std::size_t z = 0; z < fields.size(); ++z)
            if (std::size_t(fields[z].line) == l) {
                const double k = double(fields[z].members.size());
                sum += k
                    * (model.travel(z, s)
                        + (zones[z].settings.delaySteps + added[l]) * predict::kDelayStepSeconds);
                n += k;
            }
        return n > 0 ? sum / n : 0;
    };
    std::vector<bool> set(lines);
    // The line loudest at the most seats is the reference and keeps its delay; on a tie the first
    // such line is taken.
    set[std::size_t(std::max_element(wins.begin(), wins.end()) - wins.begin())] = true;
    // Passes repeat while some line was set in the last one. A line sharing no seat with any set
    // line is never reached and keeps an added delay of 0.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t a = 0; a < lines; ++a)
            for (std::size_t b = 0; b < lines; ++b) {
                if (!set[a] || set[b])
                    continue;
                std::size_t reference = seats;
                for (std::size_t s = 0; s < seats; ++s) {
                    const bool shared = level[a][s] > loudest[s] - kSharedDb
                        && level[b][s] > loudest[s] - kSharedDb;
                    if (shared
                        && (reference == seats
                            || std::fabs(level[a][s] - level[b][s])
                                < std::fabs(level[a][reference] - level[b][reference])))
                        reference = s;
                }
                if (reference == seats)
                    continue;
                set[b] = grew = true;
                // A positive `late` means line `a` arrives later at the reference seat, so line
                // `b` is delayed by that time, rounded to whole steps.
                const double late = arrival(a, reference) - arrival(b, reference);
                added[b] += int(std::lround(late / predict::kDelayStepSeconds));
            }
    }
    // The line that would need the most negative delay sounds first: every other one waits.
    const int least = *std::min_element(added.begin(), added.end());
    // Shifts all lines equally so the smallest addition is 0: additions of 0, -3 and 5 become 3, 0
    // and 8.
    for (int &a : added)
        a -= least;
    return added;
}

} // namespace

bool tune(const TuneRequest &request, TunePlan &out, const predict::Cancelled &cancelled,
    const predict::Progress &progress)
{
    // Returns true whenever the run ends, including with a fault in `out.fault`; false only when
    // the model build or a cancellation check stops it.
    out = {};
    const predict::PredictRequest &r = request.scene;
    out.fault = request.target.fault();
    if (out.fault.empty() && r.geometry.audience.size() < 2)
        out.fault = "the geometry has no audience line";
    if (!out.fault.empty())
        return true;
    const auto report = [&](double share) {
        if (progress)
            progress(share);
    };
    const std::vector<predict::SceneCabinet> scene
        = predict::sceneOf(r.geometry, r.cabinets, r.settings, r.sounding);

    // Zones by key (a map keeps their order the same on every run); left-out cabinets sound
    // as they are, each a fixed zone of its own.
    std::map<ZoneKey, Zone> byKey;
    std::vector<Zone> fixed;
    int ungrouped = 0;
    for (std::size_t i = 0; i < r.cabinets.size(); ++i) {
        const predict::CabinetRef &c = r.cabinets[i];
        // Grouped cabinets share one key with id -1; an ungrouped cabinet is a zone of its own
        // keyed by its id.
        const ZoneKey key = c.group > 0 ? ZoneKey {c.centre, c.line, c.group, -1}
                                        : ZoneKey {c.centre, c.line, 0, c.id};
        // The cabinet's entry in the scene, if any; a cabinet absent from it contributes nothing
        // that sounds.
        const auto at
            = std::find_if(scene.begin(), scene.end(), [&](const predict::SceneCabinet &s) {
                  return s.centre == c.centre && s.line == c.line && s.id == c.id;
              });
        const std::string why = i < request.leftOut.size() ? request.leftOut[i] : std::string();
        Zone *zone = nullptr;
        if (!why.empty()) {
            out.leftOut.push_back(
                zoneName(r.centreNames, {c.centre, c.line, 0, c.id}) + ": " + why);
            const CabinetSettings held = at != scene.end() ? at->settings : CabinetSettings {};
            // A left-out cabinet becomes a fixed, locked zone holding its scene settings. The
            // pointer into `fixed` is used only in this iteration, before `fixed` grows again.
            fixed.push_back({{c.centre, c.line, 0, c.id}, {i}, {}, held, held, true, true});
            zone = &fixed.back();
        } else {
            zone = &byKey[key];
            zone->key = key;
            zone->locked = request.locks.zone(key);
            // The highest-id cabinet stays first and its settings become the zone's: ids 3, 7, 5
            // give [7, 3, 5] with cabinet 7's settings held.
            if (zone->cabinets.empty() || c.id > r.cabinets[zone->cabinets.front()].id) {
                zone->held = zone->settings
                    = i < r.settings.size() ? r.settings[i] : CabinetSettings {};
                zone->cabinets.insert(zone->cabinets.begin(), i);
            } else {
                zone->cabinets.push_back(i);
            }
            ungrouped += c.group == 0 && at != scene.end();
        }
        if (at != scene.end() && at->sounding)
            zone->sounding.push_back(&*at);
    }
    std::vector<Zone> zones;
    // Zones with no sounding cabinet are dropped. Keyed zones come first, so indexes below
    // `planned` are the plan's zones and the fixed ones follow.
    for (auto &[key, zone] : byKey)
        if (!zone.sounding.empty())
            zones.push_back(std::move(zone));
    const std::size_t planned = zones.size();
    for (Zone &z : fixed)
        if (!z.sounding.empty())
            zones.push_back(std::move(z));
    if (ungrouped > 0)
        out.limits.push_back(std::to_string(ungrouped)
            + " cabinets without a group are tuned each on its own (sent as their own settings)");

    // The lines (coherent sums) in a fixed order, and the model of the audience's levels.
    std::vector<int> sums;
    // Each line is numbered by centre * 16 + line, sorted and made unique, and a zone's field
    // holds its line's rank in that order; two lines stay distinct only while line numbers are
    // below 16.
    for (const Zone &z : zones)
        sums.push_back(z.key.centre * 16 + z.key.line);
    std::sort(sums.begin(), sums.end());
    sums.erase(std::unique(sums.begin(), sums.end()), sums.end());
    std::vector<LevelModel::ZoneField> fields;
    for (const Zone &z : zones)
        fields.push_back({z.sounding,
            int(std::lower_bound(sums.begin(), sums.end(), z.key.centre * 16 + z.key.line)
                - sums.begin())});
    const predict::BandPlan plan(3);
    std::vector<int> thirds;
    std::vector<predict::BandPart> parts;
    // 1/3-octave bands whose centres lie within the target range widened by 5% each side: a low
    // limit of 100 Hz admits centres from 95 Hz up.
    for (int b = 0; b < plan.count(); ++b)
        if (plan.centre(b) >= request.target.lowHz * 0.95
            && plan.centre(b) <= request.target.highHz * 1.05) {
            thirds.push_back(b);
            out.thirdHz.push_back(plan.centre(b));
            for (const predict::BandPart &p : plan.parts(b))
                parts.push_back(p);
        }
    out.seats = audienceSeats(r.geometry);
    const std::size_t nb = thirds.size(), ns = out.seats.size();
    std::vector<double> tonal, target(ns * nb);
    for (double hz : out.thirdHz)
        tonal.push_back(request.target.tonalDb(hz));
    // ns is at least 2 by audienceSeats' clamp, so ns - 1 never divides by zero.
    for (std::size_t s = 0; s < ns; ++s)
        for (std::size_t b = 0; b < nb; ++b)
            target[s * nb + b] = request.target.levelDb(double(s) / double(ns - 1)) + tonal[b];
    if (zones.empty() || nb == 0) {
        out.fault = "nothing sounds in the plane to tune";
        return true;
    }
    LevelModel model(fields, out.seats, parts, predict::Medium(r.geometry.air));
    if (!model.build(cancelled))
        return false;
    report(0.2);

    // A seat is covered when it lies within the beam (the -6 dB angle at 2 kHz) of a sounding
    // cabinet; no gain or EQ brings up a seat outside every beam without spoiling the rest.
    {
        const predict::Medium m(r.geometry.air);
        for (std::size_t s = 0; s < ns; ++s) {
            bool covered = false;
            for (const Zone &z : zones)
                for (const predict::SceneCabinet *c : z.sounding) {
                    const predict::PlanePoint d {
                        out.seats[s].x - c->source.at.x, out.seats[s].z - c->source.at.z};
                    // The angle from the cabinet's axis to the seat, wrapped by std::remainder
                    // into -pi..pi; an amplitude of at least 0.5 is within about -6 dB.
                    const double angle = std::atan2(-d.z, d.x) - c->source.axis;
                    covered = covered
                        || std::abs(predict::directivity(c->source.element, c->source.height,
                               kBeamHz, m.c, std::remainder(angle, 2 * std::numbers::pi)))
                            >= 0.5;
                }
            out.covered.push_back(covered);
        }
        // Each run of consecutive uncovered seats is named once, with the x of its first and last
        // seat.
        for (std::size_t s = 0; s < ns;) {
            if (out.covered[s]) {
                ++s;
                continue;
            }
            const std::size_t first = s;
            while (s < ns && !out.covered[s])
                ++s;
            out.limits.push_back(
                format("No group covers the audience from %.1f m to ", out.seats[first].x)
                + format("%.1f m: it is left out of the target", out.seats[s - 1].x));
        }
    }

    // Delays first: they set how the lines add.
    std::vector<std::vector<Complex>> current;
    std::vector<int> held;
    for (const Zone &z : zones) {
        current.push_back(model.transferOf(z.settings));
        held.push_back(z.settings.delaySteps);
    }
    // Alignment reads arrivals and line levels from the model, so the held delays are set on it
    // first.
    model.setDelays(held);
    const std::vector<int> added = alignLines(model, fields, zones, current, sums.size());
    std::vector<int> delays;
    // A free zone takes its line's added delay unless the sum exceeds the largest delay it takes,
    // in which case it keeps its own and a limit is named. A locked or fixed zone keeps its delay;
    // a limit is named only if its line moved.
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const bool free = !zones[z].locked && !zones[z].fixed;
        const int want = zones[z].settings.delaySteps + added[std::size_t(fields[z].line)];
        if (free && want > protocol::kMaxDelaySteps)
            out.limits.push_back(zoneName(r.centreNames, zones[z].key)
                + format(" needs %.1f ms of delay, more than it takes",
                    want * predict::kDelayStepSeconds * 1000));
        else if (free)
            zones[z].settings.delaySteps = want;
        else if (added[std::size_t(fields[z].line)] != 0)
            out.limits.push_back(zoneName(r.centreNames, zones[z].key)
                + (zones[z].fixed ? " is left out" : " is locked")
                + ": its delay is not aligned with its line's");
        delays.push_back(zones[z].settings.delaySteps);
    }
    // The search then runs with the aligned delays.
    model.setDelays(delays);

    std::vector<int> highest;
    // With neverAboveCurrent a zone may not rise above its present gain step, clamped to
    // 1..kMaxGainStep.
    for (const Zone &z : zones)
        highest.push_back(request.neverAboveCurrent
                ? std::clamp(z.settings.gainStep, 1, protocol::kMaxGainStep)
                : protocol::kMaxGainStep);
    Search search(model, zones, target, out.covered);
    out.objectiveBefore = search.cost();
    const EqContext eq {model, out.thirdHz, request.locks};
    std::map<std::size_t, std::vector<std::string>> capped;
    for (int round = 0; round < kRounds; ++round) {
        const double start = search.cost();
        if (!searchGains(search, zones, highest, cancelled))
            return false;
        // EQ is searched only for planned zones that are not locked; fixed zones lie at `planned`
        // and beyond.
        for (std::size_t z = 0; z < planned; ++z) {
            if (cancelled && cancelled())
                return false;
            if (!zones[z].locked)
                capped[z] = searchEq(search, z, zones[z], eq);
        }
        if (!searchGains(search, zones, highest, cancelled))
            return false;
        out.rounds = round + 1;
        // Progress runs from 0.2 after the model to 0.8 after the last possible round.
        report(0.2 + 0.6 * (round + 1) / kRounds);
        if (search.cost() > start * (1 - kEnoughGain))
            break;
    }
    raiseTogether(search, zones, highest);
    out.objectiveAfter = search.cost();

    // The plan, and what limits it.
    for (std::size_t z = 0; z < planned; ++z) {
        ZonePlan p;
        p.key = zones[z].key;
        p.name = zoneName(r.centreNames, p.key);
        for (std::size_t i : zones[z].cabinets)
            p.ids.push_back(r.cabinets[i].id);
        p.before = zones[z].held;
        // A locked zone is planned as it is held.
        p.after = zones[z].locked ? p.before : search.settings(z);
        p.locked = zones[z].locked;
        const int gain = p.after.gainStep;
        // A zone held at its cap is named only if one more step would lower the objective by more
        // than 1e-6, and only below kMaxGainStep.
        if (!p.locked && gain == highest[z]) {
            CabinetSettings up = p.after;
            ++up.gainStep;
            if (gain < protocol::kMaxGainStep ? search.tryZone(z, up) < search.cost() - 1e-6
                                              : false)
                out.limits.push_back(p.name
                    + format(" would rise above its current gain (%+.0f dB): held there",
                        protocol::gainStepDb(gain)));
        }
        if (gain < kDeepCutStep && !p.locked)
            out.limits.push_back(p.name
                + format(" is cut to %+.0f dB: the seats it reaches are covered louder by the "
                         "other groups",
                    protocol::gainStepDb(gain)));
        for (const std::string &c : capped[z])
            out.limits.push_back(p.name + ": " + c);
        out.zones.push_back(p);
    }
    double offset = 0;
    const std::vector<double> dev = search.deviation(&offset);
    // Per 1/3-octave band, the mean deviation over covered seats after the common offset; more
    // than 3 dB either way is named.
    for (std::size_t b = 0; b < nb; ++b) {
        double sum = 0, n = 0;
        for (std::size_t s = 0; s < ns; ++s)
            if (out.covered[s]) {
                sum += dev[s * nb + b];
                ++n;
            }
        const double mean = n > 0 ? sum / n : 0;
        if (std::fabs(mean) > kUnreachedDb)
            out.limits.push_back(plan.name(thirds[b]) + format(": %.1f dB ", std::fabs(mean))
                + (mean < 0 ? "below" : "above") + " the target; the array cannot reach it");
    }
    out.targetDb = target;
    // Shifting the target by the offset puts it at the level the plan predicts, so the two can be
    // compared directly.
    for (double &t : out.targetDb)
        t += offset;
    report(0.85);

    bool whole = true;
    // The before and after figures come from the full prediction; `after` is skipped once `before`
    // was cancelled.
    out.before
        = figuresOf(r, out.seats, out.covered, thirds, tonal, request.target, cancelled, &whole);
    if (whole)
        out.after = figuresOf(applied(r, out), out.seats, out.covered, thirds, tonal,
            request.target, cancelled, &whole);
    if (!whole)
        return false;
    // Only the figures after tuning are checked for an octave spreading more than 6 dB.
    for (const BandFigures &o : out.after.octaves)
        if (o.spreadDb > kSpreadNamedDb)
            out.limits.push_back(
                o.band + format(": the level still spreads %.1f dB over the audience", o.spreadDb));
    report(1);
    return true;
}

} // namespace zone_tuning

namespace zone_tuning {

void writeSettings(const predict::CabinetSettings &s, protocol::PresetParameter &snapshot)
{
    // The snapshot is decoded into processors, channel 0's gain, delay and every EQ band are
    // overwritten, then it is encoded back; the other values come from the snapshot as decoded.
    protocol::ProcessorSet p;
    protocol::applySnapshot(snapshot, p);
    p.gain.setGain(0, s.gainStep);
    p.delay.setDelay(0, s.delaySteps);
    for (int b = 0; b < protocol::EqBank::kBands; ++b) {
        const protocol::EqBand &band = s.bands[std::size_t(b)];
        p.eq.setType(0, b, band.type);
        p.eq.setFrequency(0, b, band.frequency);
        p.eq.setGainIndex(0, b, band.gainIndex);
        p.eq.setQIndex(0, b, band.qIndex);
        p.eq.setBypass(0, b, band.bypass);
    }
    protocol::fillSnapshot(snapshot, p);
}

} // namespace zone_tuning
