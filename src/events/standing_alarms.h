#pragma once

#include "event.h"

#include <map>
#include <vector>

namespace events {

// The alarms that stand: of each source (Event::alarmSource), the latest event when it is an
// alarm; a later event of the same source that is no alarm ends it ("back", "link up",
// cooled down). Taken event by event, so that a long log costs nothing at each look.
class StandingAlarms
{
public:
    void take(const Event &e);
    // Newest first.
    std::vector<Event> standing() const;
    bool empty() const { return m_alarms.empty(); }

private:
    std::map<QString, Event> m_alarms; // by source
};

} // namespace events
