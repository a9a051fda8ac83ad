/*
 * Turns one OSC datagram into a remote command with liblo, and builds outgoing OSC messages.
 * readOscDatagram checks the size and bundle form, has liblo parse the message, and converts its
 * arguments into a small variant list. It then strips an optional centre-name segment and walks
 * the address parts through actionAt, lineAction, groupAction and eqAction. Each step reads its
 * values through one Reading, which keeps only the first argument fault, and an address that no
 * step knows is reported before any argument fault.
 */
#include "osc_dispatch.h"

#include "protocol/commands.h"

#include <lo/lo.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace remote {

namespace {

// One argument as the dispatch reads it: numbers of any width as double, strings, T and F.
using Argument = std::variant<double, QString, bool>;

// Frees the liblo message when the owning Message goes out of scope, on every return path.
struct MessageDeleter
{
    void operator()(lo_message m) const { lo_message_free(m); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

// An argument's bytes as liblo holds them. liblo aligns arguments to 4 bytes only, so they
// are copied out, never read through its 8-byte-aligned union.
template<class T> T argumentValue(const lo_arg *argument)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const char *>(argument), sizeof value);
    return value;
}

// Any argument type outside this list refuses the whole message. Integers and floats all become
// double, so an int64 above 2^53 loses precision.
std::optional<std::vector<Argument>> argumentsOf(lo_message m)
{
    const char *types = lo_message_get_types(m);
    lo_arg **argv = lo_message_get_argv(m);
    const int argc = lo_message_get_argc(m);
    std::vector<Argument> arguments;
    for (int i = 0; i < argc; ++i) {
        const lo_arg *a = argv[i];
        switch (types[i]) {
        case LO_INT32:
            arguments.emplace_back(double(argumentValue<std::int32_t>(a)));
            break;
        case LO_INT64:
            arguments.emplace_back(double(argumentValue<std::int64_t>(a)));
            break;
        case LO_FLOAT:
            arguments.emplace_back(double(argumentValue<float>(a)));
            break;
        case LO_DOUBLE:
            arguments.emplace_back(argumentValue<double>(a));
            break;
        case LO_TRUE:
            arguments.emplace_back(true);
            break;
        case LO_FALSE:
            arguments.emplace_back(false);
            break;
        case LO_STRING:
        case LO_SYMBOL:
            arguments.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(a)));
            break;
        default:
            return std::nullopt;
        }
    }
    return arguments;
}

// Reads the arguments of one address; remembers the first fault.
class Reading
{
public:
    Reading(const QString &address, std::vector<Argument> arguments)
        : m_address(address)
        , m_arguments(std::move(arguments))
    {
    }
    QString error() const { return m_error; }
    // Later faults are dropped, so the error names the earliest one.
    void refuse(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
    }
    bool noArguments()
    {
        if (!m_arguments.empty())
            refuse(QStringLiteral("%1 takes no argument").arg(m_address));
        return m_arguments.empty();
    }
    std::optional<double> number()
    {
        // Exactly one argument, and it must be a number; T or F is refused here.
        if (m_arguments.size() == 1)
            if (const double *v = std::get_if<double>(&m_arguments[0]))
                return *v;
        refuse(QStringLiteral("%1 takes one number").arg(m_address));
        return std::nullopt;
    }
    std::optional<QString> text()
    {
        if (m_arguments.size() == 1)
            if (const QString *v = std::get_if<QString>(&m_arguments[0]))
                return *v;
        refuse(QStringLiteral("%1 takes one string").arg(m_address));
        return std::nullopt;
    }
    // On or off: T/F, or a number 1/0.
    std::optional<bool> onOff()
    {
        if (m_arguments.size() == 1) {
            if (const bool *v = std::get_if<bool>(&m_arguments[0]))
                return *v;
            // A number counts only when it is exactly 0 or 1; 0.5 is refused.
            if (const double *v = std::get_if<double>(&m_arguments[0]); v && (*v == 0 || *v == 1))
                return *v == 1;
        }
        refuse(QStringLiteral("%1 takes one value, 1 or 0 (or T or F)").arg(m_address));
        return std::nullopt;
    }
    // When number() has already refused, no range message is added, so the fault stays "takes one
    // number".
    template<class Convert> std::optional<int> converted(Convert convert, const char *range)
    {
        const auto v = number();
        if (!v)
            return std::nullopt;
        const auto wire = convert(*v);
        if (!wire)
            refuse(QStringLiteral("%1 takes %2").arg(m_address, QLatin1String(range)));
        return wire;
    }

private:
    QString m_address;
    std::vector<Argument> m_arguments;
    QString m_error;
};

