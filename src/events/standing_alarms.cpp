/*
 * Keeps one event per alarm source in a map. take() stores each alarm and erases the entry on any
 * other event from that source. standing() sorts the entries by seq, newest first.
 */
#include "standing_alarms.h"

#include <algorithm>

namespace events {

void StandingAlarms::take(const Event &e)
{
    if (e.severity == Severity::Alarm)
        m_alarms[e.alarmSource()] = e;
    else
        m_alarms.erase(e.alarmSource());
}

std::vector<Event> StandingAlarms::standing() const
{
    std::vector<Event> out;
    out.reserve(m_alarms.size());
    for (const auto &[source, e] : m_alarms)
        out.push_back(e);
    std::sort(out.begin(), out.end(), [](const Event &a, const Event &b) { return a.seq > b.seq; });
    return out;
}

} // namespace events
