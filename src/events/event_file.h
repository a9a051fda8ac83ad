#pragma once

#include "event.h"

#include <QFile>
#include <QString>

#include <vector>

namespace events {

class EventLog;

// The log on disk: one JSON object a line, appended by each run. Every line is flushed as it
// is written; alarms and the end of the run also sync it to the device. A file that would grow
// past kRotateBytes is renamed to "<path>.1" (the older ones move up to "<path>.4", the
// oldest goes) and a new one is begun.
class EventFile
{
public:
    static constexpr qint64 kRotateBytes = 1 << 20;
    static constexpr int kKept = 5; // the current file and four older ones

    explicit EventFile(QString path);
    ~EventFile();
    EventFile(const EventFile &) = delete;
    EventFile &operator=(const EventFile &) = delete;

    // Opens for appending (making the folder when needed); false with the reason in `why`.
    bool open(QString *why = nullptr);
    // Writes the event as one line; false when the line could not be written whole.
    bool write(const Event &e);
    void sync();
    // Writes every event the log records, and again whenever its count changes.
    void attach(EventLog &log);
    QString path() const { return m_path; }
    static QString rotatedPath(const QString &path, int n);

private:
    void rotate();

    QString m_path;
    QFile m_file;
};

// The events of a log file in their order. A line that is not a whole event (a last line cut
// short by a crash, damage) is left out; a line with the number of an earlier event and a
// count is that event's later count and replaces it.
std::vector<Event> readEventFile(const QString &path);

} // namespace events