std::optional<int> frequencyFromHz(double hz)
{
    // The negated test also refuses NaN, and a value that is not whole, such as 100.5, is refused
    // as well.
    if (!(hz >= protocol::kMinFrequency && hz <= protocol::kMaxFrequency) || hz != std::floor(hz))
        return std::nullopt;
    return int(hz);
}

// A whole number written plainly (no sign, no leading zero) from `low` to `high`.
std::optional<int> wholeIn(const QString &text, int low, int high)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // The round-trip test refuses forms that toInt accepts but QString::number never writes: "07"
    // reads as 7, yet "7" differs from "07".
    return ok && n >= low && n <= high && text == QString::number(n) ? std::optional<int>(n)
                                                                     : std::nullopt;
}

// Fills only the named field of `eq`; the other fields keep what they held. A known field with a
// bad value still yields the action, which the caller then refuses through the reading's error. An
// unknown field yields no action, which becomes "unknown address".
std::optional<Action> eqAction(GroupEqBand eq, const QString &field, Reading &reading)
{
    if (field == QLatin1String("freq"))
        eq.frequency = reading.converted(frequencyFromHz, "a whole number of Hz, 20 to 20000");
    else if (field == QLatin1String("gain"))
        eq.gainIndex = reading.converted(eqGainIndexFromDb, "dB, -12 to 12 in steps of 0.5");
    else if (field == QLatin1String("q"))
        eq.qIndex = reading.converted(qIndexFromValue, "a Q of the table, 0.40 to 24.00");
    else if (field == QLatin1String("bypass"))
        eq.bypass = reading.onOff();
    else if (field == QLatin1String("kind")) {
        if (const auto name = reading.text()) {
            eq.type = eqTypeFromName(*name);
            if (!eq.type)
                reading.refuse(
                    QStringLiteral("an EQ band's kind is \"Peak\", \"Low\" or \"High\""));
        }
    } else
        return std::nullopt;
    return eq;
}

// /colonnade/line/L/group/G/...: parts from "gain" on.
std::optional<Action> groupAction(int line, int group, const QStringList &parts, Reading &reading)
{
    // The fallbacks 61 and 0 never reach a command: a nullopt from converted always comes with a
    // refusal, and readOscDatagram drops any action whose reading holds an error.
    if (parts.size() == 1 && parts[0] == QLatin1String("gain"))
        return GroupGain {line, group,
            reading.converted(gainStepFromDb, "a whole number of dB, -60 to 0").value_or(61)};
    if (parts.size() == 1 && parts[0] == QLatin1String("delay"))
        return GroupDelay {
            line, group, reading.converted(delayStepsFromMs, "ms, 0 to 312").value_or(0)};
    if (parts.size() == 3 && parts[0] == QLatin1String("eq")) {
        // Bands are written 1-based in the address and kept 0-based, so "eq/1/..." edits band 0.
        const auto band = wholeIn(parts[1], 1, protocol::kEqBands);
        if (!band)
            return std::nullopt;
        GroupEqBand eq;
        eq.line = line;
        eq.group = group;
        eq.band = *band - 1;
        return eqAction(eq, parts[2], reading);
    }
    return std::nullopt;
}

// /colonnade/line/L/...: parts from "mute", "cabinet" or "group" on.
std::optional<Action> lineAction(int line, const QStringList &parts, Reading &reading)
{
    if (parts.size() == 1 && parts[0] == QLatin1String("mute"))
        return Mute {line, std::nullopt, reading.onOff().value_or(true)};
    if (parts.size() == 3 && parts[0] == QLatin1String("cabinet")
        && parts[2] == QLatin1String("mute")) {
        // Cabinets are written 0-based, unlike EQ bands.
        const auto cabinet = wholeIn(parts[1], 0, kCabinetsPerLine - 1);
        if (!cabinet)
            return std::nullopt;
        return Mute {line, *cabinet, reading.onOff().value_or(true)};
    }
    if (parts.size() >= 3 && parts[0] == QLatin1String("group"))
        if (const auto group = groupFromLetter(parts[1]))
            return groupAction(line, *group, parts.mid(2), reading);
    return std::nullopt;
}

std::optional<Action> actionAt(const QStringList &parts, Reading &reading)
{
    // Arguments on "state" still yield the action; the recorded fault refuses it later.
    if (parts.size() == 1 && parts[0] == QLatin1String("state")) {
        reading.noArguments();
        return StateRequest {};
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("show")) {
        if (parts[1] == QLatin1String("arm")) {
            const QString name = reading.text().value_or(QString());
            // The name is checked only when it was read, so a missing string reports one fault,
            // not two.
            if (reading.error().isEmpty() && !showNameFault(name).isEmpty())
                reading.refuse(showNameFault(name));
            return ArmShow {name};
        }
        if (parts[1] == QLatin1String("send")) {
            reading.noArguments();
            return SendArmedShow {};
        }
    }
    if (parts.size() >= 3 && parts[0] == QLatin1String("line"))
        if (const auto line = lineFromLetter(parts[1]))
            return lineAction(*line, parts.mid(2), reading);
    return std::nullopt;
}

} // namespace

