/*
 * Reads and writes frequency-response text. readResponse walks the lines once and skips comments
 * and any column-name lines before the first row. It turns each row into numbers, checks the row's
 * width against the first row and its values through checkRow, then appends them to the Response.
 * The first refused row ends the read with its line number. writeResponse writes frequency and dB
 * only, never phase.
 */
#include "response_file.h"

#include <cmath>

namespace dsp {

namespace {

// Keeps a quoted field to 40 characters, so a long damaged line still gives a short reason.
std::string quoted(std::string_view s)
{
    return "\"" + std::string(s.substr(0, 40)) + "\"";
}

// The values of one row, or why they are refused.
std::optional<std::string> checkRow(const std::vector<double> &v, const Response &so_far)
{
    if (v[0] <= 0 || v[0] > kMaxResponseHz)
        return "frequency " + fixed(v[0], 3) + " Hz outside 0..200000 Hz";
    // Frequencies must strictly rise: 100 Hz after 100 Hz is refused, just as 90 Hz after 100 Hz
    // is.
    if (!so_far.hz.empty() && v[0] <= so_far.hz.back())
        return "frequency " + fixed(v[0], 3) + " Hz not above the one before ("
            + fixed(so_far.hz.back(), 3) + " Hz)";
    if (std::fabs(v[1]) > kMaxResponseDb)
        return "level " + fixed(v[1], 1) + " dB outside -500..500 dB";
    if (v.size() == 3 && std::fabs(v[2]) > kMaxPhaseDegrees)
        return "phase " + fixed(v[2], 1) + " degrees is absurd";
    return std::nullopt;
}

} // namespace

std::optional<FileProblem> readResponse(std::string_view text, Response &out)
{
    out = {};
    const std::vector<std::string_view> lines = textLines(text);
    std::size_t width = 0; // columns of the first row
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int line = int(i) + 1;
        const std::string_view l = trimmed(lines[i]);
        if (l.empty() || l.front() == '*' || l.front() == '#')
            continue;
        const std::vector<std::string_view> f = fields(l);
        if (f.empty())
            continue;
        // Text lines are skipped only before the first row. Once width is set, a text line is
        // refused as not a number.
        if (width == 0 && !number(f[0]))
            continue; // a header line of column names
        std::vector<double> v;
        for (std::string_view field : f) {
            const auto n = number(field);
            if (!n)
                return FileProblem {line, "not a number: " + quoted(field)};
            v.push_back(*n);
        }
        // One number or four numbers are refused here, before the width check.
        if (v.size() < 2 || v.size() > 3)
            return FileProblem {
                line, std::to_string(v.size()) + " columns; a row holds frequency, dB and phase"};
        // Width 0 means no row has been taken yet, so the first accepted row sets the width every
        // later row must match.
        if (width != 0 && v.size() != width)
            return FileProblem {line,
                std::to_string(v.size()) + " columns where the rows before have "
                    + std::to_string(width)};
        if (auto why = checkRow(v, out))
            return FileProblem {line, *why};
        width = v.size();
        out.hz.push_back(v[0]);
        out.db.push_back(v[1]);
        if (width == 3)
            out.phase.push_back(v[2]);
    }
    if (out.hz.empty())
        return FileProblem {int(lines.size()), "no rows of frequency and level"};
    return std::nullopt;
}

std::string writeResponse(
    const std::vector<double> &hz, const std::vector<double> &db, std::string_view title)
{
    std::string text = "* " + std::string(title) + "\n* Freq(Hz) SPL(dB)\n";
    // Stops at the shorter vector, so only complete pairs are written.
    for (std::size_t i = 0; i < hz.size() && i < db.size(); ++i)
        text += fixed(hz[i], 3) + " " + fixed(db[i], 3) + "\n";
    return text;
}

} // namespace dsp
