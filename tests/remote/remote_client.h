#pragma once

// A WebSocket client for the remote tests: keeps what the server sent and how it closed.

#include "support/spin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QWebSocket>

#include <vector>

class RemoteClient
{
public:
    explicit RemoteClient(const QString &origin = {})
        : m_socket(origin)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &t) {
            m_received.push_back(QJsonDocument::fromJson(t.toUtf8()).object());
        });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { m_closed = true; });
    }
    // Opens ws://127.0.0.1:port/ (with `query` after "?"); true once the handshake is done.
    bool open(quint16 port, const QString &query = {})
    {
        QString url = QStringLiteral("ws://127.0.0.1:%1/").arg(port);
        if (!query.isEmpty())
            url += QLatin1Char('?') + query;
        m_socket.open(QUrl(url));
        return spinUntil([this] {
            return m_socket.state() == QAbstractSocket::ConnectedState || m_closed;
        }) && !m_closed;
    }
    void send(const QByteArray &json) { m_socket.sendTextMessage(QString::fromUtf8(json)); }
    // The next message after the ones already taken; an empty object when none came.
    QJsonObject next(int limitMs = 20000)
    {
        if (!spinUntil([this] { return m_taken < m_received.size() || m_closed; }, limitMs)
            || m_taken >= m_received.size())
            return {};
        return m_received[m_taken++];
    }
    // The next message of `type`, skipping others.
    QJsonObject nextOfType(const QString &type)
    {
        for (QJsonObject o = next(); !o.isEmpty(); o = next())
            if (o.value(QStringLiteral("type")).toString() == type)
                return o;
        return {};
    }
    // The next answer to the command `id`, skipping changes and other answers.
    QJsonObject answerTo(int id)
    {
        for (QJsonObject o = nextOfType(QStringLiteral("answer")); !o.isEmpty();
             o = nextOfType(QStringLiteral("answer")))
            if (o.value(QStringLiteral("id")).toInt() == id)
                return o;
        return {};
    }
    bool waitClosed()
    {
        return spinUntil([this] { return m_closed; });
    }
    bool closed() const { return m_closed; }
    int closeCode() const { return m_socket.closeCode(); }
    QString closeReason() const { return m_socket.closeReason(); }
    QWebSocket &socket() { return m_socket; }

private:
    QWebSocket m_socket;
    std::vector<QJsonObject> m_received;
    std::size_t m_taken = 0;
    bool m_closed = false;
};
