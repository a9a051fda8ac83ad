#pragma once

#include "net_client.h"
#include "protocol/frame_assembler.h"
#include "tapped_socket.h"

#include <QObject>
#include <QTcpSocket>

#include <array>
#include <vector>

// The one TCP link to the control centre: opens and closes it, reads at most 8192 bytes per
// turn of the event loop into the reassembly, and hands every valid frame to its receivers
// in the fixed order.
class ControlCentreLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReadChunk = 8192;
    static constexpr quint16 kDefaultPort = 5000;

    explicit ControlCentreLink(QObject *parent = nullptr);
    ~ControlCentreLink() override;

    // The receivers in dispatch order; a null receiver is skipped.
    enum Receiver { Centre, CentreFirmware, DeviceEditor, DeviceFirmware, kReceivers };
    void setReceiver(Receiver position, protocol::FrameReceiver *receiver);
    // Sends a request (a recall or a snapshot) to the cabinet it addresses; from then on that
    // cabinet's replies also go to `asker`, after the fixed receivers, until `forget(asker)`.
    void ask(protocol::ByteView request, protocol::FrameReceiver *asker);
    // Sends a request whose one reply (the first frame of the same command from the cabinet it
    // addresses) goes to `asker` alone: no fixed receiver sees it, so an editor or a copy
    // waiting on the same cabinet does not take another part's answer as its own.
    void askAlone(protocol::ByteView request, protocol::FrameReceiver *asker);
    void forget(protocol::FrameReceiver *asker);
    // From now on the replies of the cabinet at (line, device) also go to `asker`, as after
    // `ask`, without sending anything.
    void watch(int line, int device, protocol::FrameReceiver *asker);

    QTcpSocket *socket() { return &m_socket; }
    // Connects to host:port, or drops the link when it is active.
    void toggle(const QString &host, quint16 port);
    void disconnectLink();
    bool isActive() const { return m_socket.state() != QAbstractSocket::UnconnectedState; }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Sends raw bytes when connected.
    void send(protocol::ByteView bytes);

    // Reassembles and dispatches bytes as they came off the link (the socket's reads, and
    // drivers without a socket).
    void take(protocol::ByteView bytes);
    // Times how long a partial frame may wait for the rest; the steady clock unless a test
    // sets its own.
    void setClock(protocol::Clock clock) { m_assembler.setClock(std::move(clock)); }

    // Largest single read handled so far (for diagnostics and tests).
    qint64 largestRead() const { return m_largestRead; }

signals:
    void linkUp();
    void linkDown();
    void linkError(const QString &reason);
    void bytesHandled(int count);
    // Every write to the socket and every valid received frame, for the traffic log.
    void bytesSent(const QByteArray &bytes);
    void frameReceived(const QByteArray &frame);

private:
    void readChunk();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    // A second handle on the connected socket: it outlives the socket's own handle, so that
    // once the peer has ended the connection we can still tell a reset from an orderly close.
    void keepWatch();
    void dropWatch();
    bool peerReset() const;

    TappedSocket m_socket;
    protocol::FrameAssembler m_assembler;
    // Dispatch in the fixed order through one assembler receiver, then to the parts that asked
    // the replying cabinet.
    struct Route
    {
        int line, device;
        protocol::FrameReceiver *asker;
        bool operator==(const Route &) const = default;
    };
    struct Dispatch : protocol::FrameReceiver
    {
        ControlCentreLink *link = nullptr;
        std::array<protocol::FrameReceiver *, kReceivers> receivers {};
        std::vector<Route> routes;
        struct Claim
        {
            int line, device, command;
            protocol::FrameReceiver *asker;
        };
        std::vector<Claim> claims; // oldest first, one reply each
        void receiveFrame(protocol::ByteView frame) override;
    } m_dispatch;
    bool m_readScheduled = false;
    qint64 m_largestRead = 0;
    bool m_reportedDown = true;
    int m_watch = -1;
};
