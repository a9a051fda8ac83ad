#include "link.h"

#include "protocol/commands.h"

#include <QTimer>

#include <algorithm>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

ControlCentreLink::ControlCentreLink(QObject *parent)
    : QObject(parent)
{
    m_dispatch.link = this;
    m_assembler.addReceiver(&m_dispatch);
    connect(&m_socket, &TappedSocket::written, this, &ControlCentreLink::bytesSent);
    connect(&m_socket, &QTcpSocket::connected, this, [this] {
        // A frame cut off by an earlier link must not swallow the first frame of this one.
        m_assembler.reset();
        m_reportedDown = false;
        keepWatch();
        // Small control frames go out as they are written, keeping their spacing on the wire.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit linkUp();
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &ControlCentreLink::readChunk);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ControlCentreLink::onDisconnected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &ControlCentreLink::onError);
}

ControlCentreLink::~ControlCentreLink()
{
    dropWatch();
}

void ControlCentreLink::setReceiver(Receiver position, protocol::FrameReceiver *receiver)
{
    m_dispatch.receivers[std::size_t(position)] = receiver;
}

void ControlCentreLink::ask(protocol::ByteView request, protocol::FrameReceiver *asker)
{
    watch(protocol::frameLine(request), protocol::frameDevice(request), asker);
    send(request);
}

void ControlCentreLink::watch(int line, int device, protocol::FrameReceiver *asker)
{
    const Route route {line, device, asker};
    auto &routes = m_dispatch.routes;
    if (std::find(routes.begin(), routes.end(), route) == routes.end())
        routes.push_back(route);
}

void ControlCentreLink::askAlone(protocol::ByteView request, protocol::FrameReceiver *asker)
{
    m_dispatch.claims.push_back({protocol::frameLine(request), protocol::frameDevice(request),
        protocol::frameCommand(request), asker});
    send(request);
}

void ControlCentreLink::forget(protocol::FrameReceiver *asker)
{
    std::erase_if(m_dispatch.routes, [asker](const Route &r) { return r.asker == asker; });
    std::erase_if(
        m_dispatch.claims, [asker](const Dispatch::Claim &c) { return c.asker == asker; });
}

void ControlCentreLink::Dispatch::receiveFrame(protocol::ByteView frame)
{
    emit link->frameReceived(
        QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
    const int line = protocol::frameLine(frame), device = protocol::frameDevice(frame);
    const int command = protocol::frameCommand(frame);
    const auto claim = std::find_if(claims.begin(), claims.end(), [&](const Claim &c) {
        return c.line == line && c.device == device && c.command == command;
    });
    if (claim != claims.end()) {
        protocol::FrameReceiver *asker = claim->asker;
        claims.erase(claim);
        asker->receiveFrame(frame);
        return;
    }
    for (protocol::FrameReceiver *r : receivers)
        if (r)
            r->receiveFrame(frame);
    // Walks a copy and delivers only to routes still held: an asker may forget its own or
    // another's routes while it takes the frame.
    const std::vector<Route> now = routes;
    for (const Route &r : now)
        if (r.line == line && r.device == device
            && std::find(routes.begin(), routes.end(), r) != routes.end()
            && std::find(receivers.begin(), receivers.end(), r.asker) == receivers.end())
            r.asker->receiveFrame(frame);
}

void ControlCentreLink::toggle(const QString &host, quint16 port)
{
    if (isActive()) {
        disconnectLink();
        return;
    }
    m_socket.connectToHost(host, port);
}

void ControlCentreLink::disconnectLink()
{
    dropWatch();
    m_socket.abort();
    onDisconnected();
}

void ControlCentreLink::send(protocol::ByteView bytes)
{
    if (isConnected())
        m_socket.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()));
}

void ControlCentreLink::readChunk()
{
    m_readScheduled = false;
    if (!isConnected())
        return;
    char buffer[kReadChunk];
    const qint64 n = m_socket.read(buffer, kReadChunk);
    if (n <= 0)
        return;
    m_largestRead = std::max(m_largestRead, n);
    take({reinterpret_cast<const protocol::Byte *>(buffer), std::size_t(n)});
    // What is left waits for the next turn of the event loop, even if no new data arrives.
    if (m_socket.bytesAvailable() > 0 && !m_readScheduled) {
        m_readScheduled = true;
        QTimer::singleShot(0, this, &ControlCentreLink::readChunk);
    }
}

void ControlCentreLink::keepWatch()
{
    dropWatch();
    m_watch = ::fcntl(int(m_socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
}

void ControlCentreLink::dropWatch()
{
    if (m_watch >= 0)
        ::close(m_watch);
    m_watch = -1;
}

bool ControlCentreLink::peerReset() const
{
    // A peer that closed in order leaves our end waiting to close; a reset closes it at once.
    tcp_info info {};
    socklen_t size = sizeof info;
    return m_watch >= 0 && ::getsockopt(m_watch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0
        && info.tcpi_state == TCP_CLOSE;
}

void ControlCentreLink::take(protocol::ByteView bytes)
{
    m_assembler.feed(bytes);
    emit bytesHandled(int(bytes.size()));
}

void ControlCentreLink::onDisconnected()
{
    dropWatch();
    if (m_reportedDown)
        return;
    m_reportedDown = true;
    emit linkDown();
}

void ControlCentreLink::onError(QAbstractSocket::SocketError error)
{
    // A peer that closes the connection in order is a plain disconnect, not a failure; the
    // socket reports a reset by the peer the same way, so ask the kernel which it was.
    const bool reset = error == QAbstractSocket::RemoteHostClosedError && peerReset();
    dropWatch();
    if (error == QAbstractSocket::RemoteHostClosedError && !reset)
        return;
    const QString reason
        = reset ? QStringLiteral("connection reset by peer") : m_socket.errorString();
    m_reportedDown = true; // the error stands in for the disconnect
    m_socket.abort();
    emit linkError(reason);
}
