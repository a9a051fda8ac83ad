#pragma once

namespace protocol {

// A cabinet as the program names it: its line (1..4; 0 for the control centre) and device
// ID. On the wire the line travels in the high four bits of the line byte; this is the one
// place that says so.
struct CabinetAddress
{
    int line = 0, id = 0;

    // The line byte of frames to or from this cabinet's line.
    constexpr int lineByte() const { return line << 4; }
    static constexpr int lineByteOf(int line) { return CabinetAddress {line}.lineByte(); }
    // The cabinet that a line byte and device ID name.
    static constexpr CabinetAddress fromWire(int lineByte, int id) { return {lineByte >> 4, id}; }
    static constexpr int lineOf(int lineByte) { return fromWire(lineByte, 0).line; }

    constexpr bool operator==(const CabinetAddress &) const = default;
    // In line order, then by ID.
    constexpr bool operator<(const CabinetAddress &o) const
    {
        return line != o.line ? line < o.line : id < o.id;
    }
};

} // namespace protocol
