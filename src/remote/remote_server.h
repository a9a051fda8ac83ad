#pragma once

#include "remote_command.h"
#include "remote_guard.h"
#include "remote_token.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>

class QTimer;
class QUdpSocket;
class QWebSocket;
class QWebSocketServer;

namespace remote {

// How the remote server is set up ("Remote control" settings page).
struct RemoteSettings
{
    bool enabled = false;
    quint16 webSocketPort = 8765;
    quint16 oscPort = 9000;
    // Where OSC replies go on the sender's host: 0 the port the message came from, otherwise
    // this port (tools that send from one socket and listen on another).
    quint16 oscReplyPort = 0;
    // The HTTP port of the web page for phones and tablets, when the program serves one.
    quint16 pagePort = 8766;
    // Off: both servers listen on 127.0.0.1 only.
    bool allowNetwork = false;
    // OSC senders heard from the network, one address or subnet a line.
    QString oscAllowList;
    // Where the shows a client names are (a name of this folder, never a path); empty: the
    // folder shows were last opened from or saved to.
    QString showFolder;
};

// Who asked: a WebSocket client (its number) or an OSC sender (its address and port).
struct Peer
{
    enum Kind { WebSocket, Osc } kind = WebSocket;
    int client = 0;
    QHostAddress address;
    quint16 port = 0;
    // "remote 127.0.0.1", as the undo history and the event log name the peer.
    QString who() const;
};

// What happened at the cabinets, for the client that asked.
struct Answer
{
    std::optional<qint64> id;
    QString outcome; // "sent", "confirmed", "verified", "differs", "no answer", "refused", "done"
    QString detail; // why, or what differs
    QString address; // OSC: the address asked
    QString centre; // the centre's name (JSON only; empty: none named)
};

// A server of the web page that is a client of the WebSocket API: started and stopped with
// the remote server, on the same addresses, knowing the same token.
class PageHost
{
public:
    virtual ~PageHost() = default;
    // Opens settings.pagePort (0: any free port) for a page that talks to `webSocketPort`;
    // false with `why` when it cannot. `ownAddresses`: the hosts a browser may name.
    virtual bool start(const RemoteSettings &settings, quint16 webSocketPort,
        const RemoteToken &token, const QList<QHostAddress> &ownAddresses, QString *why)
        = 0;
    virtual void stop() = 0;
    virtual quint16 port() const = 0;
    virtual void setToken(const RemoteToken &token) = 0;
};

// The remote server: a WebSocket API (Qt WebSockets) and OSC over UDP (liblo), both off until
// started, on 127.0.0.1 only unless the settings allow the network. Everything runs on the
// thread that owns the server (the GUI thread): the sockets are Qt's asynchronous ones, so no
// library thread ever reaches a model. A client says hello with the token before anything
// else; an OSC sender from the network must be on the allow-list. A message that is too
// large, malformed or too frequent is refused with a reason, and nothing happens.
class RemoteServer : public QObject
{
    Q_OBJECT
public:
    // Clients that proved themselves with the token.
    static constexpr int kMaxClients = 16;
    // Connections not yet proved, counted apart: when they are this many, the oldest is closed
    // for a new one, so that silent connections can neither fill the door nor hold it.
    static constexpr int kMaxUnproved = 8;
    // How long a connection has to say hello with the token.
    static constexpr int kProveMs = 5000;
    // Answers a client has not read yet, in bytes; beyond, the client is closed.
    static constexpr qint64 kMaxUnsentBytes = 1 << 20;
    // Answers a client has not read yet, beyond what the system's buffers took, in bytes.
    static constexpr int kMessagesPerSecond = 200, kBurst = 200;
    static constexpr int kMaxHelloFailures = 1;
    static constexpr int kArmSeconds = 10;
    static constexpr int kMaxOscListeners = 16;
    // Show sends armed by OSC and waiting for their send, at most.
    static constexpr std::size_t kMaxArmed = 256;

    RemoteServer(
        RemoteToken token, protocol::Clock clock = &protocol::steadyMs, QObject *parent = nullptr);
    ~RemoteServer() override;

