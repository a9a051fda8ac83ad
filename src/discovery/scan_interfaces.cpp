/*
 * Lists this computer's IPv4 networks that are up, builds the addresses a discovery request goes
 * to, and matches a reply's sender to the network it came from. All three work on the same
 * Interface list, so a scan reads it once and uses it for both.
 */
#include "scan_interfaces.h"

#include <QNetworkInterface>

#include <algorithm>

namespace discovery {

std::vector<Interface> systemInterfaces()
{
    std::vector<Interface> out;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                out.push_back({i.humanReadableName(), e.ip(), e.prefixLength(), e.broadcast()});
    }
    return out;
}

std::vector<QHostAddress> requestTargets(
    const QHostAddress &target, const std::vector<Interface> &interfaces)
{
    // The given target comes first; repeated broadcasts are dropped, so two interfaces on one
    // network get one request.
    std::vector<QHostAddress> out {target};
    for (const Interface &i : interfaces)
        if (!i.broadcast.isNull() && std::find(out.begin(), out.end(), i.broadcast) == out.end())
            out.push_back(i.broadcast);
    return out;
}

QString interfaceOf(const QHostAddress &sender, const std::vector<Interface> &interfaces)
{
    // The first listed interface whose network holds the sender wins.
    for (const Interface &i : interfaces)
        if (sender.isInSubnet(i.address, i.prefixLength))
            return i.name;
    return {};
}

} // namespace discovery
