#pragma once

#include <QString>

namespace protocol {

// "HOST[:PORT]" as typed: a host name or an IPv4 address, and a port.
struct Endpoint
{
    QString host;
    quint16 port = 0;
    QString text() const { return host + ':' + QString::number(port); }
};

// Reads "HOST[:PORT]" (blanks around it dropped); the port defaults to `defaultPort`. False
// with a reason when no host is given or the port is not a number 1..65535.
bool parseEndpoint(const QString &text, quint16 defaultPort, Endpoint &out, QString *error);

} // namespace protocol