    // Opens the WebSocket and OSC ports (0: any free port); false with `why` when one cannot
    // be opened, and then neither is.
    bool start(const RemoteSettings &settings, QString *why = nullptr);
    void stop();
    bool isListening() const;
    quint16 webSocketPort() const;
    quint16 oscPort() const;
    // The web page's port while it is served, else 0.
    quint16 pagePort() const;
    // The web page's server, started and stopped with this one (none: no page is served).
    void setPageHost(PageHost *host) { m_pageHost = host; }
    bool servesPage() const { return m_pageHost != nullptr; }
    const RemoteToken &token() const { return m_token; }
    // A new token: clients that said hello with the old one are closed.
    void setToken(RemoteToken token);
    // The addresses a browser may name as the Host; all of this machine's by default.
    void setOwnAddresses(QList<QHostAddress> addresses) { m_ownAddresses = std::move(addresses); }

    // Takes an action a client asked for (after hello, checks and the client's confirmation).
    using Handler = std::function<void(const RemoteCommand &, const Peer &)>;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // The key of the centre a subscription names (none: the first centre), kEveryCentreKey
    // for every centre, or nothing with why. Keys stay with their centre when it is renamed.
    static constexpr int kEveryCentreKey = 0, kFirstCentreKey = 1;
    using CentreKeys = std::function<std::optional<int>(const std::optional<QString> &, QString *)>;
    void setCentreKeys(CentreKeys keys) { m_centreKeys = std::move(keys); }

    // Sends an answer to the client or OSC sender that asked; a show send's also lists the
    // outcome at each cabinet (JSON only).
    void answer(const Peer &peer, const Answer &answer, const QJsonArray &cabinets = {});
    // Sends a change of centre `centreKey` to every WebSocket client subscribed to `topic`
    // of that centre or of every centre.
    void publish(Topic topic, const QJsonObject &change, int centreKey = kFirstCentreKey);
    // Sends an OSC message to every sender heard (the change a command caused, for panels).
    void publishOsc(const QByteArray &address, const QVariantList &arguments);
    // Sends an OSC message to one sender (its reply port).
    void sendOsc(const Peer &peer, const QByteArray &address, const QVariantList &arguments);

    // A datagram as it came off the OSC socket; the socket's reader calls it, and tests inject
    // senders through it.
    void takeDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 port);

    int clientCount() const { return int(m_clients.size()); }
    // Sends a message already written as JSON (the `state` snapshot) to one WebSocket client
    // that said hello.
    void sendText(const Peer &peer, const QString &text);

signals:
    // Something was refused, in words for the event log (never the token).
    void refused(const QString &who, const QString &why);

private:
    struct Client;
    void onNewConnection();
    void onText(QWebSocket *socket, const QString &text);
    void closeClient(QWebSocket *socket, int code, const QString &reason);
    // Closes the connection and tells the log why.
    void turnAway(QWebSocket *socket, int code, const QString &why);
    int provedCount() const;
    // Closes the connections that did not prove themselves in time.
    void closeLate();
    // Makes room for one more connection not yet proved.
    void makeRoomForUnproved();
    // Sends to one client; one that leaves too much unread is closed.
    void write(QWebSocket *socket, const QString &text);
    void take(QWebSocket *socket, Client &client, const RemoteCommand &command, const Peer &peer);
    void takeOsc(const RemoteCommand &command, const Peer &peer);
    void refuse(const Peer &peer, std::optional<qint64> id, const QString &why,
        const QString &address = {});
    bool oscRateOk(const QHostAddress &sender);
    void readDatagrams();
    void rememberOscListener(const Peer &peer);

    RemoteToken m_token;
    protocol::Clock m_clock;
    RemoteSettings m_settings;
    AllowList m_allowList;
    QList<QHostAddress> m_ownAddresses;
    Handler m_handler;
    CentreKeys m_centreKeys;
    PageHost *m_pageHost = nullptr;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<QUdpSocket> m_osc;
    std::map<QWebSocket *, std::unique_ptr<Client>> m_clients;
    QTimer *m_door = nullptr; // closes the connections late to prove themselves
    int m_nextClient = 1;
    std::map<QString, std::unique_ptr<RateLimit>> m_oscRates; // by sender address
    std::vector<Peer> m_oscListeners; // newest last
    struct Armed
    {
        QString show;
        std::int64_t at = 0;
    };
    std::map<QString, Armed> m_armed; // by sender address and port
};

} // namespace remote
