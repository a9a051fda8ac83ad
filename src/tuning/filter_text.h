#pragma once

#include "text_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuning {

// One filter of a filter-settings text as measurement programs write it:
// "Filter 1: ON PK Fc 120 Hz Gain -3.5 dB Q 4.00".
struct FilterLine
{
    int line = 0; // in the file, 1-based
    int number = 0; // "Filter n"; filters without a number count on from the one before
    bool on = false;
    // As written, upper case, two-word types with one space: "PK", "LSC", "HP Q", "ALL PASS".
    std::string type;
    std::optional<double> hz, gainDb, q, slopeDb;
    std::string unknown; // a word of the line the reader does not know
};

// A "Preamp: -6.5 dB" line.
struct PreampLine
{
    int line = 0;
    double db = 0;
};

struct FilterText
{
    std::vector<FilterLine> filters; // the filters that hold one: no None, no empty OFF slot
    std::vector<PreampLine> preamps;
    // Filter and preamp lines past the first kMaxKeptLines: read and checked, only counted.
    int notKept = 0;
};

// More filter and preamp lines than any equaliser has: the rest of a file is checked and
// counted, so that a file of millions of lines holds no more than this in memory.
inline constexpr int kMaxKeptLines = 1000;

// Bounds beyond which a value is taken for a damaged file.
inline constexpr double kMaxFilterHz = 1e6, kMaxFilterDb = 1000, kMaxFilterQ = 1e4,
                        kMaxBandwidthOctaves = 100;

// Reads the "Filter" and "Preamp" lines of a filter-settings text; every other line (title,
// date, notes) is passed over. Types of one or two words ("HP Q", "Notch Q", "All pass");
// values as numbers with their units, `BW Oct N` (a bandwidth in octaves, turned into Q) and a
// modal filter's `T60 target N ms`. When no value of a filter line has a dot and one has a
// comma between digits, commas are decimal marks ("Fc 91,4 Hz"); digits may be grouped by
// threes ("1 276"). `None` filters and OFF filters without values are slots, not filters.
// Refused, with the line and the reason: no filter line, a filter line without ON or OFF and a
// type, a value after a keyword that is not a number, has a wrong unit or is absurd.
std::optional<FileProblem> readFilterText(std::string_view text, FilterText &out);

// A filter-settings text with `title` in its header and the given filter lines, written as
// "Filter  1: ON  PK       Fc   120 Hz  Gain  -3.5 dB  Q  4.00".
struct FilterOut
{
    bool on = true;
    std::string type; // "PK", "LSC", "HSC"
    double hz = 1000, gainDb = 0, q = 0;
};
std::string writeFilterText(const std::vector<FilterOut> &filters, std::string_view title);

} // namespace tuning
