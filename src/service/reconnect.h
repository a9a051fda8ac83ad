#pragma once

#include "protocol/endpoint.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace centre {
class ControlCentre;
}

namespace service {

// Keeps a control centre connected: connects it, and after a loss or a failed attempt tries
// again after 1, 2, 4 ... seconds, at most kMaxDelaySeconds; the first success starts the
// count again. Each attempt's outcome is in the centre's log (the link's own events), and each
// wait with the attempt it follows.
class Reconnect : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxDelaySeconds = 60;
    // The wait after the `failures`-th failure in a row (1 for the first).
    static int delaySeconds(int failures);

    // Waits `ms` and then calls retry(); the service's is a timer, a test's its own.
    using Wait = std::function<void(int ms)>;
    Reconnect(centre::ControlCentre &centre, protocol::Endpoint at, Wait wait = {},
        QObject *parent = nullptr);
    ~Reconnect() override;

    protocol::Endpoint endpoint() const { return m_at; }
    // Connects now.
    void start();
    // The wait is over: the next attempt.
    void retry();
    // Ends the link here and tries no more.
    void stop();
    int failures() const { return m_failures; }

private:
    void linkChanged();

    centre::ControlCentre &m_centre;
    protocol::Endpoint m_at;
    Wait m_wait;
    QTimer m_timer;
    int m_failures = 0;
    bool m_stopped = false;
    bool m_pending = false; // an attempt waits for the link's last end
};

} // namespace service
