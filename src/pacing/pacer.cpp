/*
 * Sends each key's latest frame through the write callback with at least one interval between
 * writes. request stores or replaces the key's queued frame and calls fire when the timer is idle.
 * fire writes the oldest frame once the interval since the last write has passed; otherwise it
 * arms the single-shot timer for the rest of the interval.
 */
#include "pacer.h"

#include <algorithm>

namespace pacing {

Pacer::Pacer(int intervalMs, Write write, QObject *parent)
    : QObject(parent)
    , m_interval(intervalMs)
    , m_write(std::move(write))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Pacer::fire);
}

bool Pacer::pending(int key) const
{
    return std::any_of(
        m_queue.begin(), m_queue.end(), [key](const auto &entry) { return entry.first == key; });
}

void Pacer::request(int key, const QByteArray &frame)
{
    const auto held = std::find_if(
        m_queue.begin(), m_queue.end(), [key](const auto &entry) { return entry.first == key; });
    if (held != m_queue.end())
        held->second = frame;
    else
        m_queue.emplace_back(key, frame);
    if (!m_timer.isActive())
        fire();
}

void Pacer::fire()
{
    if (m_queue.empty())
        return;
    // A timer may wake a little early; the spacing on the wire is never shorter.
    const qint64 elapsed = m_since.isValid() ? m_since.elapsed() : m_interval;
    if (elapsed < m_interval) {
        // For example, with an interval of 50 and 30 ms since the last write, the timer is set for
        // the remaining 20 ms.
        m_timer.start(int(m_interval - elapsed));
        return;
    }
    const auto [key, frame] = std::move(m_queue.front());
    m_queue.pop_front();
    m_write(key, frame);
    m_since.start();
    // With nothing left waiting, the timer stays off, so the next request calls fire directly.
    if (!m_queue.empty())
        m_timer.start(m_interval);
}

} // namespace pacing
