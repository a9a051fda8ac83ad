#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace protocol {

using Byte = std::uint8_t;
using Bytes = std::vector<Byte>;
using ByteView = std::span<const Byte>;

inline constexpr Byte kStart1 = 0x01, kStart2 = 0x20, kStart3 = 0x03, kEndMarker = 0x40;
inline constexpr int kHeaderLength = 11; // start, length, routing, line, device, command
inline constexpr int kMinFrameLength = 13;

// XOR of every byte of frame[0..n) except the checksum byte at n-2.
Byte frameChecksum(const Byte *frame, std::size_t n);
// True when the frame's byte n-2 holds the checksum of its n bytes (n = frame.size()).
bool isSealed(ByteView frame);
// Why `frame` is not one whole, sealed frame (start bytes, a declared length equal to its size,
// end marker, check byte); empty when it is one.
std::string frameFault(ByteView frame);

// One outgoing or decoded frame: a fixed-length buffer with the frame header and end marker.
class Parameter
{
public:
    Parameter(int length, int command);
    virtual ~Parameter() = default;
    Parameter(const Parameter &) = default;
    Parameter &operator=(const Parameter &) = default;

    void setLineAddress(int lineAddress) { setByte(7, lineAddress); }
    void setDeviceId(int id) { setByte(8, id); }
    int lineAddress() const { return m_buf[7]; }
    int deviceId() const { return m_buf[8]; }
    int command() const { return m_buf[9] << 8 | m_buf[10]; }
    void setCommand(int command);

    // Stores the checksum over the first n bytes; every sender passes the frame's own length.
    void seal(int n);
    void seal() { seal(m_length); }

    int length() const { return m_length; }
    Byte *data() { return m_buf.data(); }
    const Byte *data() const { return m_buf.data(); }
    ByteView bytes() const { return {m_buf.data(), m_buf.size()}; }

    // Copies a received frame into this object: longer input is cut to this frame's length,
    // shorter input leaves the remaining bytes as they were.
    void assign(ByteView received);

    // Payload access; offsets outside the frame are ignored on write and read as 0.
    void setByte(int offset, int value);
    int byte(int offset) const;
    // Base-100 pair: value / 100 at offset, value % 100 at offset + 1.
    void setPair(int offset, int value);
    int pair(int offset) const;

private:
    Bytes m_buf;
    int m_length;
};

// Base-100 pairs as they travel in frames.
inline constexpr int pairHigh(int v)
{
    return (v / 100) & 0xFF;
}
inline constexpr int pairLow(int v)
{
    return (v % 100) & 0xFF;
}

} // namespace protocol
