#pragma once

#include "text_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

// One filter of a filter-settings text as measurement programs write it:
// "Filter 1: ON PK Fc 120 Hz Gain -3.5 dB Q 4.00".
struct FilterLine
{
    int line = 0; // in the file, 1-based
    int number = 0; // "Filter n"; filters without a number count on from the one before
    bool on = false;
    std::string type; // as written, upper case: "PK", "LS", "LSC", "None", ...
    std::optional<double> hz, gainDb, q, slopeDb;
    std::string unknown; // a word of the line the reader does not know
    std::string text; // the line as written, trimmed
};

// Reads the "Filter" lines of a filter-settings text; every other line (title, date, notes,
// preamp) is passed over. Refused, with the line and the reason: no filter line, a filter line
// without ON or OFF and a type, a value after Fc, Gain or Q that is not a number.
std::optional<FileProblem> readFilterText(std::string_view text, std::vector<FilterLine> &out);

// A filter-settings text with `title` in its header and the given filter lines, written as
// "Filter  1: ON  PK       Fc   120 Hz  Gain  -3.5 dB  Q  4.00".
struct FilterOut
{
    bool on = true;
    std::string type; // "PK", "LSC", "HSC"
    double hz = 1000, gainDb = 0, q = 0;
};
std::string writeFilterText(const std::vector<FilterOut> &filters, std::string_view title);

} // namespace dsp
