/*
 * Serves the remote-control API over a WebSocket server and an OSC UDP socket, both bound to
 * loopback or to every address as the settings say. A WebSocket client is proved either by the
 * token in its address or by a Hello command; unproved ones are few, and the door timer closes any
 * that wait longer than kProveMs. Text messages pass a per-client rate limit and the JSON reader
 * before take handles hello, subscriptions and confirmation, and hands the rest to m_handler;
 * datagrams pass the allow-list, a per-sender rate limit and the OSC reader, and arm/send pairing,
 * before the same handler. Answers go back through answer and refuse, changes go to subscribed
 * clients by topic and centre key and to remembered OSC listeners, and start must run before any
 * of this; stop clears it all.
 */
#include "remote_server.h"

#include "osc_dispatch.h"

#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QTimer>
#include <QUdpSocket>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace remote {

namespace {

// Compact JSON: one line of text per message.
QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

// A connection's state, found by socket. number is what a Peer carries to find the client again,
// and it also orders clients by age; topics maps a centre key to a bit set of topics; openedAt is
// the clock reading at connection, measured against kProveMs.
struct RemoteServer::Client
{
    int number = 0;
    bool greeted = false;
    std::map<int, unsigned> topics; // by centre key
    RateLimit rate;
    std::int64_t openedAt = 0;
};

QString Peer::who() const
{
    bool isV4 = false;
    const QHostAddress plain(address.toIPv4Address(&isV4));
    return QStringLiteral("remote ") + (isV4 ? plain : address).toString();
}

// The computer's own addresses are read once here and passed to the handshake check and the page
// host.
RemoteServer::RemoteServer(RemoteToken token, protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_token(std::move(token))
    , m_clock(std::move(clock))
    , m_ownAddresses(QNetworkInterface::allAddresses())
    , m_door(new QTimer(this))
{
    // The door timer ticks twenty times per proof window, so a late client is closed no later than
    // a twentieth of the window after its deadline.
    m_door->setInterval(kProveMs / 20);
    connect(m_door, &QTimer::timeout, this, &RemoteServer::closeLate);
}

RemoteServer::~RemoteServer()
{
    stop();
}

// Any earlier run is stopped first. The allow-list is checked before any socket opens, and each
// later failure calls stop, so a false return leaves nothing listening; why, when given, gets the
// reason.
bool RemoteServer::start(const RemoteSettings &settings, QString *why)
{
    stop();
    m_settings = settings;
    const QStringList faults = m_allowList.setText(settings.oscAllowList);
    if (!faults.isEmpty()) {
        if (why)
            *why = QStringLiteral("the OSC allow-list: %1").arg(faults.join(QStringLiteral("; ")));
        return false;
    }
    const QHostAddress where = settings.allowNetwork ? QHostAddress(QHostAddress::Any)
                                                     : QHostAddress(QHostAddress::LocalHost);
    m_webSockets = std::make_unique<QWebSocketServer>(
        QStringLiteral("Colonnade"), QWebSocketServer::NonSecureMode);
    // Pending connections are capped at kMaxClients; a handshake that takes longer than 5000 ms is
    // dropped.
    m_webSockets->setMaxPendingConnections(kMaxClients);
    m_webSockets->setHandshakeTimeout(5000);
    if (!m_webSockets->listen(where, settings.webSocketPort)) {
        if (why)
            *why = QStringLiteral("WebSocket port %1: %2")
                       .arg(settings.webSocketPort)
                       .arg(m_webSockets->errorString());
        stop();
        return false;
    }
    connect(
        m_webSockets.get(), &QWebSocketServer::newConnection, this, &RemoteServer::onNewConnection);
    m_osc = std::make_unique<QUdpSocket>();
    if (!m_osc->bind(where, settings.oscPort)) {
        if (why)
            *why
                = QStringLiteral("OSC port %1: %2").arg(settings.oscPort).arg(m_osc->errorString());
        stop();
        return false;
    }
    connect(m_osc.get(), &QUdpSocket::readyRead, this, &RemoteServer::readDatagrams);
    // The page host, when there is one, starts last so it gets the WebSocket port actually bound.
    if (m_pageHost && !m_pageHost->start(settings, webSocketPort(), m_token, m_ownAddresses, why)) {
        stop();
        return false;
    }
    return true;
}

// Each socket is disconnected from this object before closing, so its disconnected handler cannot
// erase from m_clients during this loop; deletion is deferred in case a socket is inside one of
// its own signals. The settings are kept, while listeners, arms and OSC rates are dropped.
void RemoteServer::stop()
{
    for (auto &[socket, client] : m_clients) {
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopped"));
        socket->deleteLater();
    }
    m_clients.clear();
    m_door->stop();
    if (m_pageHost)
        m_pageHost->stop();
    m_webSockets.reset();
    m_osc.reset();
    m_oscListeners.clear();
    m_armed.clear();
    m_oscRates.clear();
}

// Reports only on the WebSocket server.
bool RemoteServer::isListening() const
{
    return m_webSockets && m_webSockets->isListening();
}

quint16 RemoteServer::webSocketPort() const
{
    return m_webSockets ? m_webSockets->serverPort() : 0;
}

quint16 RemoteServer::oscPort() const
{
    return m_osc ? m_osc->localPort() : 0;
}

quint16 RemoteServer::pagePort() const
{
    return m_pageHost && isListening() ? m_pageHost->port() : 0;
}

// Sockets are collected before closing because closeClient erases from m_clients. Only proved
// clients are closed; unproved ones must still say hello, now with the new token.
void RemoteServer::setToken(RemoteToken token)
{
    m_token = std::move(token);
    if (m_pageHost)
        m_pageHost->setToken(m_token);
    std::vector<QWebSocket *> greeted;
    for (const auto &[socket, client] : m_clients)
        if (client->greeted)
            greeted.push_back(socket);
    for (QWebSocket *socket : greeted)
        closeClient(socket, QWebSocketProtocol::CloseCodePolicyViolated,
            QStringLiteral("the token was changed"));
}

// Drains every pending connection. Parenting the socket to the server deletes it with the server
// even if it never reaches m_clients.
void RemoteServer::onNewConnection()
{
    while (QWebSocket *socket = m_webSockets->nextPendingConnection()) {
        socket->setParent(this);
        const QString fault = handshakeFault(socket->request().rawHeader("Host"),
            socket->request().rawHeader("Origin"), webSocketPort(), m_ownAddresses, pagePort());
        if (!fault.isEmpty()) {
            turnAway(socket, QWebSocketProtocol::CloseCodePolicyViolated, fault);
            continue;
        }
        // The address shown on the settings page carries the token: that is the hello.
        const QUrlQuery query(socket->requestUrl());
        const bool tokenInAddress = query.hasQueryItem(QStringLiteral("token"));
        if (tokenInAddress
            && !m_token.matches(query.queryItemValue(QStringLiteral("token")).toLatin1())) {
            turnAway(
                socket, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("wrong token"));
            continue;
        }
        // This limit only counts clients with the token in their address; those proving by Hello
        // are counted in take.
        if (tokenInAddress && provedCount() >= kMaxClients) {
            turnAway(socket, QWebSocketProtocol::CloseCodePolicyViolated,
                QStringLiteral("too many clients"));
            continue;
        }
        // Room is made before the new unproved client is added, so the count stays within
        // kMaxUnproved.
        if (!tokenInAddress)
            makeRoomForUnproved();
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        // Numbers only grow, so a lower number is an older client; a token in the address makes
        // the client proved from the start.
        auto client = std::make_unique<Client>(Client {m_nextClient++, tokenInAddress, {},
            RateLimit(kMessagesPerSecond, kBurst, m_clock), m_clock()});
        m_clients.emplace(socket, std::move(client));
        if (!tokenInAddress)
            m_door->start();
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &text) { onText(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket] {
            closeClient(socket, QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                QStringLiteral("messages are JSON text"));
        });
        // erase returns 0 when closeClient, turnAway or write already removed the socket, and then
        // it is not deleted twice.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (m_clients.erase(socket))
                socket->deleteLater();
        });
    }
}

