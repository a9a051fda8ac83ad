/*
 * Line splitting and number reading shared by the text readers: LineReader walks a text one line
 * at a time and numbers the lines, and trimmed and upper tidy a field before it is compared.
 * numberWithUnit reads a number under a chosen decimal mark, with optional groups of three digits
 * and an exponent, into a plain dot-decimal string for std::from_chars, and hands back whatever
 * follows as the unit. number accepts a field only when nothing follows, and fixed writes values
 * back out with a set count of decimals.
 */
#include "text_rows.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace tuning {

LineReader::LineReader(std::string_view text)
    : m_text(text)
{
    // When the text opens with exactly these three bytes they are skipped, so the first line's
    // text starts after them.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
        m_at = 3;
}

bool LineReader::next(std::string_view &line)
{
    if (m_at >= m_text.size())
        return false;
    // With no further line break the line runs to the end of the text; npos is clamped to the
    // size.
    const auto end = std::min(m_text.find_first_of("\r\n", m_at), m_text.size());
    line = m_text.substr(m_at, end - m_at);
    // A "\r\n" pair counts as one break, and a lone '\r' or '\n' as one each. So "a\r\nb" yields
    // "a" and then "b", and a text ending in a break yields no empty last line.
    m_at
        = end + (end + 1 < m_text.size() && m_text[end] == '\r' && m_text[end + 1] == '\n' ? 2 : 1);
    ++m_number;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string upper(std::string_view s)
{
    std::string u(s);
    // The cast to unsigned char keeps bytes above 127 from reaching std::toupper as negative
    // values.
    std::transform(u.begin(), u.end(), u.begin(), [](unsigned char c) { return std::toupper(c); });
    return u;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t digitsFrom(std::string_view s, std::size_t at)
{
    std::size_t n = 0;
    while (at + n < s.size() && isDigit(s[at + n]))
        ++n;
    return n;
}

// The length of a thousands separator at `at`: the other mark or a no-break space; 0 for none.
std::size_t groupSeparator(std::string_view s, std::size_t at, char otherMark)
{
    const std::string_view rest = s.substr(at);
    if (!rest.empty() && rest.front() == otherMark)
        return 1;
    if (rest.substr(0, 2) == "\xC2\xA0")
        return 2;
    if (rest.substr(0, 3) == "\xE2\x80\xAF")
        return 3;
    // A single byte of this value on its own also counts as a separator one byte long.
    return !rest.empty() && rest.front() == '\xA0' ? 1 : 0;
}

// Longer than any number a file writes: refused rather than copied.
constexpr std::size_t kMaxNumberChars = 64;

} // namespace

std::optional<NumberWithUnit> numberWithUnit(std::string_view field, DecimalMark mark)
{
    const char point = mark == DecimalMark::Dot ? '.' : ',';
    const char other = mark == DecimalMark::Dot ? ',' : '.';
    std::string plain; // the number without its group separators, with a '.' for the mark
    std::size_t at = 0;
    if (at < field.size() && (field[at] == '+' || field[at] == '-'))
        plain += field[at++] == '-' ? "-" : "";
    // A run of more than kMaxNumberChars digits is refused before it is copied.
    std::size_t run = digitsFrom(field, at);
    if (run > kMaxNumberChars)
        return std::nullopt;
    plain.append(field.substr(at, run));
    at += run;
    // Further groups of exactly three digits after a first of one to three.
    for (bool first = true;
         run > 0 && run <= 3 && (first || run == 3) && plain.size() <= kMaxNumberChars;
         first = false) {
        // Trace of "1,000.49" under the dot mark: "1" is read, then ',' with "000" and no fourth
        // digit gives "1000", and the fraction makes "1000.49". "1,0000" stops after "1" and
        // leaves ",0000" as the unit.
        const std::size_t sep = groupSeparator(field, at, other);
        if (sep == 0 || digitsFrom(field, at + sep) != 3
            || isDigit(at + sep + 3 < field.size() ? field[at + sep + 3] : ' '))
            break;
        plain.append(field.substr(at + sep, 3));
        at += sep + 3;
        run = 3;
    }
    const bool whole = plain.size() > 0 && isDigit(plain.back());
    std::size_t fraction = 0;
    if (at < field.size() && field[at] == point) {
        fraction = digitsFrom(field, at + 1);
        if (fraction > kMaxNumberChars)
            return std::nullopt;
        // A lone mark with no digit on either side is not taken, and the field is then refused.
        if (whole || fraction > 0) {
            plain += '.';
            plain.append(field.substr(at + 1, fraction));
            at += 1 + fraction;
        }
    }
    if (!whole && fraction == 0)
        return std::nullopt;
    if (at < field.size() && (field[at] == 'e' || field[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < field.size() && (field[e] == '+' || field[e] == '-'))
            ++e;
        // An 'e' with no digits after it is left in the unit, so "3e" is 3 with unit "e".
        if (const std::size_t n = digitsFrom(field, e); n > 0 && n <= kMaxNumberChars) {
            plain.append(field.substr(at, e + n - at));
            at = e + n;
        }
    }
    if (plain.size() > kMaxNumberChars)
        return std::nullopt;
    double v = 0;
    const auto [end, error]
        = std::from_chars(plain.data(), plain.data() + plain.size(), v, std::chars_format::general);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v))
        return std::nullopt;
    return NumberWithUnit {v, field.substr(at)};
}

std::optional<double> number(std::string_view field, DecimalMark mark)
{
    const auto n = numberWithUnit(field, mark);
    // Any trailing text refuses the field, so "4.5dB" is not a number here.
    if (!n || !n->unit.empty())
        return std::nullopt;
    return n->value;
}

std::string fixed(double v, int decimals)
{
    char buffer[64];
    const auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    // A value too long for 64 characters at this precision, such as 1e300, gives "0".
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

} // namespace tuning
