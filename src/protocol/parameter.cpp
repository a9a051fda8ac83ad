/*
 * Builds, checks and reads the fixed frame layout: start bytes 01 20 03, a big-endian length, a
 * fixed header, a two-byte command, fields, a check byte and the end marker. The check byte is the
 * XOR of every other byte. Parameter owns a buffer of at least kMinFrameLength bytes; its
 * accessors ignore writes and read 0 outside that buffer.
 */
#include "parameter.h"

#include <algorithm>
#include <cstring>

namespace protocol {

Byte frameChecksum(const Byte *frame, std::size_t n)
{
    if (n < 2)
        return 0;
    // Word-wise XOR of everything, then take the checksum byte back out.
    std::uint64_t acc = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, frame + i, 8);
        acc ^= w;
    }
    Byte x = 0;
    for (int shift = 0; shift < 64; shift += 8)
        x ^= Byte(acc >> shift);
    for (; i < n; ++i)
        x ^= frame[i];
    // The checksum slot was XORed in with everything else; XORing it once more removes it. For a
    // 13-byte frame, bytes 0..7 go as one word and 8..12 one by one, and byte 11 is then taken
    // back out.
    return x ^ frame[n - 2];
}

std::string frameFault(ByteView f)
{
    // The length field must equal the real size, so a truncated or padded frame is reported here
    // rather than as a checksum mismatch.
    if (f.size() < std::size_t(kMinFrameLength) || f[0] != kStart1 || f[1] != kStart2
        || f[2] != kStart3 || std::size_t(f[3] << 8 | f[4]) != f.size() || f.back() != kEndMarker)
        return "not a whole frame (start bytes 01 20 03, its length, ..., check byte, end marker "
               "40)";
    if (!isSealed(f)) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        const Byte sum = frameChecksum(f.data(), f.size());
        // The expected check byte is shown as two upper-case hex digits.
        return std::string("the checksum should be ") + kDigits[sum >> 4] + kDigits[sum & 15];
    }
    return {};
}

bool isSealed(ByteView frame)
{
    return frame.size() >= 2
        && frame[frame.size() - 2] == frameChecksum(frame.data(), frame.size());
}

Parameter::Parameter(int length, int command)
    : m_buf(std::size_t(std::max(length, kMinFrameLength)), 0)
    , m_length(int(m_buf.size()))
{
    m_buf[0] = kStart1;
    m_buf[1] = kStart2;
    m_buf[2] = kStart3;
    m_buf[3] = Byte(m_length >> 8);
    m_buf[4] = Byte(m_length);
    m_buf[5] = 0x00;
    m_buf[6] = 0x02;
    m_buf[7] = 0x00;
    m_buf[8] = 0x01;
    setCommand(command);
    // The check byte is not set here; seal must run after the fields are written.
    m_buf[m_length - 1] = kEndMarker;
}

void Parameter::setCommand(int command)
{
    m_buf[9] = Byte(command >> 8);
    m_buf[10] = Byte(command);
}

void Parameter::seal(int n)
{
    // seal(n) seals a frame of n bytes held at the front of the buffer, with its check byte at n -
    // 2.
    n = std::clamp(n, 2, m_length);
    m_buf[n - 2] = frameChecksum(m_buf.data(), std::size_t(n));
}

void Parameter::assign(ByteView received)
{
    const std::size_t n = std::min(received.size(), m_buf.size());
    // A shorter frame leaves the bytes past it unchanged, and a longer one is cut to the buffer's
    // length.
    std::copy_n(received.begin(), n, m_buf.begin());
}

void Parameter::setByte(int offset, int value)
{
    if (offset >= 0 && offset < m_length)
        m_buf[offset] = Byte(value);
}

int Parameter::byte(int offset) const
{
    return offset >= 0 && offset < m_length ? m_buf[offset] : 0;
}

void Parameter::setPair(int offset, int value)
{
    setByte(offset, pairHigh(value));
    setByte(offset + 1, pairLow(value));
}

int Parameter::pair(int offset) const
{
    // Values are stored as two decimal digits-pairs, not as binary: bytes 14 and 26 read as 1426.
    return byte(offset) * 100 + byte(offset + 1);
}

} // namespace protocol
