/*
 * Parses the Host and Origin headers with QUrl in strict mode, accepting a Host only as a literal
 * address of this machine or "localhost" on the server's port, and an Origin only when it matches
 * that host. RateLimit refills a fractional allowance from the clock's elapsed milliseconds.
 * AllowList keeps parsed subnets and tests senders after unwrapping IPv4-mapped addresses.
 */
#include "remote_guard.h"

#include <QUrl>

#include <algorithm>

namespace remote {

namespace {

// The host part of a Host header and its port (0 when none or unreadable).
QPair<QString, int> splitHost(const QByteArray &header)
{
    const QUrl url(QStringLiteral("http://") + QString::fromLatin1(header) + QLatin1Char('/'),
        QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/"))
        return {};
    // A Host with no port gives 0 here, so it never matches a nonzero server port.
    return {url.host(), url.port(0)};
}

bool isOwnHost(const QString &host, const QList<QHostAddress> &ownAddresses)
{
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    // A DNS name fails to parse as an address and is refused, even if it would resolve to this
    // machine.
    if (!address.setAddress(host))
        return false;
    return address.isLoopback() || ownAddresses.contains(address);
}

} // namespace

QString handshakeFault(const QByteArray &host, const QByteArray &origin, quint16 port,
    const QList<QHostAddress> &ownAddresses, quint16 pagePort)
{
    const auto [name, hostPort] = splitHost(host);
    if (name.isEmpty())
        return QStringLiteral("the request names no host");
    if (hostPort != port || !isOwnHost(name, ownAddresses))
        return QStringLiteral("the request's host %1 is not this server")
            .arg(QString::fromLatin1(host.left(80)));
    if (origin.isEmpty())
        return {};
    const QUrl page(QString::fromLatin1(origin), QUrl::StrictMode);
    const bool samePlace = page.isValid()
        && (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https"))
        && page.host() == name && page.path().isEmpty()
        && (page.port(0) == hostPort || (pagePort != 0 && page.port(0) == pagePort));
    if (!samePlace)
        return QStringLiteral("pages from %1 may not use this server")
            .arg(QString::fromLatin1(origin.left(80)));
    return {};
}

RateLimit::RateLimit(int perSecond, int burst, protocol::Clock clock)
    : m_perSecond(perSecond)
    , m_burst(burst)
    , m_clock(std::move(clock))
    , m_allowance(burst)
    , m_last(m_clock())
{
}

bool RateLimit::take()
{
    const std::int64_t now = m_clock();
    // With perSecond 10, 250 ms adds 2.5 to the allowance, capped at burst.
    m_allowance
        = std::min<double>(m_burst, m_allowance + double(now - m_last) * m_perSecond / 1000);
    m_last = now;
    // A refused message spends nothing, and its elapsed time is already kept in the allowance.
    if (m_allowance < 1)
        return false;
    m_allowance -= 1;
    return true;
}

QStringList AllowList::setText(const QString &text)
{
    QStringList faults;
    // The new text replaces every earlier entry, even when some of its lines fail.
    m_subnets.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString entry = lines[i].trimmed();
        if (entry.isEmpty())
            continue;
        auto subnet = QHostAddress::parseSubnet(entry);
        // A bare address becomes a one-host subnet; an unreadable one stays null and is reported
        // below.
        if (!entry.contains(QLatin1Char('/'))) {
            const QHostAddress single(entry);
            subnet = {single, single.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        if (subnet.first.isNull()) {
            faults << QStringLiteral("line %1: \"%2\" is no address or subnet")
                          .arg(i + 1)
                          .arg(entry.left(60));
            continue;
        }
        m_subnets << subnet;
    }
    return faults;
}

bool AllowList::allows(const QHostAddress &sender) const
{
    // An IPv4 sender may reach a dual-stack socket as ::ffff:a.b.c.d.
    bool isV4 = false;
    const QHostAddress plain(sender.toIPv4Address(&isV4));
    const QHostAddress &address = isV4 ? plain : sender;
    if (address.isLoopback())
        return true;
    return std::any_of(m_subnets.begin(), m_subnets.end(),
        [&](const auto &subnet) { return address.isInSubnet(subnet); });
}

} // namespace remote
