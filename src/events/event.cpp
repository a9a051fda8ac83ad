/*
 * Converts event kinds and severities to and from the names the log file uses, and turns an Event
 * into a display line, a JSON object and back. kindName and severityName index fixed name tables
 * by the enum's value, and the *FromName functions search those same tables, so each table's order
 * must follow its enum. fromJson checks every field before returning, so an object that parses but
 * holds an unknown name or an out-of-range number gives nothing.
 */
#include "event.h"

#include <array>

namespace events {

namespace {

// One name per Kind, in enum order, so a kind's name sits at index int(kind); BadRom is written
// "rom".
constexpr std::array<const char *, kKinds> kKindNames {"link", "presence", "temperature", "limit",
    "clip", "rom", "group", "name", "mute", "firmware", "copy", "file", "factory", "remote"};
constexpr std::array<const char *, 3> kSeverityNames {"info", "warning", "alarm"};

// A linear, case-sensitive search: the index of the first equal name becomes the enum value, so
// "alarm" gives Severity(2), which is Alarm; an unknown or empty name gives nullopt.
template<class Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char *, N> &names, const QString &name)
{
    for (std::size_t i = 0; i < N; ++i)
        if (name == QLatin1String(names[i]))
            return Enum(i);
    return std::nullopt;
}

constexpr int kMaxLine = 4, kMaxId = 12;

} // namespace

QString kindName(Kind kind)
{
    // No range check: kind must be one of the enumerators, or the index runs past the table.
    return QLatin1String(kKindNames[std::size_t(kind)]);
}

std::optional<Kind> kindFromName(const QString &name)
{
    return fromName<Kind>(kKindNames, name);
}

QString severityName(Severity severity)
{
    return QLatin1String(kSeverityNames[std::size_t(severity)]);
}

std::optional<Severity> severityFromName(const QString &name)
{
    return fromName<Severity>(kSeverityNames, name);
}

QString Event::cabinetText() const
{
    if (isLink())
        return kind == Kind::Link ? QStringLiteral("link") : QStringLiteral("-");
    if (id < 0)
        return QStringLiteral("line %1").arg(line);
    const QString where = QStringLiteral("%1/%2").arg(line).arg(id);
    return name.isEmpty() ? where : where + ' ' + name;
}

QString Event::alarmSource() const
{
    return cabinetText() + QLatin1Char('/') + kindName(kind);
}

QString Event::wordsText() const
{
    // Count 1 gives "words (1 further change)" and count 2 gives "words (2 further changes)".
    if (count == 0)
        return words;
    return QStringLiteral("%1 (%2 further change%3)")
        .arg(words)
        .arg(count)
        .arg(count == 1 ? "" : "s");
}

QString timeText(const QDateTime &time)
{
    // A time with its offset from UTC prints it ("+01:00", "Z" at UTC); a local time would not.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QDateTime timeFromText(const QString &text)
{
    // Older files hold local times without an offset; the window shows every time as local.
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // An invalid time is returned as it is, so the caller can test isValid.
    return t.isValid() ? t.toLocalTime() : t;
}

QString Event::text() const
{
    // Unlike the file, this line shows the time to the second and without its offset.
    return QStringLiteral("%1 %2 %3 %4: %5")
        .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), severityName(severity),
            cabinetText(), kindName(kind), wordsText());
}

QJsonObject Event::toJson() const
{
    QJsonObject o {{"seq", seq}, {"time", timeText(time)}, {"kind", kindName(kind)},
        {"severity", severityName(severity)}, {"words", words}};
    // The cabinet field is JSON null for the program, the string "link" for the link, {line} for a
    // whole line, and {line, id, name} for one cabinet; fromJson reads back each of these forms.
    if (isLink())
        o["cabinet"] = kind == Kind::Link ? QJsonValue(QStringLiteral("link")) : QJsonValue();
    else if (id < 0)
        o["cabinet"] = QJsonObject {{"line", line}};
    else
        o["cabinet"] = QJsonObject {{"line", line}, {"id", id}, {"name", name}};
    if (count > 0)
        o["count"] = count;
    if (!centre.isEmpty())
        o["centre"] = centre;
    return o;
}

std::optional<Event> Event::fromJson(const QJsonObject &o)
{
    Event e;
    const auto kind = kindFromName(o["kind"].toString());
    const auto severity = severityFromName(o["severity"].toString());
    e.time = timeFromText(o["time"].toString());
    // Only kind, severity, time, seq and words are required; count and centre fall back to 0 and
    // empty.
    if (!kind || !severity || !e.time.isValid() || !o["seq"].isDouble() || !o["words"].isString())
        return std::nullopt;
    e.kind = *kind;
    e.severity = *severity;
    e.seq = o["seq"].toInt();
    e.words = o["words"].toString();
    e.count = o["count"].toInt(0);
    e.centre = o["centre"].toString();
    // toInt gives its default for a value that is not an integer, so a seq of 2.5 becomes 0 and is
    // refused here.
    if (e.seq < 1 || e.count < 0)
        return std::nullopt;
    const QJsonValue cabinet = o["cabinet"];
    if (cabinet.isNull() || (cabinet.isString() && cabinet.toString() == QLatin1String("link")))
        return e;
    const QJsonObject c = cabinet.toObject();
    e.line = c["line"].toInt(-1);
    // Without "id" the event is for the whole line (-1); an "id" that is present but not an
    // integer becomes -2 and is refused by the range test.
    e.id = c.contains("id") ? c["id"].toInt(-2) : -1;
    e.name = c["name"].toString();
    if (e.line < 1 || e.line > kMaxLine || e.id < -1 || e.id > kMaxId)
        return std::nullopt;
    return e;
}

} // namespace events