// A socket no longer tracked is ignored, so closing twice does nothing.
void RemoteServer::closeClient(QWebSocket *socket, int code, const QString &reason)
{
    if (!m_clients.erase(socket))
        return;
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCode(code), reason);
    socket->deleteLater();
}

// New sockets are turned away before they are added to m_clients, so both the tracked and
// untracked cases are handled. The Peer has client 0, since only the address and port are
// reported.
void RemoteServer::turnAway(QWebSocket *socket, int code, const QString &why)
{
    const Peer peer {Peer::WebSocket, 0, socket->peerAddress(), socket->peerPort()};
    emit refused(peer.who(), why);
    if (m_clients.count(socket)) {
        closeClient(socket, code, why);
        return;
    }
    socket->disconnect(this);
    socket->close(QWebSocketProtocol::CloseCode(code), why);
    socket->deleteLater();
}

int RemoteServer::provedCount() const
{
    return int(std::count_if(
        m_clients.begin(), m_clients.end(), [](const auto &c) { return c.second->greeted; }));
}

// With n unproved clients and n at least kMaxUnproved, the oldest n - kMaxUnproved + 1 are closed,
// leaving room for the new one; for instance, with a limit of 4 and 5 waiting, i runs 0 and 1 and
// two are closed.
void RemoteServer::makeRoomForUnproved()
{
    std::vector<std::pair<int, QWebSocket *>> unproved; // by age
    for (const auto &[socket, client] : m_clients)
        if (!client->greeted)
            unproved.emplace_back(client->number, socket);
    if (int(unproved.size()) < kMaxUnproved)
        return;
    std::sort(unproved.begin(), unproved.end());
    for (std::size_t i = 0; i + kMaxUnproved <= unproved.size(); ++i)
        turnAway(unproved[i].second, QWebSocketProtocol::CloseCodePolicyViolated,
            QStringLiteral("no hello while newer connections waited"));
}

