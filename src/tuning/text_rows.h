#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tuning {

// Why a file was refused: the line (1-based) and the reason.
struct FileProblem
{
    int line = 0;
    std::string reason;
};

// The lines of a text one after the other, without their line ends (LF, CRLF or CR); a
// UTF-8 byte-order mark before the first is passed over. Nothing is copied.
class LineReader
{
public:
    explicit LineReader(std::string_view text);
    // The next line; false after the last.
    bool next(std::string_view &line);
    // The number (1-based) of the line `next` gave last; 0 before the first.
    int number() const { return m_number; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    int m_number = 0;
};

std::string_view trimmed(std::string_view s);
std::string upper(std::string_view s);

// The mark between the whole and the fractional part of a number.
enum class DecimalMark { Dot, Comma };

// A number and what follows it in the same field ("120Hz": 120 and "Hz").
struct NumberWithUnit
{
    double value;
    std::string_view unit;
};
// A number as files write it: an optional sign, digits, the decimal mark and digits, an
// exponent. The digits before the mark may be grouped by threes with the other mark or a
// no-break space (U+00A0 in UTF-8 or Latin-1, U+202F): "1,000.5", "1 276,5". The number ends
// where that reading ends; none when no digit starts it or the value is not finite.
std::optional<NumberWithUnit> numberWithUnit(std::string_view field, DecimalMark mark);
// A whole field as such a number; none for anything else ("nan", "0x64", "100Hz").
std::optional<double> number(std::string_view field, DecimalMark mark = DecimalMark::Dot);
// A number as files write it: fixed point with `decimals` decimals, independent of the locale.
std::string fixed(double v, int decimals);

} // namespace tuning
