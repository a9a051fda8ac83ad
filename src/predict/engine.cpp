#include "engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#if defined(__x86_64__) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
#include <immintrin.h>
#if defined(__clang__)
// The header is written for C and gcc's C++: clang's C++ has no _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define COLONNADE_WIDE_LOOPS 1
#endif

namespace predict {

namespace {

constexpr double kNeperPerDb = std::numbers::ln10 / 20.0;
constexpr std::size_t kPointsBetweenChecks = 512;
// From this many points on, a source's directivity and absorption are tabulated per
// frequency first.
constexpr std::size_t kPointsWorthATable = 256;

// Where a distance falls among the steps of the attenuation tables: the same for every
// frequency, so found once per point.
struct Step
{
    std::size_t index;
    double fraction;
};

// exp(-alpha r) at steps of a few centimetres up to the farthest point of a map, so that a
// map needs no exponential per point; between the steps it is linear (its error stays below
// 1e-4 dB where the air absorbs most).
class Attenuation
{
public:
    static constexpr double kStep = 0.0625; // m
    Attenuation(double alpha, double farthest)
        : m_alpha(alpha)
        , m_values(alpha > 0 && farthest > 0 ? std::size_t(farthest / kStep) + 2 : 0)
    {
        for (std::size_t i = 0; i < m_values.size(); ++i)
            m_values[i] = std::exp(-alpha * double(i) * kStep);
    }
    static Step step(double r)
    {
        const double p = r * (1 / kStep);
        return {std::size_t(p), p - std::floor(p)};
    }
    double at(double r, Step s) const
    {
        if (m_alpha <= 0)
            return 1.0;
        if (s.index + 1 >= m_values.size())
            return std::exp(-m_alpha * r);
        return m_values[s.index] + (m_values[s.index + 1] - m_values[s.index]) * s.fraction;
    }

private:
    double m_alpha;
    std::vector<double> m_values;
};

// What the travel needs per frequency.
struct PerFrequency
{
    double hz;
    double k; // wave number
    Attenuation attenuation;
};

// `farthest` > 0: with the absorption tabulated for a map whose points lie at most that far.
std::vector<PerFrequency> perFrequency(
    std::span<const double> frequencies, const Medium &m, double farthest)
{
    std::vector<PerFrequency> out;
    out.reserve(frequencies.size());
    for (double f : frequencies) {
        const double alpha = m.absorption ? absorptionDbPerMetre(f, m.air) * kNeperPerDb : 0.0;
        out.push_back({f, 2 * std::numbers::pi * f / m.c, Attenuation(alpha, farthest)});
    }
    return out;
}

// The directivity tables of each kind of source among `sources`, per frequency.
class TableSet
{
public:
    const std::vector<DirectivityTable> &of(
        const Source &s, std::span<const double> frequencies, const Medium &m)
    {
        for (const auto &[key, tables] : m_sets)
            if (key.element == s.element && key.height == s.height)
                return tables;
        std::vector<DirectivityTable> tables;
        for (double f : frequencies)
            tables.emplace_back(s.element, s.height, f, m.c);
        m_sets.emplace_back(s, std::move(tables));
        return m_sets.back().second;
    }

private:
    std::vector<std::pair<Source, std::vector<DirectivityTable>>> m_sets;
};

// The distance from `at` to the farthest corner of the points' bounding box.
double farthest(PlanePoint at, std::span<const PlanePoint> points)
{
    double x0 = at.x, x1 = at.x, z0 = at.z, z1 = at.z;
    for (const PlanePoint &p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z);
        z1 = std::max(z1, p.z);
    }
    return std::hypot(std::max(at.x - x0, x1 - at.x), std::max(at.z - z0, z1 - at.z)) + 1;
}

// e^(-jkr) / r with the air's absorption.
inline Complex travel(const PerFrequency &q, double r, double inverse, Step step)
{
    const double amplitude = q.attenuation.at(r, step) * inverse;
    const double phase = q.k * r;
    return {amplitude * std::cos(phase), -amplitude * std::sin(phase)};
}

// atan2 within 1e-5 radians, for the directivity tables of a map (their steps are a quarter
// of a degree).
inline double fastAtan2(double y, double x)
{
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double a = std::min(ax, ay) / std::max({ax, ay, 1e-300});
    const double s = a * a;
    double r
        = ((((0.0208351 * s - 0.0851330) * s + 0.1801410) * s - 0.3302995) * s + 0.9998660) * a;
    if (ay > ax)
        r = std::numbers::pi / 2 - r;
    if (x < 0)
        r = std::numbers::pi - r;
    return y < 0 ? -r : r;
}

// The plain product, without the library's checks for infinities (which cost a call each).
inline Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The direction's angle below the horizontal less the axis angle, within -pi..pi.
inline double angleBelowAxis(double directionUp, double axis)
{
    double a = directionUp - axis;
    if (a > std::numbers::pi)
        a -= 2 * std::numbers::pi;
    else if (a < -std::numbers::pi)
        a += 2 * std::numbers::pi;
    return a;
}

// The share a cabinet belongs to: its centre's line and group (or itself without a group).
std::pair<int, int> shareOwner(const SceneCabinet &c)
{
    return {coherentSum(c), c.group > 0 ? c.group : 100 + c.id};
}

// Per point, the mean time the sound of `sources` takes to reach it (s).
std::vector<double> meanTravel(
    std::span<const Source> sources, std::span<const PlanePoint> points, const Medium &m)
{
    std::vector<double> out(points.size());
    for (const Source &s : sources)
        for (std::size_t p = 0; p < points.size(); ++p) {
            const double dx = points[p].x - s.at.x, dz = points[p].z - s.at.z;
            out[p] += std::sqrt(dx * dx + dz * dz);
        }
    const double scale = sources.empty() ? 0.0 : 1.0 / (m.c * double(sources.size()));
    for (double &t : out)
        t *= scale;
    return out;
}

// The average over a part's frequencies of e^(-j 2 pi (f - hz) dt), for x = pi (high - low) dt
// and kappa = (low + high - 2 hz) / (high - low): sin(x)/x times the phase of the part's
// arithmetic middle against its frequency, e^(-j kappa x).
[[gnu::always_inline]] inline Complex averageOver(double x, double kappa)
{
    const double sinc = std::fabs(x) < 1e-4 ? 1 - x * x / 6 : std::sin(x) / x;
    return {sinc * std::cos(kappa * x), -sinc * std::sin(kappa * x)};
}

double kappaOf(const BandPart &q)
{
    return q.high > q.low ? (q.low + q.high - 2 * q.hz) / (q.high - q.low) : 0.0;
}

// `averageOver` for one kappa (every part of a band plan has the same), tabulated for x from
// 0 to kAverageEnd in steps of 0.01 and linear between them (within 1e-5), so that a map's
// cross terms need no sine per point; beyond the table it is computed.
constexpr double kAverageStep = 0.01, kAverageEnd = 200;

std::vector<Complex> averageTable(double kappa)
{
    std::vector<Complex> out(std::size_t(kAverageEnd / kAverageStep) + 2);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = averageOver(double(i) * kAverageStep, kappa);
    return out;
}

[[gnu::always_inline]] inline Complex tabulatedAverage(
    const std::vector<Complex> &table, double kappa, double x)
{
    const double a = std::fabs(x);
    Complex k;
    if (a >= kAverageEnd) {
        k = averageOver(a, kappa);
    } else {
        const double p = a * (1 / kAverageStep);
        const std::size_t i = std::size_t(p);
        k = table[i] + (table[i + 1] - table[i]) * (p - double(i));
    }
    return x < 0 ? std::conj(k) : k;
}

// `bandPowerOf`, inline for the map's loop; with `table` (of `kappa`, that of every part) the
// cross terms' averages are looked up.
[[gnu::always_inline]] inline double bandPowerAt(std::span<const BandPart> parts,
    std::span<const Complex> pressure, std::span<const double> arrival,
    const std::vector<Complex> *table = nullptr, double kappa = 0)
{
    const std::size_t np = parts.size(), ns = arrival.size();
    if (np == 0)
        return 0;
    double power = 0;
    for (std::size_t i = 0; i < np; ++i) {
        const BandPart &q = parts[i];
        const double width = std::numbers::pi * (q.high - q.low);
        for (std::size_t a = 0; a < ns; ++a) {
            const Complex pa = pressure[a * np + i];
            power += std::norm(pa);
            for (std::size_t b = a + 1; b < ns; ++b) {
                const Complex cross = times(pa, std::conj(pressure[b * np + i]));
                if (width == 0) {
                    power += 2 * cross.real();
                    continue;
                }
                const double x = width * (arrival[a] - arrival[b]);
                const Complex k
                    = table ? tabulatedAverage(*table, kappa, x) : averageOver(x, kappaOf(q));
                power += 2 * times(cross, k).real();
            }
        }
    }
    return power / double(np);
}

// The hot loops call glibc's sine and cosine at every step. Where glibc runs its AVX2 and FMA
// code for them (VEX-encoded), a loop of plain SSE instructions switches encodings at every
// call, and where another library's wide instructions left the registers' upper halves
// dirty, every SSE instruction pays for merging them: the loop runs several times slower
// with the same instructions. So the loops are built twice, plain and for AVX2 with FMA, and
// run in the build whose encoding matches glibc's choice (its tunables included), from clean
// upper halves.
#if defined(COLONNADE_WIDE_LOOPS)
bool mathIsWide()
{
    static const bool wide = CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(FMA);
    return wide;
}

template<class Loop> [[gnu::target("avx2,fma")]] void runWide(const Loop &loop)
{
    _mm256_zeroupper();
    loop();
}
#endif

// Runs `loop` (a lambda marked always_inline, so that it is compiled into each build).
template<class Loop> void runLoop(const Loop &loop)
{
#if defined(COLONNADE_WIDE_LOOPS)
    if (mathIsWide())
        return runWide(loop);
    if (__builtin_cpu_supports("avx"))
        asm volatile("vzeroupper" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                     "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
#endif
    loop();
}

} // namespace

Medium::Medium(const Air &a, bool withAbsorption)
    : c(speedOfSound(a.temperatureC))
    , air(a)
    , absorption(withAbsorption)
{
}

std::vector<SceneCabinet> sceneOf(const Geometry &g, const std::vector<CabinetRef> &refs,
    const std::vector<CabinetSettings> &settings, const std::vector<bool> &sounding)
{
    std::vector<SceneCabinet> out;
    for (const PlacedCabinet &p : placeCabinets(g, refs)) {
        const auto at = std::find_if(refs.begin(), refs.end(), [&](const CabinetRef &r) {
            return r.centre == p.centreIndex && r.line == p.line && r.id == p.id;
        });
        const std::size_t i = std::size_t(at - refs.begin());
        SceneCabinet c;
        c.source = {p.centre, p.axis, p.kind->height, p.kind->element};
        c.settings = i < settings.size() ? settings[i] : CabinetSettings {};
        c.sounding = i >= sounding.size() || sounding[i];
        c.line = p.line;
        c.id = p.id;
        c.group = p.group;
        c.centre = p.centreIndex;
        out.push_back(c);
    }
    return out;
}

bool addField(std::span<const Source> sources, std::span<const PlanePoint> points,
    std::span<const double> frequencies, const Medium &m, std::vector<Complex> &out,
    const Cancelled &cancelled)
{
    const std::size_t nf = frequencies.size();
    out.resize(points.size() * nf);
    const bool tabulate = points.size() >= kPointsWorthATable;
    double reach = 0;
    for (const Source &s : sources)
        reach = std::max(reach, tabulate ? farthest(s.at, points) : 0.0);
    const std::vector<PerFrequency> per = perFrequency(frequencies, m, reach);
    TableSet tableSet;
    std::vector<const std::vector<DirectivityTable> *> tables;
    for (const Source &s : sources)
        tables.push_back(tabulate ? &tableSet.of(s, frequencies, m) : nullptr);
    bool whole = true;
    runLoop([&]() __attribute__((always_inline)) {
        for (std::size_t i = 0; i < sources.size() && whole; ++i) {
            const Source &s = sources[i];
            const bool flat = s.element.kind == ElementModel::Point;
            for (std::size_t p = 0; p < points.size(); ++p) {
                if (cancelled && p % kPointsBetweenChecks == 0 && cancelled()) {
                    whole = false;
                    break;
                }
                const double dx = points[p].x - s.at.x, dz = points[p].z - s.at.z;
                const double r = std::max(std::sqrt(dx * dx + dz * dz), 1e-3), inverse = 1 / r;
                const Step step = Attenuation::step(r);
                Complex *cell = &out[p * nf];
                if (flat) {
                    for (std::size_t f = 0; f < nf; ++f)
                        cell[f] += travel(per[f], r, inverse, step);
                } else if (tabulate) {
                    const double position
                        = DirectivityTable::position(angleBelowAxis(fastAtan2(-dz, dx), s.axis));
                    const std::vector<DirectivityTable> &table = *tables[i];
                    for (std::size_t f = 0; f < nf; ++f)
                        cell[f] += times(travel(per[f], r, inverse, step), table[f].at(position));
                } else {
                    const double angle = angleBelowAxis(std::atan2(-dz, dx), s.axis);
                    for (std::size_t f = 0; f < nf; ++f)
                        cell[f] += times(travel(per[f], r, inverse, step),
                            directivity(s.element, s.height, per[f].hz, m.c, angle));
                }
            }
        }
    });
    return whole;
}

std::vector<Complex> pressureAt(const std::vector<SceneCabinet> &scene, PlanePoint point,
    std::span<const double> frequencies, const Medium &m)
{
    std::vector<Complex> sum(frequencies.size());
    std::vector<Complex> one;
    for (const SceneCabinet &c : scene) {
        if (!c.sounding)
            continue;
        one.assign(frequencies.size(), {});
        addField({&c.source, 1}, {&point, 1}, frequencies, m, one);
        const TransferFunction h(c.settings);
        for (std::size_t f = 0; f < frequencies.size(); ++f)
            sum[f] += h.at(frequencies[f]) * one[f];
    }
    return sum;
}

double powerDb(double power)
{
    return power > 1e-20 ? 10.0 * std::log10(power) : -200.0;
}

double arrivalAt(const SceneCabinet &c, PlanePoint point, const Medium &m)
{
    return std::hypot(point.x - c.source.at.x, point.z - c.source.at.z) / m.c
        + TransferFunction(c.settings).delaySeconds();
}

double bandPowerOf(std::span<const BandPart> parts, std::span<const Complex> pressure,
    std::span<const double> arrival)
{
    return bandPowerAt(parts, pressure, arrival);
}

void FieldCache::setPlane(
    std::vector<PlanePoint> points, std::vector<BandPart> parts, const Medium &m)
{
    if (points == m_points && parts == m_parts && m == m_medium)
        return;
    m_points = std::move(points);
    m_parts = std::move(parts);
    m_frequencies.clear();
    for (const BandPart &p : m_parts)
        m_frequencies.push_back(p.hz);
    m_medium = m;
    // The shares' fields are kept for reuse: a map's are large, and allocating them anew for
    // every band costs the zeroing of fresh pages.
    for (Share &share : m_shares)
        m_spare.push_back(std::move(share.field));
    m_shares.clear();
    // The table of the cross terms' averages, when every part has the same kappa.
    m_averages.clear();
    std::optional<double> kappa;
    bool same = true;
    for (const BandPart &q : m_parts)
        if (q.high > q.low) {
            if (kappa && std::fabs(kappaOf(q) - *kappa) > 1e-9)
                same = false;
            kappa = kappa.value_or(kappaOf(q));
        }
    if (kappa && same) {
        m_kappa = *kappa;
        m_averages = averageTable(m_kappa);
    }
}

void FieldCache::setPlane(
    std::vector<PlanePoint> points, std::vector<double> frequencies, const Medium &m)
{
    std::vector<BandPart> parts;
    for (double f : frequencies)
        parts.push_back({f, f, f});
    setPlane(std::move(points), std::move(parts), m);
}

bool FieldCache::update(const std::vector<SceneCabinet> &scene, const Cancelled &cancelled)
{
    // The shares of the scene: by owner, then by equal settings.
    struct Wanted
    {
        std::pair<int, int> owner;
        const CabinetSettings *settings;
        std::vector<Source> members;
        int sum;
    };
    std::vector<Wanted> wanted;
    for (const SceneCabinet &c : scene) {
        if (!c.sounding)
            continue;
        const auto w = std::find_if(wanted.begin(), wanted.end(),
            [&](const Wanted &x) { return x.owner == shareOwner(c) && *x.settings == c.settings; });
        if (w != wanted.end())
            w->members.push_back(c.source);
        else
            wanted.push_back({shareOwner(c), &c.settings, {c.source}, coherentSum(c)});
    }
    std::vector<Share> next;
    m_computed = 0;
    for (const Wanted &w : wanted) {
        Share s;
        s.members = w.members;
        const auto kept = std::find_if(m_shares.begin(), m_shares.end(),
            [&](const Share &o) { return o.members == w.members && !o.field.empty(); });
        if (kept != m_shares.end()) {
            s.field = std::move(kept->field);
            s.travel = std::move(kept->travel);
        } else {
            ++m_computed;
            if (!m_spare.empty()) {
                s.field = std::move(m_spare.back());
                m_spare.pop_back();
                s.field.assign(m_points.size() * m_frequencies.size(), Complex());
            }
            if (!addField(s.members, m_points, m_frequencies, m_medium, s.field, cancelled)) {
                // Keep what was whole, so that the next update starts from it.
                std::move(next.begin(), next.end(), std::back_inserter(m_shares));
                std::erase_if(m_shares, [](const Share &o) { return o.field.empty(); });
                return false;
            }
            s.travel = meanTravel(s.members, m_points, m_medium);
        }
        const TransferFunction h(*w.settings);
        for (double f : m_frequencies)
            s.transfer.push_back(h.at(f));
        s.delay = h.delaySeconds();
        s.sum = w.sum;
        next.push_back(std::move(s));
    }
    m_shares = std::move(next);
    m_spare.clear();
    return true;
}

std::vector<double> FieldCache::bandPower() const
{
    const std::size_t nf = m_frequencies.size();
    std::vector<double> out(m_points.size());
    if (nf == 0)
        return out;
    // Each share's coherent sum, and the weight of its members in the sum's arrival.
    std::vector<int> sums;
    std::vector<std::size_t> sumOf;
    std::vector<double> members;
    for (const Share &s : m_shares) {
        const auto at = std::find(sums.begin(), sums.end(), s.sum);
        sumOf.push_back(std::size_t(at - sums.begin()));
        if (at == sums.end()) {
            sums.push_back(s.sum);
            members.push_back(0);
        }
        members[sumOf.back()] += double(s.members.size());
    }
    // Each share's weight in its sum's arrival.
    std::vector<double> weight;
    for (std::size_t i = 0; i < m_shares.size(); ++i)
        weight.push_back(double(m_shares[i].members.size()) / members[sumOf[i]]);
    std::vector<Complex> pressure(sums.size() * nf);
    std::vector<double> arrival(sums.size());
    runLoop([&]() __attribute__((always_inline)) {
        for (std::size_t p = 0; p < m_points.size(); ++p) {
            std::fill(pressure.begin(), pressure.end(), Complex());
            std::fill(arrival.begin(), arrival.end(), 0.0);
            for (std::size_t i = 0; i < m_shares.size(); ++i) {
                const Share &s = m_shares[i];
                Complex *sum = &pressure[sumOf[i] * nf];
                for (std::size_t f = 0; f < nf; ++f)
                    sum[f] += times(s.transfer[f], s.field[p * nf + f]);
                arrival[sumOf[i]] += (s.travel[p] + s.delay) * weight[i];
            }
            out[p] = bandPowerAt(
                m_parts, pressure, arrival, m_averages.empty() ? nullptr : &m_averages, m_kappa);
        }
    });
    return out;
}

} // namespace predict