// Late clients are collected first because turnAway erases from m_clients; the timer stops once no
// unproved client is left waiting.
void RemoteServer::closeLate()
{
    const std::int64_t now = m_clock();
    std::vector<QWebSocket *> late;
    bool waiting = false;
    for (const auto &[socket, client] : m_clients) {
        if (client->greeted)
            continue;
        if (now - client->openedAt >= kProveMs)
            late.push_back(socket);
        else
            waiting = true;
    }
    for (QWebSocket *socket : late)
        turnAway(socket, QWebSocketProtocol::CloseCodePolicyViolated,
            QStringLiteral("no hello with the token within %1 s").arg(kProveMs / 1000));
    if (!waiting)
        m_door->stop();
}

void RemoteServer::onText(QWebSocket *socket, const QString &text)
{
    // A message queued before its client was closed finds no entry and is dropped.
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    Client &client = *found->second;
    const Peer peer {Peer::WebSocket, client.number, socket->peerAddress(), socket->peerPort()};
    // The rate limit is checked before parsing, so a flood is refused without reading its
    // contents; the refusal has no id because the message was never read.
    if (!client.rate.take()) {
        refuse(peer, std::nullopt,
            QStringLiteral("too many messages: at most %1 a second").arg(kMessagesPerSecond));
        return;
    }
    const ReadResult read = readJsonCommand(text.toUtf8());
    if (!read.command) {
        refuse(peer, read.id, read.error);
        return;
    }
    take(socket, client, *read.command, peer);
}

// Hello is handled even from a proved client: a repeat with the right token is answered again
// without counting against kMaxClients, and a wrong token closes the connection.
void RemoteServer::take(
    QWebSocket *socket, Client &client, const RemoteCommand &command, const Peer &peer)
{
    if (const auto *hello = std::get_if<Hello>(&command.action)) {
        if (!m_token.matches(hello->token)) {
            refuse(peer, command.id, QStringLiteral("wrong token"));
            turnAway(
                socket, QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("wrong token"));
            return;
        }
        if (!client.greeted && provedCount() >= kMaxClients) {
            refuse(peer, command.id, QStringLiteral("too many clients"));
            turnAway(socket, QWebSocketProtocol::CloseCodePolicyViolated,
                QStringLiteral("too many clients"));
            return;
        }
        client.greeted = true;
        // The answer tells the API's version: a client knows whether it may name a centre.
        QJsonObject welcome {{QStringLiteral("type"), QStringLiteral("answer")},
            {QStringLiteral("outcome"), QStringLiteral("done")},
            {QStringLiteral("detail"), QStringLiteral("hello")},
            {QStringLiteral("api"), kApiVersion}};
        if (command.id)
            welcome.insert(QStringLiteral("id"), double(*command.id));
        write(socket, jsonText(welcome));
        return;
    }
    if (!client.greeted) {
        refuse(peer, command.id, QStringLiteral("say hello with the token first"));
        return;
    }
    if (const auto *subscribe = std::get_if<Subscribe>(&command.action)) {
        QString why;
        // Without a centre-key callback, only no centre (the first) or kEveryCentre is accepted;
        // any other name is refused.
        const std::optional<int> key = m_centreKeys
            ? m_centreKeys(command.centre, &why)
            : (!command.centre                        ? std::optional<int>(kFirstCentreKey)
                    : *command.centre == kEveryCentre ? std::optional<int>(kEveryCentreKey)
                                                      : std::nullopt);
        if (!key) {
            refuse(peer, command.id,
                why.isEmpty() ? QStringLiteral("no centre named '%1'").arg(*command.centre) : why);
            return;
        }
        // A new subscription replaces the earlier topic set for that centre key rather than adding
        // to it.
        client.topics[*key] = subscribe->topics;
        answer(peer,
            {command.id, QStringLiteral("done"), QStringLiteral("subscribed"), {},
                command.centre.value_or(QString())});
        return;
    }
    if (needsConfirmation(command)) {
        refuse(peer, command.id,
            QStringLiteral("a line mute or a show send needs \"confirm\": true, as the program "
                           "would ask"));
        return;
    }
    if (m_handler)
        m_handler(command, peer);
}

