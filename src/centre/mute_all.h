#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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
    std::vector<std::pair<int, int>> unchanged; // replied with the other mute (line, slot)
    std::vector<std::pair<int, int>> silent; // did not reply (line, slot)
    // All that the mutes went to confirmed it.
    bool complete() const { return reached && confirmed == cabinets; }
    // "23 of 24 muted; 2/5 did not mute", "not reached (not connected)".
    QString summary(bool mute) const;
    // The same after the centre's name: "Delay 1: 23 of 24 muted; 2/5 did not mute".
    QString text(bool mute) const;
};

// Mute all and Unmute all across a site. Every connected centre sends its mutes through its
// own mute action (its panel, history and log follow); mutes are not echoed, so once they had
// time to settle each centre asks its cabinets to report (the enumeration) and counts the
// mute state each reply gives. The outcome per centre goes to that centre's event log and
// to `outcomes()`.
class MuteAll : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 500, kAnswerMs = 3000;

    explicit MuteAll(Site &site, QObject *parent = nullptr);
    ~MuteAll() override;

    // "Mute all 96 cabinets: Main 48, Delay 1 24, Front fill 24?", with the centres that are
    // not connected named apart.
    QString question(bool mute) const;
    // Some centre of the site is connected: there is something to mute.
    bool anyConnected() const;
    // The time the mutes have to settle before the cabinets are asked to report (the cabinets
    // then have kAnswerMs to answer).
    void setSettleMs(int ms) { m_settle.setInterval(ms); }

    bool busy() const { return m_busy; }
    bool muting() const { return m_mute; }
    // Mutes (or unmutes) every centre; false while a run is under way.
    bool start(bool mute);
    const std::vector<MuteOutcome> &outcomes() const { return m_outcomes; }

signals:
    void finished();

private:
    struct Run
    {
        QPointer<ControlCentre> centre;
        std::vector<std::pair<int, int>> expected;
        std::vector<int> audioOn; // per expected cabinet as its reply gave it; -1: none yet
        QMetaObject::Connection listening;
    };
    void ask();
    void take(Run &run, int line, int slot);
    bool allAnswered() const;
    void finish();

    Site &m_site;
    bool m_busy = false, m_mute = true;
    std::vector<Run> m_runs; // one per centre, in the site's order
    std::vector<MuteOutcome> m_outcomes;
    QTimer m_settle, m_answer;
};

} // namespace centre
