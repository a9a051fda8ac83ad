#pragma once

#include "filter_text.h"
#include "protocol/filter_banks.h"

#include <array>
#include <string>
#include <vector>

// Filters proposed by a measurement program, mapped onto the eight EQ bands of one path, and
// the path's bands written back as such filters. Plain C++: the editors show the plan and
// apply it.

namespace tuning {

using Bands = std::array<protocol::EqBand, protocol::EqBank::kBands>;

// What an import will do, shown before it is applied.
struct EqImportPlan
{
    Bands bands; // the path's bands after the import
    std::array<int, protocol::EqBank::kBands> fromLine {}; // the file line that sets a band; 0
    std::vector<std::string> sets; // "Band 1: Peak 120 Hz -3.5 dB Q 4.00 (line 8)"
    // "Line 9: Filter 9: type LP: ..." for at most kListedLines lines, then one line saying how
    // many more there are.
    std::vector<std::string> unmappable;
    int unmappableCount = 0; // every line that sets no band
};

// The most lines of `unmappable` listed one by one: a screenful.
inline constexpr int kListedLines = 30;

// The bands take the file's filters that can be mapped, in the file's order; a filter that
// cannot be mapped (its type, a value out of range) takes no band, and the filters left over
// once the bands are full are listed. A preamp is listed with its value; lines the reader did
// not keep are counted. A peak takes the nearest frequency and gain step and the nearest
// Q of the table; a shelf takes the nearest gain step and the frequency at which the band's
// shelf reaches half that gain where the proposed one does, both curves computed; it cannot
// be mapped when the two curves then differ by more than 1 dB anywhere from 20 Hz to 20 kHz.
// Bands no filter sets keep their type, frequency and Q with 0 dB. An OFF filter with values
// sets its band bypassed.
EqImportPlan planEqImport(
    const FilterText &file, const Bands &current, const protocol::EqScale &scale);

// The bands as a filter-settings text: peaks as PK, shelves as LSC/HSC at their half-gain
// frequency with the Q of the cabinet's fixed shelf; bypassed bands OFF.
std::string exportEq(const Bands &bands, const protocol::EqScale &scale, std::string_view title);

// A band's fields in the order an EQ band block holds them: type, frequency, gain index,
// Q index, bypass.
inline std::array<int, 5> bandValue(const protocol::EqBand &b)
{
    return {b.type, b.frequency, b.gainIndex, b.qIndex, b.bypass};
}

// The eight bands of a channel or path.
inline Bands bandsOf(const protocol::EqBank &bank, int channel)
{
    Bands bands;
    for (int b = 0; b < protocol::EqBank::kBands; ++b)
        bands[std::size_t(b)] = bank.band(channel, b);
    return bands;
}

// A band as the plan and the history name it: "Peak 120 Hz -3.5 dB Q 4.00".
std::string bandText(const protocol::EqBand &band, const protocol::EqScale &scale);

// The largest shape difference the import accepts for a shelf, in dB.
inline constexpr double kShelfTolerance = 1.0;

} // namespace tuning
