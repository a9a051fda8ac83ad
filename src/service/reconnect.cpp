/*
 * Keeps one control centre reconnecting. retry connects unless a link is still active.
 * linkChanged, run on each link state change, either retries once a pending old link has ended, or
 * after a loss or failure counts it and hands the backoff to the Wait function, which later calls
 * retry. stop sets a flag that halts both.
 */
#include "reconnect.h"

#include "centre/control_centre.h"

#include <algorithm>

namespace service {

int Reconnect::delaySeconds(int failures)
{
    // 1, 2, 4 ... doubling up to the bound (and never shifting past an int's bits).
    return failures >= 7 ? kMaxDelaySeconds
                         : std::min(kMaxDelaySeconds, 1 << std::max(0, failures - 1));
}

Reconnect::Reconnect(
    centre::ControlCentre &centre, protocol::Endpoint at, Wait wait, QObject *parent)
    : QObject(parent)
    , m_centre(centre)
    , m_at(std::move(at))
    , m_wait(std::move(wait))
{
    // Without a caller's Wait, the object's own single-shot timer calls retry.
    if (!m_wait) {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Reconnect::retry);
        m_wait = [this](int ms) { m_timer.start(ms); };
    }
    connect(&m_centre, &centre::ControlCentre::linkStateChanged, this, &Reconnect::linkChanged);
}

Reconnect::~Reconnect() = default;

void Reconnect::start()
{
    m_stopped = false;
    retry();
}

void Reconnect::retry()
{
    if (m_stopped)
        return;
    // A link that is still active is left to end first; linkChanged then calls retry.
    m_pending = m_centre.link().isActive();
    if (!m_pending)
        m_centre.connectTo(m_at.host, m_at.port);
}

void Reconnect::stop()
{
    m_stopped = true;
    m_timer.stop();
    m_centre.disconnectLink();
}

void Reconnect::linkChanged()
{
    const centre::LinkState state = m_centre.linkState();
    if (state == centre::LinkState::Up)
        m_failures = 0;
    if (m_pending && !m_centre.link().isActive()) {
        retry();
        return;
    }
    if (m_stopped || (state != centre::LinkState::Lost && state != centre::LinkState::Failed))
        return;
    ++m_failures;
    const int seconds = delaySeconds(m_failures);
    m_centre.watcher().note(events::Kind::Link, events::Severity::Warning,
        QStringLiteral("reconnecting to %1 in %2 s").arg(m_at.text()).arg(seconds));
    m_wait(seconds * 1000);
}

} // namespace service
