#pragma once

#include <string>
#include <string_view>

// How both editors read a number typed into a gain, Q or threshold edit.
namespace protocol {

// Key filter of those edits: digits, backspace, one "." and one "-".
bool acceptsNumberKey(std::string_view text, char key);

struct TypedNumber
{
    // Ignored: empty text, text starting with ".", or a misplaced "-" (nothing is said).
    // NotANumber: the rest, with unit text stripped, is no decimal number.
    enum Outcome { Ignored, NotANumber, Number } outcome = Ignored;
    double value = 0;
    std::string stripped; // the text without "dB" and "ms"
};
TypedNumber readTypedNumber(std::string_view text);

} // namespace protocol
