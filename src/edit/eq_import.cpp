/*
 * Translates between a parsed filter-text list and the cabinet's EQ bands, in both directions.
 * planEqImport starts from the current bands with every gain reset to the middle index. Each
 * filter line passes through mapFilter, which hands it to mapPeak or mapShelf; a failure becomes a
 * line in `unmappable` and leaves that band at its reset state. A shelf is matched by its
 * half-gain frequency: first the proposed shelf's half-gain point is found, then the cabinet
 * frequency whose shelf reaches half gain there. The two responses are then compared over the grid
 * against kShelfTolerance. exportEq goes the other way and writes each shelf at its half-gain
 * frequency.
 */
#include "eq_import.h"

#include "dsp/eq_design.h"
#include "dsp/frequency_grid.h"
#include "protocol/commands.h"

#include <cmath>
#include <numbers>
#include <optional>
#include <variant>

namespace edit {

using protocol::EqBand;
using protocol::EqScale;

namespace {

// This is about 0.7071. It is the default shelf Q when a line gives neither Q nor slope, and the Q
// written for exported shelves.
constexpr double kButterworthQ = 1 / std::numbers::sqrt2;
// Searched range of a shelf's design frequency.
constexpr double kLowestHz = 1, kHighestHz = 23900;

double qOf(int index)
{
    // The table holds Q in hundredths, so an entry of 40 gives 0.40.
    return protocol::kQHundredths[std::size_t(index)] * 0.01;
}

std::string signedDb(double db)
{
    // Only non-negative values get a "+": 3 gives "+3.0 dB" and -1.5 gives "-1.5 dB".
    return (db >= 0 ? "+" : "") + dsp::fixed(db, 1) + " dB";
}

std::string hzText(double hz)
{
    // Whole values print without decimals: 1000 gives "1000 Hz" and 62.5 gives "62.5 Hz".
    return dsp::fixed(hz, hz == std::round(hz) ? 0 : 1) + " Hz";
}

// Why a filter cannot be mapped, or the band it becomes.
using Mapped = std::variant<EqBand, std::string>;

std::optional<std::string> gainIndex(double db, const EqScale &scale, int &index)
{
    // The index counts half-dB steps from -gainOffsetDb. With an offset of 12, -12 dB gives index
    // 0, 0 dB gives 24 and +3.2 dB gives lround(30.4) = 30. The out-of-range message therefore
    // shows ±offset.
    index = int(std::lround((db + scale.gainOffsetDb) * 2));
    if (index < 0 || index > scale.maxGainIndex)
        return "gain " + signedDb(db) + " outside " + signedDb(-scale.gainOffsetDb) + ".."
            + signedDb(scale.gainOffsetDb);
    return std::nullopt;
}

std::optional<std::string> frequencyStep(double hz, int &step)
{
    // The value is rounded to whole hertz before the range check, so 19.6 Hz becomes 20 and is
    // accepted.
    step = int(std::lround(hz));
    if (step < protocol::kMinFrequency || step > protocol::kMaxFrequency)
        return "frequency " + hzText(hz) + " outside 20..20000 Hz";
    return std::nullopt;
}

Mapped mapPeak(const dsp::FilterLine &f, const EqScale &scale, EqBand band)
{
    // mapFilter has already checked that frequency and gain are present; only a peak needs Q.
    if (!f.q)
        return std::string("a peak without Q");
    if (auto why = frequencyStep(*f.hz, band.frequency))
        return *why;
    if (auto why = gainIndex(*f.gainDb, scale, band.gainIndex))
        return *why;
    const double lowest = qOf(0), highest = qOf(scale.qCount - 1);
    // The 0.005 margin accepts a Q printed with two decimals that rounds to either end of the
    // table.
    if (*f.q < lowest - 0.005 || *f.q > highest + 0.005)
        return "Q " + dsp::fixed(*f.q, 2) + " outside " + dsp::fixed(lowest, 2) + ".."
            + dsp::fixed(highest, 2);
    // This picks the nearest Q in the table. The strict comparison keeps the lower index on a tie.
    int best = 0;
    for (int i = 1; i < scale.qCount; ++i)
        if (std::fabs(qOf(i) - *f.q) < std::fabs(qOf(best) - *f.q))
            best = i;
    band.qIndex = best;
    band.type = dsp::EqPeak;
    return band;
}

// The proposed shelf as its program computes it. LS and HS name the corner frequency, where
// the response is 3 dB short of a shelf gain beyond 6 dB; the others the half-gain frequency.
std::optional<dsp::Biquad> proposedShelf(const dsp::FilterLine &f, bool low)
{
    const double gain = *f.gainDb;
    // Q comes from an explicit Q first, then from the slope through shelfQFromSlope, and otherwise
    // falls back to Butterworth.
    const double q = f.q ? *f.q
        : f.slopeDb      ? dsp::shelfQFromSlope(gain, *f.slopeDb)
                         : kButterworthQ;
    if (q <= 0)
        return std::nullopt;
    // Only LS/HS lines with more than 6 dB of gain are read as corner frequencies. For +10 dB the
    // target level is 7 dB, and the search looks for the midpoint m whose shelf reaches 7 dB at
    // the line's Fc. For -9 dB the target is -6 dB.
    const bool corner = (f.type == "LS" || f.type == "HS") && std::fabs(gain) > 6;
    if (!corner)
        return dsp::cookbookShelf(low, gain, *f.hz, q);
    const double level = gain - std::copysign(3.0, gain);
    const auto midpoint = dsp::solveLog(
        [&](double m) { return dsp::magnitudeDbAt(dsp::cookbookShelf(low, gain, m, q), *f.hz); },
        level, kLowestHz, kHighestHz);
    // If no midpoint in 1..23900 Hz gives that level, the caller reports the shelf as having no
    // half-gain point.
    if (!midpoint)
        return std::nullopt;
    return dsp::cookbookShelf(low, gain, *midpoint, q);
}

Mapped mapShelf(const dsp::FilterLine &f, const EqScale &scale, EqBand band, bool low)
{
    const int type = low ? dsp::EqLowShelf : dsp::EqHighShelf;
    if (auto why = gainIndex(*f.gainDb, scale, band.gainIndex))
        return *why;
    band.type = type;
    // The cabinet's shelf is designed at the quantized gain it will actually play, not at the
    // file's value.
    const double gain = scale.gainDb(band.gainIndex);
    // A 0 dB shelf is flat, so the frequency is taken as written, with no matching.
    if (gain == 0) {
        if (auto why = frequencyStep(*f.hz, band.frequency))
            return *why;
        return band;
    }
    const auto proposed = proposedShelf(f, low);
    if (!proposed)
        return "shelf " + hzText(*f.hz) + " has no half-gain point";
    // The proposed shelf's half point uses the file's gain / 2, while the cabinet's search below
    // uses the quantized gain / 2.
    const auto half = dsp::solveLog([&](double hz) { return dsp::magnitudeDbAt(*proposed, hz); },
        *f.gainDb / 2, kLowestHz, kHighestHz);
    const auto cabinet = [&](double fc) { return *dsp::designEqBand(gain, fc, 1, type); };
    const auto fc = half
        ? dsp::solveLog([&](double c) { return dsp::magnitudeDbAt(cabinet(c), *half); }, gain / 2,
            kLowestHz, kHighestHz)
        : std::nullopt;
    if (!fc)
        return "shelf " + hzText(*f.hz) + " has no half-gain point in range";
    // The matched frequency is rounded and range-checked, and the comparison below uses that
    // whole-hertz band.
    if (auto why = frequencyStep(*fc, band.frequency))
        return *why;
    const dsp::Biquad mine = cabinet(band.frequency);
    double worst = 0, worstHz = 0;
    // Only grid points inside the cabinet's frequency range count. The largest difference in dB
    // and its frequency are kept for the message.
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
    if (worst > kShelfTolerance)
        return "slope differs from the band's shelf by " + dsp::fixed(worst, 1) + " dB at "
            + hzText(std::round(worstHz));
    return band;
}

Mapped mapFilter(const dsp::FilterLine &f, const EqScale &scale, const EqBand &current)
{
    // An unrecognised word rejects the line before its type is even looked at.
    if (!f.unknown.empty())
        return "unknown word \"" + f.unknown + "\"";
    const bool peak = f.type == "PK" || f.type == "PEQ";
    const bool lowShelf = f.type == "LS" || f.type == "LSC" || f.type == "LSQ";
    const bool highShelf = f.type == "HS" || f.type == "HSC" || f.type == "HSQ";
    if (!peak && !lowShelf && !highShelf)
        return "type " + f.type + ": the band has peak and shelves only";
    if (!f.hz)
        return std::string("no frequency (Fc)");
    if (!f.gainDb)
        return std::string("no gain");
    // The band starts as the current one, so fields the file does not set, such as qIndex for a
    // shelf, keep their values.
    EqBand band = current;
    band.bypass = f.on ? 0 : 1;
    return peak ? mapPeak(f, scale, band) : mapShelf(f, scale, band, lowShelf);
}

} // namespace

std::string bandText(const EqBand &band, const EqScale &scale)
{
    // Any type other than the two shelves is described as a peak.
    const char *type = band.type == dsp::EqLowShelf ? "Low shelf"
        : band.type == dsp::EqHighShelf             ? "High shelf"
                                                    : "Peak";
    std::string text = std::string(type) + " " + hzText(band.frequency) + " "
        + signedDb(scale.gainDb(band.gainIndex));
    if (band.type == dsp::EqPeak)
        text += " Q " + dsp::fixed(qOf(band.qIndex), 2);
    if (band.bypass)
        text += " (bypassed)";
    return text;
}

EqImportPlan planEqImport(
    const std::vector<dsp::FilterLine> &filters, const Bands &current, const EqScale &scale)
{
    EqImportPlan plan;
    plan.bands = current;
    // Each band starts at the middle gain index, which the plan's text reports as "no filter: 0
    // dB" for bands no line sets.
    for (EqBand &b : plan.bands)
        b.gainIndex = scale.maxGainIndex / 2;
    std::array<bool, protocol::EqBank::kBands> taken {};
    std::array<std::string, protocol::EqBank::kBands> from; // the line that sets each band
    for (const dsp::FilterLine &f : filters) {
        const std::string where
            = "Line " + std::to_string(f.line) + ": Filter " + std::to_string(f.number) + ": ";
        if (f.number > protocol::EqBank::kBands) {
            plan.unmappable.push_back(where + "more than 8 filters");
            continue;
        }
        const std::size_t b = std::size_t(f.number - 1);
        // Only the first filter line per band is used; a later one for the same band is listed as
        // unmappable.
        if (taken[b]) {
            plan.unmappable.push_back(where + "a second filter for band " + std::to_string(b + 1));
            continue;
        }
        // A NONE line is skipped before the band is marked taken, so a later line for that band
        // can still set it.
        if (f.type == "NONE")
            continue;
        // The band is marked taken before mapping, so a line that fails to map still blocks later
        // lines for the same band.
        taken[b] = true;
        const Mapped m = mapFilter(f, scale, plan.bands[b]);
        if (const auto *why = std::get_if<std::string>(&m)) {
            plan.unmappable.push_back(where + *why);
            continue;
        }
        plan.bands[b] = std::get<EqBand>(m);
        from[b] = "line " + std::to_string(f.line);
    }
    // `sets` gets exactly one line per band, naming the source line or saying that no filter set
    // it.
    for (std::size_t b = 0; b < plan.bands.size(); ++b)
        plan.sets.push_back("Band " + std::to_string(b + 1) + ": " + bandText(plan.bands[b], scale)
            + " (" + (from[b].empty() ? "no filter: 0 dB" : from[b]) + ")");
    return plan;
}

std::string exportEq(const Bands &bands, const EqScale &scale, std::string_view title)
{
    std::vector<dsp::FilterOut> out;
    for (const EqBand &b : bands) {
        const double gain = scale.gainDb(b.gainIndex);
        // Every band starts as a peak with its table Q, and is enabled when bypass is 0.
        dsp::FilterOut f {b.bypass == 0, "PK", double(b.frequency), gain, qOf(b.qIndex)};
        if (b.type == dsp::EqLowShelf || b.type == dsp::EqHighShelf) {
            f.type = b.type == dsp::EqLowShelf ? "LSC" : "HSC";
            // Shelves are exported with the Butterworth Q rounded to four decimals, which is
            // 0.7071.
            f.q = std::round(kButterworthQ * 10000) / 10000;
            // The frequency at which the band's shelf reaches half its gain.
            const auto shelf = *dsp::designEqBand(gain, b.frequency, 1, b.type);
            // A 0 dB shelf, or one whose half-gain point lies outside the searched range, keeps
            // the band's own frequency.
            if (gain != 0)
                if (const auto half
                    = dsp::solveLog([&](double hz) { return dsp::magnitudeDbAt(shelf, hz); },
                        gain / 2, kLowestHz, kHighestHz))
                    f.hz = std::round(*half * 10) / 10;
        }
        out.push_back(f);
    }
    return dsp::writeFilterText(out, title);
}

} // namespace edit
