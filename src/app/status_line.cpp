/*
 * Keeps the status line's texts: the file with its unsaved flag, the last action stamped by the
 * injected clock, and a list of standing alarms keyed by source. Raising an alarm whose key is
 * already in the list replaces that entry. The alarm shown is chosen by sorting a copy of the list
 * on weight, then on raise order.
 */
#include "status_line.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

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

void StatusLine::alarm(const QString &what, const QString &source, Weight weight)
{
    // An empty source makes the bare text the key, so a notice is replaced only by the same notice
    // text. The counter gives each raise a higher order, and standing() uses it to put the newest
    // of equal weight first.
    Alarm a {source.isEmpty() ? what : source,
        what + QLatin1Char(' ') + m_clock().toString(QStringLiteral("HH:mm:ss")), weight,
        ++m_raised};
    const auto same = std::find_if(m_alarms.begin(), m_alarms.end(),
        [&a](const Alarm &each) { return each.source == a.source; });
    if (same != m_alarms.end())
        *same = std::move(a);
    else
        m_alarms.push_back(std::move(a));
}

void StatusLine::clearAlarm(const QString &source)
{
    // An empty source clears nothing; notices go through clearAlarms or alarmSeen.
    if (!source.isEmpty())
        std::erase_if(m_alarms, [&source](const Alarm &a) { return a.source == source; });
}

void StatusLine::clearAlarms(Weight weight)
{
    std::erase_if(m_alarms, [weight](const Alarm &a) { return a.weight == weight; });
}

void StatusLine::alarmSeen()
{
    clearAlarms(Weight::Notice);
}

std::vector<StatusLine::Alarm> StatusLine::standing() const
{
    std::vector<Alarm> out = m_alarms;
    std::sort(out.begin(), out.end(), [](const Alarm &a, const Alarm &b) {
        // The sort is descending on the pair. A Link alarm raised first still comes before a
        // Cabinet alarm raised later. Of two Cabinet alarms, the one with the higher order comes
        // first.
        return std::pair(a.weight, a.order) > std::pair(b.weight, b.order);
    });
    return out;
}

std::set<QString> StatusLine::standingSources() const
{
    std::set<QString> out;
    for (const Alarm &a : m_alarms)
        out.insert(a.source);
    return out;
}

QString StatusLine::alarmText() const
{
    return m_alarms.empty() ? QString() : standing().front().text;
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
