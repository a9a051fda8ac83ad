#pragma once

#include "event.h"

#include <QObject>

#include <deque>

namespace events {

// The events of this run, oldest first. Each is numbered as it is recorded; a folded change
// (a lamp that keeps switching) raises the count of the event it belongs to.
class EventLog : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The latest events kept in memory (the log file keeps them all), so that a long run
    // neither grows without end nor slows the window that lists them.
    static constexpr std::size_t kDefaultCapacity = 5000;
    void setCapacity(std::size_t events);

    // Numbers the event, keeps it and announces it; returns its index among all events of
    // the run.
    std::size_t record(Event e);
    // One more change folded into the event at `index`; nothing when it is no longer kept.
    void fold(std::size_t index);
    // Oldest first.
    const std::deque<Event> &events() const { return m_events; }

signals:
    void recorded(const events::Event &e);
    // The event's count changed.
    void updated(const events::Event &e);

private:
    void dropOldest();

    std::deque<Event> m_events;
    std::size_t m_dropped = 0; // events of the run no longer kept
    std::size_t m_capacity = kDefaultCapacity;
};

} // namespace events
