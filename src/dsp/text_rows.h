#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

// Why a file was refused: the line (1-based) and the reason.
struct FileProblem
{
    int line = 0;
    std::string reason;
};

// The lines of a text, without their line ends (LF, CRLF or CR).
std::vector<std::string_view> textLines(std::string_view text);
std::string_view trimmed(std::string_view s);
// The fields of a line split at spaces, tabs, commas and semicolons.
std::vector<std::string_view> fields(std::string_view line);
// A whole field as a finite number with a decimal point; none for anything else.
std::optional<double> number(std::string_view field);
// A number and what follows it in the same field ("120Hz": 120 and "Hz").
struct NumberWithUnit
{
    double value;
    std::string_view unit;
};
std::optional<NumberWithUnit> numberWithUnit(std::string_view field);
// A number as files write it: fixed point with `decimals` decimals, independent of the locale.
std::string fixed(double v, int decimals);

} // namespace dsp
