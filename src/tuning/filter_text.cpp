/*
 * Reads and writes filter-settings text made of lines such as "Filter 1: ON PK Fc 120 Hz Gain -3.5
 * dB Q 4.00". readFilterText first settles the decimal mark with markOf, then goes through the
 * text line by line. It reads Preamp lines with readPreamp; for Filter lines it reads the number
 * label and passes the rest to readWords. readWords moves a Words cursor through readType and one
 * readValue per keyword, each checked against its Keyword's units and bound. The first damaged
 * value ends the read with a FileProblem naming its line. Filters and preamps share one cap, and
 * lines beyond it are only counted; writeFilterText writes padded columns in the same format.
 */
#include "filter_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tuning {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "Filter 1:" or "Filter:"; not "Filter Settings file".
bool startsWithFilter(std::string_view l)
{
    // Compares the first six characters case-insensitively: "filter 2: ON" passes, while "Filter
    // Settings file" fails because "S" is neither a colon nor a digit.
    if (l.size() < 6 || upper(l.substr(0, 6)) != "FILTER")
        return false;
    const std::string_view rest = trimmed(l.substr(6));
    return !rest.empty() && (rest.front() == ':' || isDigit(rest.front()));
}

bool startsWithPreamp(std::string_view l)
{
    // Requires a colon after the word, so "PREAMP : -6 dB" passes but "Preamplifier" does not.
    return l.size() > 6 && upper(l.substr(0, 6)) == "PREAMP"
        && trimmed(l.substr(6)).substr(0, 1) == ":";
}

// The words of a line one after the other, split at spaces and tabs, without copying.
class Words
{
public:
    explicit Words(std::string_view s)
        : m_s(s)
    {
    }
    bool next(std::string_view &word)
    {
        if (!peek(word))
            return false;
        // word is a view into m_s, so its end, measured from m_s's start, gives the new cursor
        // position.
        m_at = std::size_t(word.data() + word.size() - m_s.data());
        return true;
    }
    // Skips `ahead` words and yields the one after them without moving the cursor; ahead 0 gives
    // the next word.
    bool peek(std::string_view &word, int ahead = 0) const
    {
        std::size_t i = m_at;
        for (int n = 0; n <= ahead; ++n) {
            i = m_s.find_first_not_of(" \t", i);
            if (i == std::string_view::npos)
                return false;
            const auto end = std::min(m_s.find_first_of(" \t", i), m_s.size());
            word = m_s.substr(i, end - i);
            i = end;
        }
        return true;
    }
    std::string peekUpper(int ahead = 0) const
    {
        std::string_view w;
        // Only the first eight characters are uppercased, enough for every comparison; there is an
        // empty string when no word is left.
        return peek(w, ahead) ? upper(w.substr(0, 8)) : std::string();
    }

private:
    std::string_view m_s;
    std::size_t m_at = 0;
};

// The value after a keyword: a number with its unit in the same word or in the next one.
struct Value
{
    double v;
    std::string unit;
};
// Takes "120Hz" or "120 Hz"; a separate word is taken as the unit only when it is a known unit, so
// in "Fc 120 Gain" the word "Gain" stays for the caller.
std::optional<Value> valueAt(Words &w, DecimalMark mark)
{
    std::string_view word;
    if (!w.next(word))
        return std::nullopt;
    const auto n = numberWithUnit(word, mark);
    if (!n)
        return std::nullopt;
    std::string unit = upper(n->unit.substr(0, 8));
    if (unit.empty()) {
        const std::string next = w.peekUpper();
        if (next == "HZ" || next == "KHZ" || next == "DB" || next == "MS" || next == "OCT") {
            unit = next;
            w.next(word);
        }
    }
    return Value {n->value, unit};
}

std::string shortened(std::string_view s)
{
    // Caps a quoted word at 24 characters, marking the cut with "...".
    return std::string(s.substr(0, 24)) + (s.size() > 24 ? "..." : "");
}

// A keyword's value, checked for its unit and its bounds.
struct Keyword
{
    // A null entry is an unused slot; kQ takes no unit at all.
    const char *units[2]; // the units it takes besides none
    double bound;
};
std::optional<std::string> readValue(
    Words &w, DecimalMark mark, const Keyword &k, std::string_view written, double &out)
{
    std::string_view word;
    // The raw word is peeked before reading, so a message can quote it as written.
    w.peek(word);
    const auto v = valueAt(w, mark);
    if (!v)
        return "no number after " + std::string(written);
    const bool known = v->unit.empty()
        || std::any_of(std::begin(k.units), std::end(k.units),
            [&](const char *u) { return u && v->unit == u; });
    if (!known)
        return "unit " + v->unit + " after " + upper(written);
    // kHz is scaled before the bound check: "1.2 kHz" becomes 1200.
    const double value = v->unit == "KHZ" ? v->v * 1000 : v->v;
    // The bound applies to the magnitude, so large negative values are caught too.
    if (std::fabs(value) > k.bound)
        return std::string(written) + " " + shortened(word) + " is absurd (beyond "
            + fixed(k.bound, 0) + ")";
    out = value;
    return std::nullopt;
}

