#include "event_log.h"

namespace events {

std::size_t EventLog::record(Event e)
{
    e.seq = int(m_events.size()) + 1;
    m_events.push_back(std::move(e));
    emit recorded(m_events.back());
    return m_events.size() - 1;
}

void EventLog::fold(std::size_t index)
{
    if (index >= m_events.size())
        return;
    ++m_events[index].count;
    emit updated(m_events[index]);
}

} // namespace events
