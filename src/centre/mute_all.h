#pragma once

#include "mute_confirmation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace centre {

class ControlCentre;
class Site;

// What Mute all (or Unmute all) found at one centre of the site.
struct MuteOutcome
{
    QString centre; // its name
    bool reached = false; // connected: its mutes went out
    int cabinets = 0; // the cabinets the mutes went to
    int confirmed = 0; // whose enumeration reply reports the mute asked for
    std::vector<MuteConfirmation::Cabinet> unchanged; // replied with the other mute
    std::vector<MuteConfirmation::Cabinet> silent; // did not reply
    std::map<std::pair<int, int>, QString> names; // of those two, by (line, ID), as laid out
    // All that the mutes went to confirmed it.
    bool complete() const { return reached && confirmed == cabinets; }
    // "23 of 24 muted; 2/5 Tower 3 did not mute", "not reached (not connected)".
    QString summary(bool mute) const;
    // The same after the centre's name: "Delay 1: 23 of 24 muted; 2/5 Tower 3 did not mute".
    QString text(bool mute) const;
};

// Mute all and Unmute all across a site. Every connected centre sends its mutes through its
// own mute action (its panel, history and log follow) and confirms them as any mute is
// confirmed (MuteConfirmation). The outcome per centre goes to that centre's event log and
// to `outcomes()`.
class MuteAll : public QObject
{
    Q_OBJECT
public:
    explicit MuteAll(Site &site, QObject *parent = nullptr);
    ~MuteAll() override;

    // "Mute all 96 cabinets: Main 48, Delay 1 24, Front fill 24?", with the centres that are
    // not connected named apart.
    QString question(bool mute) const;
    // Some centre of the site is connected: there is something to mute.
    bool anyConnected() const;
    // The time the mutes have to settle before the cabinets are asked to report.
    void setSettleMs(int ms) { m_settleMs = ms; }

    bool busy() const { return m_busy; }
    bool muting() const { return m_mute; }
    // Mutes (or unmutes) every centre; false while a run is under way.
    bool start(bool mute);
    const std::vector<MuteOutcome> &outcomes() const { return m_outcomes; }

signals:
    void finished();

private:
    void take(std::size_t index, const MuteConfirmation::Outcome &o);
    void note(std::size_t index);
    void end();

    Site &m_site;
    int m_settleMs = MuteConfirmation::kSettleMs;
    bool m_busy = false, m_mute = true;
    // Per centre, in the site's order: the centre and the confirmation of its mutes (none
    // when nothing was sent to it).
    std::vector<std::pair<QPointer<ControlCentre>, std::unique_ptr<MuteConfirmation>>> m_runs;
    int m_waiting = 0;
    std::vector<MuteOutcome> m_outcomes;
};

} // namespace centre
