/*
 * Holds the factory crossover type names and FParameter's trace line: the prefix, then each byte
 * as a space and two upper-case hex digits, logged under the trace category.
 */
#include "factory_frames.h"

#include "protocol/trace.h"

namespace factory {

const std::array<std::string_view, protocol::kCrossoverTypeCount> kFactoryCrossoverTypes
    = {"Bypass", "BW6", "BES6", "BW12", "BES12", "LR12", "BW18", "BES18", "BW24", "BES24", "LR24",
        "BW30", "BES30", "BW36", "BES36", "LR36", "BW42", "BES42", "BW48", "BES48", "LR48"};

std::string FParameter::traceText() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "Send Param : ";
    for (Byte b : bytes()) {
        s += ' ';
        // High nibble, then low: a byte of 0x1B adds " 1B".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

void FParameter::trace() const
{
    qCDebug(lcTrace).noquote() << QString::fromStdString(traceText());
}

} // namespace factory
