/*
 * Converts a prediction geometry to and from the JSON a show file keeps, checking every value on
 * read and throwing ShowFault at the first fault, named by its dotted JSON path such as
 * "geometry.kinds[2].model". Small helpers (member, number, list, object, item) build those paths
 * and check presence, type, count and range. readShared reads the air, the cabinet kinds and the
 * audience, and readLines reads the fixed set of line rigs. The single-show form keeps one
 * top-level "lines", while the site form keeps one "lines" per entry of "centres". Each writer
 * emits the keys its reader expects, so a written object reads back.
 */
#include "show_geometry.h"

#include "show_settings.h"

#include <QJsonArray>

#include <cmath>

namespace show {

namespace {

using predict::ElementModel;

// Upper bounds on the frequency and angle list lengths that readMeasured accepts.
constexpr int kMaxMeasuredFrequencies = 200, kMaxMeasuredAngles = 721;

// Pairs an element model kind with its JSON text; kindJson and readKind both search kElementNames,
// so one table serves writing and reading.
struct ElementName
{
    ElementModel::Kind kind;
    const char *name;
};
constexpr ElementName kElementNames[] = {
    {ElementModel::LinePiston, "line piston"},
    {ElementModel::Point, "point"},
    {ElementModel::Measured, "measured"},
};

// Joins a parent path and a key: at("geometry", "air") gives "geometry.air".
QString at(const QString &path, const QString &key)
{
    return path + '.' + key;
}

// Throws "missing" at the child path when the key is absent; a present value of the wrong type is
// returned as is and left to the caller's type check.
QJsonValue member(const QJsonObject &o, const QString &path, const QString &key)
{
    if (!o.contains(key))
        throw ShowFault(at(path, key), "missing");
    return o[key];
}

// Accepts only a JSON number that is finite and within lo..hi inclusive; the fault message carries
// the allowed range.
double number(const QJsonValue &v, const QString &path, double lo, double hi)
{
    if (!v.isDouble())
        throw ShowFault(path, "not a number");
    const double x = v.toDouble();
    if (!std::isfinite(x) || x < lo || x > hi)
        throw ShowFault(path, QStringLiteral("out of range %1..%2").arg(lo).arg(hi));
    return x;
}

double numberMember(
    const QJsonObject &o, const QString &path, const QString &key, double lo, double hi)
{
    return number(member(o, path, key), at(path, key), lo, hi);
}

// The size bounds are inclusive, so passing lo == hi demands exactly that many entries.
QJsonArray list(const QJsonValue &v, const QString &path, qsizetype lo, qsizetype hi)
{
    if (!v.isArray())
        throw ShowFault(path, "not a list");
    const QJsonArray a = v.toArray();
    if (a.size() < lo || a.size() > hi)
        throw ShowFault(
            path, QStringLiteral("needs %1 to %2 entries, has %3").arg(lo).arg(hi).arg(a.size()));
    return a;
}

QJsonObject object(const QJsonValue &v, const QString &path)
{
    if (!v.isObject())
        throw ShowFault(path, "not an object");
    return v.toObject();
}

// Builds an element path: item("geometry.lines", 0) gives "geometry.lines[0]".
QString item(const QString &path, qsizetype i)
{
    return QStringLiteral("%1[%2]").arg(path).arg(i);
}

QJsonArray numbers(const std::vector<double> &v)
{
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

// A list of `count` numbers within lo..hi, or (with `count` -1) of 1..max ascending ones.
std::vector<double> numberList(
    const QJsonValue &v, const QString &path, qsizetype count, qsizetype max, double lo, double hi)
{
    // With count -1 the bounds become 1..max; otherwise exactly count entries are needed and max
    // is ignored, which is why readLine can pass 0 as max.
    const QJsonArray a = list(v, path, count < 0 ? 1 : count, count < 0 ? max : count);
    std::vector<double> out;
    for (qsizetype i = 0; i < a.size(); ++i) {
        out.push_back(number(a[i], item(path, i), lo, hi));
        // Ascending means strictly: [100, 100] fails at index 1, while a fixed-count list has no
        // order rule.
        if (count < 0 && i > 0 && out[std::size_t(i)] <= out[std::size_t(i - 1)])
            throw ShowFault(item(path, i), "not above the one before");
    }
    return out;
}

QJsonObject measuredJson(const predict::MeasuredDirectivity &m)
{
    return {{"frequencies_hz", numbers(m.frequencies)}, {"angles_deg", numbers(m.angles)},
        {"level_db", numbers(m.levelDb)}, {"phase_deg", numbers(m.phaseDeg)}};
}

// Frequencies and angles must be read first because their product fixes the length of both tables:
// 3 frequencies and 5 angles need exactly 15 level and 15 phase entries.
std::shared_ptr<const predict::MeasuredDirectivity> readMeasured(
    const QJsonObject &o, const QString &path)
{
    auto m = std::make_shared<predict::MeasuredDirectivity>();
    m->frequencies = numberList(member(o, path, "frequencies_hz"), at(path, "frequencies_hz"), -1,
        kMaxMeasuredFrequencies, 1, 24000);
    m->angles = numberList(
        member(o, path, "angles_deg"), at(path, "angles_deg"), -1, kMaxMeasuredAngles, -180, 180);
    const qsizetype cells = qsizetype(m->frequencies.size() * m->angles.size());
    m->levelDb
        = numberList(member(o, path, "level_db"), at(path, "level_db"), cells, cells, -200, 60);
    m->phaseDeg = numberList(
        member(o, path, "phase_deg"), at(path, "phase_deg"), cells, cells, -100000, 100000);
    return m;
}

// "measured" is written whenever a table is present, whatever the element kind, and readKind reads
// it back in that case too.
QJsonObject kindJson(const predict::CabinetKind &k)
{
    QJsonObject o {
        {"model", QString::fromStdString(k.model)}, {"height_m", k.height}, {"depth_m", k.depth}};
    for (const ElementName &e : kElementNames)
        if (e.kind == k.element.kind)
            o["element"] = e.name;
    if (k.element.measured)
        o["measured"] = measuredJson(*k.element.measured);
    return o;
}

predict::CabinetKind readKind(const QJsonObject &o, const QString &path)
{
    predict::CabinetKind k;
    const QJsonValue model = member(o, path, "model");
    // Rejects a non-string model and one longer than predict::kMaxModelChars.
    if (!model.isString() || model.toString().size() > predict::kMaxModelChars)
        throw ShowFault(at(path, "model"), "not a text of at most 16 characters");
    k.model = model.toString().toStdString();
    k.height = numberMember(o, path, "height_m", 0.05, 3);
    k.depth = numberMember(o, path, "depth_m", 0.05, 3);
    // A non-string element reads as an empty text here and so fails the table lookup below,
    // reported as not one of the three names.
    const QString element = member(o, path, "element").toString();
    const auto e = std::find_if(std::begin(kElementNames), std::end(kElementNames),
        [&](const ElementName &n) { return element == QLatin1String(n.name); });
    if (e == std::end(kElementNames))
        throw ShowFault(at(path, "element"), "not \"line piston\", \"point\" or \"measured\"");
    k.element.kind = e->kind;
    // A measured table is optional for other kinds but required for the Measured kind; when
    // present it is read for any kind.
    if (o.contains("measured"))
        k.element.measured
            = readMeasured(object(o["measured"], at(path, "measured")), at(path, "measured"));
    else if (k.element.kind == ElementModel::Measured)
        throw ShowFault(at(path, "measured"), "missing");
    return k;
}

// Lines are numbered from 1 in the file; the caller passes the 1-based number.
QJsonObject lineJson(int line, const predict::LineRig &l)
{
    return {{"line", line}, {"included", l.included}, {"x_m", l.x}, {"top_height_m", l.topHeight},
        {"top_angle_deg", l.topAngle}, {"splays_deg", numbers({l.splays.begin(), l.splays.end()})}};
}

predict::LineRig readLine(const QJsonObject &o, const QString &path, int line)
{
    predict::LineRig l;
    // The number is range-checked as line..line, so any value other than the entry's 1-based
    // position fails here.
    if (numberMember(o, path, "line", line, line) != line)
        throw ShowFault(at(path, "line"), "not in order");
    const QJsonValue included = member(o, path, "included");
    if (!included.isBool())
        throw ShowFault(at(path, "included"), "not true or false");
    l.included = included.toBool();
    l.x = numberMember(o, path, "x_m", -100, 100);
    l.topHeight = numberMember(o, path, "top_height_m", 0, 50);
    l.topAngle = numberMember(o, path, "top_angle_deg", -90, 90);
    // The list needs exactly as many entries as the rig's splay array holds, each within -20..20;
    // the copy then fills that array in order.
    const std::vector<double> splays = numberList(member(o, path, "splays_deg"),
        at(path, "splays_deg"), qsizetype(l.splays.size()), 0, -20, 20);
    std::copy(splays.begin(), splays.end(), l.splays.begin());
    return l;
}

} // namespace

namespace {

// Writes all predict::kLines lines, numbered 1..kLines.
QJsonArray linesJson(const predict::CentreLines &lines)
{
    QJsonArray out;
    for (int k = 0; k < predict::kLines; ++k)
        out.append(lineJson(k + 1, lines[std::size_t(k)]));
    return out;
}

// Needs exactly predict::kLines entries; entry k is read at path "…lines[k]" and must carry line
// number k + 1.
predict::CentreLines readLines(const QJsonObject &o, const QString &path)
{
    predict::CentreLines out {};
    const QJsonArray lines
        = list(member(o, path, "lines"), at(path, "lines"), predict::kLines, predict::kLines);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString p = item(at(path, "lines"), k);
        out[std::size_t(k)] = readLine(object(lines[k], p), p, int(k) + 1);
    }
    return out;
}

// The air, the kinds and the audience: what a geometry holds besides the lines.
QJsonObject sharedJson(const predict::Geometry &g)
{
    // Audience points are written as x_m and z_m pairs, in stored order.
    QJsonArray kinds, audience;
    for (const predict::CabinetKind &k : g.kinds)
        kinds.append(kindJson(k));
    for (const predict::PlanePoint &p : g.audience)
        audience.append(QJsonObject {{"x_m", p.x}, {"z_m", p.z}});
    return {
        {"air",
            QJsonObject {{"temperature_c", g.air.temperatureC},
                {"humidity_percent", g.air.humidityPercent}, {"pressure_kpa", g.air.pressureKPa}}},
        {"kinds", kinds}, {"audience", audience}};
}

// Reads the air first, then the kinds, then the audience, so a fault in an earlier part is
// reported before any in a later one.
predict::Geometry readShared(const QJsonObject &o, const QString &path)
{
    predict::Geometry g;
    const QString airPath = at(path, "air");
    const QJsonObject air = object(member(o, path, "air"), airPath);
    g.air.temperatureC = numberMember(air, airPath, "temperature_c", -20, 50);
    g.air.humidityPercent = numberMember(air, airPath, "humidity_percent", 0, 100);
    g.air.pressureKPa = numberMember(air, airPath, "pressure_kpa", 50, 120);
    const QJsonArray kinds
        = list(member(o, path, "kinds"), at(path, "kinds"), 0, predict::kMaxKinds);
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const QString p = item(at(path, "kinds"), k);
        g.kinds.push_back(readKind(object(kinds[k], p), p));
        // Model names must be unique (exact, case-sensitive compare); the later duplicate is the
        // one reported, e.g. "…kinds[3].model".
        for (qsizetype j = 0; j < k; ++j)
            if (g.kinds[std::size_t(j)].model == g.kinds.back().model)
                throw ShowFault(at(p, "model"), "given twice");
    }
    // Needs 2 to kMaxAudienceSegments + 1 points, one more than the segment cap.
    const QJsonArray audience = list(
        member(o, path, "audience"), at(path, "audience"), 2, predict::kMaxAudienceSegments + 1);
    for (qsizetype k = 0; k < audience.size(); ++k) {
        const QString p = item(at(path, "audience"), k);
        const QJsonObject a = object(audience[k], p);
        g.audience.push_back(
            {numberMember(a, p, "x_m", -500, 500), numberMember(a, p, "z_m", -50, 100)});
    }
    return g;
}

} // namespace

