/*
 * Wraps another client and forwards every call unchanged. send first notes the frame's command
 * byte and the milliseconds since construction.
 */
#pragma once

#include "protocol/transport.h"

#include <QElapsedTimer>

#include <utility>
#include <vector>

// Passes frames on to the link and notes when the program handed each one over.
struct TimedClient : protocol::Client
{
    protocol::Client *link;
    QElapsedTimer clock;
    std::vector<std::pair<int, qint64>> sends; // command, ms
    explicit TimedClient(protocol::Client *l)
        : link(l)
    {
        clock.start();
    }
    void setAddress(std::string_view a) override { link->setAddress(a); }
    std::string host() const override { return link->host(); }
    void open() override { link->open(); }
    void close() override { link->close(); }
    int send(const protocol::Byte *d, int n) override
    {
        // Byte 10 holds the command; a frame of ten bytes or fewer is noted as -1. The time is
        // taken before the link sends.
        sends.emplace_back(n > 10 ? d[10] : -1, clock.elapsed());
        return link->send(d, n);
    }
    int receive(protocol::Byte *d, int n) override { return link->receive(d, n); }
    bool isConnected() const override { return link->isConnected(); }
};
