#pragma once

#include "protocol/clock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

namespace protocol {
struct CabinetReport;
}

namespace centre {

class ControlCentre;

// Mutes are never echoed: a mute sent is confirmed by the cabinet's mute state in an
// enumeration reply. Once the mutes settle (none sent for the settle time) one enumeration is
// asked; each mute's cabinets then end `confirmed` when every one reports the state sent,
// `differs` (which cabinets) when one reports another, `no answer` when one has not reported
// within kAnswerMs.
class MuteConfirmation : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 500;
    static constexpr int kAnswerMs = 3000;
    static constexpr int kTickMs = 50;

    struct Cabinet
    {
        int line = 1, id = 0;
        bool operator==(const Cabinet &) const = default;
    };
    struct Outcome
    {
        QString outcome; // "confirmed", "differs", "no answer"
        QString detail; // "muted", "1/4 sounds", "no enumeration reply from 2/1"
        std::vector<Cabinet> confirmed; // reported the state sent
        std::vector<Cabinet> other; // reported the other state
        std::vector<Cabinet> silent; // did not report
    };
    using Done = std::function<void(const Outcome &)>;

    // `ask` sends the enumeration request; the replies come in through take().
    MuteConfirmation(std::function<void()> ask, protocol::Clock clock = &protocol::steadyMs,
        QObject *parent = nullptr);
    // Asks `centre`'s cabinets while it is connected and hears the replies it took.
    explicit MuteConfirmation(ControlCentre &centre, protocol::Clock clock = &protocol::steadyMs,
        QObject *parent = nullptr);

    // The time no mute is sent before the cabinets are asked (kSettleMs unless set).
    void setSettleMs(int ms) { m_settleMs = ms; }
    // A mute was sent to `cabinets` (audioOn: 1 sound, 0 muted); `done` hears the outcome.
    void sent(std::vector<Cabinet> cabinets, int audioOn, Done done);
    // An enumeration reply came in.
    void take(const protocol::CabinetReport &reply);
    // Cabinet `id` of `line` reported its mute state (audioOn: 1 sound, 0 muted).
    void take(int line, int id, int audioOn);
    // Looks at the clock: asks once the mutes settled, ends what waited too long. The timer
    // calls it every kTickMs; tests call it after moving their clock.
    void tick();
    bool waiting() const { return !m_pending.empty(); }

private:
    struct Pending
    {
        std::vector<Cabinet> cabinets;
        std::vector<int> reported; // per cabinet: the state reported, -1 none yet
        int audioOn = 0;
        std::int64_t askedAt = -1; // -1: not asked yet
        Done done;
    };
    static Outcome outcomeOf(const Pending &p);

    std::function<void()> m_ask;
    protocol::Clock m_clock;
    int m_settleMs = kSettleMs;
    QTimer m_timer;
    std::int64_t m_lastSent = 0;
    std::vector<Pending> m_pending;
};

// "1/4, 2/0": the cabinets as the outcomes name them, each followed by `after`.
QString cabinetList(
    const std::vector<MuteConfirmation::Cabinet> &cabinets, const QString &after = {});

} // namespace centre
