#pragma once

#include "cabinet_reader.h"
#include "show/show_engine.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace centre {

class ControlCentre;

// One delay step of a cabinet, in milliseconds.
inline constexpr double kDelayStepMs = 0.0208;

// The delay a tower needs so that it sounds when the main system's sound arrives there, plus
// an offset that lets the main system arrive first.
struct DelayFigures
{
    double distanceM = 0, temperatureC = 20, offsetMs = 0;
    double speed = 0; // m/s at the temperature
    double neededMs = 0; // the travel time plus the offset
    int steps = 0; // neededMs in whole delay steps, rounded to the nearest
    QString fault; // why it cannot be sent; empty when it can
    bool ok() const { return fault.isEmpty(); }
    // The delay as it is sent.
    double ms() const { return steps * kDelayStepMs; }
};

// The figures for a distance (m), an air temperature (degC) and an offset (ms, >= 0), the
// speed of sound as the prediction has it. A delay beyond the largest the cabinets take is
// refused, naming the distance that needs it.
DelayFigures delayFigures(double distanceM, double temperatureC, double offsetMs);
// "174.8 ms (8405 steps) at 343.2 m/s", or the fault.
QString figuresText(const DelayFigures &figures);

// A group of cabinets on one line of the centre.
struct GroupOnLine
{
    int line = 1, group = 1;
    bool operator==(const GroupOnLine &) const = default;
};

// The groups of a centre that have cabinets answering, by line and group.
std::vector<GroupOnLine> delayGroups(const ControlCentre &centre);
// The answering cabinets of a group, by slot.
std::vector<int> groupMembers(const ControlCentre &centre, const GroupOnLine &group);
// "Line 1, group A: 4 cabinets".
QString groupOnLineText(const ControlCentre &centre, const GroupOnLine &group);

// What the read-back found at one member of a group the delay went to.
struct DelayMemberOutcome
{
    enum Status { Verified, Differs, NoAnswer } status = NoAnswer;
    int line = 1, id = 0;
    int heldSteps = 0; // as its recall answered (Differs, Verified)
    // "1/2: verified, 8405 steps (174.8 ms)", "1/3: holds 0 steps (0.0 ms), not 8405".
    QString text(int steps) const;
};

// Sends one delay to chosen groups of a centre, through the centre's group edit (the stored
// group settings, the history and the editor follow), then reads every member of those
// groups back by recall: only a member whose answer holds the delay is verified.
class DelayHelper : public QObject
{
    Q_OBJECT
public:
    explicit DelayHelper(ControlCentre &centre, QObject *parent = nullptr);
    ~DelayHelper() override;

    ControlCentre &centre() const { return m_centre; }

    bool busy() const { return m_busy; }
    // Sends `steps` to `groups` and reads their members back; false with the reason in `why`
    // when it cannot start.
    bool send(const std::vector<GroupOnLine> &groups, int steps, QString *why = nullptr);
    int steps() const { return m_steps; }
    const std::vector<DelayMemberOutcome> &outcomes() const { return m_outcomes; }
    // Every member read back holds the delay.
    bool verified() const;
    // "4 of 5 verified; 1/3 holds 0 steps (0.0 ms), not 8405".
    QString summary() const;

signals:
    void finished();

private:
    void readBack(const std::vector<show::CabinetReading> &readings);

    ControlCentre &m_centre;
    QPointer<CabinetRead> m_read; // the members' read-back, in the centre's reader
    bool m_busy = false;
    int m_steps = 0;
    std::vector<GroupOnLine> m_groups;
    std::vector<show::CabinetRef> m_members;
    std::vector<DelayMemberOutcome> m_outcomes;
};

} // namespace centre
