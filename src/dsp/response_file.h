#pragma once

#include "text_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

// A measured frequency response as measurement programs export it: rising frequencies in Hz,
// the magnitude in dB and, when the file has it, the phase in degrees.
struct Response
{
    std::vector<double> hz, db, phase; // phase empty when the file has none
};

// Bounds beyond which a value is taken for a damaged file.
inline constexpr double kMaxResponseHz = 200000, kMaxResponseDb = 500, kMaxPhaseDegrees = 1e6;

// Reads a frequency-response text (and FRD): rows of frequency, dB and optional phase,
// separated by spaces, tabs, commas or semicolons, with a decimal point; lines starting with
// `*` or `#` and blank lines are comments, and text lines before the first row are a header.
// Refused, with the line and the reason: no rows, a row that is not two or three numbers,
// rows of different widths, a frequency not above the one before, absurd values.
std::optional<FileProblem> readResponse(std::string_view text, Response &out);

// A response as a frequency-response text: a `*` comment naming it, then one row of
// frequency and dB per point.
std::string writeResponse(
    const std::vector<double> &hz, const std::vector<double> &db, std::string_view title);

} // namespace dsp
