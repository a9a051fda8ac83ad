/*
 * Serves the page from the event loop. onNewConnection enters each socket into m_connections with
 * its arrival number and opening time, onReadable gathers bytes until the blank line that ends the
 * head, readRequest parses that head, and respond writes one answer and begins closing. Entries
 * leave the table only through drop, which is reached from the socket's disconnected signal, from
 * closeLate once a connection is older than kRequestMs, from eviction at kMaxConnections, and from
 * stop. The deadline timer starts with each new connection and is stopped by closeLate once the
 * table is empty.
 */
#include "page_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace webpage {

namespace {

const char *reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Error";
    }
}

PageResponse plain(int status, const char *words)
{
    return {status, "text/plain; charset=utf-8", words, {}};
}

// A request's line and headers as they came; the method, target and Host header, or the
// answer that refuses it.
struct ReadRequest
{
    QByteArray method;
    PageRequest request;
    std::optional<PageResponse> refusal;
};

// Checks run in a fixed order, and the first failure decides the answer: a malformed request line
// gets 400, then anything but exactly one Host header gets 400, and only then a method other than
// GET or HEAD gets 405, so a POST without Host is answered 400.
ReadRequest readRequest(const QByteArray &head)
{
    ReadRequest read;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // The request line must be exactly three space-separated parts, with a target beginning with
    // '/' and an HTTP/1.x version, so an absolute URL or a doubled space is refused.
    if (first.size() != 3 || !first[1].startsWith('/') || !first[2].startsWith("HTTP/1.")) {
        read.refusal = plain(400, "Bad request.\n");
        return read;
    }
    read.method = first[0];
    int hosts = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host") {
            ++hosts;
            read.request.host = line.mid(colon + 1).trimmed().toStdString();
        }
    }
    if (hosts != 1) { // none, or two that could disagree about who we are
        read.refusal = plain(400, "Bad request: one Host header.\n");
        return read;
    }
    if (read.method != "GET" && read.method != "HEAD") {
        read.refusal = plain(405, "Only GET.\n");
        return read;
    }
    const QByteArray target = first[1];
    const qsizetype question = target.indexOf('?');
    // The path is percent-decoded only after the query is cut off, so an encoded '?' stays part of
    // the path.
    read.request.path
        = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question)).toStdString();
    if (question >= 0) {
        const QUrlQuery query(QString::fromLatin1(target.mid(question + 1)));
        if (query.hasQueryItem(QStringLiteral("token")))
            read.request.token
                = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
    }
    return read;
}

} // namespace

PageServer::PageServer(protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_files(PageFiles::fromResources())
    , m_clock(std::move(clock))
    , m_deadlines(new QTimer(this))
{
    // While running, the timer fires every kRequestMs / 20 = 250 ms, and closeLate then compares
    // each connection's age against kRequestMs.
    m_deadlines->setInterval(kRequestMs / 20);
    connect(m_deadlines, &QTimer::timeout, this, &PageServer::closeLate);
}

PageServer::~PageServer()
{
    stop();
}

bool PageServer::start(const remote::RemoteSettings &settings, quint16 webSocketPort,
    const remote::RemoteToken &token, const QList<QHostAddress> &ownAddresses, QString *why)
{
    stop();
    setToken(token);
    m_server = std::make_unique<QTcpServer>();
    const QHostAddress where = settings.allowNetwork ? QHostAddress(QHostAddress::AnyIPv4)
                                                     : QHostAddress(QHostAddress::LocalHost);
    if (!m_server->listen(where, settings.pagePort)) {
        if (why)
            *why = QStringLiteral("web page port %1: %2")
                       .arg(settings.pagePort)
                       .arg(m_server->errorString());
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QTcpServer::newConnection, this, &PageServer::onNewConnection);
    // serverPort gives the port actually bound, which differs from settings.pagePort when that is
    // 0; answer's host check is given this real port.
    m_config = {m_server->serverPort(), webSocketPort, ownAddresses};
    return true;
}

void PageServer::stop()
{
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
    m_deadlines->stop();
    m_server.reset();
}

quint16 PageServer::port() const
{
    return m_server ? m_server->serverPort() : 0;
}

void PageServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // At the limit, the connection with the smallest arrival number (the oldest) is dropped
        // first, so the table never exceeds kMaxConnections.
        if (int(m_connections.size()) >= kMaxConnections) {
            const auto oldest = std::min_element(m_connections.begin(), m_connections.end(),
                [](const auto &a, const auto &b) { return a.second.number < b.second.number; });
            drop(oldest->first);
        }
        m_connections.emplace(socket, Connection {m_nextConnection++, m_clock(), {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        m_deadlines->start();
        // Bytes may already be buffered before readyRead was connected, so the socket is read once
        // straight away.
        onReadable(socket);
    }
}

void PageServer::onReadable(QTcpSocket *socket)
{
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    Connection &c = found->second;
    if (c.answered) {
        socket->readAll(); // whatever follows the request is not read
        return;
    }
    // Reading at most kMaxRequestBytes + 1 less what is held caps the buffer at 8193 bytes, and
    // that one extra byte is enough to tell an over-long head from one of exactly 8192.
    c.request += socket->read(kMaxRequestBytes + 1 - c.request.size());
    const qsizetype end = c.request.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c.request.size() > kMaxRequestBytes)
            respond(socket, plain(431, "The request is too long.\n"), true);
        return;
    }
    const ReadRequest read = readRequest(c.request.left(end));
    if (read.refusal) {
        respond(socket, *read.refusal, true);
        return;
    }
    // A HEAD gets the same status and headers, including the body's Content-Length, but no body.
    respond(socket, answer(read.request, m_files, m_token, m_config), read.method == "GET");
}

void PageServer::respond(QTcpSocket *socket, const PageResponse &response, bool withBody)
{
    m_connections[socket].answered = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.empty())
        head += "Content-Type: " + QByteArray::fromStdString(response.contentType) + "\r\n";
    head += "Content-Length: " + QByteArray::number(qsizetype(response.body.size()))
        + "\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    socket->write(head + "\r\n");
    if (withBody)
        socket->write(QByteArray::fromStdString(response.body));
    // Closed once written; a client that does not read it is dropped at its deadline.
    socket->disconnectFromHost();
}

void PageServer::drop(QTcpSocket *socket)
{
    if (!m_connections.erase(socket))
        return;
    // Cutting all of the socket's signals to this server keeps abort's disconnected signal from
    // re-entering drop and keeps readyRead from reaching onReadable; deleteLater is used because
    // drop can run inside this socket's own signal.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void PageServer::closeLate()
{
    const std::int64_t now = m_clock();
    std::vector<QTcpSocket *> late;
    // Late sockets are collected first because drop erases from the map being iterated.
    for (const auto &[socket, c] : m_connections)
        if (now - c.openedAt >= kRequestMs)
            late.push_back(socket);
    for (QTcpSocket *socket : late) {
        // Only a client still waiting for its answer gets a 408; an answered connection whose
        // client never took the answer is simply aborted, and flush tries to push out what is
        // buffered before abort discards it.
        if (!m_connections[socket].answered && socket->state() == QAbstractSocket::ConnectedState)
            socket->write("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: "
                          "close\r\n\r\n");
        socket->flush();
        drop(socket);
    }
    if (m_connections.empty())
        m_deadlines->stop();
}

} // namespace webpage
