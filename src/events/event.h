#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace events {

// What an event is about; the names are those of the log file and the window's filter.
enum class Kind {
    Link,
    Presence,
    Temperature,
    Limit,
    Clip,
    BadRom,
    Group,
    Name,
    Mute,
    Firmware,
    Copy,
    File,
    Factory,
    Remote, // a remote client's action and its outcome
};
constexpr int kKinds = int(Kind::Remote) + 1;

enum class Severity { Info, Warning, Alarm };

QString kindName(Kind kind);
std::optional<Kind> kindFromName(const QString &name);
QString severityName(Severity severity);
std::optional<Severity> severityFromName(const QString &name);

// An event's time as the log file holds it: ISO 8601 with milliseconds and the offset from UTC
// ("2026-12-13T21:56:43.991+01:00").
QString timeText(const QDateTime &time);
// Such a time, or one without an offset (local time, as older files hold it), as local time;
// invalid when the text is no such time.
QDateTime timeFromText(const QString &text);

// One thing that happened to a cabinet, to the link or in the program. `line` 0 is no
// cabinet: the link (kind Link) or the program.
struct Event
{
    int seq = 0; // numbered by the log, from 1 in each run
    QDateTime time;
    int line = 0, id = 0; // id -1: the whole line
    QString name;
    Kind kind = Kind::Link;
    Severity severity = Severity::Info;
    QString words;
    int count = 0; // further changes folded into this event
    // The control centre it happened at, in a site of several; empty with one centre.
    QString centre;

    // No cabinet: the link itself, or something of the program (a file, the control centre).
    bool isLink() const { return line == 0; }
    // "link", "-" (the program), "line n" or "line/id name".
    QString cabinetText() const;
    // What an alarm is about, which a later event of the same ends: the cabinet (or the link,
    // or the program) and the kind ("3/1 Sub 3/presence", "link/link").
    QString alarmSource() const;
    // The words with the count of further changes, when there were any.
    QString wordsText() const;
    // One line: time, severity, cabinet, kind and words.
    QString text() const;

    QJsonObject toJson() const;
    // Nothing when a field is missing or out of range.
    static std::optional<Event> fromJson(const QJsonObject &o);
};

} // namespace events
