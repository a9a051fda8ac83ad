#include "response_file.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tuning {

namespace {

std::string quoted(std::string_view s)
{
    return "\"" + std::string(s.substr(0, 40)) + "\"";
}

// "1 row", "3 rows".
std::string rows(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " row" : " rows");
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ';';
}

// A row's columns, one after the other, without copying. Under the dot reading a row whose
// columns are separated by spaces, tabs or semicolons keeps a comma between two digits inside
// its field (a thousands separator); a row without them is separated by its commas. Under the
// comma reading only spaces, tabs and semicolons separate.
class Columns
{
public:
    Columns(std::string_view row, DecimalMark mark)
        : m_row(row)
        , m_commaSeparates(mark == DecimalMark::Dot)
        , m_commaBetweenDigitsSeparates(
              mark == DecimalMark::Dot && row.find_first_of(" \t;") == std::string_view::npos)
    {
    }
    bool next(std::string_view &field)
    {
        while (m_at < m_row.size() && separatesAt(m_at))
            ++m_at;
        if (m_at >= m_row.size())
            return false;
        const std::size_t start = m_at;
        while (m_at < m_row.size() && !separatesAt(m_at))
            ++m_at;
        field = m_row.substr(start, m_at - start);
        return true;
    }

private:
    bool separatesAt(std::size_t i) const
    {
        const char c = m_row[i];
        if (isSeparator(c))
            return true;
        if (c != ',' || !m_commaSeparates)
            return false;
        const bool betweenDigits
            = i > 0 && i + 1 < m_row.size() && isDigit(m_row[i - 1]) && isDigit(m_row[i + 1]);
        return !betweenDigits || m_commaBetweenDigitsSeparates;
    }
    std::string_view m_row;
    std::size_t m_at = 0;
    bool m_commaSeparates, m_commaBetweenDigitsSeparates;
};

bool noData(std::string_view field)
{
    const std::string u = upper(field.substr(0, 4));
    return u == "?" || u == "NA" || u == "N/A";
}

// What one row holds.
struct Row
{
    enum Kind { Values, NoData, Text } kind = Text;
    int width = 0; // fields
    double v[3] = {0, 0, 0};
    std::string_view bad; // the first field that is not a number, for Text
};

Row readRow(std::string_view line, DecimalMark mark)
{
    Row row;
    row.kind = Row::Values;
    Columns columns(line, mark);
    std::string_view field;
    while (columns.next(field)) {
        if (noData(field)) {
            row.kind = row.kind == Row::Text ? Row::Text : Row::NoData;
        } else if (const auto n = number(field, mark)) {
            if (row.width < 3)
                row.v[row.width] = *n;
        } else if (row.kind != Row::Text) {
            row.kind = Row::Text;
            row.bad = field;
        }
        ++row.width;
    }
    return row;
}

bool isComment(std::string_view l)
{
    return l.empty() || l.front() == '*' || l.front() == '#';
}

// Whether a line after `reader`'s reads as a row of values.
bool rowFollows(LineReader reader, DecimalMark mark)
{
    std::string_view l;
    while (reader.next(l)) {
        l = trimmed(l);
        if (!isComment(l) && readRow(l, mark).kind == Row::Values)
            return true;
    }
    return false;
}

// The rows of one reading, with the line each came from, and what was passed over.
struct Reading
{
    Response r;
    std::vector<int> lines;
    std::size_t noData = 0, notAbove0 = 0, repeats = 0;
    int endedAt = 0; // the line of text that ended the rows; 0: none
    int lastLine = 0;
    // A line that starts like a number was passed over as a header or ended the rows: this
    // reading does not fit the whole file.
    bool passedOverRow = false;
    // The most rows there can be, to take the memory for them once.
    std::size_t rowsExpected = 0;
};

bool startsLikeNumber(std::string_view l)
{
    return !l.empty() && (isDigit(l.front()) || l.front() == '-' || l.front() == '+');
}

std::optional<std::string> checkValues(const Row &row)
{
    const double *v = row.v;
    if (v[0] > kMaxResponseHz)
        return "frequency " + fixed(v[0], 3) + " Hz above 200000 Hz";
    if (std::fabs(v[1]) > kMaxResponseDb)
        return "level " + fixed(v[1], 1) + " dB outside -500..500 dB";
    if (row.width == 3 && std::fabs(v[2]) > kMaxPhaseDegrees)
        return "phase " + fixed(v[2], 1) + " degrees is absurd";
    return std::nullopt;
}

