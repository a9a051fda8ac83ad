/*
 * Reads and writes the plain-text filter-settings format. readFilterText keeps only lines starting
 * with "Filter" followed by a number or colon. It splits the rest of each into words and fills one
 * FilterLine per line, stopping at the first damaged line with its line number and a reason.
 * writeFilterText lays FilterOut entries out in the same layout, in padded columns numbered from
 * 1.
 */
#include "filter_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace dsp {

namespace {

std::string upper(std::string_view s)
{
    std::string u(s);
    // Passing each byte as unsigned char keeps toupper defined for bytes above 127.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

// "Filter 1:" or "Filter:"; not "Filter Settings file".
bool startsWithFilter(std::string_view l)
{
    if (l.size() < 6 || upper(l.substr(0, 6)) != "FILTER")
        return false;
    // Testing the character after "FILTER" keeps out "Filter Settings file", whose next character
    // is a letter.
    const std::string_view rest = trimmed(l.substr(6));
    return !rest.empty()
        && (rest.front() == ':' || std::isdigit(static_cast<unsigned char>(rest.front())));
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    // Splits on spaces and tabs only; runs of either produce no empty words.
    while ((i = s.find_first_not_of(" \t", i)) != std::string_view::npos) {
        const auto end = std::min(s.find_first_of(" \t", i), s.size());
        out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

// The value after a keyword: a number with its unit in the same word or in the next one.
struct Value
{
    double v;
    std::string unit;
};
std::optional<Value> valueAt(const std::vector<std::string_view> &w, std::size_t &i)
{
    if (i >= w.size())
        return std::nullopt;
    const auto n = numberWithUnit(w[i++]);
    if (!n)
        return std::nullopt;
    std::string unit = upper(n->unit);
    // A bare number takes the next word as its unit only if that word is Hz, kHz or dB and not a
    // number itself, so "Fc 100 Hz" reads like "Fc 100Hz".
    if (unit.empty() && i < w.size() && !numberWithUnit(w[i])) {
        const std::string next = upper(w[i]);
        if (next == "HZ" || next == "KHZ" || next == "DB") {
            unit = next;
            ++i;
        }
    }
    return Value {n->value, unit};
}

// Reads the words after "Filter n:"; a reason when a value is damaged.
std::optional<std::string> readWords(const std::vector<std::string_view> &w, FilterLine &f)
{
    std::size_t i = 0;
    const std::string state = i < w.size() ? upper(w[i]) : "";
    if (state != "ON" && state != "OFF")
        return "no ON or OFF after the filter number";
    f.on = state == "ON";
    if (++i >= w.size())
        return "no filter type";
    f.type = upper(w[i++]);
    // A slope after the type: "LSC 6 dB", "LS 12dB".
    if (i < w.size() && numberWithUnit(w[i])) {
        std::size_t j = i;
        if (const auto slope = valueAt(w, j); slope && slope->unit == "DB") {
            f.slopeDb = slope->v;
            i = j;
        }
    }
    while (i < w.size()) {
        const std::string key = upper(w[i++]);
        std::optional<double> *field = key == "FC" ? &f.hz
            : key == "GAIN"                        ? &f.gainDb
            : key == "Q"                           ? &f.q
                                                   : nullptr;
        // Each unrecognised word is skipped alone, so a number after it is skipped on the next
        // pass as another unknown word; only the first such word is kept.
        if (!field) {
            if (f.unknown.empty())
                f.unknown = std::string(w[i - 1]);
            continue;
        }
        const std::string_view keyword = w[i - 1];
        const auto v = valueAt(w, i);
        if (!v)
            return "no number after " + std::string(keyword);
        const bool wrongUnit
            = (key == "FC" && !v->unit.empty() && v->unit != "HZ" && v->unit != "KHZ")
            || (key == "GAIN" && !v->unit.empty() && v->unit != "DB")
            || (key == "Q" && !v->unit.empty());
        if (wrongUnit)
            return "unit " + v->unit + " after " + key;
        *field = v->unit == "KHZ" ? v->v * 1000 : v->v;
    }
    return std::nullopt;
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.insert(0, width - s.size(), ' ');
    return s;
}

} // namespace

std::optional<FileProblem> readFilterText(std::string_view text, std::vector<FilterLine> &out)
{
    // Clearing first means that after a problem, out holds the lines read before the damaged one.
    out.clear();
    const std::vector<std::string_view> lines = textLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view l = trimmed(lines[n]);
        if (!startsWithFilter(l))
            continue;
        const auto colon = l.find(':');
        FilterLine f;
        f.line = int(n) + 1;
        f.text = std::string(l);
        // Taking the label before the colon check uses length 0 when there is no colon, so colon -
        // 6 never wraps. A found colon sits at index 6 or later, since "Filter" holds none.
        const std::string_view label = trimmed(l.substr(6, colon == l.npos ? 0 : colon - 6));
        if (colon == l.npos)
            return FileProblem {f.line, "no colon after Filter"};
        if (label.empty()) {
            // An unnumbered "Filter:" takes one more than the previous line's number, or 1 if it
            // comes first.
            f.number = out.empty() ? 1 : out.back().number + 1;
        } else {
            const auto number = dsp::number(label);
            // The label must be a whole number 1..999: "0" or "2.5" stops the read.
            if (!number || *number < 1 || *number > 999 || *number != int(*number))
                return FileProblem {
                    f.line, "filter number \"" + std::string(label) + "\" unreadable"};
            f.number = int(*number);
        }
        if (auto why = readWords(words(l.substr(colon + 1)), f))
            return FileProblem {f.line, *why};
        out.push_back(std::move(f));
    }
    if (out.empty())
        return FileProblem {int(lines.size()), "no filter lines (\"Filter 1: ON PK Fc ...\")"};
    return std::nullopt;
}

std::string writeFilterText(const std::vector<FilterOut> &filters, std::string_view title)
{
    std::string text = "Filter Settings file\n\n" + std::string(title) + "\n\nEqualiser: Generic\n";
    int n = 1;
    for (const FilterOut &f : filters) {
        std::string type = f.type;
        // Types shorter than 8 characters are padded on the right so the Fc column lines up;
        // longer ones stay whole.
        type.resize(std::max<std::size_t>(type.size(), 8), ' ');
        // Numbers follow the output order. A whole hz gets precision 0 and any other gets 1. A q
        // that is whole in hundredths, such as 0.7, gets 2, while 0.707 gets 4.
        text += "Filter " + padded(std::to_string(n++), 2) + ": " + (f.on ? "ON  " : "OFF ") + type
            + " Fc " + padded(fixed(f.hz, f.hz == int(f.hz) ? 0 : 1), 6) + " Hz  Gain "
            + padded(fixed(f.gainDb, 1), 5) + " dB  Q "
            + padded(fixed(f.q, std::round(f.q * 100) == f.q * 100 ? 2 : 4), 7) + "\n";
    }
    return text;
}

} // namespace dsp
