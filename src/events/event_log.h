#pragma once

#include "event.h"

#include <QObject>

#include <vector>

namespace events {

// The events of this run, oldest first. Each is numbered as it is recorded; a folded change
// (a lamp that keeps switching) raises the count of the event it belongs to.
class EventLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Numbers the event, keeps it and announces it; returns its index.
    std::size_t record(Event e);
    // One more change folded into the event at `index`.
    void fold(std::size_t index);
    const std::vector<Event> &events() const { return m_events; }

signals:
    void recorded(const events::Event &e);
    // The event's count changed.
    void updated(const events::Event &e);

private:
    std::vector<Event> m_events;
};

} // namespace events
