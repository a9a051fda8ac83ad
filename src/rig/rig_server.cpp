/*
 * Puts a RigPeer on the network. Bytes read from the single TCP client go through the
 * FrameAssembler, which hands whole frames to receiveFrame and on to the peer. The peer's answers
 * come back through output, which applies the installation's fault flags and queues them as chunks
 * that flushOne writes when m_writer fires. Per-connection state (assembler, queue, counters, peer
 * session) is reset on each accept and each drop. closeClient half-closes the stream and sets
 * m_closing; from then on, input is read and discarded until the client closes or kCloseWaitMs
 * passes.
 */
#include "rig_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>

#include <sys/socket.h>

namespace rig {

namespace {
constexpr QByteArrayView kDiscoveryRequest = "HF-A11ASSISTHREAD";
constexpr int kMaxDatagram = 256;
} // namespace

// m_peer keeps a reference to m_in. This works because m_in is declared, and so initialised,
// before m_peer.
RigServer::RigServer(Installation installation, RigOptions options, QObject *parent)
    : QObject(parent)
    , m_in(std::move(installation))
    , m_options(options)
    , m_peer(
          m_in, [this](const protocol::Bytes &f) { output(f); }, this)
    , m_server(new QTcpServer(this))
{
    m_peer.setMeterRate(options.metersHz);
    m_peer.setRestartDelayMs(options.restartDelayMs);
    m_assembler.addReceiver(this);
    connect(m_server, &QTcpServer::newConnection, this, &RigServer::acceptClient);
    m_writer.setSingleShot(true);
    connect(&m_writer, &QTimer::timeout, this, &RigServer::flushOne);
}

RigServer::~RigServer() = default;

bool RigServer::start(QString *error)
{
    if (!m_server->listen(m_options.host, m_options.port)) {
        if (error)
            *error = QStringLiteral("TCP %1:%2: %3")
                         .arg(m_options.host.toString())
                         .arg(m_options.port)
                         .arg(m_server->errorString());
        return false;
    }
    if (m_options.discoveryPort == 0)
        return true;
    m_discovery = new QUdpSocket(this);
    // Shared, so that a program on this machine can hold the same port on every address.
    if (!m_discovery->bind(m_options.host, m_options.discoveryPort,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        if (error)
            *error = QStringLiteral("UDP %1:%2: %3")
                         .arg(m_options.host.toString())
                         .arg(m_options.discoveryPort)
                         .arg(m_discovery->errorString());
        return false;
    }
    connect(m_discovery, &QUdpSocket::readyRead, this, &RigServer::answerDiscovery);
    return true;
}

quint16 RigServer::port() const
{
    return m_server->serverPort();
}

quint16 RigServer::discoveryPort() const
{
    return m_discovery ? m_discovery->localPort() : 0;
}

void RigServer::acceptClient()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        if (m_client) {
            // The control centre serves one client at a time.
            s->abort();
            s->deleteLater();
            continue;
        }
        m_client = s;
        // A new client starts clean: no partial frame, no queued output, fault counters at zero
        // and a fresh peer session.
        m_assembler.reset();
        m_pending.clear();
        m_framesSent = 0;
        m_snapshotsReceived = 0;
        m_peer.resetSession();
        connect(s, &QTcpSocket::readyRead, this, &RigServer::readClient);
        connect(s, &QTcpSocket::disconnected, this, &RigServer::dropClient);
        connect(s, &QTcpSocket::errorOccurred, this, &RigServer::dropClient);
        emit clientConnected();
    }
}

void RigServer::dropClient()
{
    if (!m_client)
        return;
    QTcpSocket *s = m_client;
    m_client = nullptr;
    m_closing = false;
    // This object's connections are cut before abort, so the socket's own disconnected or error
    // signal does not call back in here.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
    m_pending.clear();
    // Queued output is discarded, so a later client never receives frames produced for this one.
    m_writer.stop();
    m_peer.resetSession();
    emit clientDisconnected();
}

void RigServer::closeClient()
{
    // An orderly close: the rig stops sending and ignores what still comes in until the
    // client closes too. Closing at once with input unread would reset the connection.
    m_client->flush();
    m_pending.clear();
    m_writer.stop();
    m_closing = true;
    ::shutdown(int(m_client->socketDescriptor()), SHUT_WR);
    QTcpSocket *closing = m_client;
    // The timer's context is the closing socket, so it does not fire once that socket is deleted.
    // The comparison drops only that same socket, and only while it is still current.
    QTimer::singleShot(kCloseWaitMs, closing, [this, closing] {
        if (m_client == closing)
            dropClient();
    });
}

