/*
 * Screens what the discovery dialog takes in and works out what it shows, apart from any widget:
 * typed addresses and port text are checked before use, key filters limit the address and port
 * edits, and MAC text is looked up in an ARP table read from /proc/net/arp.
 */
#include "scanf_rules.h"

#include <QFile>
#include <QStringList>

#include <arpa/inet.h>

namespace discovery {

QString checkTypedAddress(const QString &text)
{
    // Quick shape tests run before the conversion: a leading or trailing dot, more than 15
    // characters, a dot count other than three, or four zeros in a row all give "IP Erro".
    if (text.startsWith('.') || text.endsWith('.') || text.size() > 15 || text.count('.') != 3
        || text.contains(QLatin1String("0000")))
        return QStringLiteral("IP Erro");
    // The standard dotted conversion; it also refuses 255.255.255.255.
    if (::inet_addr(text.toLatin1().constData()) == INADDR_NONE)
        return QStringLiteral("Please input IP ");
    return {};
}

std::optional<quint16> portOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < 1 || v > 65535)
        return std::nullopt;
    return quint16(v);
}

bool portEditAccepts(QChar c)
{
    // The range '0'..';' holds the ten digits plus ':' and ';', which follow them in ASCII.
    return c == QChar('\b') || (c >= QChar('0') && c <= QChar(';'));
}

bool ipEditAccepts(QChar c)
{
    return c == QChar('.') || portEditAccepts(c);
}

QString macText(const QString &ip, const QString &arpTable)
{
    const QStringList lines = arpTable.split('\n');
    for (const QString &line : lines) {
        const QStringList f = line.simplified().split(' ');
        // The first row whose first field equals the address decides; its fourth field is the MAC,
        // and an all-zero or malformed one shows kUnknownMac.
        if (f.size() < 4 || f[0] != ip)
            continue;
        const QStringList bytes = f[3].split(':');
        if (bytes.size() != 6 || f[3] == QLatin1String("00:00:00:00:00:00"))
            break;
        QString mac;
        for (const QString &b : bytes) {
            if (b.size() != 2)
                return QString::fromLatin1(kUnknownMac);
            mac += b.toUpper() + ':';
        }
        return mac + QStringLiteral("5000");
    }
    return QString::fromLatin1(kUnknownMac);
}

QString macText(const QString &ip)
{
    QFile f(QStringLiteral("/proc/net/arp"));
    if (!f.open(QIODevice::ReadOnly))
        return QString::fromLatin1(kUnknownMac);
    return macText(ip, QString::fromLatin1(f.read(1 << 20)));
}

} // namespace discovery
