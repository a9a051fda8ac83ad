/*
 * Turns one WebSocket text message into a RemoteCommand and holds the checks and unit conversions
 * that command reading shares. readJsonCommand parses the JSON, reads the common fields (id,
 * confirm, centre, type) through a Fields reader, hands the rest to readAction by type, and
 * finally refuses any field no reader took. Each field reader records only the first refusal, and
 * a refused message yields an error with no command, so the placeholder values the readers return
 * on failure never leave this file. The conversion functions map client units to wire values and
 * give none for a value off the grid.
 */
#include "remote_command.h"

#include "protocol/commands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>

namespace remote {

namespace {

// One delay step in milliseconds; delayStepsFromMs divides by it.
constexpr double kDelayStepMs = 0.0208;
constexpr qint64 kMaxId = (qint64(1) << 53) - 1; // every id a JavaScript number holds exactly

// Reads the fields of one message, each at most once, and remembers the first fault.
class Fields
{
public:
    // Holds a reference to the object, so the object must outlive the reader; readJsonCommand
    // keeps it in a local for the whole read.
    explicit Fields(const QJsonObject &object)
        : m_object(object)
    {
    }
    QString error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    // Keeps only the first reason: later faults of the same message never overwrite it, so the
    // client hears the earliest one.
    void refuse(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }

