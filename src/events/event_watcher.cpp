/*
 * Keeps state for each cabinet, keyed by (line, id), and logs an event when that state changes.
 * Replies come in either as raw frames, which are handed with this object to takeReply, or already
 * decoded through enumerated and statusReported. Either way, each reply also counts as an answer
 * to the online check. The check needs three steps in order: onlineCheckAsked, then the answers,
 * then onlineCheckJudged. A cabinet that was present but did not answer in between is marked gone
 * and logs an alarm, and its next answer logs it back. A change reported by a reply is logged only
 * when an earlier value is known (-1 means unknown), so the first reply only records the value.
 */
#include "event_watcher.h"

#include "protocol/commands.h"

namespace events {

using namespace protocol;

namespace {

constexpr int kLines = 4, kMaxId = 12;

bool fits(int line, int id)
{
    return line >= 1 && line <= kLines && id >= 0 && id <= kMaxId;
}

QString muteWords(bool audioOn)
{
    return audioOn ? QStringLiteral("unmuted") : QStringLiteral("muted");
}

} // namespace

QString groupName(int group)
{
    // Group 1 gives "A" and 15 gives "O"; 0, negative values and 16 and up all give "none".
    if (group >= 1 && group <= 15)
        return QString(QChar('A' + group - 1));
    return QStringLiteral("none");
}

EventWatcher::EventWatcher(EventLog &log, Clock clock)
    : m_log(log)
    , m_clock(std::move(clock))
{
}

std::size_t EventWatcher::add(int line, int id, Kind kind, Severity severity, const QString &words)
{
    Event e;
    e.time = m_clock();
    e.line = line;
    e.id = id;
    e.name = line == 0 ? QString() : nameOf(line, id);
    e.kind = kind;
    e.severity = severity;
    e.words = words;
    return m_log.record(std::move(e));
}

QString EventWatcher::nameOf(int line, int id) const
{
    const auto it = m_cabinets.find({line, id});
    return it == m_cabinets.end() ? QString() : it->second.name;
}

void EventWatcher::linkUp(const QString &address)
{
    // Resets every field except the name to its default. Group and mute become unknown again, and
    // presence, heat and lamp state are cleared.
    for (auto &[key, c] : m_cabinets)
        c = Cabinet {c.name};
    add(0, 0, Kind::Link, Severity::Info, QStringLiteral("link up to %1").arg(address));
}

void EventWatcher::linkDown(const QString &address, const QString &reason, bool lost)
{
    const QString words = reason.isEmpty()
        ? QStringLiteral("link down from %1").arg(address)
        : QStringLiteral("link down from %1: %2").arg(address, reason);
    // Only a lost link is logged as an alarm.
    add(0, 0, Kind::Link, lost ? Severity::Alarm : Severity::Info, words);
}

void EventWatcher::frameReceived(ByteView frame)
{
    // Frames whose line or device falls outside the kept range are dropped before decoding.
    if (fits(frameLine(frame), frameDevice(frame)))
        takeReply(frame, *this);
}

void EventWatcher::answered(int line, int id)
{
    if (!fits(line, id))
        return;
    // cabinet() creates the entry the first time it is used, so any answer makes a cabinet known
    // and present.
    Cabinet &c = cabinet(line, id);
    c.present = true;
    c.answered = true;
    // Only a cabinet that onlineCheckJudged marked gone logs "back", and only once.
    if (c.gone) {
        c.gone = false;
        add(line, id, Kind::Presence, Severity::Info, QStringLiteral("back"));
    }
}

void EventWatcher::onlineCheckAsked()
{
    // Clears answered on every kept cabinet, including those already gone, so onlineCheckJudged
    // can tell which ones answered after this call.
    for (auto &[key, c] : m_cabinets)
        c.answered = false;
}

void EventWatcher::onlineCheckJudged()
{
    for (auto &[key, c] : m_cabinets) {
        // Skips cabinets that never answered, those that answered this round and those already
        // gone, so each disappearance logs one alarm until the cabinet answers again.
        if (!c.present || c.answered || c.gone)
            continue;
        c.gone = true;
        add(key.first, key.second, Kind::Presence, Severity::Alarm,
            QStringLiteral("gone: no answer to the online check"));
    }
}

std::vector<std::pair<int, int>> EventWatcher::present() const
{
    std::vector<std::pair<int, int>> out;
    for (const auto &[key, c] : m_cabinets)
        if (c.present && !c.gone)
            out.push_back(key);
    return out;
}

void EventWatcher::enumerated(const CabinetReport &r)
{
    if (!fits(r.line, r.id))
        return;
    // The report counts as an answer before its fields are compared, so a gone cabinet logs "back"
    // before any change the report carries.
    answered(r.line, r.id);
    Cabinet &c = cabinet(r.line, r.id);
    const QString name = r.name.trimmed();
    // An empty stored name counts as unknown, so the first report only records the name.
    if (!c.name.isEmpty() && name != c.name)
        add(r.line, r.id, Kind::Name, Severity::Info,
            QStringLiteral("renamed from \"%1\" to \"%2\" (reply)").arg(c.name, name));
    c.name = name;
    groupFromReply(r.line, r.id, r.group);
    const int audioOn = r.mute ? 1 : 0;
    if (c.audioOn >= 0 && audioOn != c.audioOn)
        add(r.line, r.id, Kind::Mute, Severity::Info, muteWords(audioOn) + " (reply)");
    c.audioOn = audioOn;
    // Logs only when the value goes from 0 to nonzero. A cleared fault logs nothing but resets the
    // state, so a later fault logs again.
    if (r.badRom != 0 && c.badRom == 0)
        add(r.line, r.id, Kind::BadRom, Severity::Alarm, QStringLiteral("bad ROM reported"));
    c.badRom = r.badRom;
}

void EventWatcher::statusReported(const StatusReply &r)
{
    if (!fits(r.line, r.deviceId))
        return;
    answered(r.line, r.deviceId);
    groupFromReply(r.line, r.deviceId, r.group);
    Cabinet &c = cabinet(r.line, r.deviceId);
    const int t = r.temperatureC();
    // Hysteresis example with the default 70 °C and kClearBelowC 5: a reading of 70 logs hot,
    // readings of 66 to 69 log nothing more, and a reading of 65 or below logs cool again.
    if (!c.hot && t >= m_hotC) {
        c.hot = true;
        add(r.line, r.deviceId, Kind::Temperature, Severity::Alarm,
            QStringLiteral("temperature %1 °C, at or over %2 °C").arg(t).arg(m_hotC));
    } else if (c.hot && t <= m_hotC - kClearBelowC) {
        c.hot = false;
        add(r.line, r.deviceId, Kind::Temperature, Severity::Info,
            QStringLiteral("temperature %1 °C, cool again").arg(t));
    }
    lamp(r.line, r.deviceId, LimitLamp, r.flag != 0);
    lamp(r.line, r.deviceId, ClipLamp, r.signal == 2);
}

// A lamp that turns on makes an event; further changes within the window only count in it.
void EventWatcher::lamp(int line, int id, Lamp which, bool on)
{
    // Example with the 10 s window. On at 0 s logs an event and starts the window. Off at 3 s and
    // on at 6 s each fold into that event's count. Off at 12 s is outside the window and logs
    // nothing. On at 15 s logs a new event and restarts the window.
    Cabinet &c = cabinet(line, id);
    const std::size_t w = std::size_t(which);
    if (c.lampOn[w] == on)
        return;
    c.lampOn[w] = on;
    const qint64 now = m_clock().toMSecsSinceEpoch();
    if (c.lampSince[w] && now - *c.lampSince[w] < kLampWindowMs) {
        // If the log has already dropped this event, fold does nothing and the change is lost.
        m_log.fold(c.lampEvent[w]);
        return;
    }
    if (!on)
        return;
    c.lampSince[w] = now;
    c.lampEvent[w] = which == LimitLamp
        ? add(line, id, Kind::Limit, Severity::Warning, QStringLiteral("limit lamp on"))
        : add(line, id, Kind::Clip, Severity::Warning, QStringLiteral("clip lamp on"));
}

void EventWatcher::groupFromReply(int line, int id, int group)
{
    Cabinet &c = cabinet(line, id);
    // An unknown group (-1) is only recorded, with no event.
    if (c.group >= 0 && group != c.group)
        add(line, id, Kind::Group, Severity::Info,
            QStringLiteral("group %1 to %2 (reply)").arg(groupName(c.group), groupName(group)));
    c.group = group;
}

void EventWatcher::operatorRenamed(int line, int id, const QString &name)
{
    if (!fits(line, id))
        return;
    Cabinet &c = cabinet(line, id);
    const QString before = c.name;
    c.name = name.trimmed();
    // The operator's rename always logs, even when the name is unchanged or was unknown.
    add(line, id, Kind::Name, Severity::Info,
        QStringLiteral("renamed from \"%1\" to \"%2\" (operator)").arg(before, c.name));
}

void EventWatcher::operatorGroup(int line, int id, int group)
{
    if (!fits(line, id))
        return;
    Cabinet &c = cabinet(line, id);
    add(line, id, Kind::Group, Severity::Info,
        QStringLiteral("group %1 to %2 (operator)")
            .arg(c.group < 0 ? QStringLiteral("?") : groupName(c.group), groupName(group)));
    c.group = group;
}

void EventWatcher::operatorMute(int line, int id, bool audioOn)
{
    if (!fits(line, id))
        return;
    cabinet(line, id).audioOn = audioOn ? 1 : 0;
    add(line, id, Kind::Mute, Severity::Info, muteWords(audioOn) + " (operator)");
}

void EventWatcher::operatorLineMute(int line, bool audioOn)
{
    if (line < 1 || line > kLines)
        return;
    // Only cabinets already kept on that line are updated. The event uses id -1 to name the whole
    // line.
    for (auto &[key, c] : m_cabinets)
        if (key.first == line)
            c.audioOn = audioOn ? 1 : 0;
    add(line, -1, Kind::Mute, Severity::Info,
        QStringLiteral("line %1 (operator)").arg(muteWords(audioOn)));
}

void EventWatcher::note(Kind kind, Severity severity, const QString &words, int line, int id)
{
    add(fits(line, id) ? line : 0, fits(line, id) ? id : 0, kind, severity, words);
}

} // namespace events
