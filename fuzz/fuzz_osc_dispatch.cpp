// The OSC dispatch on a datagram, read by liblo: a command it takes has every value in its
// range; anything else is refused with a reason.
#include "remote/osc_dispatch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const remote::OscRead r = remote::readOscDatagram(bytes);
    if (r.command.has_value() == !r.error.isEmpty())
        std::abort();
    if (const auto *mute = r.command ? std::get_if<remote::Mute>(&r.command->action) : nullptr)
        if (mute->line < 1 || mute->line > remote::kLines
            || (mute->cabinet
                && (*mute->cabinet < 0 || *mute->cabinet >= remote::kCabinetsPerLine)))
            std::abort();
    return 0;
}
