/*
 * Wraps one TCP socket: bytes read on readyRead go to the frame assembler, which calls
 * receiveFrame for each whole frame, where it is copied into the inbox and handed to onFrame.
 * Callers note received() before a request and then call awaitFrame from that index, so replies
 * are looked for only among frames that came after it. Every wait is a string of short nested
 * event-loop turns. The first reason the socket went down is kept in m_lost until the next open
 * clears it.
 */
#include "cli_link.h"

#include "protocol/commands.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace cli {

Link::Link()
{
    m_assembler.addReceiver(this);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Link::readAll);
    // An error and a disconnect can both arrive for one loss; only the first reason is kept.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_lost.isEmpty())
            m_lost = m_socket.errorString();
    });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_lost.isEmpty())
            m_lost = QStringLiteral("the connection was closed by the peer");
    });
}

bool Link::open(const Endpoint &to, int timeoutMs, QString *error)
{
    m_lost.clear();
    m_socket.connectToHost(to.host, to.port);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&m_socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    connect(&m_socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // When the socket is already connected no connected signal will come, so the loop is skipped
    // rather than left to run until the timer fires.
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        loop.exec();
    if (isConnected())
        return true;
    *error = QStringLiteral("cannot connect to %1: %2")
                 .arg(to.text(), m_lost.isEmpty() ? QStringLiteral("no answer") : m_lost);
    // Aborting leaves the socket unconnected, ready for another open.
    m_socket.abort();
    return false;
}

bool Link::send(protocol::ByteView frame)
{
    if (!isConnected())
        return false;
    // Only queues the bytes; finish waits for them to leave.
    m_socket.write(reinterpret_cast<const char *>(frame.data()), qint64(frame.size()));
    if (onSent)
        onSent(frame);
    return true;
}

void Link::finish()
{
    waitUntil([this] { return m_socket.bytesToWrite() == 0; }, 5000);
    m_socket.disconnectFromHost();
}

void Link::receiveFrame(protocol::ByteView frame)
{
    // Copied, since the view need not outlive this call.
    m_inbox.emplace_back(frame.begin(), frame.end());
    if (onFrame)
        onFrame(frame);
}

void Link::readAll()
{
    const QByteArray bytes = m_socket.readAll();
    m_assembler.feed(
        {reinterpret_cast<const protocol::Byte *>(bytes.constData()), std::size_t(bytes.size())});
}

bool Link::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // Short turns of the event loop: every turn serves the socket and the timers, then
    // looks at the condition again.
    while (!done() && isConnected() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        connect(&m_socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        loop.exec();
    }
    // The condition is checked once more, so it can still count as met after the time ran out or
    // the link dropped.
    return done();
}

void Link::waitQuiet(int quietMs, int maxMs)
{
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    // Each growth of the inbox restarts the quiet clock: with quietMs 200, a frame at 150 ms moves
    // the end to 350 ms if nothing else comes, and maxMs caps the whole wait.
    std::size_t seen = m_inbox.size();
    waitUntil(
        [&] {
            if (m_inbox.size() != seen) {
                seen = m_inbox.size();
                quiet.restart();
            }
            return quiet.elapsed() >= quietMs || total.elapsed() >= maxMs;
        },
        maxMs);
}

std::optional<protocol::Bytes> Link::awaitFrame(
    std::size_t since, int command, int line, int id, int timeoutMs)
{
    std::size_t next = since;
    std::optional<protocol::Bytes> found;
    waitUntil(
        [&] {
            // `next` persists across turns, so each frame from `since` on is examined only once;
            // the first match wins.
            for (; next < m_inbox.size() && !found; ++next) {
                const protocol::Bytes &f = m_inbox[next];
                if (protocol::frameCommand(f) == command && protocol::frameLine(f) == line
                    && protocol::frameDevice(f) == id)
                    found = f;
            }
            return found.has_value();
        },
        timeoutMs);
    return found;
}

void Link::waitFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The cap is ms + 1 so that the elapsed-time condition, not the cap, normally ends the wait; a
    // dropped link ends it sooner.
    waitUntil([&] { return clock.elapsed() >= ms; }, ms + 1);
}

} // namespace cli
