/*
 * Maps filters from a measurement program's settings text onto a path's EQ bands, and writes bands
 * back out as such text. planEqImport goes through the filters in file order and offers each one
 * to mapFilter together with the next free band. mapFilter checks the type and values and hands
 * peaks to mapPeak and shelves to mapShelf, each of which returns either the finished band or a
 * reason. Reasons pass through Unmappable into the plan's capped list. Shelves are matched by
 * solving both curves for their half-gain points and then comparing them across the frequency
 * grid; exportEq reverses this by solving for the half-gain frequency of the band's own shelf.
 */
#include "eq_import.h"

#include "dsp/eq_design.h"
#include "dsp/frequency_grid.h"
#include "protocol/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <variant>

namespace tuning {

using protocol::EqBand;
using protocol::EqScale;

namespace {

// The Butterworth Q, about 0.7071: used for a shelf given neither Q nor slope, and as the Q of
// exported shelves.
constexpr double kButterworthQ = 1 / std::numbers::sqrt2;
// Searched range of a shelf's design frequency.
constexpr double kLowestHz = 1, kHighestHz = 23900;

double qOf(int index)
{
    // The table holds Q in hundredths; index must lie within it.
    return protocol::kQHundredths[std::size_t(index)] * 0.01;
}

std::string signedDb(double db)
{
    return (db >= 0 ? "+" : "") + fixed(db, 1) + " dB";
}

std::string hzText(double hz)
{
    // Whole frequencies are printed without decimals ("120 Hz") and others with one ("120.5 Hz").
    return fixed(hz, hz == std::round(hz) ? 0 : 1) + " Hz";
}

// Why a filter cannot be mapped, or the band it becomes.
using Mapped = std::variant<EqBand, std::string>;

std::optional<std::string> gainIndex(double db, const EqScale &scale, int &index)
{
    // The index counts half-dB steps up from -gainOffsetDb; with an offset of 12 dB, for example,
    // +3.5 dB gives (3.5 + 12) * 2 = 31. A result outside 0..maxGainIndex leaves -1 and a reason.
    const double steps = std::round((db + scale.gainOffsetDb) * 2);
    index = steps >= 0 && steps <= scale.maxGainIndex ? int(steps) : -1;
    if (index < 0)
        return "gain " + signedDb(db) + " outside " + signedDb(-scale.gainOffsetDb) + ".."
            + signedDb(scale.gainOffsetDb);
    return std::nullopt;
}

std::optional<std::string> frequencyStep(double hz, int &step)
{
    const double rounded = std::round(hz);
    // The step is clamped before the int conversion so that even a rejected frequency leaves a
    // value in range; 25000 Hz, for example, leaves kMaxFrequency + 1 and is then rejected.
    step = int(std::clamp(rounded, 0.0, double(protocol::kMaxFrequency + 1)));
    if (rounded < protocol::kMinFrequency || rounded > protocol::kMaxFrequency)
        return "frequency " + hzText(hz) + " outside 20..20000 Hz";
    return std::nullopt;
}

Mapped mapPeak(const FilterLine &f, const EqScale &scale, EqBand band)
{
    // A missing Q is rejected before the frequency or gain is written into the band copy.
    if (!f.q)
        return std::string("a peak without Q");
    if (auto why = frequencyStep(*f.hz, band.frequency))
        return *why;
    if (auto why = gainIndex(*f.gainDb, scale, band.gainIndex))
        return *why;
    const double lowest = qOf(0), highest = qOf(scale.qCount - 1);
    // Half a hundredth of slack lets a Q that was rounded at the table's ends still map.
    if (*f.q < lowest - 0.005 || *f.q > highest + 0.005)
        return "Q " + fixed(*f.q, 2) + " outside " + fixed(lowest, 2) + ".." + fixed(highest, 2);
    int best = 0;
    // Nearest table entry; only a strictly smaller distance replaces best, so a tie keeps the
    // lower index.
    for (int i = 1; i < scale.qCount; ++i)
        if (std::fabs(qOf(i) - *f.q) < std::fabs(qOf(best) - *f.q))
            best = i;
    band.qIndex = best;
    band.type = dsp::EqPeak;
    return band;
}

// The proposed shelf as its program computes it. LS and HS name the corner frequency, where
// the response is 3 dB short of a shelf gain beyond 6 dB; the others the half-gain frequency.
std::optional<dsp::Biquad> proposedShelf(const FilterLine &f, bool low)
{
    const double gain = *f.gainDb;
    // Q comes from the line if given, otherwise from the slope, otherwise the Butterworth value.
    const double q = f.q ? *f.q
        : f.slopeDb      ? dsp::shelfQFromSlope(gain, *f.slopeDb)
                         : kButterworthQ;
    if (q <= 0)
        return std::nullopt;
    // For LS +10 dB, for example, the response at Fc must be 7 dB, so solveLog looks for the
    // cookbook midpoint m whose shelf gives 7 dB at Fc; LSC and the others use Fc as the midpoint
    // directly.
    const bool corner = (f.type == "LS" || f.type == "HS") && std::fabs(gain) > 6;
    if (!corner)
        return dsp::cookbookShelf(low, gain, *f.hz, q);
    const double level = gain - std::copysign(3.0, gain);
    const auto midpoint = dsp::solveLog(
        [&](double m) { return dsp::magnitudeDbAt(dsp::cookbookShelf(low, gain, m, q), *f.hz); },
        level, kLowestHz, kHighestHz);
    // No midpoint in 1..23900 Hz means the shelf cannot be built.
    if (!midpoint)
        return std::nullopt;
    return dsp::cookbookShelf(low, gain, *midpoint, q);
}

Mapped mapShelf(const FilterLine &f, const EqScale &scale, EqBand band, bool low)
{
    const int type = low ? dsp::EqLowShelf : dsp::EqHighShelf;
    if (auto why = gainIndex(*f.gainDb, scale, band.gainIndex))
        return *why;
    band.type = type;
    // The band is designed at its quantised gain, the gain it will really have.
    const double gain = scale.gainDb(band.gainIndex);
    // A 0 dB shelf is flat, so its frequency is taken straight from the file, with no curves to
    // match.
    if (gain == 0) {
        if (auto why = frequencyStep(*f.hz, band.frequency))
            return *why;
        return band;
    }
    const auto proposed = proposedShelf(f, low);
    if (!proposed)
        return "shelf " + hzText(*f.hz) + " has no half-gain point";
    // First, the frequency at which the proposed shelf reaches half the file's gain.
    const auto half = dsp::solveLog([&](double hz) { return dsp::magnitudeDbAt(*proposed, hz); },
        *f.gainDb / 2, kLowestHz, kHighestHz);
    // The band's own shelf at corner fc, designed with a Q argument of 1.
    const auto cabinet = [&](double fc) { return *dsp::designEqBand(gain, fc, 1, type); };
    // Then the corner fc at which the band's shelf reaches half its quantised gain at that same
    // frequency, so both curves cross half gain together.
    const auto fc = half
        ? dsp::solveLog([&](double c) { return dsp::magnitudeDbAt(cabinet(c), *half); }, gain / 2,
            kLowestHz, kHighestHz)
        : std::nullopt;
    if (!fc)
        return "shelf " + hzText(*f.hz) + " has no half-gain point in range";
    if (auto why = frequencyStep(*fc, band.frequency))
        return *why;
    // The check uses the rounded frequency the band will store, over grid points from 20 Hz to 20
    // kHz only.
    const dsp::Biquad mine = cabinet(band.frequency);
    double worst = 0, worstHz = 0;
    for (std::size_t s = 0; s < dsp::kGridPoints; ++s) {
        const double hz = dsp::gridFrequency(s);
        if (hz < protocol::kMinFrequency || hz > protocol::kMaxFrequency)
            continue;
        const double d = std::fabs(dsp::magnitudeDb(mine, s) - dsp::magnitudeDb(*proposed, s));
        if (d > worst) {
            worst = d;
            worstHz = hz;
        }
    }
    // A difference beyond kShelfTolerance anywhere on the grid rejects the shelf and names the
    // worst frequency.
    if (worst > kShelfTolerance)
        return "slope differs from the band's shelf by " + fixed(worst, 1) + " dB at "
            + hzText(std::round(worstHz));
    return band;
}

Mapped mapFilter(const FilterLine &f, const EqScale &scale, const EqBand &current)
{
    // Any unrecognised word rejects the whole filter, even when its other values could be read.
    if (!f.unknown.empty())
        return "unknown word \"" + f.unknown + "\"";
    // A modal filter is a peak whose Q its program chose for a decay time.
    const bool peak = f.type == "PK" || f.type == "PEQ" || f.type == "MODAL";
    const bool lowShelf = f.type == "LS" || f.type == "LSC" || f.type == "LSQ" || f.type == "LS Q";
    const bool highShelf = f.type == "HS" || f.type == "HSC" || f.type == "HSQ" || f.type == "HS Q";
    if (!peak && !lowShelf && !highShelf)
        return "type " + f.type + ": the band has peak and shelves only";
    if (!f.hz)
        return std::string("no frequency (Fc)");
    if (!f.gainDb)
        return std::string("no gain");
    // Starting from the band it replaces keeps the fields the filter does not set, such as a
    // shelf's Q index; bypass follows ON or OFF.
    EqBand band = current;
    band.bypass = f.on ? 0 : 1;
    return peak ? mapPeak(f, scale, band) : mapShelf(f, scale, band, lowShelf);
}

} // namespace

std::string bandText(const EqBand &band, const EqScale &scale)
{
    const char *type = band.type == dsp::EqLowShelf ? "Low shelf"
        : band.type == dsp::EqHighShelf             ? "High shelf"
                                                    : "Peak";
    std::string text = std::string(type) + " " + hzText(band.frequency) + " "
        + signedDb(scale.gainDb(band.gainIndex));
    if (band.type == dsp::EqPeak)
        text += " Q " + fixed(qOf(band.qIndex), 2);
    if (band.bypass)
        text += " (bypassed)";
    return text;
}

namespace {

// Collects what cannot be mapped: the first kListedLines lines with their reasons, then a count.
struct Unmappable
{
    EqImportPlan &plan;
    // Lines are listed one by one while fewer than kListedLines have been counted.
    bool listing() const { return plan.unmappableCount < kListedLines; }
    void add(int line, const std::string &what)
    {
        if (listing())
            plan.unmappable.push_back("Line " + std::to_string(line) + ": " + what);
        ++plan.unmappableCount;
    }
    void close()
    {
        // Adds one summary line for the lines not listed: 45 counted with 30 listed, for example,
        // gives "... and 15 more".
        if (plan.unmappableCount > int(plan.unmappable.size()))
            plan.unmappable.push_back("... and "
                + std::to_string(plan.unmappableCount - int(plan.unmappable.size()))
                + " more lines that cannot be mapped");
    }
};

} // namespace

EqImportPlan planEqImport(const FilterText &file, const Bands &current, const EqScale &scale)
{
    EqImportPlan plan;
    plan.bands = current;
    // Every band starts at the middle gain index, which the plan reports as 0 dB, so a band no
    // filter sets is flat but keeps its type, frequency and Q.
    for (EqBand &b : plan.bands)
        b.gainIndex = scale.maxGainIndex / 2;
    Unmappable unmappable {plan};
    std::size_t next = 0; // the band the next mappable filter takes
    auto preamp = file.preamps.begin();
    // Preamps are listed in line order among the filters: before each filter, those on earlier
    // lines are added.
    const auto listPreampsBefore = [&](int line) {
        for (; preamp != file.preamps.end() && preamp->line < line; ++preamp)
            unmappable.add(
                preamp->line, "Preamp " + signedDb(preamp->db) + ": the bands have no preamp");
    };
    for (const FilterLine &f : file.filters) {
        listPreampsBefore(f.line);
        const std::string where = "Filter " + std::to_string(f.number) + ": ";
        if (next == plan.bands.size()) {
            // Left over: only its line is counted once the list is full.
            if (!unmappable.listing()) {
                unmappable.add(f.line, {});
                continue;
            }
            // A left-over filter is mapped against band 0 only to report its own fault, if it has
            // one, in place of "left over".
            const Mapped m = mapFilter(f, scale, plan.bands[0]);
            const auto *why = std::get_if<std::string>(&m);
            unmappable.add(f.line, where + (why ? *why : "left over: the 8 bands are taken"));
            continue;
        }
        const Mapped m = mapFilter(f, scale, plan.bands[next]);
        if (const auto *why = std::get_if<std::string>(&m)) {
            unmappable.add(f.line, where + *why);
            continue;
        }
        plan.bands[next] = std::get<EqBand>(m);
        plan.fromLine[next++] = f.line;
    }
    // Lists the preamps that come after the last filter.
    listPreampsBefore(std::numeric_limits<int>::max());
    // Lines the reader did not keep are added before close, so the summary line counts them as
    // well.
    plan.unmappableCount += file.notKept;
    unmappable.close();
    for (std::size_t b = 0; b < plan.bands.size(); ++b)
        plan.sets.push_back("Band " + std::to_string(b + 1) + ": " + bandText(plan.bands[b], scale)
            + " ("
            + (plan.fromLine[b] ? "line " + std::to_string(plan.fromLine[b]) : "no filter: 0 dB")
            + ")");
    return plan;
}

std::string exportEq(const Bands &bands, const EqScale &scale, std::string_view title)
{
    std::vector<FilterOut> out;
    for (const EqBand &b : bands) {
        const double gain = scale.gainDb(b.gainIndex);
        FilterOut f {b.bypass == 0, "PK", double(b.frequency), gain, qOf(b.qIndex)};
        if (b.type == dsp::EqLowShelf || b.type == dsp::EqHighShelf) {
            f.type = b.type == dsp::EqLowShelf ? "LSC" : "HSC";
            // Rounded to four decimals, 0.7071, which the writer prints in full.
            f.q = std::round(kButterworthQ * 10000) / 10000;
            // The frequency at which the band's shelf reaches half its gain.
            const auto shelf = *dsp::designEqBand(gain, b.frequency, 1, b.type);
            // A 0 dB shelf has no half-gain point, so it keeps the band's own frequency.
            if (gain != 0)
                if (const auto half
                    = dsp::solveLog([&](double hz) { return dsp::magnitudeDbAt(shelf, hz); },
                        gain / 2, kLowestHz, kHighestHz))
                    f.hz = std::round(*half * 10) / 10;
        }
        out.push_back(f);
    }
    return writeFilterText(out, title);
}

} // namespace tuning
