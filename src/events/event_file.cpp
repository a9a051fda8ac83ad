/*
 * Appends events to a JSON-lines log on disk and reads such logs back. write adds each event's
 * line to the queue in m_kept and then drains that queue through writeKept. writeKept rotates the
 * file before a line would take it past kRotateBytes, and it cuts a failed write back to the
 * file's old size. m_failing and m_told report only the changes between working and failing, while
 * m_writing stops events recorded during that report from re-entering write. Until open succeeds,
 * events only pile up in m_kept; readEventLines parses whole lines alone and lets a later counted
 * line replace an earlier one.
 */
#include "event_file.h"
#include "event_log.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace events {

EventFile::EventFile(QString path)
    : m_path(std::move(path))
{
}

EventFile::~EventFile()
{
    sync();
}

QString EventFile::rotatedPath(const QString &path, int n)
{
    return QStringLiteral("%1.%2").arg(path).arg(n);
}

bool EventFile::open(QString *why)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_file.setFileName(m_path);
    // Unbuffered: each write goes straight to the system, so flush and fsync see every line.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        if (why)
            *why = m_file.errorString();
        return false;
    }
    // A last line cut short by a crash stays a line of its own: the next event starts afresh.
    const qint64 size = m_file.size();
    if (size > 0) {
        QFile tail(m_path);
        char last = '\n';
        if (tail.open(QIODevice::ReadOnly) && tail.seek(size - 1))
            tail.getChar(&last);
        if (last != '\n') {
            m_file.write("\n", 1);
            m_file.flush();
        }
    }
    return true;
}

bool EventFile::write(const Event &e)
{
    m_kept.push_back(QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact) + '\n');
    // The line is queued even when it is not written now; while m_told is running (m_writing), it
    // waits for the next call.
    if (m_writing || !m_file.isOpen())
        return false;
    m_writing = true;
    QString why;
    const bool whole = writeKept(&why);
    // Syncing only happens when every queued line has gone out whole.
    if (whole && e.severity == Severity::Alarm)
        sync();
    // `changed` is set when the state flips. Failing before (m_failing true) and whole now means
    // writing has recovered, and `why` stays empty; fine before and not whole now means writing
    // has started to fail.
    const bool changed = whole == m_failing;
    m_failing = !whole;
    if (changed && m_told)
        m_told(why);
    // Events recorded by m_told were queued behind the rest; they are written now if writing
    // works.
    if (!m_failing)
        writeKept(&why); // what the telling recorded
    m_writing = false;
    return whole;
}

bool EventFile::writeKept(QString *why)
{
    while (!m_kept.empty()) {
        const QByteArray &line = m_kept.front();
        // Rotating only a non-empty file means a single line longer than kRotateBytes is still
        // written into a fresh file, instead of causing one rotation after another.
        if (m_file.size() > 0 && m_file.size() + line.size() > kRotateBytes)
            rotate();
        const qint64 before = m_file.size();
        // Errors from the file and from errno are cleared first, so a failure reported below
        // belongs to this write.
        m_file.unsetError();
        errno = 0;
        if (m_file.write(line) != line.size() || !m_file.flush()) {
            // A write cut short leaves the file's error unset: the system's reason is errno.
            const int error = errno;
            *why = m_file.error() != QFileDevice::NoError || error == 0
                ? m_file.errorString()
                : QString::fromLocal8Bit(std::strerror(error));
            m_file.resize(before); // no half line stays
            return false;
        }
        m_kept.pop_front();
    }
    return true;
}

void EventFile::sync()
{
    if (m_file.isOpen() && m_file.flush())
        ::fsync(m_file.handle());
}

void EventFile::rotate()
{
    // Synced and closed before renaming. With kKept 5, ".4" is deleted, ".3" to ".1" each move up
    // by one, the current file becomes ".1", and an empty file is reopened at the path.
    sync();
    m_file.close();
    QFile::remove(rotatedPath(m_path, kKept - 1));
    for (int n = kKept - 2; n >= 1; --n)
        QFile::rename(rotatedPath(m_path, n), rotatedPath(m_path, n + 1));
    QFile::rename(m_path, rotatedPath(m_path, 1));
    m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered);
}

void EventFile::attach(EventLog &log, std::function<QString()> centre)
{
    // `centre` is asked again for each event at write time. The event is copied so the log's own
    // event is left unchanged; with no `centre`, the event is written as it stands.
    const auto named = [this, centre = std::move(centre)](const Event &e) {
        if (!centre)
            return write(e);
        Event atCentre = e;
        atCentre.centre = centre();
        return write(atCentre);
    };
    // Both signals write a line, so a change of count becomes a new line carrying the same seq,
    // which readEventLines later folds into the earlier one.
    QObject::connect(&log, &EventLog::recorded, &log, named);
    QObject::connect(&log, &EventLog::updated, &log, named);
}

std::vector<Event> readEventFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return readEventLines(file.readAll());
}

std::vector<Event> readEventLines(const QByteArray &all)
{
    std::vector<Event> out;
    qsizetype start = 0;
    while (start < all.size()) {
        // Only text that ends in '\n' counts as a line; a tail without one is dropped.
        const qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            break; // cut short: never whole
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(all.mid(start, end - start), &error);
        start = end + 1;
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            continue;
        const std::optional<Event> e = Event::fromJson(doc.object());
        if (!e)
            continue;
        // The search runs newest first, for an event with the same seq from the same centre.
        auto earlier = std::find_if(out.rbegin(), out.rend(),
            [&](const Event &o) { return o.seq == e->seq && o.centre == e->centre; });
        // Only a line with a count replaces an earlier event; a count-0 line with a repeated seq
        // is added as a new event.
        if (e->count > 0 && earlier != out.rend())
            *earlier = *e;
        else
            out.push_back(*e);
    }
    return out;
}

} // namespace events
