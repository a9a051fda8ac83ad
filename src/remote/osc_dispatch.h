#pragma once

// The OSC side of the remote API. liblo reads and writes the datagrams; here an address and
// its arguments become a RemoteCommand, checked as strictly as a JSON message:
//   /colonnade/line/A/mute i                      (1 mutes, 0 sounds; T/F and floats too)
//   /colonnade/line/A/cabinet/3/mute i
//   /colonnade/line/A/group/B/gain f              (dB)
//   /colonnade/line/A/group/B/delay f             (ms)
//   /colonnade/line/A/group/B/eq/3/{freq,gain,q,bypass} f, .../eq/3/kind s
//   /colonnade/show/arm s, /colonnade/show/send
//   /colonnade/state
// In a site of several centres, a centre's name (its OSC form: oscCentreName) goes before
// them: /Delay_1/colonnade/line/A/mute i; the plain addresses are the first centre's.

#include "remote_command.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace remote {

inline constexpr qsizetype kMaxDatagramBytes = 1024;

struct OscRead
{
    QString address; // empty when the datagram is no OSC message
    std::optional<RemoteCommand> command;
    QString error;
};

// Reads one datagram (an OSC message; bundles are refused).
OscRead readOscDatagram(const QByteArray &datagram);

// A centre's name as an OSC address holds it: what OSC does not take in an address (space,
// # * , / ? [ ] { }, control and non-ASCII characters) becomes '_'.
QString oscCentreName(const QString &name);

// An OSC message for a sender: `address` with its arguments (int, float, string), written
// by liblo; empty when liblo cannot write it.
QByteArray oscMessage(const QByteArray &address, const QVariantList &arguments);

} // namespace remote
