/*
 * Selects events for display by an EventFilter's criteria and writes a selection out as plain text
 * or CSV. matches applies each criterion that is set, one after another, and pick walks the events
 * from newest to oldest, so its result is newest first. With standing alarms, pick keeps only the
 * newest matching event for each alarm source. saveEvents chooses CSV by a ".csv" suffix and
 * writes the bytes through replaceFileContents.
 */
#include "event_filter.h"

#include "protocol/atomic_file.h"

#include <QStringList>

#include <algorithm>

namespace events {

namespace {

QString csvField(QString text)
{
    // A leading = + - or @ gets an apostrophe first, so a spreadsheet shows the field as text
    // instead of running it as a formula. Then a field holding a comma, a quote or a line break is
    // quoted with its quotes doubled: a"b becomes "a""b".
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front()))
        text.prepend('\'');
    if (text.contains(',') || text.contains('"') || text.contains('\n') || text.contains('\r'))
        return '"' + text.replace('"', QStringLiteral("\"\"")) + '"';
    return text;
}

} // namespace

bool EventFilter::matches(const Event &e) const
{
    if (kind && e.kind != *kind)
        return false;
    if (line && e.line != *line)
        return false;
    // An id criterion leaves out link and program events whatever their id.
    if (id && (e.isLink() || e.id != *id))
        return false;
    // With a standing set, only alarms whose source is in that set pass.
    if (standing && (e.severity != Severity::Alarm || !standing->count(e.alarmSource())))
        return false;
    return search.isEmpty() || e.text().contains(search, Qt::CaseInsensitive);
}

std::vector<Event> EventFilter::pick(const std::deque<Event> &all) const
{
    std::vector<Event> out;
    std::set<QString> sources; // with the standing alarms: the latest of each source alone
    // Walking backwards and inserting each source only after matches succeeds means that only
    // matching events claim a source, and the first one met, which is the newest, wins.
    std::copy_if(all.rbegin(), all.rend(), std::back_inserter(out), [&](const Event &e) {
        return matches(e) && (!standing || sources.insert(e.alarmSource()).second);
    });
    return out;
}

QByteArray eventsText(const std::vector<Event> &events)
{
    QByteArray out;
    for (const Event &e : events)
        out += e.text().toUtf8() + '\n';
    return out;
}

QByteArray eventsCsv(const std::vector<Event> &events)
{
    // Eight columns. Line and id are empty for the link and the program, and id is also empty for
    // a whole line; only name and words are escaped.
    QByteArray out = "time,severity,line,id,name,kind,words,count\n";
    for (const Event &e : events) {
        const QStringList fields {e.time.toString(Qt::ISODateWithMs), severityName(e.severity),
            e.isLink() ? QString() : QString::number(e.line),
            e.isLink() || e.id < 0 ? QString() : QString::number(e.id), csvField(e.name),
            kindName(e.kind), csvField(e.words), QString::number(e.count)};
        out += fields.join(',').toUtf8() + '\n';
    }
    return out;
}

bool saveEvents(const QString &path, const std::vector<Event> &events, QString *why)
{
    // The suffix test ignores case, so "log.CSV" is also written as CSV; every other name gets one
    // text() line per event.
    const QByteArray bytes = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        ? eventsCsv(events)
        : eventsText(events);
    const auto *data = reinterpret_cast<const protocol::Byte *>(bytes.constData());
    return protocol::replaceFileContents(path, {data, std::size_t(bytes.size())}, why);
}

} // namespace events
