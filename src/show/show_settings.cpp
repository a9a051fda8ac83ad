#include "show_settings.h"

#include "factory/factory_processors.h"
#include "factory/factory_values.h"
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
        Crossover, // a crossover type name for the wire code
        Index, // the raw step lo..hi, with the shown value beside it under `shownKey`
        Table, // table[raw], raw 0..size-1
    } kind
        = Linear;
    double scale = 1, offset = 0;
    int lo = 0, hi = 0;
    std::span<const std::string_view> names {};
    int first = 0;
    const char *shownKey = nullptr;
    QJsonValue (*shown)(int raw) = nullptr;
    std::span<const int> table {};
};

Codec linear(double scale, double offset, int lo, int hi)
{
    return {Codec::Linear, scale, offset, lo, hi};
}
// A linear step-to-value map taken from the function that shows the steps.
template<class F> Codec stepsOf(F shown, int lo, int hi)
{
    return linear(double(shown(1)) - double(shown(0)), double(shown(0)), lo, hi);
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
Codec indexed(int hi, const char *shownKey, QJsonValue (*shown)(int))
{
    Codec c {Codec::Index};
    c.hi = hi;
    c.shownKey = shownKey;
    c.shown = shown;
    return c;
}
Codec tabled(std::span<const int> table)
{
    Codec c {Codec::Table};
    c.table = table;
    return c;
}
const Codec kSwitch {Codec::Switch};

struct Node
{
    enum Kind { Leaf, Object, Array } kind = Leaf;
    QString key;
    int offset = 0; // leaves: absolute offset in the frame
    bool pair = false;
    Codec codec {};
    std::vector<Node> children; // members of an object, elements (objects) of an array
};

Node leaf(const char *key, int offset, const Codec &codec, bool pair = false)
{
    return {Node::Leaf, QString::fromLatin1(key), offset, pair, codec, {}};
}
Node object(const char *key, std::vector<Node> members)
{
    return {Node::Object, QString::fromLatin1(key), 0, false, {}, std::move(members)};
}
Node array(const char *key, std::vector<Node> elements)
{
    return {Node::Array, QString::fromLatin1(key), 0, false, {}, std::move(elements)};
}

constexpr std::string_view kPolarities[] = {"normal", "invert"};
constexpr std::string_view kEqTypes[] = {"peak", "low_shelf", "high_shelf"};

QJsonValue delayMs(int steps)
{
    return std::round(steps * 208.0) / 10000.0; // 0.0208 ms per step
}
QJsonValue qShown(int index)
{
    return protocol::kQHundredths[std::size_t(std::clamp(index, 0, protocol::kFactoryQCount - 1))]
        / 100.0;
}
QJsonValue ratioShown(int step)
{
    return QString::fromStdString(factory::ratioText(step));
}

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
    return linear(1, 0, protocol::kMinFrequency, protocol::kMaxFrequency);
}

// Eight EQ bands of six bytes from `base`; the gain byte holds max - gain index.
Node eqBands(int base, int qCount, int maxGainIndex, double zeroDb)
{
    std::vector<Node> bands;
    for (int b = 0; b < protocol::kEqBands; ++b) {
        const int o = base + 6 * b;
        bands.push_back(object("",
            {
                leaf("type", o, named(kEqTypes, protocol::kFirstEqType)),
                leaf("frequency_hz", o + 1, frequency(), true),
                leaf("q_index", o + 3, indexed(qCount - 1, "q", qShown)),
                leaf("gain_db", o + 4, linear(-0.5, maxGainIndex * 0.5 - zeroDb, 0, maxGainIndex)),
                leaf("bypass", o + 5, kSwitch),
            }));
    }
    return array("eq", std::move(bands));
}

Node crossoverFilter(const char *key, int o, std::span<const std::string_view> names)
{
    return object(
        key, {leaf("type", o, crossover(names)), leaf("frequency_hz", o + 1, frequency(), true)});
}

std::vector<Node> userFields()
{
    using namespace protocol;
    using S = PresetParameter;
    return {
        leaf("gain_db", 11, stepsOf(gainStepDb, 1, kMaxGainStep)),
        leaf("delay_steps", 12, indexed(kMaxDelaySteps, "delay_ms", delayMs), true),
        leaf("polarity", 14, named(kPolarities, 0)),
        eqBands(S::kBandBase, kUserQCount, kMaxEqGainIndex, 12),
        crossoverFilter("low_pass", S::kLowPassEntry, kCrossoverTypes),
        crossoverFilter("high_pass", S::kHighPassEntry, kCrossoverTypes),
        leaf("crossover_bypass", 71, kSwitch),
        leaf("eq_bypass", 72, kSwitch),
        object("sound_on",
            {leaf("low", 73, kSwitch), leaf("high", 74, kSwitch), leaf("cabinet", 75, kSwitch)}),
    };
}

// Path p (0 low, 1 high) of the factory snapshot.
Node factoryPath(int p)
{
    using namespace factory;
    using L = LimiterProcessor;
    return object("",
        {
            leaf("gain_db", 11 + p, stepsOf(pathGainDb, 1, kMaxFactoryGainStep)),
            leaf("delay_steps", 13 + 2 * p, indexed(kMaxFactoryDelay, "delay_ms", delayMs), true),
            leaf("polarity", 17 + p, named(kPolarities, 0)),
            eqBands(19 + 48 * p, protocol::kFactoryQCount, kMaxFactoryEqGainIndex, 24),
            crossoverFilter("low_pass", 115 + 8 * p, kFactoryCrossoverTypes),
            crossoverFilter("high_pass", 119 + 8 * p, kFactoryCrossoverTypes),
            object("limiter",
                {
                    leaf("threshold_db", 131 + 4 * p, stepsOf(thresholdDb, 0, L::kMaxThreshold)),
                    leaf("ratio_step", 132 + 4 * p, indexed(L::kMaxRatio, "ratio", ratioShown)),
                    leaf("attack_ms", 133 + 4 * p, stepsOf(attackMs, 0, L::kMaxAttack)),
                    leaf("decay_ms", 134 + 4 * p, tabled(decayTimes())),
                    leaf("bypass", 139 + p, kSwitch),
                }),
            leaf("sound_on", 141 + p, kSwitch),
        });
}

