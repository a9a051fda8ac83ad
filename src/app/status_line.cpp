#include "status_line.h"

#include <QFileInfo>

StatusLine::StatusLine(Clock clock)
    : m_clock(std::move(clock))
{
}

void StatusLine::setFile(const QString &path, bool unsaved)
{
    m_file = path;
    m_unsaved = unsaved;
}

void StatusLine::done(const QString &what)
{
    m_action = what + QLatin1Char(' ') + m_clock().toString(QStringLiteral("HH:mm"));
}

void StatusLine::alarm(const QString &what, const QString &source)
{
    m_alarm = what + QLatin1Char(' ') + m_clock().toString(QStringLiteral("HH:mm:ss"));
    m_alarmSource = source;
}

void StatusLine::clearAlarm(const QString &source)
{
    if (!m_alarm.isEmpty() && !source.isEmpty() && source == m_alarmSource)
        m_alarm.clear();
}

QString StatusLine::addressText() const
{
    return m_address.isEmpty() ? QStringLiteral("not connected") : m_address;
}

QString StatusLine::fileText() const
{
    const QString name
        = m_file.isEmpty() ? QStringLiteral("no panel file") : QFileInfo(m_file).fileName();
    return m_unsaved ? name + QStringLiteral(" (unsaved)") : name;
}
