#pragma once

#include "text_rows.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tuning {

// A measured frequency response as measurement programs export it: rising frequencies in Hz,
// the magnitude in dB and, when the file has it, the phase in degrees.
struct Response
{
    std::vector<double> hz, db, phase; // phase empty when the file has none
    // What the reader passed over or put right, for the operator: "3 rows without data
    // skipped", "12 rows out of order sorted".
    std::vector<std::string> notes;
};

// Bounds beyond which a value is taken for a damaged file.
inline constexpr double kMaxResponseHz = 200000, kMaxResponseDb = 500, kMaxPhaseDegrees = 1e6;

// Reads a frequency-response text (and FRD): rows of frequency, dB and optional phase.
// - Lines starting with `*` or `#` and blank lines are comments; lines that cannot be read
//   before the first row are a header; text after the rows ends them when no row follows it.
// - Columns are separated by spaces, tabs, semicolons or commas. The decimal mark is the dot,
//   and a comma between digits of a row whose columns are otherwise separated is a thousands
//   separator ("1,000.49<TAB>85.16"). The comma is the decimal mark instead when no row has a
//   dot and every row with a comma separates its columns by spaces, tabs or semicolons
//   ("20,5 80" is 20.5 Hz at 80 dB); a file that reads fully either way with different values
//   ("1,000 80") is refused.
// - Rows at or below 0 Hz and rows with `?` or `NA` for a value are skipped; rows out of order
//   are sorted; an exact repeat of a row is dropped. Each is counted in `notes`.
// Refused, with the line and the reason: no rows, a row that is not two or three numbers among
// rows, rows of different widths, one frequency with two levels (both lines), absurd values.
std::optional<FileProblem> readResponse(std::string_view text, Response &out);

// A response as a frequency-response text: a `*` comment naming it, then one row of
// frequency and dB per point.
std::string writeResponse(
    const std::vector<double> &hz, const std::vector<double> &db, std::string_view title);

} // namespace tuning
