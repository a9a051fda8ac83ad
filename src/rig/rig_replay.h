#pragma once

#include "traffic/traffic_log.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QTcpServer;
class QTcpSocket;

namespace rig {

// Plays a capture back to the program: when a client connects, the frames the program had
// received are sent to it again, in order, with their original spacing. What the client
// sends is read and ignored.
class ReplayServer : public QObject
{
    Q_OBJECT
public:
    ReplayServer(std::vector<traffic::Record> capture, QObject *parent = nullptr);

    bool start(const QHostAddress &host, quint16 port, QString *error = nullptr);
    quint16 port() const;
    int framesToPlay() const { return int(m_frames.size()); }

signals:
    void finished(); // every frame of the capture has been sent

private:
    void acceptClient();
    void playDue();

    std::vector<traffic::Record> m_frames; // the received frames only
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    QElapsedTimer m_clock;
    QTimer m_next;
    std::size_t m_played = 0;
};

} // namespace rig