void reserveRows(Reading &in, int width)
{
    in.r.hz.reserve(in.rowsExpected);
    in.r.db.reserve(in.rowsExpected);
    if (width == 3)
        in.r.phase.reserve(in.rowsExpected);
    in.lines.reserve(in.rowsExpected);
}

std::optional<FileProblem> readRows(std::string_view text, DecimalMark mark, Reading &out)
{
    LineReader reader(text);
    std::string_view l;
    int width = 0; // columns of the first row
    bool anyRow = false;
    while (reader.next(l)) {
        const int line = reader.number();
        l = trimmed(l);
        if (isComment(l))
            continue;
        const Row row = readRow(l, mark);
        if (row.kind == Row::Text) {
            out.passedOverRow = out.passedOverRow || startsLikeNumber(l);
            if (!anyRow)
                continue; // a header line of column names
            if (rowFollows(reader, mark))
                return FileProblem {line, "not a number: " + quoted(row.bad)};
            out.endedAt = line;
            break;
        }
        anyRow = true;
        if (row.width < 2 || row.width > 3)
            return FileProblem {
                line, std::to_string(row.width) + " columns; a row holds frequency, dB and phase"};
        if (row.kind == Row::NoData) {
            ++out.noData;
            continue;
        }
        if (width != 0 && row.width != width)
            return FileProblem {line,
                std::to_string(row.width) + " columns where the rows before have "
                    + std::to_string(width)};
        width = row.width;
        if (auto why = checkValues(row))
            return FileProblem {line, *why};
        if (row.v[0] <= 0) {
            ++out.notAbove0;
            continue;
        }
        const bool repeat = !out.r.hz.empty() && row.v[0] == out.r.hz.back()
            && row.v[1] == out.r.db.back() && (width < 3 || row.v[2] == out.r.phase.back());
        if (repeat) { // dropped at once: a file of one row repeated holds one row
            ++out.repeats;
            continue;
        }
        if (out.r.hz.empty())
            reserveRows(out, width);
        out.r.hz.push_back(row.v[0]);
        out.r.db.push_back(row.v[1]);
        if (width == 3)
            out.r.phase.push_back(row.v[2]);
        out.lines.push_back(line);
    }
    out.lastLine = reader.number();
    return std::nullopt;
}

// The length of the longest subsequence of `v` that does not fall: the rows that stay where
// they are when the others are moved into place.
std::size_t longestRisingRun(const std::vector<double> &v)
{
    std::vector<double> tails; // the least last value of a run of each length
    for (double x : v) {
        const auto at = std::upper_bound(tails.begin(), tails.end(), x);
        if (at == tails.end())
            tails.push_back(x);
        else
            *at = x;
    }
    return tails.size();
}

template<class T> void permute(std::vector<T> &v, const std::vector<std::size_t> &order)
{
    if (v.empty())
        return;
    std::vector<T> sorted;
    sorted.reserve(v.size());
    for (std::size_t i : order)
        sorted.push_back(v[i]);
    v.swap(sorted);
}

// Sorts the rows by frequency and drops exact repeats; counts both in the notes. Refused when
// one frequency has two different rows.
std::optional<FileProblem> putInOrder(Reading &in)
{
    Response &r = in.r;
    if (!std::is_sorted(r.hz.begin(), r.hz.end())) {
        std::vector<std::size_t> order(r.hz.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return r.hz[a] < r.hz[b]; });
        const std::size_t moved = r.hz.size() - longestRisingRun(r.hz);
        permute(r.hz, order);
        permute(r.db, order);
        permute(r.phase, order);
        permute(in.lines, order);
        r.notes.push_back(rows(moved) + " out of order sorted by frequency");
    }
    std::size_t kept = 0, repeats = in.repeats;
    for (std::size_t i = 0; i < r.hz.size(); ++i) {
        if (kept > 0 && r.hz[i] == r.hz[kept - 1]) {
            const bool same
                = r.db[i] == r.db[kept - 1] && (r.phase.empty() || r.phase[i] == r.phase[kept - 1]);
            if (!same)
                return FileProblem {in.lines[i],
                    "frequency " + fixed(r.hz[i], 3) + " Hz on line "
                        + std::to_string(in.lines[kept - 1]) + " and line "
                        + std::to_string(in.lines[i]) + " with different values"};
            ++repeats;
            continue;
        }
        r.hz[kept] = r.hz[i];
        r.db[kept] = r.db[i];
        if (!r.phase.empty())
            r.phase[kept] = r.phase[i];
        in.lines[kept] = in.lines[i];
        ++kept;
    }
    r.hz.resize(kept);
    r.db.resize(kept);
    if (!r.phase.empty())
        r.phase.resize(kept);
    if (repeats > 0)
        r.notes.push_back(rows(repeats) + " repeated exactly dropped");
    return std::nullopt;
}

