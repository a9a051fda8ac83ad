#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// "ADDR[:PORT]" into an address and a port (`defaultPort` when absent); false when the port
// is no number from 1 to 65535 or the host is missing.
bool parseEndpoint(const QString &text, quint16 defaultPort, QString *host, quint16 *port);

// A control centre named at start: `--centre "NAME=HOST[:PORT]"`.
struct CentreAddress
{
    QString name;
    QString host;
    quint16 port = 0;
};

// The values of the repeated --centre option, in their order; nothing, with the reason in
// `why`, when one is not NAME=HOST[:PORT], a name is refused (empty, too long, taken) or there
// are more than a site holds.
std::optional<std::vector<CentreAddress>> parseCentreOptions(
    const QStringList &values, quint16 defaultPort, QString *why);
