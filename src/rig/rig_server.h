#pragma once

#include "protocol/frame_assembler.h"
#include "rig_peer.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

class QTcpServer;
class QUdpSocket;

namespace rig {

struct RigOptions
{
    QHostAddress host {QStringLiteral("127.0.0.2")};
    quint16 port = 5000; // 0: any free port
    quint16 discoveryPort = 48899; // 0: no discovery responder
    int metersHz = 10;
    int restartDelayMs = 3000;
    bool verbose = false;
};

// The simulated installation on the network: one TCP client at a time, as the control
// centre accepts, and the UDP discovery responder.
class RigServer : public QObject, private protocol::FrameReceiver
{
    Q_OBJECT
public:
    RigServer(Installation installation, RigOptions options, QObject *parent = nullptr);
    ~RigServer() override;

    // Binds both sockets; false with a reason in `error` when either cannot be bound.
    bool start(QString *error = nullptr);
    quint16 port() const;
    quint16 discoveryPort() const;
    RigPeer &peer() { return m_peer; }
    Installation &installation() { return m_in; }
    bool hasClient() const { return m_client != nullptr; }

signals:
    void clientConnected();
    void clientDisconnected();
    // Every frame received, for tests and --verbose.
    void frameReceived(const QByteArray &frame);
    // Every frame written to the client (once its last piece is), for tests.
    void frameWritten(const QByteArray &frame);

private:
    void receiveFrame(protocol::ByteView frame) override;
    void acceptClient();
    void readClient();
    void dropClient();
    // Closes in order (the client sees the end of the stream), then drops the client once it
    // has closed too, or after kCloseWaitMs.
    void closeClient();
    static constexpr int kCloseWaitMs = 2000;
    void answerDiscovery();
    // Queues one outgoing frame, applying the fault flags.
    void output(const protocol::Bytes &frame);
    void flushOne();
    void trace(const char *direction, protocol::ByteView frame) const;

    Installation m_in;
    RigOptions m_options;
    RigPeer m_peer;
    protocol::FrameAssembler m_assembler;
    QTcpServer *m_server;
    QUdpSocket *m_discovery = nullptr;
    QPointer<QTcpSocket> m_client;
    struct Chunk
    {
        QByteArray bytes;
        bool endsFrame;
        QByteArray frame; // the whole frame, on its last piece
    };
    std::deque<Chunk> m_pending; // chunks still to write, in order
    QTimer m_writer; // paces split and delayed output
    int m_framesSent = 0;
    int m_snapshotsReceived = 0;
    bool m_closing = false;
};

} // namespace rig