void RigServer::readClient()
{
    if (!m_client)
        return;
    // Input is read even while closing, so it never stays unread in the socket.
    const QByteArray data = m_client->readAll();
    if (m_closing)
        return;
    m_assembler.feed(
        {reinterpret_cast<const protocol::Byte *>(data.constData()), std::size_t(data.size())});
}

void RigServer::receiveFrame(protocol::ByteView frame)
{
    if (m_closing)
        return; // the rest of a read that came with the frame that closed the connection
    trace("in ", frame);
    emit frameReceived(
        QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size())));
    // Snapshots are counted per connection. With closeAtSnapshot 3, the third snapshot frame
    // closes the link and never reaches the peer.
    if (m_in.faults.closeAtSnapshot > 0 && protocol::frameCommand(frame) == protocol::CmdSnapshot
        && ++m_snapshotsReceived == m_in.faults.closeAtSnapshot) {
        closeClient(); // the link goes down with this snapshot on its way
        return;
    }
    m_peer.receiveFrame(frame);
}

void RigServer::output(const protocol::Bytes &frame)
{
    // Answers produced after a drop or while closing are discarded, not queued.
    if (!m_client || m_closing)
        return;
    trace("out", frame);
    const Faults &f = m_in.faults;
    const QByteArray whole(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()));
    QByteArray bytes = whole;
    if (f.garbage) {
        // Noise on the line: bytes that can never start a frame.
        QByteArray noise(1 + QRandomGenerator::global()->bounded(6), '\0');
        for (char &c : noise)
            c = char(0x02 + QRandomGenerator::global()->bounded(0xFD));
        bytes.prepend(noise);
    }
    if (f.split && bytes.size() > 2) {
        // The bytes, noise included, go in thirds with the remainder in the last piece: 10 bytes
        // make pieces of 3, 3 and 4. Only the last piece ends the frame and carries the unaltered
        // frame for frameWritten.
        const qsizetype cut = bytes.size() / 3;
        m_pending.push_back({bytes.left(cut), false, {}});
        m_pending.push_back({bytes.mid(cut, cut), false, {}});
        m_pending.push_back({bytes.mid(2 * cut), true, whole});
    } else {
        m_pending.push_back({bytes, true, whole});
    }
    // The timer is armed only from an idle writer, so delayMs spaces the first turn after a pause.
    // Later turns in flushOne rearm with 1 ms when split, otherwise 0.
    if (!m_writer.isActive())
        m_writer.start(f.delayMs > 0 ? f.delayMs : (f.split ? 1 : 0));
}

void RigServer::flushOne()
{
    if (!m_client || m_pending.empty())
        return;
    const Faults &f = m_in.faults;
    // Split output goes one piece per turn so the pieces reach the peer as separate reads.
    do {
        const Chunk chunk = m_pending.front();
        m_pending.pop_front();
        m_client->write(chunk.bytes);
        if (chunk.endsFrame)
            emit frameWritten(chunk.frame);
        // dropAfter counts whole frames. With 5, the fifth frame's last piece is written, then
        // closeClient flushes it and clears whatever is still queued.
        if (chunk.endsFrame && f.dropAfter > 0 && ++m_framesSent >= f.dropAfter) {
            closeClient();
            return;
        }
    } while (!f.split && !m_pending.empty());
    m_client->flush();
    if (!m_pending.empty())
        m_writer.start(f.split ? 1 : 0);
}

void RigServer::answerDiscovery()
{
    while (m_discovery->hasPendingDatagrams()) {
        // Datagrams are read up to kMaxDatagram bytes. Only one that equals the request exactly
        // gets an answer.
        const QNetworkDatagram d = m_discovery->receiveDatagram(kMaxDatagram);
        if (d.data() != kDiscoveryRequest)
            continue;
        const QByteArray answer = m_options.host.toString().toLatin1() + ",ACCF23000000,HF-LPB100";
        // The answer goes to the sender's address, but on the configured discovery port rather
        // than the sender's source port.
        m_discovery->writeDatagram(answer, d.senderAddress(), m_options.discoveryPort);
        if (m_options.verbose)
            std::fprintf(stderr, "discovery from %s\n", qPrintable(d.senderAddress().toString()));
    }
}

void RigServer::trace(const char *direction, protocol::ByteView frame) const
{
    if (!m_options.verbose)
        return;
    QByteArray hex
        = QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
              .toHex(' ')
              .toUpper();
    // Each line leads with the milliseconds since the first frame traced: the pace at the rig.
    static QElapsedTimer clock;
    // The clock is function-static, so it is shared by every RigServer in the process and starts
    // at the first frame any of them traces.
    if (!clock.isValid())
        clock.start();
    std::fprintf(stderr, "%8lld %s %s\n", static_cast<long long>(clock.elapsed()), direction,
        hex.constData());
}

} // namespace rig
