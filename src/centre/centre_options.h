#pragma once

#include "protocol/endpoint.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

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
