#pragma once

#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

// The texts of the main window's status line: where the link goes, the panel file in use and
// whether the operator's own edits are unsaved, the last thing done and the alarms that stand.
// Times come from the clock given, so that what the line says can be checked.
class StatusLine
{
public:
    using Clock = std::function<QTime()>;
    explicit StatusLine(Clock clock = &QTime::currentTime);

    // How heavy an alarm is: the heaviest standing one is shown, the newest of equals. A
    // notice (a file not saved, an update that ended short) goes once the operator has seen
    // the log; the others stand until what raised them is over.
    enum class Weight { Notice, Program, Cabinet, Link };
    struct Alarm
    {
        QString source, text; // text stamped hh:mm:ss
        Weight weight = Weight::Notice;
        std::uint64_t order = 0; // raised later: higher
    };

    void setAddress(const QString &address) { m_address = address; }
    void setFile(const QString &path, bool unsaved);
    // Something under way ("Connecting to 127.0.0.2:5000...") or done, stamped hh:mm.
    void doing(const QString &what) { m_action = what; }
    void done(const QString &what);
    // An alarm, stamped hh:mm:ss. With a `source` it stands until that source says it is
    // over (raised again, it takes the new text); without one it is a notice of its own.
    void alarm(const QString &what, const QString &source = {}, Weight weight = Weight::Notice);
    // What raised the alarm of `source` is over: it goes, and the next one shows.
    void clearAlarm(const QString &source);
    // Every alarm of `weight` goes (the link came up again: the cabinets are judged afresh).
    void clearAlarms(Weight weight);
    // The operator has seen the alarms (in the installation log): the notices go.
    void alarmSeen();

    QString addressText() const;
    QString fileText() const;
    QString actionText() const { return m_action; }
    // The heaviest standing alarm; empty when none stands.
    QString alarmText() const;
    // How many stand besides the one shown.
    int moreAlarms() const { return m_alarms.empty() ? 0 : int(m_alarms.size()) - 1; }
    int alarmCount() const { return int(m_alarms.size()); }
    // The standing alarms, heaviest first, the newest of equals first.
    std::vector<Alarm> standing() const;
    std::set<QString> standingSources() const;

private:
    Clock m_clock;
    QString m_address, m_file, m_action;
    std::vector<Alarm> m_alarms;
    std::uint64_t m_raised = 0;
    bool m_unsaved = false;
};
