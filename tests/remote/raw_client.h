#pragma once

// A TCP client for the servers' doors, bound to a loopback source of its choice (127.0.0.2:
// an attacker apart from the test's own clients): it writes what the test says, byte by byte
// if need be, and keeps what came back and whether the server closed it.

#include "support/spin.h"

#include <QTcpSocket>

class RawClient
{
public:
    explicit RawClient(const QString &source = QStringLiteral("127.0.0.2"))
    {
        m_socket.bind(QHostAddress(source), 0);
        QObject::connect(
            &m_socket, &QTcpSocket::readyRead, [this] { m_read += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
    }
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return spinUntil([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState || m_closed
                || m_socket.state() == QAbstractSocket::UnconnectedState;
        }) && m_socket.state() == QAbstractSocket::ConnectedState;
    }
    void write(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // A WebSocket handshake (with `query` after "?"), and then nothing: true once the server
    // took it.
    bool openWebSocket(quint16 port, const QByteArray &query = {})
    {
        if (!connectTo(port))
            return false;
        write("GET /" + (query.isEmpty() ? QByteArray() : '?' + query)
            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        return spinUntil([this] { return m_read.contains("\r\n\r\n") || m_closed; })
            && m_read.startsWith("HTTP/1.1 101");
    }
    // From now on nothing more is read: the server's answers stay in the kernel's buffers.
    void stopReading()
    {
        QObject::disconnect(&m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket.setReadBufferSize(1);
    }
    bool waitClosed(int limitMs = 20000)
    {
        return spinUntil([this] { return m_closed; }, limitMs);
    }
    bool closed() const { return m_closed; }
    const QByteArray &read() const { return m_read; }

private:
    QTcpSocket m_socket;
    QByteArray m_read;
    bool m_closed = false;
};