std::vector<Node> factoryFields()
{
    return {
        array("paths", {factoryPath(0), factoryPath(1)}),
        leaf(
            "clip_led_db", 143, stepsOf(factory::levelDb, 0, factory::ClickLedProcessor::kMaxStep)),
    };
}

const std::vector<Node> &fields(Layout layout)
{
    static const std::vector<Node> user = userFields(), fac = factoryFields();
    return layout == Layout::User ? user : fac;
}

int rawOf(const Node &n, const Parameter &p)
{
    return n.pair ? p.pair(n.offset) : p.byte(n.offset);
}

// The value as written; a raw value outside what the field can name is written as the number
// (the reader refuses it), which fitted settings never hold.
QJsonValue valueOf(const Codec &c, int raw)
{
    switch (c.kind) {
    case Codec::Linear: {
        const double v = raw * c.scale + c.offset;
        return v == std::floor(v) ? QJsonValue(int(v)) : QJsonValue(v);
    }
    case Codec::Names:
        if (raw >= c.first && raw - c.first < int(c.names.size()))
            return QString::fromLatin1(c.names[std::size_t(raw - c.first)]);
        return raw;
    case Codec::Switch:
        return raw == 0 || raw == 1 ? QJsonValue(raw == 1) : QJsonValue(raw);
    case Codec::Crossover: {
        const int index = protocol::crossoverIndex(raw);
        if (raw == 0 || (index >= 1 && index < int(c.names.size())))
            return QString::fromLatin1(c.names[std::size_t(index)]);
        return raw;
    }
    case Codec::Index:
        return raw;
    case Codec::Table:
        return raw >= 0 && raw < int(c.table.size()) ? QJsonValue(c.table[std::size_t(raw)])
                                                     : QJsonValue(raw);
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
        double lo = c.lo * c.scale + c.offset, hi = c.hi * c.scale + c.offset;
        if (lo > hi)
            std::swap(lo, hi);
        const double x = v.toDouble();
        if (x < lo - 1e-9 || x > hi + 1e-9)
            fail(QStringLiteral("out of range %1..%2").arg(lo).arg(hi));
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
        return c.kind == Codec::Names ? index + c.first : protocol::crossoverCode(index);
    }
    case Codec::Switch:
        if (!v.isBool())
            fail("not true or false");
        return v.toBool() ? 1 : 0;
    case Codec::Table: {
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

QString textOf(const Codec &c, int raw)
{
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

QJsonObject writeObject(const std::vector<Node> &nodes, const Parameter &p)
{
    QJsonObject o;
    for (const Node &n : nodes) {
        if (n.kind == Node::Leaf) {
            o[n.key] = valueOf(n.codec, rawOf(n, p));
            if (n.codec.shownKey)
                o[QString::fromLatin1(n.codec.shownKey)] = n.codec.shown(rawOf(n, p));
        } else if (n.kind == Node::Object) {
            o[n.key] = writeObject(n.children, p);
        } else {
            QJsonArray a;
            for (const Node &e : n.children)
                a.append(writeObject(e.children, p));
            o[n.key] = a;
        }
    }
    return o;
}

void readObject(
    const std::vector<Node> &nodes, const QJsonObject &o, const QString &path, Parameter &p)
{
    for (const Node &n : nodes) {
        const QString at = path + '.' + n.key;
        if (!o.contains(n.key))
            throw ShowFault(at, "missing");
        const QJsonValue v = o[n.key];
        if (n.kind == Node::Leaf) {
            const int raw = rawFrom(n.codec, v, at);
            n.pair ? p.setPair(n.offset, raw) : p.setByte(n.offset, raw);
        } else if (n.kind == Node::Object) {
            if (!v.isObject())
                throw ShowFault(at, "not an object");
            readObject(n.children, v.toObject(), at, p);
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
                readObject(n.children[std::size_t(i)].children, a[i].toObject(), element, p);
            }
        }
    }
}

using Flat = std::vector<std::pair<QString, QString>>;

void flatten(const std::vector<Node> &nodes, const Parameter &p, const QString &prefix, Flat &out)
{
    for (const Node &n : nodes) {
        if (n.kind == Node::Leaf)
            out.emplace_back(prefix + n.key, textOf(n.codec, rawOf(n, p)));
        else if (n.kind == Node::Object)
            flatten(n.children, p, prefix + n.key + '.', out);
        else
            for (std::size_t i = 0; i < n.children.size(); ++i)
                flatten(n.children[i].children, p,
                    QStringLiteral("%1%2[%3].").arg(prefix, n.key).arg(i), out);
    }
}

} // namespace

QJsonObject settingsJson(Layout layout, const Parameter &frame)
{
    return writeObject(fields(layout), frame);
}

void readSettings(Layout layout, const QJsonObject &o, const QString &path, Parameter &frame)
{
    readObject(fields(layout), o, path, frame);
}

std::vector<Difference> differences(Layout layout, const Parameter &show, const Parameter &cabinet)
{
    Flat a, b;
    flatten(fields(layout), show, {}, a);
    flatten(fields(layout), cabinet, {}, b);
    std::vector<Difference> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].second != b[i].second)
            out.push_back({a[i].first, a[i].second, b[i].second});
    return out;
}

} // namespace show
