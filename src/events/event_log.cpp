/*
 * Holds the latest events of the run in a deque and counts those dropped from its front, so a
 * run-wide index maps to the deque slot at index minus m_dropped.
 */
#include "event_log.h"

#include <algorithm>

namespace events {

void EventLog::setCapacity(std::size_t events)
{
    m_capacity = std::max<std::size_t>(1, events);
    dropOldest();
}

std::size_t EventLog::record(Event e)
{
    // With 3 dropped and 2 kept, the new event gets seq 6 and run index 5.
    e.seq = int(m_dropped + m_events.size()) + 1;
    m_events.push_back(std::move(e));
    const std::size_t index = m_dropped + m_events.size() - 1;
    dropOldest();
    // Capacity is at least 1, so after dropping, back() is still the new event.
    emit recorded(m_events.back());
    return index;
}

void EventLog::fold(std::size_t index)
{
    if (index < m_dropped || index - m_dropped >= m_events.size())
        return;
    Event &e = m_events[index - m_dropped];
    ++e.count;
    emit updated(e);
}

void EventLog::dropOldest()
{
    while (m_events.size() > m_capacity) {
        m_events.pop_front();
        ++m_dropped;
    }
}

} // namespace events