OscRead readOscDatagram(const QByteArray &datagram)
{
    OscRead read;
    // Checked before liblo sees any byte.
    if (datagram.size() > kMaxDatagramBytes) {
        read.error = QStringLiteral("datagram too large: %1 bytes, at most %2")
                         .arg(datagram.size())
                         .arg(kMaxDatagramBytes);
        return read;
    }
    if (datagram.startsWith("#bundle")) {
        read.error = QStringLiteral("OSC bundles are not taken: send single messages");
        return read;
    }
    QByteArray bytes = datagram; // liblo reads through a pointer to non-const
    int result = 0;
    const Message message(lo_message_deserialise(bytes.data(), std::size_t(bytes.size()), &result));
    if (!message) {
        read.error = QStringLiteral("not an OSC message (liblo: error %1)").arg(result);
        return read;
    }
    read.address = QString::fromUtf8(lo_get_path(bytes.data(), bytes.size()));
    const auto arguments = argumentsOf(message.get());
    if (!arguments) {
        read.error
            = QStringLiteral("%1: arguments of a type the API does not use").arg(read.address);
        return read;
    }
    Reading reading(read.address, *arguments);
    static const QString prefix = QStringLiteral("/colonnade/");
    // "/Delay_1/colonnade/...": the centre's name before the API's own address.
    std::optional<QString> centre;
    QString path = read.address;
    // A leading segment of 1 to kMaxCentreNameLength characters is taken as the centre name. In
    // "/Delay_1/colonnade/state" the second slash is at index 8, so the centre is "Delay_1" and
    // the path is "/colonnade/state". A longer name stays in place, and the address is then
    // unknown.
    if (!path.startsWith(prefix)) {
        const qsizetype end = path.indexOf(QLatin1Char('/'), 1);
        if (end > 1 && end <= kMaxCentreNameLength + 1) {
            centre = path.mid(1, end - 1);
            path = path.mid(end);
        }
    }
    std::optional<Action> action;
    if (path.startsWith(prefix))
        action = actionAt(path.mid(prefix.size()).split(QLatin1Char('/')), reading);
    if (!action) {
        // Only the first 120 characters of the address go into the message.
        read.error = QStringLiteral("unknown address %1").arg(read.address.left(120));
        return read;
    }
    // Argument faults are reported only for addresses that resolved to an action.
    if (!reading.error().isEmpty()) {
        read.error = reading.error();
        return read;
    }
    // A button pressed on a panel is its own confirmation; a show send has its arm step.
    read.command = RemoteCommand {std::move(*action), std::nullopt, true, read.address, centre};
    return read;
}

QString oscCentreName(const QString &name)
{
    // The name is cut to kMaxCentreNameLength, then spaces, control characters, non-ASCII
    // characters and the OSC pattern characters become "_". So "Hall 2/B" gives "Hall_2_B", a
    // single segment that readOscDatagram can strip again when it is not empty.
    QString out = name.left(kMaxCentreNameLength);
    for (QChar &c : out)
        if (c.unicode() <= u' ' || c.unicode() >= 0x7f || QStringLiteral("#*,/?[]{}").contains(c))
            c = QLatin1Char('_');
    return out;
}

QByteArray oscMessage(const QByteArray &address, const QVariantList &arguments)
{
    const Message message(lo_message_new());
    for (const QVariant &v : arguments) {
        switch (v.typeId()) {
        // Int goes out as int32, and Double and Float as a 32-bit float, so a double loses
        // precision. Anything else goes out as its string form.
        case QMetaType::Int:
            lo_message_add_int32(message.get(), v.toInt());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            lo_message_add_float(message.get(), v.toFloat());
            break;
        default:
            lo_message_add_string(message.get(), v.toString().toUtf8().constData());
            break;
        }
    }
    // liblo sizes the buffer for this address and these arguments. A failed serialisation yields
    // an empty array, and the result is cut to the bytes written.
    const size_t length = lo_message_length(message.get(), address.constData());
    QByteArray bytes(qsizetype(length), '\0');
    size_t written = 0;
    if (!lo_message_serialise(message.get(), address.constData(), bytes.data(), &written))
        return {};
    bytes.truncate(qsizetype(written));
    return bytes;
}

} // namespace remote