QJsonObject geometryJson(const predict::Geometry &g)
{
    QJsonObject o = sharedJson(g);
    o["lines"] = linesJson(g.lines);
    return o;
}

// The shared part is read before the lines, so its faults come first.
predict::Geometry readGeometry(const QJsonObject &o, const QString &path)
{
    predict::Geometry g = readShared(o, path);
    g.lines = readLines(o, path);
    return g;
}

// The number of centres written comes from names, with names[i] paired with g.linesOf(i).
QJsonObject siteGeometryJson(const predict::Geometry &g, const QStringList &names)
{
    QJsonObject o = sharedJson(g);
    QJsonArray centres;
    for (qsizetype i = 0; i < names.size(); ++i)
        centres.append(QJsonObject {{"name", names[i]}, {"lines", linesJson(g.linesOf(int(i)))}});
    o["centres"] = centres;
    return o;
}

// Needs exactly one centre per entry of names, in the same order; a name matches when, once
// trimmed, it equals the expected one ignoring case, so " Main " matches "main".
predict::Geometry readSiteGeometry(
    const QJsonObject &o, const QString &path, const QStringList &names)
{
    predict::Geometry g = readShared(o, path);
    const QJsonArray centres
        = list(member(o, path, "centres"), at(path, "centres"), names.size(), names.size());
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const QString p = item(at(path, "centres"), i);
        const QJsonObject c = object(centres[i], p);
        const QJsonValue name = member(c, p, "name");
        if (name.toString().trimmed().compare(names[i], Qt::CaseInsensitive) != 0)
            throw ShowFault(at(p, "name"),
                QStringLiteral("not \"%1\", the name of centre %2").arg(names[i]).arg(i + 1));
        (i == 0 ? g.lines : g.moreCentres.emplace_back()) = readLines(c, p);
    }
    return g;
}

} // namespace show