// The loop checks m_osc each pass, so it ends if the socket is reset. Reading one byte past
// kMaxDatagramBytes lets a larger datagram arrive longer than the limit instead of cut exactly at
// it.
void RemoteServer::readDatagrams()
{
    while (m_osc && m_osc->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_osc->receiveDatagram(kMaxDatagramBytes + 1);
        takeDatagram(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// Limits are kept per address text, so every port of one sender shares one limit. When kMaxClients
// senders are already tracked, the entry at begin() is dropped to make room.
bool RemoteServer::oscRateOk(const QHostAddress &sender)
{
    const QString key = sender.toString();
    auto found = m_oscRates.find(key);
    if (found == m_oscRates.end()) {
        if (m_oscRates.size() >= std::size_t(kMaxClients))
            m_oscRates.erase(m_oscRates.begin());
        found = m_oscRates
                    .emplace(key, std::make_unique<RateLimit>(kMessagesPerSecond, kBurst, m_clock))
                    .first;
    }
    return found->second->take();
}

void RemoteServer::takeDatagram(
    const QByteArray &datagram, const QHostAddress &sender, quint16 port)
{
    const Peer peer {Peer::Osc, 0, sender, port};
    if (!m_allowList.allows(sender)) {
        // Nothing goes back to a sender that is not heard: no answer to spoofed addresses.
        emit refused(peer.who(), QStringLiteral("OSC sender not on the allow-list"));
        return;
    }
    // Datagrams over the rate are dropped without a reply.
    if (!oscRateOk(sender))
        return;
    const OscRead read = readOscDatagram(datagram);
    if (!read.command) {
        refuse(peer, std::nullopt, read.error, read.address);
        return;
    }
    // A sender becomes a listener only once it has sent a command that parses.
    rememberOscListener(peer);
    takeOsc(*read.command, peer);
}

void RemoteServer::takeOsc(const RemoteCommand &command, const Peer &peer)
{
    // Arm and send come from one socket: another program on the same computer cannot fire
    // an arm it did not make.
    const QString key = QStringLiteral("%1 %2 %3")
                            .arg(peer.address.toString())
                            .arg(peer.port)
                            .arg(command.centre.value_or(QString()));
    if (const auto *arm = std::get_if<ArmShow>(&command.action)) {
        // Arms that ran out go; senders on the allow-list arming for ever new ports or centres
        // keep no more than a few hundred.
        const std::int64_t now = m_clock();
        std::erase_if(
            m_armed, [&](const auto &a) { return now - a.second.at > kArmSeconds * 1000; });
        // When the map is still full after expired arms are removed, the entry at begin() goes.
        if (m_armed.size() >= kMaxArmed)
            m_armed.erase(m_armed.begin());
        m_armed[key] = {arm->name, now};
        answer(peer,
            {std::nullopt, QStringLiteral("done"),
                QStringLiteral("armed %1: %2 within %3 s sends it")
                    .arg(arm->name, command.oscAddress.chopped(3) + QStringLiteral("send"))
                    .arg(kArmSeconds),
                command.oscAddress, {}});
        return;
    }
    if (std::holds_alternative<SendArmedShow>(command.action)) {
        const auto armed = m_armed.find(key);
        // An arm is live for kArmSeconds * 1000 ms after it was made; an expired one is removed as
        // it is found.
        const bool live
            = armed != m_armed.end() && m_clock() - armed->second.at <= kArmSeconds * 1000;
        if (!live) {
            if (armed != m_armed.end())
                m_armed.erase(armed);
            refuse(peer, std::nullopt,
                QStringLiteral("arm a show first (/colonnade/show/arm s), then send within %1 s")
                    .arg(kArmSeconds),
                command.oscAddress);
            return;
        }
        const RemoteCommand send {
            SendShow {armed->second.show}, std::nullopt, true, command.oscAddress, command.centre};
        // The arm is used once: it is erased before the handler runs.
        m_armed.erase(armed);
        if (m_handler)
            m_handler(send, peer);
        return;
    }
    if (m_handler)
        m_handler(command, peer);
}

// The listener's port is the configured reply port, or the sender's own port when that is 0. A
// repeat sender moves to the back, and past kMaxOscListeners the one at the front, the least
// recent, is dropped.
void RemoteServer::rememberOscListener(const Peer &peer)
{
    const quint16 port = m_settings.oscReplyPort ? m_settings.oscReplyPort : peer.port;
    const Peer listener {Peer::Osc, 0, peer.address, port};
    std::erase_if(m_oscListeners,
        [&](const Peer &p) { return p.address == listener.address && p.port == listener.port; });
    m_oscListeners.push_back(listener);
    if (m_oscListeners.size() > std::size_t(kMaxOscListeners))
        m_oscListeners.erase(m_oscListeners.begin());
}

void RemoteServer::refuse(
    const Peer &peer, std::optional<qint64> id, const QString &why, const QString &address)
{
    answer(peer, {id, QStringLiteral("refused"), why, address, {}});
}

// OSC answers are a /colonnade/reply message of address, outcome and detail. A WebSocket answer
// goes to the client with the peer's number; if it has gone, nothing is sent. Empty fields are
// left out of the JSON.
void RemoteServer::answer(const Peer &peer, const Answer &answer, const QJsonArray &cabinets)
{
    if (peer.kind == Peer::Osc) {
        sendOsc(peer, "/colonnade/reply", {answer.address, answer.outcome, answer.detail});
        return;
    }
    for (const auto &[socket, client] : m_clients)
        if (client->number == peer.client) {
            QJsonObject object {{QStringLiteral("type"), QStringLiteral("answer")},
                {QStringLiteral("outcome"), answer.outcome}};
            if (answer.id)
                object.insert(QStringLiteral("id"), double(*answer.id));
            if (!answer.detail.isEmpty())
                object.insert(QStringLiteral("detail"), answer.detail);
            if (!answer.centre.isEmpty())
                object.insert(QStringLiteral("centre"), answer.centre);
            if (!cabinets.isEmpty())
                object.insert(QStringLiteral("cabinets"), cabinets);
            write(socket, jsonText(object));
            return;
        }
}

void RemoteServer::write(QWebSocket *socket, const QString &text)
{
    socket->sendTextMessage(text);
    // Handed to the system at once: what stays is what the client left unread.
    socket->flush();
    if (socket->bytesToWrite() <= kMaxUnsentBytes)
        return;
    // The client does not read what it asked for: its answers would pile up here, and so
    // would a close frame, so the connection is dropped at once.
    const Peer peer {Peer::WebSocket, 0, socket->peerAddress(), socket->peerPort()};
    emit refused(peer.who(),
        QStringLiteral("more than %1 KiB of answers unread").arg(kMaxUnsentBytes / 1024));
    m_clients.erase(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void RemoteServer::publish(Topic topic, const QJsonObject &change, int centreKey)
{
    const QString text = jsonText(change);
    std::vector<QWebSocket *> subscribers;
    // A client gets a change when the topic bit is set for this centre's key or for
    // kEveryCentreKey.
    const auto wants = [&](const Client &client, int key) {
        const auto found = client.topics.find(key);
        return found != client.topics.end() && (found->second & topic);
    };
    for (const auto &[socket, client] : m_clients)
        if (client->greeted && (wants(*client, centreKey) || wants(*client, kEveryCentreKey)))
            subscribers.push_back(socket);
    // Subscribers are collected first, and each is checked again before writing, because a write
    // may drop a client that leaves answers unread.
    for (QWebSocket *socket : subscribers) // a write may close a client
        if (m_clients.count(socket))
            write(socket, text);
}

// Only proved clients receive text.
void RemoteServer::sendText(const Peer &peer, const QString &text)
{
    for (const auto &[socket, client] : m_clients)
        if (client->number == peer.client && client->greeted) {
            write(socket, text);
            return;
        }
}

// Replies go to the configured reply port when it is set, otherwise to the port the message came
// from.
void RemoteServer::sendOsc(
    const Peer &peer, const QByteArray &address, const QVariantList &arguments)
{
    if (m_osc)
        m_osc->writeDatagram(oscMessage(address, arguments), peer.address,
            m_settings.oscReplyPort ? m_settings.oscReplyPort : peer.port);
}

void RemoteServer::publishOsc(const QByteArray &address, const QVariantList &arguments)
{
    if (!m_osc)
        return;
    // The message is encoded once and sent to each remembered listener.
    const QByteArray message = oscMessage(address, arguments);
    for (const Peer &listener : m_oscListeners)
        m_osc->writeDatagram(message, listener.address, listener.port);
}

} // namespace remote
