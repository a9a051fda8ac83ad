#pragma once

#include "page_answer.h"

#include "remote/remote_server.h"

#include <QObject>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace webpage {

// Serves the web page over HTTP on the thread that owns it, from the event loop: its sockets
// never block, so a slow client holds one entry of a table and nothing else. Started and
// stopped with the remote server, on 127.0.0.1 only unless the network is allowed. A request
// must arrive whole within kRequestMs of the connection (a deadline that no byte restarts);
// each connection carries one request and is closed after the answer. Starting, stopping and
// a new token never wait for a client.
class PageServer : public QObject, public remote::PageHost
{
    Q_OBJECT
public:
    static constexpr int kRequestMs = 5000;
    // Connections at once: a new one beyond closes the oldest.
    static constexpr int kMaxConnections = 64;
    // A request's line and headers; a longer one is answered 431.
    static constexpr qsizetype kMaxRequestBytes = 8192;

    explicit PageServer(protocol::Clock clock = &protocol::steadyMs, QObject *parent = nullptr);
    ~PageServer() override;

    bool start(const remote::RemoteSettings &settings, quint16 webSocketPort,
        const remote::RemoteToken &token, const QList<QHostAddress> &ownAddresses,
        QString *why) override;
    void stop() override;
    quint16 port() const override;
    void setToken(const remote::RemoteToken &token) override { m_token = token; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    struct Connection
    {
        int number = 0; // in the order they came
        std::int64_t openedAt = 0;
        QByteArray request;
        bool answered = false;
    };
    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const PageResponse &response, bool withBody);
    void drop(QTcpSocket *socket);
    // Closes the connections past their deadline.
    void closeLate();

    const PageFiles m_files;
    protocol::Clock m_clock;
    PageConfig m_config;
    remote::RemoteToken m_token;
    std::unique_ptr<QTcpServer> m_server;
    QTimer *m_deadlines;
    std::map<QTcpSocket *, Connection> m_connections;
    int m_nextConnection = 1;
};

} // namespace webpage
