#pragma once

#include <QString>
#include <QTime>

#include <functional>

// The texts of the main window's status line: where the link goes, the panel file in use and
// whether the operator's own edits are unsaved, the last thing done and the latest alarm.
// Times come from the clock given, so that what the line says can be checked.
class StatusLine
{
public:
    using Clock = std::function<QTime()>;
    explicit StatusLine(Clock clock = &QTime::currentTime);

    void setAddress(const QString &address) { m_address = address; }
    void setFile(const QString &path, bool unsaved);
    // Something under way ("Connecting to 127.0.0.2:5000...") or done, stamped hh:mm.
    void doing(const QString &what) { m_action = what; }
    void done(const QString &what);
    // An alarm, stamped hh:mm:ss; it stays until the next one, or until what raised it
    // (`source`, when given) says it is over.
    void alarm(const QString &what, const QString &source = {});
    // What raised the alarm shown is over: the alarm goes.
    void clearAlarm(const QString &source);
    // The operator has seen the alarms (in the installation log).
    void alarmSeen() { m_alarm.clear(); }

    QString addressText() const;
    QString fileText() const;
    QString actionText() const { return m_action; }
    QString alarmText() const { return m_alarm; }

private:
    Clock m_clock;
    QString m_address, m_file, m_action, m_alarm, m_alarmSource;
    bool m_unsaved = false;
};
