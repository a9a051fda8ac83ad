#pragma once

#include "event.h"

#include <QFile>
#include <QString>

#include <deque>
#include <functional>
#include <vector>

namespace events {

class EventLog;

// The log on disk: one JSON object a line, appended by each run. Every line is flushed as it
// is written; alarms and the end of the run also sync it to the device. A file that would grow
// past kRotateBytes is renamed to "<path>.1" (the older ones move up to "<path>.4", the
// oldest goes) and a new one is begun. A line that cannot be written (a full disk) is kept with
// the later ones and tried again at the next event, oldest first; a line written in part is
// cut off again, so the file never holds half an event.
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
    // Writes the event as one line after those still kept; false when a line could not be
    // written whole (it and the later ones are kept).
    bool write(const Event &e);
    // Told when writing starts to fail (with the reason) and when it works again (reason
    // empty); not on every failed line. It may record events: they are written later.
    using Trouble = std::function<void(const QString &reason)>;
    void onTrouble(Trouble told) { m_told = std::move(told); }
    // Lines not yet written.
    std::size_t kept() const { return m_kept.size(); }
    void sync();
    // Writes every event the log records, and again whenever its count changes; with a
    // `centre`, each line names the control centre it gives (when it gives one).
    void attach(EventLog &log, std::function<QString()> centre = {});
    QString path() const { return m_path; }
    static QString rotatedPath(const QString &path, int n);

private:
    void rotate();
    // Writes the kept lines, oldest first; false with the reason at the first that fails.
    bool writeKept(QString *why);

    QString m_path;
    QFile m_file;
    std::deque<QByteArray> m_kept;
    Trouble m_told;
    bool m_failing = false;
    bool m_writing = false; // an event recorded while telling of trouble waits for the next
};

// The events of a log file in their order. A line that is not a whole event (a last line cut
// short by a crash, damage) is left out; a line with the number of an earlier event and a
// count is that event's later count and replaces it (the events of each control centre are
// numbered on their own).
std::vector<Event> readEventFile(const QString &path);
// The same from the file's bytes.
std::vector<Event> readEventLines(const QByteArray &bytes);

} // namespace events
