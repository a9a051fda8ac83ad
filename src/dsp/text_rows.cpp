/*
 * Provides the text helpers the file readers share: splitting into lines and fields, trimming, and
 * locale-independent number reading and writing with from_chars and to_chars. Readers call
 * textLines, then trimmed and fields on each line, then number or numberWithUnit on each field.
 */
#include "text_rows.h"

#include <charconv>
#include <cmath>

namespace dsp {

std::vector<std::string_view> textLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.push_back(text.substr(start, i - start));
        // CRLF counts as one line end, while a lone CR or LF each end a line, so "a\r\rb" gives
        // "a", an empty line and "b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end is kept. A text that ends in a line end adds no empty line
    // after it.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A line of only spaces and tabs gives an empty view.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        // A run of separators counts as one, so "1,,2" gives two fields and no empty one.
        const auto start = line.find_first_not_of(" \t,;", i);
        if (start == std::string_view::npos)
            break;
        auto end = line.find_first_of(" \t,;", start);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(start, end - start));
        i = end;
    }
    return out;
}

std::optional<NumberWithUnit> numberWithUnit(std::string_view field)
{
    // from_chars takes no leading '+'.
    const bool plus = !field.empty() && field.front() == '+';
    const char *first = field.data() + (plus ? 1 : 0), *last = field.data() + field.size();
    double v = 0;
    const auto [end, error] = std::from_chars(first, last, v, std::chars_format::general);
    // The stripped '+' must not leave another sign behind, so "+-3" and "++3" fail. "inf" and
    // "nan", which from_chars accepts, fail the finiteness test.
    if (error != std::errc() || !std::isfinite(v) || (plus && (*first == '-' || *first == '+')))
        return std::nullopt;
    // The unit is whatever follows the parsed number: "120Hz" gives 120 and "Hz", "120" gives an
    // empty unit.
    return NumberWithUnit {v, std::string_view(end, std::size_t(last - end))};
}

std::optional<double> number(std::string_view field)
{
    const auto n = numberWithUnit(field);
    // Any text after the number, such as a unit, makes the whole field not a number.
    if (!n || !n->unit.empty())
        return std::nullopt;
    return n->value;
}

std::string fixed(double v, int decimals)
{
    char buffer[64];
    const auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    // A result longer than the 64-character buffer, such as 1e300 in fixed notation, comes out as
    // "0".
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace dsp
