/*
 * Filters the keys typed into number edits and reads their text as one decimal number once unit
 * text is removed.
 */
#include "typed_number.h"

#include <cmath>
#include <stdexcept>

namespace protocol {

bool acceptsNumberKey(std::string_view text, char key)
{
    if ((key >= '0' && key <= '9') || key == '\b')
        return true;
    // A second "." or a second "-" is refused.
    if (key == '.' || key == '-')
        return text.find(key) == std::string_view::npos;
    return false;
}

TypedNumber readTypedNumber(std::string_view text)
{
    TypedNumber r;
    if (text.empty() || text.front() == '.')
        return r;
    // A "-" is taken only as the first character, followed by something other than ".". So "-.5",
    // "3-" and a lone "-" are all Ignored.
    if (text.find('-') != std::string_view::npos
        && (text.size() < 2 || text.front() != '-' || text[1] == '.'))
        return r;
    r.stripped = std::string(text);
    for (const char *unit : {"dB", "ms"}) {
        for (auto at = r.stripped.find(unit); at != std::string::npos; at = r.stripped.find(unit))
            r.stripped.erase(at, 2);
    }
    // The whole remaining text must be one decimal number.
    r.outcome = TypedNumber::NotANumber;
    std::size_t used = 0;
    try {
        r.value = std::stod(r.stripped, &used);
    } catch (const std::exception &) {
        return r;
    }
    // stod stops early on "12x" (it uses 2 of 3 characters), so that text is NotANumber.
    // Out-of-range text such as "1e999" throws and lands there too.
    if (used == r.stripped.size() && std::isfinite(r.value))
        r.outcome = TypedNumber::Number;
    return r;
}

} // namespace protocol
