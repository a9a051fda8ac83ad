/*
 * A protocol::Client that never touches a network. send copies each frame into `sent` and reports
 * every byte as taken, receive always yields zero bytes, and open and close only flip the
 * `connected` flag that isConnected reports. hex and bytesOf help tests build expected frames and
 * print mismatches.
 */
#pragma once

#include "protocol/transport.h"

#include <vector>

// A client that records every frame it is asked to send.
class RecordingClient : public protocol::Client
{
public:
    bool connected = true;
    std::vector<protocol::Bytes> sent;

    void setAddress(std::string_view) override { }
    std::string host() const override { return "fake"; }
    void open() override { connected = true; }
    void close() override { connected = false; }
    int send(const protocol::Byte *data, int count) override
    {
        sent.emplace_back(data, data + count);
        return count;
    }
    int receive(protocol::Byte *, int) override { return 0; }
    bool isConnected() const override { return connected; }
    // Reads sent.back(), so call it only after at least one send.
    const protocol::Bytes &last() const { return sent.back(); }
};

// Hex text of a frame, for readable failures: "01 20 03 ...".
inline std::string hex(protocol::ByteView b)
{
    std::string s;
    char buf[4];
    for (auto x : b) {
        // Only the first byte goes without a leading space, so {0x01, 0x20} gives "01 20".
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", x);
        s += buf;
    }
    return s;
}

inline protocol::Bytes bytesOf(std::initializer_list<int> v)
{
    return protocol::Bytes(v.begin(), v.end());
}
