/*
 * Splits address text into a host and an optional port, and forwards raw bytes to a client when
 * one is bound.
 */
#include "transport.h"

#include <charconv>

namespace protocol {

HostPort splitHostPort(std::string_view text)
{
    HostPort out;
    const auto colon = text.find(':');
    out.host = std::string(text.substr(0, colon));
    if (colon == std::string_view::npos)
        return out;
    const std::string_view port = text.substr(colon + 1);
    int value = -1;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A port with trailing text, no digits, or a value outside 0..65535 is dropped: "box:80x"
    // gives host "box" and no port.
    if (ec == std::errc() && end == port.data() + port.size() && value >= 0 && value <= 65535)
        out.port = value;
    return out;
}

void Sender::send(const Byte *data, int count)
{
    if (m_client && data && count > 0)
        m_client->send(data, count);
}

} // namespace protocol
