#pragma once

#include "event.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace events {

// Which events the log window shows: of one kind, of one line (0: the link), of one cabinet
// ID, with the search text in their line of words, the alarms of the sources that stand
// (Event::alarmSource); any of these may be left open.
struct EventFilter
{
    std::optional<Kind> kind;
    std::optional<int> line, id;
    QString search;
    std::optional<std::set<QString>> standing;

    bool matches(const Event &e) const;
    // The events that match, newest first.
    std::vector<Event> pick(const std::deque<Event> &all) const;
};

// Events as text, one line each as the window shows them.
QByteArray eventsText(const std::vector<Event> &events);
// Events as CSV with a header row: time, severity, line, id, name, kind, words, count. A
// text field that a spreadsheet would take for a formula starts with an apostrophe.
QByteArray eventsCsv(const std::vector<Event> &events);

} // namespace events

namespace events {

// Writes the events to `path` through the atomic writer: CSV when the name ends in ".csv",
// text otherwise. False with the reason in `why` when the file could not be written; a file
// that was there stays as it was.
bool saveEvents(const QString &path, const std::vector<Event> &events, QString *why);

} // namespace events
