#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class CMeter;

// A window's level meters show a level only while one is coming: with the link down, or when
// no meter reply came for kQuietMs, they fall to their floor and look quiet until the next
// reply. The clock can be set (milliseconds), so that a test decides when time has passed.
class MeterLiveness : public QObject
{
public:
    using Clock = std::function<qint64()>;
    static constexpr int kQuietMs = 2000;

    // `toFloor` sets the meters and their limit lamps to nothing.
    MeterLiveness(std::vector<CMeter *> meters, std::function<void()> toFloor, QObject *parent);

    void setClock(Clock clock) { m_clock = std::move(clock); }
    // A meter reply came: the meters show it.
    void heard();
    // No level can come (the link is down, no cabinet): the meters fall now.
    void fall();
    bool live() const { return m_live; }
    // Looks at the clock: the meters fall when no reply came for kQuietMs. A timer calls it
    // every 250 ms while they are live; tests call it after moving their clock.
    void check();

private:
    std::vector<CMeter *> m_meters;
    std::function<void()> m_toFloor;
    Clock m_clock;
    qint64 m_lastHeard = 0;
    bool m_live = false;
    QTimer m_check;
};
