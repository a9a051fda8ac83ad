#pragma once

// One GET of the web page as the bytes on the socket carry it, while the event loop runs (the
// page is served from the test's own thread).

#include "remote/raw_client.h"

#include <QTcpServer>
#include <QUrl>

// A free TCP port on 127.0.0.1 (released for the server to take).
inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct Reply
{
    int status = 0; // 0: nothing answered
    QByteArray body;
};

inline Reply get(const QString &address, const QString &source = QStringLiteral("127.0.0.1"))
{
    const QUrl url(address);
    RawClient client(source);
    if (!client.connectTo(quint16(url.port())))
        return {};
    client.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
        + " HTTP/1.1\r\nHost: " + url.authority().toLatin1() + "\r\nConnection: close\r\n\r\n");
    if (!client.waitClosed())
        return {};
    const QByteArray &response = client.read();
    const qsizetype split = response.indexOf("\r\n\r\n");
    if (!response.startsWith("HTTP/1.1 ") || split < 0)
        return {};
    return {response.mid(9, 3).toInt(), response.mid(split + 4)};
}