std::optional<FileProblem> readAs(std::string_view text, DecimalMark mark, Reading &out)
{
    if (auto problem = readRows(text, mark, out))
        return problem;
    if (out.noData > 0)
        out.r.notes.push_back(rows(out.noData) + " without data (? or NA) skipped");
    if (out.notAbove0 > 0)
        out.r.notes.push_back(rows(out.notAbove0) + " at or below 0 Hz skipped");
    if (out.r.hz.empty())
        return FileProblem {out.lastLine, "no rows of frequency and level"};
    if (out.endedAt > 0)
        out.r.notes.push_back("the rows end at line " + std::to_string(out.endedAt)
            + "; the text after is passed over");
    if (mark == DecimalMark::Comma)
        out.r.notes.push_back("read with decimal commas");
    return putInOrder(out);
}

// What decides the decimal mark: whether a row has a dot, and whether every row with a comma
// between digits separates its columns otherwise. Rows are lines that start like a number.
struct Marks
{
    bool dot = false, comma = false, commaOnlySeparates = false;
    int firstCommaLine = 0;
    std::size_t rowLines = 0; // lines that start like a number and have a second field
};

Marks marksOf(std::string_view text)
{
    Marks m;
    LineReader reader(text);
    std::string_view l;
    while (reader.next(l)) {
        l = trimmed(l);
        if (!startsLikeNumber(l))
            continue;
        m.rowLines += l.find_first_of(" \t;,") != std::string_view::npos ? 1 : 0;
        m.dot = m.dot || l.find('.') != std::string_view::npos;
        for (std::size_t i = 1; i + 1 < l.size(); ++i) {
            if (l[i] != ',' || !isDigit(l[i - 1]) || !isDigit(l[i + 1]))
                continue;
            if (!m.comma)
                m.firstCommaLine = reader.number();
            m.comma = true;
            m.commaOnlySeparates
                = m.commaOnlySeparates || l.find_first_of(" \t;") == std::string_view::npos;
            break;
        }
    }
    return m;
}

} // namespace

std::optional<FileProblem> readResponse(std::string_view text, Response &out)
{
    out = {};
    const Marks marks = marksOf(text);
    Reading dot;
    dot.rowsExpected = marks.rowLines;
    auto dotProblem = readAs(text, DecimalMark::Dot, dot);
    if (marks.dot || !marks.comma || marks.commaOnlySeparates) {
        out = std::move(dot.r);
        return dotProblem;
    }
    Reading comma;
    comma.rowsExpected = marks.rowLines;
    auto commaProblem = readAs(text, DecimalMark::Comma, comma);
    const bool dotFits = !dotProblem && !dot.passedOverRow;
    const bool commaFits = !commaProblem && !comma.passedOverRow;
    if (dotFits && commaFits && (dot.r.hz != comma.r.hz || dot.r.db != comma.r.db))
        return FileProblem {marks.firstCommaLine,
            "the commas read as decimal marks and as thousands separators alike; write the "
            "numbers with a decimal point"};
    // The comma as the rule has it, unless only the dot reads the file.
    const bool byDot = !commaFits && (dotFits || (commaProblem && !dotProblem));
    out = std::move(byDot ? dot.r : comma.r);
    return byDot ? dotProblem : commaProblem;
}

std::string writeResponse(
    const std::vector<double> &hz, const std::vector<double> &db, std::string_view title)
{
    std::string text = "* " + std::string(title) + "\n* Freq(Hz) SPL(dB)\n";
    for (std::size_t i = 0; i < hz.size() && i < db.size(); ++i)
        text += fixed(hz[i], 3) + " " + fixed(db[i], 3) + "\n";
    return text;
}

} // namespace tuning
