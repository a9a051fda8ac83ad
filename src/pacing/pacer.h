#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>

namespace pacing {

// Keeps the frames of one stream at least `intervalMs` apart where they leave the program,
// without blocking the window. A frame is frozen when it is requested: nothing that changes
// afterwards (an echo decoded meanwhile) changes what goes out. Each block (key) holds at most
// one pending frame: a newer request for the block replaces it, so a drag sends its latest
// value. Pending frames of different blocks go out one per interval, in the order their
// blocks were first requested; none is ever dropped. The interval is timed from the end of
// each write, so the writer should hand the frame to the network before it returns.
class Pacer : public QObject
{
    Q_OBJECT
public:
    using Write = std::function<void(int key, const QByteArray &frame)>;
    Pacer(int intervalMs, Write write, QObject *parent = nullptr);
    // Holds `frame` as the pending frame of `key`; it goes out at once when the interval has
    // passed and nothing else waits.
    void request(int key, const QByteArray &frame);
    bool pending() const { return !m_queue.empty(); }
    bool pending(int key) const;
    int intervalMs() const { return m_interval; }

private:
    void fire();
    int m_interval;
    Write m_write;
    QTimer m_timer;
    QElapsedTimer m_since;
    std::deque<std::pair<int, QByteArray>> m_queue; // one entry per key, oldest first
};

} // namespace pacing