    // Only looks: unlike take it does not mark the key as read.
    bool has(const char *key) const { return m_object.contains(QLatin1String(key)); }
    // Marks the key as read even when it is absent, so refuseUnread sees every key some reader
    // asked for.
    QJsonValue take(const char *key)
    {
        m_read.insert(QString::fromLatin1(key));
        return m_object.value(QLatin1String(key));
    }
    // A missing optional field gives none without a refusal; a present field of any other JSON
    // type is refused even when optional.
    std::optional<double> number(const char *key, bool required = true)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            if (required)
                refuse(QStringLiteral("'%1' is missing").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!v.isDouble()) {
            refuse(QStringLiteral("'%1' must be a number").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toDouble();
    }
    // A whole number from `low` to `high`.
    std::optional<int> whole(const char *key, int low, int high, bool required = true)
    {
        const auto v = number(key, required);
        if (!v)
            return std::nullopt;
        // Fractions and values outside the bounds are refused, e.g. 2.5, or 12 for a cabinet of 0
        // to 11.
        if (*v != std::floor(*v) || *v < low || *v > high) {
            refuse(QStringLiteral("'%1' must be a whole number from %2 to %3")
                       .arg(QLatin1String(key))
                       .arg(low)
                       .arg(high));
            return std::nullopt;
        }
        return int(*v);
    }
    std::optional<QString> text(const char *key, bool required = true)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            if (required)
                refuse(QStringLiteral("'%1' is missing").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!v.isString()) {
            refuse(QStringLiteral("'%1' must be a string").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toString();
    }
    std::optional<bool> flag(const char *key, bool required = true)
    {
        const QJsonValue v = take(key);
        if (v.isUndefined()) {
            if (required)
                refuse(QStringLiteral("'%1' is missing").arg(QLatin1String(key)));
            return std::nullopt;
        }
        if (!v.isBool()) {
            refuse(QStringLiteral("'%1' must be true or false").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return v.toBool();
    }
    // A value in the client's units turned into the wire's by `convert`; `range` names the
    // accepted values in the refusal.
    template<class Convert>
    std::optional<int> converted(
        const char *key, Convert convert, const char *range, bool required = true)
    {
        const auto v = number(key, required);
        if (!v)
            return std::nullopt;
        // convert gives none for a value off the grid; that becomes the refusal, and the none is
        // also passed on to the caller.
        const auto wire = convert(*v);
        if (!wire)
            refuse(QStringLiteral("'%1' must be %2").arg(QLatin1String(key), QLatin1String(range)));
        return wire;
    }
    // Returns 1 as a placeholder when the letter is missing or not one of the lines; the refusal
    // then discards the whole command.
    int line()
    {
        const auto letter = text("line");
        if (!letter)
            return 1;
        const auto line = lineFromLetter(*letter);
        if (!line)
            refuse(QStringLiteral("'line' must be one of \"A\" to \"D\""));
        return line.value_or(1);
    }
    int group()
    {
        const auto letter = text("group");
        if (!letter)
            return 1;
        const auto group = groupFromLetter(*letter);
        if (!group)
            refuse(QStringLiteral("'group' must be one of \"A\" to \"O\""));
        return group.value_or(1);
    }
    // Any field the message holds that its type does not know.
    void refuseUnread()
    {
        for (auto it = m_object.begin(); it != m_object.end(); ++it)
            if (!m_read.contains(it.key())) {
                // Names only the first unread key, cut to 40 characters so the refusal stays short
                // however long the key is.
                refuse(QStringLiteral("unknown field '%1'").arg(it.key().left(40)));
                return;
            }
    }

private:
    const QJsonObject &m_object;
    QSet<QString> m_read;
    QString m_error;
};

// Reads the required 'topics' as a list of names and ORs their bits: ["lines","alarms"] gives
// TopicLines|TopicAlarms, 0x12. An empty list gives 0 without a refusal, and a repeated name only
// sets its bit again.
unsigned readTopics(Fields &fields)
{
    static const std::pair<const char *, Topic> names[]
        = {{"cabinets", TopicCabinets}, {"lines", TopicLines}, {"groups", TopicGroups},
            {"link", TopicLink}, {"alarms", TopicAlarms}, {"events", TopicEvents}};
    const QJsonValue v = fields.take("topics");
    if (!v.isArray()) {
        fields.refuse(QStringLiteral("'topics' must be a list of topic names"));
        return 0;
    }
    unsigned topics = 0;
    for (const QJsonValue item : v.toArray()) {
        const auto name = item.toString();
        const auto *found = std::find_if(std::begin(names), std::end(names),
            [&](const auto &n) { return name == QLatin1String(n.first); });
        // A non-string item is refused here too, whatever its toString gave.
        if (!item.isString() || found == std::end(names)) {
            fields.refuse(QStringLiteral("'topics' may hold \"cabinets\", \"lines\", "
                                         "\"groups\", \"link\", \"alarms\", \"events\""));
            return 0;
        }
        topics |= found->second;
    }
    return topics;
}

// A cabinet field makes a cabinet mute, its absence a line mute. 'mute' is required, so the true
// fallback only fills a command that is refused anyway.
Action readMute(Fields &fields)
{
    Mute mute;
    mute.line = fields.line();
    mute.cabinet = fields.whole("cabinet", 0, kCabinetsPerLine - 1, false);
    mute.muted = fields.flag("mute").value_or(true);
    return mute;
}

Action readEqBand(Fields &fields)
{
    GroupEqBand eq;
    eq.line = fields.line();
    eq.group = fields.group();
    // Bands are counted from 1 by clients and from 0 on the wire: band 3 becomes 2. The band is
    // required.
    eq.band = fields.whole("band", 1, protocol::kEqBands, true).value_or(1) - 1;
    if (const auto kind = fields.text("kind", false)) {
        eq.type = eqTypeFromName(*kind);
        if (!eq.type)
            fields.refuse(QStringLiteral("'kind' must be \"Peak\", \"Low\" or \"High\""));
    }
    eq.frequency = fields.whole("freq", protocol::kMinFrequency, protocol::kMaxFrequency, false);
    eq.gainIndex = fields.converted("db", eqGainIndexFromDb, "-12 to 12 in steps of 0.5", false);
    eq.qIndex = fields.converted("q", qIndexFromValue, "a Q of the table, 0.40 to 24.00", false);
    eq.bypass = fields.flag("bypass", false);
    // An eq that would change nothing is refused, checked only when every field it named was
    // valid.
    if (fields.ok() && !eq.type && !eq.frequency && !eq.gainIndex && !eq.qIndex && !eq.bypass)
        fields.refuse(QStringLiteral("an 'eq' names at least one of kind, freq, db, q, bypass"));
    return eq;
}

// Gives none only for an unknown type; field faults are recorded in fields while the action is
// still returned.
std::optional<Action> readAction(const QString &type, Fields &fields)
{
    if (type == QLatin1String("hello"))
        return Hello {fields.text("token").value_or(QString()).toLatin1()};
    // state reads no further fields, so any extra key is later refused as unknown.
    if (type == QLatin1String("state"))
        return StateRequest {};
    if (type == QLatin1String("subscribe"))
        return Subscribe {readTopics(fields)};
    if (type == QLatin1String("mute"))
        return readMute(fields);
    if (type == QLatin1String("gain")) {
        GroupGain gain {fields.line(), fields.group()};
        // The dB and ms values are required; 61 and 0 are placeholders for a message that is
        // refused.
        gain.gainStep
            = fields.converted("db", gainStepFromDb, "a whole number from -60 to 0").value_or(61);
        return gain;
    }
    if (type == QLatin1String("delay")) {
        GroupDelay delay {fields.line(), fields.group()};
        delay.delaySteps = fields.converted("ms", delayStepsFromMs, "from 0 to 312").value_or(0);
        return delay;
    }
    if (type == QLatin1String("eq"))
        return readEqBand(fields);
    if (type == QLatin1String("send_show")) {
        SendShow send {fields.text("name").value_or(QString())};
        // The name's rules are checked only once it was read as a string.
        if (fields.ok() && !showNameFault(send.name).isEmpty())
            fields.refuse(showNameFault(send.name));
        return send;
    }
    return std::nullopt;
}

} // namespace

ReadResult readJsonCommand(const QByteArray &message)
{
    ReadResult result;
    // The size is checked before parsing, so an oversized message is never parsed.
    if (message.size() > kMaxMessageBytes) {
        result.error = QStringLiteral("message too large: %1 bytes, at most %2")
                           .arg(message.size())
                           .arg(kMaxMessageBytes);
        return result;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(message, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("not JSON: %1 at byte %2")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    if (!doc.isObject()) {
        result.error = QStringLiteral("a message is one JSON object");
        return result;
    }
    const QJsonObject object = doc.object();
    Fields fields(object);
    RemoteCommand command;
    // The id is read first and put into the result as soon as it is valid, so a refusal of any
    // later field still names it: {"id":7,"type":"x"} is refused with id 7.
    if (fields.has("id")) {
        const auto id = fields.number("id");
        if (id && *id == std::floor(*id) && *id >= 0 && *id <= double(kMaxId))
            command.id = result.id = qint64(*id);
        else
            fields.refuse(QStringLiteral("'id' must be a whole number from 0 to 2^53-1"));
    }
    command.confirmed = fields.flag("confirm", false).value_or(false);
    command.centre = fields.text("centre", false);
    // A given centre must have 1 to kMaxCentreNameLength characters; an absent one leaves centre
    // unset.
    if (command.centre
        && (command.centre->isEmpty() || command.centre->size() > kMaxCentreNameLength))
        fields.refuse(QStringLiteral("'centre' must name a centre, at most %1 characters")
                          .arg(kMaxCentreNameLength));
    // The type is required; without it no action is read and the message is refused.
    const auto type = fields.text("type");
    if (type) {
        if (auto action = readAction(*type, fields))
            command.action = std::move(*action);
        else
            fields.refuse(QStringLiteral("unknown type '%1'").arg(type->left(40)));
    }
    // Must follow every reader, since it relies on the keys they took.
    fields.refuseUnread();
    if (!fields.ok()) {
        result.error = fields.error();
        return result;
    }
    result.command = std::move(command);
    return result;
}

// A confirmed command never needs more; otherwise only a line mute (no cabinet) or a show send
// does.
bool needsConfirmation(const RemoteCommand &command)
{
    if (command.confirmed)
        return false;
    if (const auto *mute = std::get_if<Mute>(&command.action))
        return !mute->cabinet.has_value();
    return std::holds_alternative<SendShow>(command.action);
}

QString showNameFault(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("the show's name is empty");
    if (name.size() > kMaxShowNameLength)
        return QStringLiteral("the show's name is longer than %1 characters")
            .arg(kMaxShowNameLength);
    // Any slash, backslash or control character is refused, which keeps the name a single entry of
    // the folder.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return QStringLiteral("a show's name is a file name of the show folder, not a path");
    // The leading-dot rule also refuses "." and "..".
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a show's name does not start with '.'");
    return {};
}

QString lineLetter(int line)
{
    // No range check: 1 gives "A", 4 gives "D".
    return QString(QChar(u'A' + line - 1));
}

namespace {
std::optional<int> fromLetter(const QString &letter, int count)
{
    // One character only; the offset is counted from upper-case A, so "C" gives 3 while "c" or
    // "AB" give none.
    if (letter.size() != 1)
        return std::nullopt;
    const int n = letter[0].unicode() - u'A' + 1;
    return n >= 1 && n <= count ? std::optional<int>(n) : std::nullopt;
}
} // namespace

std::optional<int> lineFromLetter(const QString &letter)
{
    return fromLetter(letter, kLines);
}

std::optional<int> groupFromLetter(const QString &letter)
{
    return fromLetter(letter, kGroups);
}

std::optional<int> gainStepFromDb(double db)
{
    // Whole dB only, from gainStepDb(1) up to 0; the negated test also refuses NaN. The dB is
    // shifted up by kMaxGainStep, so 0 dB gives kMaxGainStep and -6 dB the step six below it.
    if (!(db >= protocol::gainStepDb(1) && db <= 0) || db != std::floor(db))
        return std::nullopt;
    return int(db) + protocol::kMaxGainStep;
}

std::optional<int> delayStepsFromMs(double ms)
{
    // Rounded to the nearest step: 10 ms / 0.0208 = 480.77, so 481 steps. A negative ms or NaN is
    // refused.
    const double steps = std::round(ms / kDelayStepMs);
    if (!(ms >= 0 && steps <= protocol::kMaxDelaySteps))
        return std::nullopt;
    return int(steps);
}

std::optional<int> eqGainIndexFromDb(double db)
{
    // A half-dB grid: -12 dB gives 0, 0 dB gives 24, 1.5 dB gives 27; 1.25 dB gives 26.5 and is
    // refused.
    const double index = (db + 12) * 2;
    if (!(index >= 0 && index <= protocol::kMaxEqGainIndex) || index != std::floor(index))
        return std::nullopt;
    return int(index);
}

std::optional<int> qIndexFromValue(double q)
{
    // A Q matches a table entry within half a hundredth, so 0.4 matches an entry of 40; the first
    // match wins.
    const double hundredths = q * 100;
    for (int i = 0; i < protocol::kUserQCount; ++i)
        if (std::abs(protocol::kQHundredths[std::size_t(i)] - hundredths) < 0.5)
            return i;
    return std::nullopt;
}

std::optional<int> eqTypeFromName(const QString &name)
{
    static const char *const names[] = {"Peak", "Low", "High"};
    // Counted from 1: Peak 1, Low 2, High 3, as GroupEqBand::type holds them.
    for (int i = 0; i < 3; ++i)
        if (name == QLatin1String(names[i]))
            return i + 1;
    return std::nullopt;
}

} // namespace remote
