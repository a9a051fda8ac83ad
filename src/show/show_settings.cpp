/*
 * Maps stored settings frames of the User and Factory layouts to show-file JSON and back, through
 * a static tree of Nodes built once per layout. Each leaf names a byte offset (or a base-100 byte
 * pair), a Codec that decodes it, and a label the editor shows. writeObject and readObject walk
 * the tree. A value no control can show is written as {"out_of_range": bytes}, and reading refuses
 * that form for bytes that are in range, so each value has one written form. differences,
 * outOfRange and copyFields visit the leaves in order through forEachLeaf.
 */
#include "show_settings.h"

#include "factory/factory_processors.h"
#include "factory/factory_values.h"
#include "protocol/frame_describer.h"
#include "protocol/snapshot.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <span>

namespace show {

using protocol::Parameter;

namespace {

// How one stored byte (or base-100 pair) reads in a show file.
struct Codec
{
    enum Kind {
        Linear, // value = raw * scale + offset, raw lo..hi
        Names, // names[raw - first]
        Switch, // false / true for 0 / 1
        PathSound, // a path's mute byte: true (sound on) / false (muted) for 0 / 1
        Crossover, // a crossover type name for the wire code
        Index, // the raw step lo..hi, with the shown value beside it under `shownKey`
        Table, // table[raw], raw 0..size-1
    } kind
        = Linear;
    // scale and offset serve Linear (and Index, at their defaults of 1 and 0); lo and hi bound
    // Linear raws, while Index uses only hi, with lo 0.
    double scale = 1, offset = 0;
    int lo = 0, hi = 0;
    // Names decodes names[raw - first]; Crossover decodes names[crossoverIndex(raw)].
    std::span<const std::string_view> names {};
    int first = 0;
    const char *shownKey = nullptr;
    // For Index: the derived value written beside the raw step, under shownKey.
    QJsonValue (*shown)(int raw) = nullptr;
    std::span<const int> table {};
    // For people: the unit after a number ("dB" signed with one decimal), or a text of its own.
    const char *unit = nullptr;
    QString (*readable)(int raw) = nullptr;
};

// Positional init fills kind, scale, offset, lo and hi in that order.
Codec linear(double scale, double offset, int lo, int hi, const char *unit)
{
    Codec c {Codec::Linear, scale, offset, lo, hi};
    c.unit = unit;
    return c;
}
// A linear step-to-value map taken from the function that shows the steps.
template<class F> Codec stepsOf(F shown, int lo, int hi, const char *unit)
{
    return linear(double(shown(1)) - double(shown(0)), double(shown(0)), lo, hi, unit);
}
Codec named(std::span<const std::string_view> names, int first)
{
    Codec c {Codec::Names};
    c.names = names;
    c.first = first;
    return c;
}
Codec crossover(std::span<const std::string_view> names)
{
    Codec c {Codec::Crossover};
    c.names = names;
    return c;
}
Codec indexed(int hi, const char *shownKey, QJsonValue (*shown)(int), QString (*readable)(int))
{
    Codec c {Codec::Index};
    c.hi = hi;
    c.shownKey = shownKey;
    c.shown = shown;
    c.readable = readable;
    return c;
}
Codec tabled(std::span<const int> table, const char *unit)
{
    Codec c {Codec::Table};
    c.table = table;
    c.unit = unit;
    return c;
}
// Switch and PathSound need no parameters, so one shared instance of each serves all leaves.
const Codec kSwitch {Codec::Switch};
const Codec kPathSound {Codec::PathSound};

// A node of the field tree: a leaf maps stored bytes to one JSON value, an object groups members
// under a key, and an array holds object elements whose own keys go unused.
struct Node
{
    enum Kind { Leaf, Object, Array } kind = Leaf;
    QString key;
    int offset = 0; // leaves: absolute offset in the frame
    // A pair spans offset and offset + 1, and its raw comes from p.pair(offset).
    bool pair = false;
    Codec codec {};
    std::vector<Node> children; // members of an object, elements (objects) of an array
    QString label; // leaves: the setting as the editor and the history name it
};

Node leaf(const char *key, const QString &label, int offset, const Codec &codec, bool pair = false)
{
    return {Node::Leaf, QString::fromLatin1(key), offset, pair, codec, {}, label};
}
Node object(const char *key, std::vector<Node> members)
{
    return {Node::Object, QString::fromLatin1(key), 0, false, {}, std::move(members), {}};
}
Node array(const char *key, std::vector<Node> elements)
{
    return {Node::Array, QString::fromLatin1(key), 0, false, {}, std::move(elements), {}};
}

// Index = raw - first; polarity uses first 0, so raw 0 is "normal".
constexpr std::string_view kPolarities[] = {"normal", "invert"};
constexpr std::string_view kEqTypes[] = {"peak", "low_shelf", "high_shelf"};

// Rounded to four decimals: 5 steps give 1040 / 10000 = 0.104 ms.
QJsonValue delayMs(int steps)
{
    return std::round(steps * 208.0) / 10000.0; // 0.0208 ms per step
}
QJsonValue qShown(int index)
{
    // The index is clamped into the table, so a stored value beyond it still shows the last Q.
    return protocol::kQHundredths[std::size_t(std::clamp(index, 0, protocol::kFactoryQCount - 1))]
        / 100.0;
}
QJsonValue ratioShown(int step)
{
    return QString::fromStdString(factory::ratioText(step));
}
QString delayReadable(int steps)
{
    return QStringLiteral("%1 (%2 steps)")
        .arg(QString::fromStdString(protocol::delayMsText(steps)))
        .arg(steps);
}
QString qReadable(int index)
{
    return QString::number(qShown(index).toDouble(), 'f', 2);
}
QString ratioReadable(int step)
{
    return ratioShown(step).toString();
}

// Decay is stored as a step; the table maps steps 0..kMaxDecay to milliseconds, and the file
// writes the milliseconds.
const std::vector<int> &decayTimes()
{
    static const std::vector<int> times = [] {
        std::vector<int> t;
        for (int s = 0; s <= factory::LimiterProcessor::kMaxDecay; ++s)
            t.push_back(factory::decayMs(s));
        return t;
    }();
    return times;
}

Codec frequency()
{
    // The raw pair is the frequency in Hz, from kMinFrequency to kMaxFrequency.
    return linear(1, 0, protocol::kMinFrequency, protocol::kMaxFrequency, "Hz");
}

// Eight EQ bands of six bytes from `base`; the gain byte holds max - gain index. `path` leads
// the labels ("HPF " on the factory side).
Node eqBands(const QString &path, int base, int qCount, int maxGainIndex, double zeroDb)
{
    // Each band is six bytes: type at o, frequency pair at o+1 and o+2, Q index at o+3, gain at
    // o+4 and bypass at o+5. The gain codec gives 0.5 * (maxGainIndex - raw) - zeroDb, so with
    // zeroDb 12 a gain index of 24 reads 0 dB.
    std::vector<Node> bands;
    for (int b = 0; b < protocol::kEqBands; ++b) {
        const int o = base + 6 * b;
        const QString band = QStringLiteral("%1EQ %2 ").arg(path).arg(b + 1);
        bands.push_back(object("",
            {
                leaf("type", band + "type", o, named(kEqTypes, protocol::kFirstEqType)),
                leaf("frequency_hz", band + "frequency", o + 1, frequency(), true),
                leaf("q_index", band + "Q", o + 3, indexed(qCount - 1, "q", qShown, qReadable)),
                leaf("gain_db", band + "gain", o + 4,
                    linear(-0.5, maxGainIndex * 0.5 - zeroDb, 0, maxGainIndex, "dB")),
                leaf("bypass", band + "bypass", o + 5, kSwitch),
            }));
    }
    return array("eq", std::move(bands));
}

// Type byte at o, frequency pair at o+1 and o+2.
Node crossoverFilter(
    const char *key, const QString &label, int o, std::span<const std::string_view> names)
{
    return object(key,
        {leaf("type", label + " type", o, crossover(names)),
            leaf("frequency_hz", label + " frequency", o + 1, frequency(), true)});
}

std::vector<Node> userFields()
{
    using namespace protocol;
    using S = PresetParameter;
    // Offsets are absolute in the frame: gain at 11 (raw 0 is out of range, since lo is 1), delay
    // pair 12-13, polarity 14.
    return {
        leaf("gain_db", "Gain", 11, stepsOf(gainStepDb, 1, kMaxGainStep, "dB")),
        leaf("delay_steps", "Delay", 12,
            indexed(kMaxDelaySteps, "delay_ms", delayMs, delayReadable), true),
        leaf("polarity", "Polarity", 14, named(kPolarities, 0)),
        eqBands({}, S::kBandBase, kUserQCount, kMaxEqGainIndex, 12),
        crossoverFilter("low_pass", "Low Pass", S::kLowPassEntry, kCrossoverTypes),
        crossoverFilter("high_pass", "High Pass", S::kHighPassEntry, kCrossoverTypes),
        leaf("crossover_bypass", "XOver bypass", 71, kSwitch),
        leaf("eq_bypass", "ALLBypass", 72, kSwitch),
        object("sound_on",
            {leaf("low", "LPF mute", 73, kPathSound), leaf("high", "HPF mute", 74, kPathSound),
                leaf("cabinet", "Cabinet sound", 75, kSwitch)}),
    };
}

// Path p (0 low, 1 high) of the factory snapshot.
Node factoryPath(int p)
{
    using namespace factory;
    using L = LimiterProcessor;
    // The two paths interleave: gain 11 or 12, delay pair 13-14 or 15-16, polarity 17 or 18, EQ
    // from 19 or 67 (8 bands of 6 bytes), low pass 115 or 123, high pass 119 or 127, limiter
    // 131-134 or 135-138, limiter bypass 139 or 140, and mute 141 or 142.
    const QString path = p == 0 ? QStringLiteral("LPF ") : QStringLiteral("HPF ");
    return object("",
        {
            leaf("gain_db", path + "gain", 11 + p,
                stepsOf(pathGainDb, 1, kMaxFactoryGainStep, "dB")),
            leaf("delay_steps", path + "delay", 13 + 2 * p,
                indexed(kMaxFactoryDelay, "delay_ms", delayMs, delayReadable), true),
            leaf("polarity", path + "polarity", 17 + p, named(kPolarities, 0)),
            eqBands(path, 19 + 48 * p, protocol::kFactoryQCount, kMaxFactoryEqGainIndex, 24),
            crossoverFilter("low_pass", path + "Low Pass", 115 + 8 * p, kFactoryCrossoverTypes),
            crossoverFilter("high_pass", path + "High Pass", 119 + 8 * p, kFactoryCrossoverTypes),
            object("limiter",
                {
                    leaf("threshold_db", path + "limiter threshold", 131 + 4 * p,
                        stepsOf(thresholdDb, 0, L::kMaxThreshold, "dB")),
                    leaf("ratio_step", path + "limiter ratio", 132 + 4 * p,
                        indexed(L::kMaxRatio, "ratio", ratioShown, ratioReadable)),
                    leaf("attack_ms", path + "limiter attack", 133 + 4 * p,
                        stepsOf(attackMs, 0, L::kMaxAttack, "ms")),
                    leaf("decay_ms", path + "limiter decay", 134 + 4 * p,
                        tabled(decayTimes(), "ms")),
                    leaf("bypass", path + "limiter bypass", 139 + p, kSwitch),
                }),
            leaf("sound_on", path + "mute", 141 + p, kPathSound),
        });
}

std::vector<Node> factoryFields()
{
    // Both paths sit in one "paths" list, low first; the clip LED byte at 143 follows.
    return {
        array("paths", {factoryPath(0), factoryPath(1)}),
        leaf("clip_led_db", "Clip LED", 143,
            stepsOf(factory::levelDb, 0, factory::ClickLedProcessor::kMaxStep, "dB")),
    };
}

const std::vector<Node> &fields(Layout layout)
{
    // Both trees are built on the first call and shared afterwards.
    static const std::vector<Node> user = userFields(), fac = factoryFields();
    return layout == Layout::User ? user : fac;
}

// The key of the out-of-range form, in both writing and reading.
constexpr char kOutOfRange[] = "out_of_range";

int rawOf(const Node &n, const Parameter &p)
{
    return n.pair ? p.pair(n.offset) : p.byte(n.offset);
}

// Whether a control can show the stored value `raw`.
bool accepts(const Codec &c, int raw)
{
    // Crossover accepts raw 0 as it stands; any other raw must map to a name index of at least 1.
    switch (c.kind) {
    case Codec::Linear:
        return raw >= c.lo && raw <= c.hi;
    case Codec::Index:
        return raw >= 0 && raw <= c.hi;
    case Codec::Names:
        return raw >= c.first && raw - c.first < int(c.names.size());
    case Codec::Switch:
    case Codec::PathSound:
        return raw == 0 || raw == 1;
    case Codec::Crossover: {
        const int index = protocol::crossoverIndex(raw);
        return raw == 0 || (index >= 1 && index < int(c.names.size()));
    }
    case Codec::Table:
        return raw >= 0 && raw < int(c.table.size());
    }
    return false;
}

// The field's stored bytes hold a value its control can show; the second byte of a pair is a
// base-100 digit.
bool inRange(const Node &n, const Parameter &p)
{
    // For a pair the second byte must be a base-100 digit (under 100) before the codec judges the
    // combined raw.
    return (!n.pair || p.byte(n.offset + 1) < 100) && accepts(n.codec, rawOf(n, p));
}

// Compares stored bytes, not decoded values.
bool sameBytes(const Node &n, const Parameter &a, const Parameter &b)
{
    return a.byte(n.offset) == b.byte(n.offset)
        && (!n.pair || a.byte(n.offset + 1) == b.byte(n.offset + 1));
}

// "byte 62", "bytes 250, 55".
QString bytesText(const Node &n, const Parameter &p)
{
    return n.pair ? QStringLiteral("bytes %1, %2").arg(p.byte(n.offset)).arg(p.byte(n.offset + 1))
                  : QStringLiteral("byte %1").arg(p.byte(n.offset));
}

QString outOfRangeText(const Node &n, const Parameter &p)
{
    return QStringLiteral("out of range (%1)").arg(bytesText(n, p));
}

// The value as written, of a stored value the field's control can show.
QJsonValue valueOf(const Codec &c, int raw)
{
    // Decodes only raws that accepts() has passed; callers check inRange first.
    switch (c.kind) {
    case Codec::Linear: {
        const double v = raw * c.scale + c.offset;
        // Whole values are written as integers, so 1000 Hz is written 1000 rather than 1000.0.
        return v == std::floor(v) ? QJsonValue(int(v)) : QJsonValue(v);
    }
    case Codec::Names:
        return QString::fromLatin1(c.names[std::size_t(raw - c.first)]);
    case Codec::Switch:
        return raw == 1;
    case Codec::PathSound:
        // Inverted: raw 0 (not muted) writes true, meaning sound on.
        return raw == 0;
    case Codec::Crossover:
        return QString::fromLatin1(c.names[std::size_t(protocol::crossoverIndex(raw))]);
    case Codec::Index:
        // The raw step itself; writeObject adds the derived value under shownKey.
        return raw;
    case Codec::Table:
        return c.table[std::size_t(raw)];
    }
    return raw;
}

QString listText(std::span<const std::string_view> names)
{
    QStringList out;
    for (std::string_view n : names)
        out << QString::fromLatin1(n);
    return out.join(", ");
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-6;
}

int rawFrom(const Codec &c, const QJsonValue &v, const QString &path)
{
    auto fail = [&](const QString &what) { throw ShowFault(path, what); };
    switch (c.kind) {
    case Codec::Linear:
    case Codec::Index: {
        if (!v.isDouble())
            fail("not a number");
        // The raw bounds are mapped through scale and offset and swapped when scale is negative,
        // as for EQ gain.
        double lo = c.lo * c.scale + c.offset, hi = c.hi * c.scale + c.offset;
        if (lo > hi)
            std::swap(lo, hi);
        const double x = v.toDouble();
        if (x < lo - 1e-9 || x > hi + 1e-9)
            fail(QStringLiteral("out of range %1..%2").arg(lo).arg(hi));
        // The value must land on a step: with scale 0.5, 3.25 gives 6.5 and fails as "not a step
        // of 0.5".
        const double r = (x - c.offset) / c.scale;
        if (!whole(r))
            fail(std::abs(c.scale) == 1
                    ? QStringLiteral("not a whole number")
                    : QStringLiteral("not a step of %1").arg(std::abs(c.scale)));
        return int(std::lround(r));
    }
    case Codec::Names:
    case Codec::Crossover: {
        if (!v.isString())
            fail("not a text");
        const std::string s = v.toString().toStdString();
        const auto at = std::find(c.names.begin(), c.names.end(), s);
        if (at == c.names.end())
            fail(QStringLiteral("\"%1\" is not one of %2").arg(v.toString(), listText(c.names)));
        const int index = int(at - c.names.begin());
        // Crossover turns the name index back into its wire code.
        return c.kind == Codec::Names ? index + c.first : protocol::crossoverCode(index);
    }
    case Codec::Switch:
    case Codec::PathSound:
        if (!v.isBool())
            fail("not true or false");
        // Switch writes true as 1, while PathSound writes true (sound on) as 0.
        return v.toBool() == (c.kind == Codec::Switch) ? 1 : 0;
    case Codec::Table: {
        // The value must be a whole number equal to a table entry; the raw is that entry's
        // position.
        const auto at = std::find(c.table.begin(), c.table.end(), v.toDouble());
        if (!v.isDouble() || !whole(v.toDouble()) || at == c.table.end()) {
            QStringList allowed;
            for (int t : c.table)
                allowed << QString::number(t);
            fail("not one of " + allowed.join(", "));
        }
        return int(at - c.table.begin());
    }
    }
    return 0;
}

// One stored byte of the out-of-range form.
int byteFrom(const QJsonValue &v, const QString &path)
{
    // Used only for the out-of-range form, where any whole number 0..255 is taken as a raw byte.
    if (!v.isDouble() || !whole(v.toDouble()) || v.toDouble() < 0 || v.toDouble() > 255)
        throw ShowFault(path, "not a byte 0..255");
    return int(v.toDouble());
}

void readLeaf(
    const Node &n, const QJsonValue &v, const QString &at, PathMutes pathMutes, Parameter &p)
{
    if (!v.isObject()) {
        // Older shows wrote a path's mute byte as it stood: true for 1.
        const bool asWritten
            = n.codec.kind == Codec::PathSound && pathMutes == PathMutes::TrueForOne;
        const int raw = rawFrom(asWritten ? kSwitch : n.codec, v, at);
        n.pair ? p.setPair(n.offset, raw) : p.setByte(n.offset, raw);
        return;
    }
    const QString where = at + '.' + kOutOfRange;
    // The object form must carry out_of_range; any other members are ignored.
    const QJsonValue bytes = v.toObject().value(kOutOfRange);
    if (bytes.isUndefined())
        throw ShowFault(where, "missing");
    if (n.pair) {
        if (!bytes.isArray() || bytes.toArray().size() != 2)
            throw ShowFault(where, "not a list of two bytes");
        p.setByte(n.offset, byteFrom(bytes[0], where + "[0]"));
        p.setByte(n.offset + 1, byteFrom(bytes[1], where + "[1]"));
    } else {
        p.setByte(n.offset, byteFrom(bytes, where));
    }
    // Refuses bytes that a control could show, so each value has one written form; the bytes are
    // already stored in p when this throws.
    if (inRange(n, p))
        throw ShowFault(where, "in range: write the value itself");
}

// The value as the show file writes it, in a comparison.
QString textOf(const Node &n, const Parameter &p)
{
    // Gives the written value and, for Index codecs, the derived value beside it: 5 delay steps
    // read "5 (delay_ms 0.104)".
    if (!inRange(n, p))
        return outOfRangeText(n, p);
    const Codec &c = n.codec;
    const int raw = rawOf(n, p);
    const QJsonValue v = valueOf(c, raw);
    QString text = v.isString() ? v.toString()
        : v.isBool()            ? QString::fromLatin1(v.toBool() ? "true" : "false")
                                : QString::number(v.toDouble());
    if (c.shownKey) {
        const QJsonValue s = c.shown(raw);
        text += QStringLiteral(" (%1 %2)")
                    .arg(QString::fromLatin1(c.shownKey),
                        s.isString() ? s.toString() : QString::number(s.toDouble()));
    }
    return text;
}

// The value for people, with its unit: "+8.0 dB", "1000 Hz", "on".
QString readableOf(const Node &n, const Parameter &p)
{
    // Tries these in order: the codec's own readable text, the mute text of a path, on/off for
    // switches, names with underscores as spaces ("low_shelf" reads "low shelf"), dB through
    // dbText, then the number with its unit.
    if (!inRange(n, p))
        return outOfRangeText(n, p);
    const Codec &c = n.codec;
    const int raw = rawOf(n, p);
    if (c.readable)
        return c.readable(raw);
    if (c.kind == Codec::PathSound)
        return QString::fromStdString(protocol::pathMuteText(raw));
    const QJsonValue v = valueOf(c, raw);
    if (v.isBool())
        return QString::fromLatin1(v.toBool() ? "on" : "off");
    if (v.isString())
        return v.toString().replace('_', ' ');
    if (c.unit && qstrcmp(c.unit, "dB") == 0)
        return QString::fromStdString(protocol::dbText(v.toDouble()));
    const QString number = QString::number(v.toDouble());
    return c.unit ? number + ' ' + QString::fromLatin1(c.unit) : number;
}

QJsonObject writeObject(const std::vector<Node> &nodes, const Parameter &p)
{
    QJsonObject o;
    for (const Node &n : nodes) {
        // A leaf with bytes no control can show is written as its raw byte or byte pair under
        // out_of_range.
        if (n.kind == Node::Leaf && !inRange(n, p)) {
            o[n.key] = QJsonObject {{kOutOfRange,
                n.pair ? QJsonValue(QJsonArray {p.byte(n.offset), p.byte(n.offset + 1)})
                       : QJsonValue(p.byte(n.offset))}};
        } else if (n.kind == Node::Leaf) {
            o[n.key] = valueOf(n.codec, rawOf(n, p));
            // Index leaves also write their derived value as a sibling key, e.g. "delay_ms" beside
            // "delay_steps".
            if (n.codec.shownKey)
                o[QString::fromLatin1(n.codec.shownKey)] = n.codec.shown(rawOf(n, p));
        } else if (n.kind == Node::Object) {
            o[n.key] = writeObject(n.children, p);
        } else {
            QJsonArray a;
            // Array elements are written in order as objects of their children; the element nodes'
            // empty keys are not used.
            for (const Node &e : n.children)
                a.append(writeObject(e.children, p));
            o[n.key] = a;
        }
    }
    return o;
}

void readObject(const std::vector<Node> &nodes, const QJsonObject &o, const QString &path,
    PathMutes pathMutes, Parameter &p)
{
    // Every key of the tree is required and array lengths must match exactly; keys the tree lacks,
    // such as the derived "delay_ms", are not read.
    for (const Node &n : nodes) {
        const QString at = path + '.' + n.key;
        if (!o.contains(n.key))
            throw ShowFault(at, "missing");
        const QJsonValue v = o[n.key];
        if (n.kind == Node::Leaf) {
            readLeaf(n, v, at, pathMutes, p);
        } else if (n.kind == Node::Object) {
            if (!v.isObject())
                throw ShowFault(at, "not an object");
            readObject(n.children, v.toObject(), at, pathMutes, p);
        } else {
            if (!v.isArray())
                throw ShowFault(at, "not a list");
            const QJsonArray a = v.toArray();
            if (a.size() != qsizetype(n.children.size()))
                throw ShowFault(at,
                    QStringLiteral("needs %1 entries, has %2")
                        .arg(n.children.size())
                        .arg(a.size()));
            for (qsizetype i = 0; i < a.size(); ++i) {
                const QString element = QStringLiteral("%1[%2]").arg(at).arg(i);
                if (!a[i].isObject())
                    throw ShowFault(element, "not an object");
                readObject(
                    n.children[std::size_t(i)].children, a[i].toObject(), element, pathMutes, p);
            }
        }
    }
}

// Calls f(leaf, "eq[2].gain_db") for every field in order.
template<class F> void forEachLeaf(const std::vector<Node> &nodes, const QString &prefix, F &&f)
{
    // The prefix builds each leaf's path, e.g. "paths[1].limiter.ratio_step".
    for (const Node &n : nodes) {
        if (n.kind == Node::Leaf)
            f(n, prefix + n.key);
        else if (n.kind == Node::Object)
            forEachLeaf(n.children, prefix + n.key + '.', f);
        else
            for (std::size_t i = 0; i < n.children.size(); ++i)
                forEachLeaf(n.children[i].children,
                    QStringLiteral("%1%2[%3].").arg(prefix, n.key).arg(i), f);
    }
}

} // namespace

QJsonObject settingsJson(Layout layout, const Parameter &frame)
{
    return writeObject(fields(layout), frame);
}

void readSettings(
    Layout layout, const QJsonObject &o, const QString &path, Parameter &frame, PathMutes pathMutes)
{
    // Fields are set in tree order, so a fault leaves the fields read before it already written;
    // bytes the tree does not cover stay untouched.
    readObject(fields(layout), o, path, pathMutes, frame);
}

std::vector<Difference> differences(Layout layout, const Parameter &show, const Parameter &cabinet)
{
    std::vector<Difference> out;
    // Leaves are compared by raw bytes; each difference carries the field path, both show-file
    // texts, the label and both readable texts.
    forEachLeaf(fields(layout), {}, [&](const Node &n, const QString &field) {
        if (!sameBytes(n, show, cabinet))
            out.push_back({field, textOf(n, show), textOf(n, cabinet), n.label, readableOf(n, show),
                readableOf(n, cabinet)});
    });
    return out;
}

std::vector<OutOfRange> outOfRange(Layout layout, const Parameter &frame)
{
    std::vector<OutOfRange> out;
    // Lists each leaf whose bytes no control can show, with its label and raw bytes.
    forEachLeaf(fields(layout), {}, [&](const Node &n, const QString &) {
        if (!inRange(n, frame))
            out.push_back({n.label, bytesText(n, frame)});
    });
    return out;
}

void copyFields(Layout layout, const Parameter &from, Parameter &to)
{
    // Copies the raw bytes of every field, checking no range; bytes outside the fields are left as
    // they were in `to`.
    forEachLeaf(fields(layout), {}, [&](const Node &n, const QString &) {
        to.setByte(n.offset, from.byte(n.offset));
        if (n.pair)
            to.setByte(n.offset + 1, from.byte(n.offset + 1));
    });
}

} // namespace show
