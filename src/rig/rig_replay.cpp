/*
 * Sends a capture's received frames to one TCP client at a time. The constructor keeps only those
 * records. acceptClient restarts playback from the first frame for each accepted client. playDue
 * sends each frame whose time has come, then arms the single-shot timer for the next one.
 */
#include "rig_replay.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace rig {

ReplayServer::ReplayServer(std::vector<traffic::Record> capture, QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    for (traffic::Record &r : capture)
        if (r.direction == traffic::Direction::Received)
            m_frames.push_back(std::move(r));
    m_next.setSingleShot(true);
    m_next.setTimerType(Qt::PreciseTimer);
    connect(&m_next, &QTimer::timeout, this, &ReplayServer::playDue);
    connect(m_server, &QTcpServer::newConnection, this, &ReplayServer::acceptClient);
}

bool ReplayServer::start(const QHostAddress &host, quint16 port, QString *error)
{
    if (m_server->listen(host, port))
        return true;
    if (error)
        *error = m_server->errorString();
    return false;
}

quint16 ReplayServer::port() const
{
    return m_server->serverPort();
}

void ReplayServer::acceptClient()
{
    while (QTcpSocket *s = m_server->nextPendingConnection()) {
        if (m_client) { // one client at a time, as the control centre accepts
            s->abort();
            s->deleteLater();
            continue;
        }
        m_client = s;
        // Incoming bytes are drained and dropped, so the client's writes never pile up unread.
        connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_next.stop();
            s->deleteLater();
        });
        m_played = 0;
        m_clock.start();
        playDue();
    }
}

void ReplayServer::playDue()
{
    if (!m_client)
        return;
    // Offsets count from the first kept record. For example, records at 5000 ms and 5200 ms send
    // the first at once and the second 200 ms after the client connected.
    const qint64 origin = m_frames.empty() ? 0 : m_frames.front().ms;
    while (m_played < m_frames.size()) {
        const traffic::Record &r = m_frames[m_played];
        const qint64 wait = (r.ms - origin) - m_clock.elapsed();
        if (wait > 0) {
            // QTimer takes an int, so a wait is capped at 2^30 ms. When the timer fires, playDue
            // recomputes what is left to wait.
            m_next.start(int(std::min<qint64>(wait, 1 << 30)));
            return;
        }
        m_client->write(r.bytes);
        m_client->flush();
        ++m_played;
    }
    emit finished();
}

} // namespace rig