constexpr Keyword kFc {{"HZ", "KHZ"}, kMaxFilterHz};
constexpr Keyword kGain {{"DB"}, kMaxFilterDb};
constexpr Keyword kQ {{}, kMaxFilterQ};
constexpr Keyword kBandwidth {{"OCT"}, kMaxBandwidthOctaves};
constexpr Keyword kT60 {{"MS"}, 1e7};
constexpr Keyword kSlope {{"DB"}, kMaxFilterDb};

// Q of a peak `octaves` wide.
double qOfBandwidth(double octaves)
{
    // One octave, for example, gives p = 2 and Q = sqrt(2) / 1, about 1.414.
    const double p = std::pow(2.0, octaves);
    return std::sqrt(p) / (p - 1);
}

// The type after ON or OFF: one word, or two for "HP Q", "Notch Q", "All pass".
std::string readType(Words &w)
{
    std::string_view word;
    w.next(word);
    std::string type = upper(word.substr(0, 16));
    std::string_view after;
    if (type == "ALL" && w.peekUpper() == "PASS") {
        w.next(after);
        return "ALL PASS";
    }
    // A following "Q" joins the type only when no number comes after it: "LS Q Fc 100" gives "LS
    // Q", but "PK Q 4.0" leaves type PK and Q as a keyword.
    if (w.peekUpper() == "Q" && !(w.peek(after, 1) && numberWithUnit(after, DecimalMark::Dot))) {
        w.next(after);
        type += " Q";
    }
    return type;
}

// Reads the words after "Filter n:"; a reason when a value is damaged.
std::optional<std::string> readWords(Words &w, DecimalMark mark, FilterLine &f)
{
    const std::string state = w.peekUpper();
    if (state != "ON" && state != "OFF")
        return "no ON or OFF after the filter number";
    std::string_view word;
    w.next(word);
    f.on = state == "ON";
    if (!w.peek(word))
        return "no filter type";
    f.type = readType(w);
    // A slope after the type: "LSC 6 dB", "LS 12dB".
    if (w.peek(word) && numberWithUnit(word, mark)) {
        // A copy of the cursor reads ahead, so w moves only when the number really is a dB slope.
        Words probe = w;
        if (const auto slope = valueAt(probe, mark); slope && slope->unit == "DB") {
            double v = 0;
            if (auto why = readValue(w, mark, kSlope, "slope", v))
                return why;
            f.slopeDb = v;
        }
    }
    while (w.next(word)) {
        const std::string key = upper(word.substr(0, 8));
        double v = 0;
        // BW is a keyword only when followed by "Oct"; otherwise it becomes an unknown word.
        const Keyword *k = key == "FC"              ? &kFc
            : key == "GAIN"                         ? &kGain
            : key == "Q"                            ? &kQ
            : key == "T60"                          ? &kT60
            : key == "BW" && w.peekUpper() == "OCT" ? &kBandwidth
                                                    : nullptr;
        if (!k) {
            // Only the first unknown word is kept, and reading goes on so later values are still
            // checked; mapFilter then rejects the filter.
            if (f.unknown.empty())
                f.unknown = shortened(word);
            continue;
        }
        const std::string written = k == &kBandwidth ? "BW Oct" : std::string(word.substr(0, 8));
        // Steps over "Oct" or "target" so that readValue reads the number after it.
        if (k == &kBandwidth || (k == &kT60 && w.peekUpper() == "TARGET"))
            w.next(word); // "Oct", "target"
        if (auto why = readValue(w, mark, *k, written, v))
            return why;
        if (k == &kFc)
            f.hz = v;
        else if (k == &kGain)
            f.gainDb = v;
        else if (k == &kQ)
            f.q = v;
        else if (k == &kBandwidth && v <= 0)
            return "bandwidth " + fixed(v, 3) + " octaves is not above 0";
        else if (k == &kBandwidth)
            f.q = qOfBandwidth(v);
    }
    return std::nullopt;
}

