#pragma once

// The checks at the remote server's door: which hosts a browser may have reached us by and
// which pages may use us (against cross-site use and DNS rebinding), how often a client may
// ask, and which OSC senders are heard from the network.

#include "protocol/clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace remote {

// Why a WebSocket handshake is refused, or empty. `host` is the request's Host header,
// `origin` its Origin header (empty when the client sent none, as scripts do). The host must
// name this machine by a literal address of its own (`ownAddresses`) or "localhost", with the
// server's port; a name that merely resolves here, as a rebinding attacker's would, is
// refused. A browser page must come from that same host and port, or from the program's own
// web page on that host (`pagePort`, 0 when none is served): any other origin is a foreign
// page, "null" a local file.
QString handshakeFault(const QByteArray &host, const QByteArray &origin, quint16 port,
    const QList<QHostAddress> &ownAddresses, quint16 pagePort = 0);

// At most `perSecond` messages a second on average, in bursts of at most `burst`.
class RateLimit
{
public:
    RateLimit(int perSecond, int burst, protocol::Clock clock);
    // Takes one message's share; false when the client has used up its allowance.
    bool take();

private:
    int m_perSecond, m_burst;
    protocol::Clock m_clock;
    double m_allowance;
    std::int64_t m_last;
};

// The OSC senders heard from the network: addresses and subnets ("192.168.1.20",
// "10.0.0.0/24"); loopback is always heard.
class AllowList
{
public:
    // Reads one entry a line; returns the entries it cannot read, each with its line.
    QStringList setText(const QString &text);
    bool allows(const QHostAddress &sender) const;

private:
    QList<QPair<QHostAddress, int>> m_subnets;
};

} // namespace remote
