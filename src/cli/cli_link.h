#pragma once

#include "protocol/endpoint.h"
#include "protocol/frame_assembler.h"

#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <vector>

namespace cli {

using protocol::Endpoint;
using protocol::parseEndpoint;

// The one TCP link of a command: reassembles what arrives and hands every valid frame to
// `onFrame`. The waits run the event loop, so replies, timers and other sockets are served
// while a command waits for an answer.
class Link : public QObject, private protocol::FrameReceiver
{
public:
    Link();

    // Connects within `timeoutMs`; false with a reason when the host cannot be reached.
    bool open(const Endpoint &to, int timeoutMs, QString *error);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Why the link went down, once it has.
    const QString &lostReason() const { return m_lost; }

    // Waits (at most 5 s) until every byte sent has left, then closes the link.
    void finish();

    // Sends one frame; false when the link is down.
    bool send(protocol::ByteView frame);

    // Runs the event loop until `done()` holds, the link drops or `timeoutMs` passed;
    // returns done().
    bool waitUntil(const std::function<bool()> &done, int timeoutMs);
    // Runs the event loop until no frame arrived for `quietMs`, at most `maxMs` in all.
    void waitQuiet(int quietMs, int maxMs);
    // Runs the event loop for `ms` (or until the link drops).
    void waitFor(int ms);

    // Every frame received so far, in order; `received()` before a request marks where its
    // replies start.
    std::size_t received() const { return m_inbox.size(); }
    const protocol::Bytes &frame(std::size_t index) const { return m_inbox[index]; }
    // Forgets the frames received so far (long-running commands).
    void clearInbox() { m_inbox.clear(); }
    // The first frame from `since` on with `command` from (line, id), waiting at most
    // `timeoutMs` for it.
    std::optional<protocol::Bytes> awaitFrame(
        std::size_t since, int command, int line, int id, int timeoutMs);

    std::function<void(protocol::ByteView)> onFrame;
    std::function<void(protocol::ByteView)> onSent;

private:
    void receiveFrame(protocol::ByteView frame) override;
    void readAll();

    QTcpSocket m_socket;
    protocol::FrameAssembler m_assembler;
    QString m_lost;
    std::vector<protocol::Bytes> m_inbox;
};

} // namespace cli