// The decimal mark of the values of the filter and preamp lines: the comma when none of them
// has a dot between digits and one has a comma there.
DecimalMark markOf(std::string_view text)
{
    bool dot = false, comma = false;
    LineReader reader(text);
    std::string_view l;
    while (reader.next(l)) {
        l = trimmed(l);
        const auto colon = l.find(':');
        if ((!startsWithFilter(l) && !startsWithPreamp(l)) || colon == l.npos)
            continue;
        // Only a character between two digits after the colon counts, so "Fc 1,5 kHz" sets comma
        // while "Q 4, Gain" does not.
        for (std::size_t i = colon + 1; i + 1 < l.size(); ++i) {
            if (!isDigit(l[i - 1]) || !isDigit(l[i + 1]))
                continue;
            dot = dot || l[i] == '.';
            comma = comma || l[i] == ',';
        }
    }
    return comma && !dot ? DecimalMark::Comma : DecimalMark::Dot;
}

// Whether one more line is kept; counts it otherwise.
bool kept(FilterText &out)
{
    // Filters and preamps count against the same limit.
    if (out.filters.size() + out.preamps.size() < std::size_t(kMaxKeptLines))
        return true;
    ++out.notKept;
    return false;
}

std::optional<FileProblem> readPreamp(
    std::string_view l, int line, DecimalMark mark, FilterText &out)
{
    // Reads only what follows the colon, skipping the word Preamp.
    Words w(l.substr(l.find(':') + 1));
    double db = 0;
    if (auto why = readValue(w, mark, kGain, "Preamp", db))
        return FileProblem {line, *why};
    if (kept(out))
        out.preamps.push_back({line, db});
    return std::nullopt;
}

// A slot rather than a filter: None, or OFF without values.
bool isEmptySlot(const FilterLine &f)
{
    // Empty slots are neither kept nor counted as lost.
    return f.type == "NONE" || (!f.on && !f.hz && !f.gainDb && !f.q);
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.insert(0, width - s.size(), ' ');
    return s;
}

} // namespace

std::optional<FileProblem> readFilterText(std::string_view text, FilterText &out)
{
    // out starts empty, so nothing from an earlier read mixes in.
    out = {};
    const DecimalMark mark = markOf(text);
    LineReader reader(text);
    std::string_view l;
    // "Filter:" with no number takes the previous number plus one; after "Filter 3" it becomes 4.
    int lastNumber = 0;
    bool anyFilterLine = false;
    while (reader.next(l)) {
        const int line = reader.number();
        l = trimmed(l);
        if (startsWithPreamp(l)) {
            if (auto problem = readPreamp(l, line, mark, out))
                return problem;
            continue;
        }
        if (!startsWithFilter(l))
            continue;
        anyFilterLine = true;
        const auto colon = l.find(':');
        if (colon == l.npos)
            return FileProblem {line, "no colon after Filter"};
        FilterLine f;
        f.line = line;
        const std::string_view label = trimmed(l.substr(6, colon - 6));
        if (label.empty()) {
            f.number = lastNumber + 1;
        } else {
            const auto number = tuning::number(label);
            // The number must be a whole number from 1 to 999; "2.5" is rejected.
            if (!number || *number < 1 || *number > 999 || *number != int(*number))
                return FileProblem {line, "filter number \"" + shortened(label) + "\" unreadable"};
            f.number = int(*number);
        }
        // The number advances even for an empty slot, so a following "Filter:" still counts from
        // it.
        lastNumber = f.number;
        Words words(l.substr(colon + 1));
        if (auto why = readWords(words, mark, f))
            return FileProblem {line, *why};
        if (!isEmptySlot(f) && kept(out))
            out.filters.push_back(std::move(f));
    }
    if (!anyFilterLine)
        return FileProblem {reader.number(), "no filter lines (\"Filter 1: ON PK Fc ...\")"};
    return std::nullopt;
}

std::string writeFilterText(const std::vector<FilterOut> &filters, std::string_view title)
{
    std::string text = "Filter Settings file\n\n" + std::string(title) + "\n\nEqualiser: Generic\n";
    int n = 1;
    for (const FilterOut &f : filters) {
        std::string type = f.type;
        // The type is padded to eight characters so the columns line up.
        type.resize(std::max<std::size_t>(type.size(), 8), ' ');
        text += "Filter " + padded(std::to_string(n++), 2) + ": " + (f.on ? "ON  " : "OFF ") + type
            + " Fc " + padded(fixed(f.hz, f.hz == int(f.hz) ? 0 : 1), 6) + " Hz  Gain "
            + padded(fixed(f.gainDb, 1), 5) + " dB  Q "
            + padded(fixed(f.q, std::round(f.q * 100) == f.q * 100 ? 2 : 4), 7) + "\n";
    }
    return text;
}

} // namespace tuning
