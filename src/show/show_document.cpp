/*
 * Holds a show in memory and moves it between the panel image, the cabinets' settings and a JSON
 * file, for one control centre or for a site of several. Reading runs jsonRoot, which parses and
 * rejects keys given twice, then readDocument or readSite, which check each field and throw
 * ShowFault naming its JSON path; parseSite turns that into an error text. Writing builds a fresh
 * object from the document and merges it over the source object kept at reading, so keys the
 * reader does not know survive a save. A plain show is read as a site of one centre, and parseShow
 * takes back that centre's show.
 */
#include "show_document.h"
#include "protocol/cabinet_address.h"

#include "show_geometry.h"
#include "show_settings.h"

#include "colonnade_version.h"
#include "protocol/atomic_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <set>

namespace show {

using namespace protocol;

const ShowCabinet *ShowDocument::find(int line, int id) const
{
    // A linear search that returns the first cabinet at this address, or null when none is listed.
    for (const ShowCabinet &c : cabinets)
        if (c.line == line && c.id == id)
            return &c;
    return nullptr;
}

ShowCabinet *ShowDocument::find(int line, int id)
{
    // The non-const overload reuses the const search; the cast only removes the const that
    // std::as_const added.
    return const_cast<ShowCabinet *>(std::as_const(*this).find(line, id));
}

ShowCabinet &ShowDocument::cabinet(int line, int id)
{
    if (ShowCabinet *c = find(line, id))
        return *c;
    // Inserts before the first cabinet that sorts after (line, id), so a list in address order
    // stays ordered, e.g. 1/0, 1/2, 2/0 plus 1/1 gives 1/0, 1/1, 1/2, 2/0. The returned reference
    // points into the vector, so a later insertion can invalidate it.
    const auto at = std::find_if(cabinets.begin(), cabinets.end(),
        [&](const ShowCabinet &c) { return std::pair(c.line, c.id) > std::pair(line, id); });
    ShowCabinet added;
    added.line = line;
    added.id = id;
    return *cabinets.insert(at, added);
}

const ShowGroup *ShowDocument::group(int line, int group) const
{
    for (const ShowGroup &g : groups)
        if (g.line == line && g.group == group)
            return &g;
    return nullptr;
}

void ShowDocument::setGroup(int line, int group, const PresetParameter &settings)
{
    // An existing group's settings are replaced in place; otherwise the group is inserted in
    // (line, group) order, as cabinet() does for cabinets.
    for (ShowGroup &g : groups)
        if (g.line == line && g.group == group) {
            g.settings = settings;
            return;
        }
    const auto at = std::find_if(groups.begin(), groups.end(),
        [&](const ShowGroup &g) { return std::pair(g.line, g.group) > std::pair(line, group); });
    groups.insert(at, ShowGroup {line, group, settings});
}

namespace {

// The panel shows a cabinet's texts behind one blank.
std::string shownText(const QString &text)
{
    // The reader allows only characters up to 0xFF in names and versions, so each maps to one
    // Latin-1 byte, e.g. "Left" becomes " Left".
    return " " + text.toLatin1().toStdString();
}

QString withoutBlank(QString text)
{
    // Only one leading blank is removed, so "  Left" becomes " Left".
    return text.startsWith(' ') ? text.mid(1) : text;
}

} // namespace

Load_AllParameter ShowDocument::panelImage() const
{
    Load_AllParameter image;
    // Array index k holds line k + 1; a present line is marked with its number and an absent one
    // with 0.
    for (int k = 0; k < kLines; ++k) {
        image.setCount(k, lines[std::size_t(k)].count);
        image.setLineExists(k, lines[std::size_t(k)].present ? k + 1 : 0);
    }
    for (int s = 0; s < kHomeSlots; ++s) {
        image.setHomeSlot(s, home[std::size_t(s)]);
        image.setHomeName(s, homeNames[std::size_t(s)].toLatin1().toStdString());
    }
    // Only cabinets listed in the document are written into the image; other positions keep the
    // image's defaults.
    for (const ShowCabinet &c : cabinets) {
        image.setKind(c.line, c.id, c.kind);
        image.setName(c.line, c.id, shownText(c.name));
        image.setSecondText(c.line, c.id, shownText(c.version));
        image.setGroup(c.line, c.id, c.group);
        image.setMute(c.line, c.id, c.mute);
    }
    return image;
}

std::vector<CabinetTexts> ShowDocument::panelTexts() const
{
    std::vector<CabinetTexts> out;
    for (const ShowCabinet &c : cabinets)
        out.push_back({c.line, c.id, shownText(c.name), shownText(c.version)});
    return out;
}

void ShowDocument::setLayout(const Load_AllParameter &panel, const std::vector<CabinetTexts> &texts)
{
    std::vector<ShowCabinet> kept;
    for (int k = 0; k < kLines; ++k) {
        ShowLine &line = lines[std::size_t(k)];
        line.present = panel.lineExists(k) != 0;
        // The count is clamped to 0..kPositions, so an odd panel value cannot create more
        // positions than a line holds.
        line.count = std::clamp(panel.count(k), 0, kPositions);
        for (int id = 0; line.present && id < line.count; ++id) {
            ShowCabinet c;
            // find still searches the old list, which replaces `cabinets` only after the loop, so
            // settings, factory data and other fields the panel does not carry survive for each
            // address still in the layout; cabinets no longer in it are dropped.
            if (const ShowCabinet *old = find(k + 1, id))
                c = *old;
            c.line = k + 1;
            c.id = id;
            c.kind = panel.kind(k + 1, id);
            c.name = withoutBlank(QString::fromLatin1(panel.name(k + 1, id)));
            c.version = withoutBlank(QString::fromLatin1(panel.secondText(k + 1, id)));
            c.group = panel.group(k + 1, id);
            c.mute = panel.mute(k + 1, id);
            kept.push_back(c);
        }
    }
    cabinets = std::move(kept);
    // The texts override the panel's name and version, cut to 16 and 10 characters, the limits the
    // reader accepts; texts for addresses outside the new layout are ignored.
    for (const CabinetTexts &t : texts)
        if (ShowCabinet *c = find(t.line, t.position)) {
            c->name = withoutBlank(QString::fromLatin1(t.name)).left(16);
            c->version = withoutBlank(QString::fromLatin1(t.version)).left(10);
        }
    for (int s = 0; s < kHomeSlots; ++s) {
        home[std::size_t(s)] = panel.homeSlot(s);
        homeNames[std::size_t(s)] = QString::fromLatin1(panel.homeName(s));
    }
}

PresetParameter keptSettings(const PresetParameter &read, int line, int id, int group)
{
    PresetParameter out;
    // Only the user-layout fields are copied from what was read; the address, id and group are
    // then forced to the given cabinet, and seal() runs after the last byte is set.
    copyFields(Layout::User, read, out);
    out.setLineAddress(CabinetAddress::lineByteOf(line));
    out.setDeviceId(id);
    out.setGroupByte(group);
    out.seal();
    return out;
}

factory::FPresetParameter keptFactory(
    const factory::FPresetParameter &read, int line, int id, int group)
{
    factory::FPresetParameter out;
    copyFields(Layout::Factory, read, out);
    out.setLineAddress(CabinetAddress::lineByteOf(line));
    out.setDeviceId(id);
    // The factory layout keeps the group at byte 144, the same byte readDocument sets.
    out.setByte(144, group);
    out.seal();
    return out;
}

QString groupText(int group)
{
    // Groups 1..15 map to "A".."O", e.g. 3 gives "C"; 0 and anything out of range give "none".
    // groupMember reverses this.
    return group >= 1 && group <= 15 ? QString(QChar('A' + group - 1)) : QStringLiteral("none");
}

QString withShowExtension(const QString &path)
{
    // A path that already ends in the extension, in any letter case, is returned unchanged.
    return path.endsWith(kShowExtension, Qt::CaseInsensitive) ? path : path + kShowExtension;
}

namespace {

// --- Writing ------------------------------------------------------------------------------

struct HomeField
{
    const char *key;
    int protocol::HomeSlot::*member;
    int max; // 255 for a byte, 25599 for a pair
};
constexpr int kByte = 255, kPair = 25599;
// The one table that showObject and readDocument both walk, so the written and the read keys stay
// alike; on reading each key is required and must be a whole number from 0 to its max.
const HomeField kHomeFields[] = {
    {"port", &HomeSlot::port, kByte},
    {"start_x", &HomeSlot::startX, kPair},
    {"start_y", &HomeSlot::startY, kPair},
    {"end_x", &HomeSlot::endX, kPair},
    {"end_y", &HomeSlot::endY, kPair},
    {"from_centre", &HomeSlot::fromCentre, kByte},
    {"to_line", &HomeSlot::toLine, kByte},
    {"made", &HomeSlot::made, kByte},
    {"attached", &HomeSlot::attached, kByte},
    {"visible", &HomeSlot::visible, kByte},
    {"centre_left", &HomeSlot::centreLeft, kPair},
    {"centre_top", &HomeSlot::centreTop, kPair},
    {"centre_slot", &HomeSlot::centreSlot, kByte},
    {"centre_port", &HomeSlot::centrePort, kByte},
    {"centre_in_use", &HomeSlot::centreInUse, kByte},
    {"line_left", &HomeSlot::lineLeft, kPair},
    {"line_top", &HomeSlot::lineTop, kPair},
    {"line_slot", &HomeSlot::lineSlot, kByte},
    {"line_linked", &HomeSlot::lineLinked, kByte},
    {"line_in_use", &HomeSlot::lineInUse, kByte},
    {"centre_list_index", &HomeSlot::centreListIndex, kByte},
    {"line_port", &HomeSlot::linePort, kByte},
};

QJsonObject cabinetJson(const ShowCabinet &c)
{
    // A non-zero mute value is written as "sound_on": true, and readDocument turns true back into
    // 1.
    QJsonObject o {
        {"line", c.line},
        {"id", c.id},
        {"name", c.name},
        {"version", c.version},
        {"kind", c.kind},
        {"group", groupText(c.group)},
        {"sound_on", c.mute != 0},
    };
    // Settings and factory data appear only for cabinets that hold them; these are the optional
    // keys that mergedObject does not restore from the source.
    if (c.settings)
        o["settings"] = settingsJson(Layout::User, *c.settings);
    if (c.factory)
        o["factory"] = settingsJson(Layout::Factory, *c.factory);
    return o;
}

// Keys a show may leave out: a cabinet that was not read has no settings. Such a key in the
// source is the document's own and is not carried over when the document no longer has it.
const std::set<QString> kOptionalKeys = {"settings", "factory"};

// Declared ahead because merged, mergedObject and mergedArray call one another.
QJsonValue merged(const QJsonValue &made, const QJsonValue &kept);

QJsonObject mergedObject(QJsonObject made, const QJsonObject &kept)
{
    // Values from `made` win: a key in both is merged recursively, so scalars take made's value; a
    // key only in `kept` is copied unless it is optional, at any depth. A source "notes": "x" is
    // kept, but a cabinet that lost its settings does not get them back.
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (made.contains(it.key()))
            made[it.key()] = merged(made[it.key()], it.value());
        else if (!kOptionalKeys.count(it.key()))
            made[it.key()] = it.value();
    }
    return made;
}

// Elements that name a line (cabinets, groups, lines) are matched by what they name, others
// by position.
QJsonArray mergedArray(const QJsonArray &made, const QJsonArray &kept)
{
    // The identity is line, id and group as text; a missing key gives empty text, so a line entry
    // matches only entries with the same line and no id or group.
    auto identity = [](const QJsonValue &v) {
        const QJsonObject o = v.toObject();
        return QStringList {o["line"].toVariant().toString(), o["id"].toVariant().toString(),
            o["group"].toVariant().toString()};
    };
    QJsonArray out;
    for (qsizetype i = 0; i < made.size(); ++i) {
        QJsonValue counterpart;
        // The whole kept array is searched and the last match wins; an element without a
        // counterpart is merged with an undefined value and so stays as made.
        if (made[i].toObject().contains("line")) {
            for (const QJsonValue &k : kept)
                if (identity(k) == identity(made[i]))
                    counterpart = k;
        } else if (i < kept.size()) {
            // Elements without a line are paired by position; kept elements past the end of `made`
            // are dropped, so the result always has made's length.
            counterpart = kept[i];
        }
        out.append(merged(made[i], counterpart));
    }
    return out;
}

QJsonValue merged(const QJsonValue &made, const QJsonValue &kept)
{
    if (made.isObject() && kept.isObject())
        return mergedObject(made.toObject(), kept.toObject());
    if (made.isArray() && kept.isArray())
        return mergedArray(made.toArray(), kept.toArray());
    // When the types differ, or for plain values, the freshly made value is taken.
    return made;
}

// --- Reading ------------------------------------------------------------------------------

QString at(const QString &path, const char *key)
{
    return path + '.' + QString::fromLatin1(key);
}

QJsonValue member(const QJsonObject &o, const QString &path, const char *key)
{
    // A missing key throws with its path, such as "$.cabinets[2].name".
    if (!o.contains(QString::fromLatin1(key)))
        throw ShowFault(at(path, key), "missing");
    return o[QString::fromLatin1(key)];
}

int intMember(const QJsonObject &o, const QString &path, const char *key, int lo, int hi)
{
    const QJsonValue v = member(o, path, key);
    // The checks run in order (type, range, whole number): 2.5 with range 0..2 is reported out of
    // range, and 1.5 as not a whole number. After all three, the int conversion is exact.
    if (!v.isDouble())
        throw ShowFault(at(path, key), "not a number");
    const double d = v.toDouble();
    if (d < lo || d > hi)
        throw ShowFault(at(path, key), QStringLiteral("out of range %1..%2").arg(lo).arg(hi));
    if (d != std::floor(d))
        throw ShowFault(at(path, key), "not a whole number");
    return int(d);
}

bool boolMember(const QJsonObject &o, const QString &path, const char *key)
{
    const QJsonValue v = member(o, path, key);
    if (!v.isBool())
        throw ShowFault(at(path, key), "not true or false");
    return v.toBool();
}

QString textMember(const QJsonObject &o, const QString &path, const char *key, int maxChars)
{
    const QJsonValue v = member(o, path, key);
    if (!v.isString())
        throw ShowFault(at(path, key), "not a text");
    const QString s = v.toString();
    // The length is counted in QChar units.
    if (s.size() > maxChars)
        throw ShowFault(at(path, key), QStringLiteral("longer than %1 characters").arg(maxChars));
    // The panel image and the cabinets keep one byte per character.
    for (QChar ch : s)
        if (ch.unicode() > 0xFF || ch.unicode() == 0)
            throw ShowFault(at(path, key), "holds a character a cabinet cannot keep");
    return s;
}

int groupMember(const QJsonObject &o, const QString &path, const char *key, bool noneAllowed)
{
    const QJsonValue v = member(o, path, key);
    const QString s = v.toString();
    // "none" gives 0 only where allowed: cabinets may have no group, while a group entry must name
    // a letter.
    if (v.isString() && s == "none" && noneAllowed)
        return 0;
    // Only a single upper-case letter "A".."O" passes, so "c" or "AB" is rejected.
    if (!v.isString() || s.size() != 1 || s[0] < 'A' || s[0] > 'O')
        throw ShowFault(at(path, key),
            noneAllowed ? "not a group: give \"A\" to \"O\" or \"none\""
                        : "not a group: give \"A\" to \"O\"");
    // "C" gives 3, the inverse of groupText.
    return s[0].unicode() - 'A' + 1;
}

QJsonArray arrayMember(const QJsonObject &o, const QString &path, const char *key, int size = -1)
{
    const QJsonValue v = member(o, path, key);
    if (!v.isArray())
        throw ShowFault(at(path, key), "not a list");
    // A size of -1 skips the count check.
    if (size >= 0 && v.toArray().size() != size)
        throw ShowFault(at(path, key),
            QStringLiteral("needs %1 entries, has %2").arg(size).arg(v.toArray().size()));
    return v.toArray();
}

QJsonObject element(const QJsonArray &a, qsizetype i, const QString &path, const char *key)
{
    // Gives paths such as "$.cabinets[3]".
    const QString here = QStringLiteral("%1[%2]").arg(at(path, key)).arg(i);
    if (!a[i].isObject())
        throw ShowFault(here, "not an object");
    return a[i].toObject();
}

QString elementPath(const QString &path, const char *key, qsizetype i)
{
    return QStringLiteral("%1[%2]").arg(at(path, key)).arg(i);
}

// The key of one JSON object text (the quotes included) as a text.
QString keyText(QByteArrayView quoted)
{
    // Fewer than two bytes cannot hold both quotes.
    if (quoted.size() < 2)
        return {};
    // Without a backslash, the bytes between the quotes are the key as UTF-8.
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.sliced(1, quoted.size() - 2));
    // With escapes, the key is wrapped in a one-element JSON array so that QJsonDocument decodes
    // sequences such as \n exactly as it did when parsing.
    const QByteArray wrapped = '[' + quoted.toByteArray() + ']';
    return QJsonDocument::fromJson(wrapped).array().at(0).toString();
}

// The JSON path of the first key that one object of `text` holds twice, empty when none.
// QJsonDocument keeps only the last of such keys, so a show that names a field twice would
// be read as if the first did not exist. `text` is JSON that QJsonDocument took.
QString duplicateKeyPath(QByteArrayView text)
{
    struct Container
    {
        QString path;
        bool object;
        std::set<QString> keys;
        QString key; // the object's latest key
        int index = 0; // the array's current element
        bool wantKey = true;
        // An object child's path is path.key and an array child's is path[index].
        QString childPath() const
        {
            return object ? path + '.' + key : QStringLiteral("%1[%2]").arg(path).arg(index);
        }
    };
    std::vector<Container> open;
    qsizetype i = 0;
    // A backslash skips the following character as well, so an escaped quote does not end the
    // string; the result is clamped to the text's size.
    auto stringEnd = [&](qsizetype from) { // the index past the closing quote
        qsizetype j = from + 1;
        while (j < text.size() && text[j] != '"')
            j += text[j] == '\\' ? 2 : 1;
        return std::min(j + 1, text.size());
    };
    // The scanner does not validate; it relies on the text having already been accepted by
    // QJsonDocument, so brackets balance and strings close.
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '{' || ch == '[') {
            // The root is "$"; a nested container takes its parent's child path at the moment it
            // opens, which is the parent's latest key or current element index.
            const QString path = open.empty() ? QStringLiteral("$") : open.back().childPath();
            open.push_back({path, ch == '{', {}, {}, 0, true});
            ++i;
        } else if (ch == '}' || ch == ']') {
            if (!open.empty())
                open.pop_back();
            ++i;
        } else if (ch == ',') {
            if (!open.empty()) {
                // The index also counts commas in objects, where it is unused; wantKey is reset so
                // that the next string is read as a key.
                ++open.back().index;
                open.back().wantKey = true;
            }
            ++i;
        } else if (ch == '"') {
            const qsizetype end = stringEnd(i);
            // Only a string in key position is taken; wantKey turns false after a key, so the
            // string value that follows is skipped.
            if (!open.empty() && open.back().object && open.back().wantKey) {
                Container &o = open.back();
                o.key = keyText(text.sliced(i, end - i));
                o.wantKey = false;
                // The insert fails for a repeated key, e.g. {"a": {"c": 1, "c": 2}} gives "$.a.c";
                // the scan stops at the first repeat.
                if (!o.keys.insert(o.key).second)
                    return o.childPath();
            }
            i = end;
        } else {
            ++i; // blanks, colons, numbers and literals
        }
    }
    return {};
}

// One show object at `top` ("$", or "$.centres[1].show" in a site).
ShowDocument readDocument(const QJsonObject &root, const QString &top)
{
    ShowDocument doc;
    const QJsonValue format = member(root, top, "format");
    // The format must equal kFormatName exactly.
    if (format.toString() != QLatin1String(kFormatName))
        throw ShowFault(at(top, "format"), QStringLiteral("not \"%1\"").arg(kFormatName));
    // Newer versions: the known fields are read.
    const int version = intMember(root, top, "format_version", 1, 1 << 30);
    const PathMutes pathMutes
        = version >= kPathSoundOnVersion ? PathMutes::SoundOn : PathMutes::TrueForOne;
    // Program and saved are stored as read; showObject replaces both with programFields when
    // writing.
    doc.program = textMember(root, top, "program", 200);
    doc.saved = textMember(root, top, "saved", 200);

    const QJsonArray lines = arrayMember(root, top, "lines", kLines);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QJsonObject o = element(lines, k, top, "lines");
        const QString p = elementPath(top, "lines", k);
        intMember(o, p, "line", int(k) + 1, int(k) + 1);
        doc.lines[std::size_t(k)]
            = {boolMember(o, p, "present"), intMember(o, p, "count", 0, kPositions)};
    }
    const QJsonArray home = arrayMember(root, top, "home", kHomeSlots);
    for (qsizetype s = 0; s < home.size(); ++s) {
        const QJsonObject o = element(home, s, top, "home");
        const QString p = elementPath(top, "home", s);
        for (const HomeField &f : kHomeFields)
            doc.home[std::size_t(s)].*f.member = intMember(o, p, f.key, 0, f.max);
        doc.homeNames[std::size_t(s)] = textMember(o, p, "name", 9);
    }

    // Cabinets are read after the lines because each is checked against its line's present flag
    // and count; a line with count 4 accepts ids 0..3.
    const QJsonArray cabinets = arrayMember(root, top, "cabinets");
    for (qsizetype i = 0; i < cabinets.size(); ++i) {
        const QJsonObject o = element(cabinets, i, top, "cabinets");
        const QString p = elementPath(top, "cabinets", i);
        ShowCabinet c;
        c.line = intMember(o, p, "line", 1, kLines);
        const ShowLine &line = doc.lines[std::size_t(c.line - 1)];
        c.id = intMember(o, p, "id", 0, kPositions - 1);
        if (!line.present || c.id >= line.count)
            throw ShowFault(at(p, "id"),
                QStringLiteral("line %1 has no frame %2 in the layout").arg(c.line).arg(c.id));
        // A second entry at the same address is rejected before anything is inserted.
        if (doc.find(c.line, c.id))
            throw ShowFault(
                p, QStringLiteral("cabinet %1/%2 is listed twice").arg(c.line).arg(c.id));
        // Shows written before kept the panel's blank in front.
        c.name = withoutBlank(textMember(o, p, "name", 16));
        c.version = withoutBlank(textMember(o, p, "version", 10));
        c.kind = intMember(o, p, "kind", 0, 2);
        c.group = groupMember(o, p, "group", true);
        c.mute = boolMember(o, p, "sound_on") ? 1 : 0;
        if (o.contains("settings")) {
            const QJsonValue v = o["settings"];
            if (!v.isObject())
                throw ShowFault(at(p, "settings"), "not an object");
            PresetParameter s;
            readSettings(Layout::User, v.toObject(), at(p, "settings"), s, pathMutes);
            // The address, id and group bytes are set from the cabinet's own fields after
            // readSettings, so the settings always match the cabinet they belong to; seal() runs
            // after the last byte is set.
            s.setLineAddress(CabinetAddress::lineByteOf(c.line));
            s.setDeviceId(c.id);
            s.setGroupByte(c.group);
            s.seal();
            c.settings = s;
        }
        if (o.contains("factory")) {
            const QJsonValue v = o["factory"];
            if (!v.isObject())
                throw ShowFault(at(p, "factory"), "not an object");
            factory::FPresetParameter s;
            readSettings(Layout::Factory, v.toObject(), at(p, "factory"), s, pathMutes);
            s.setLineAddress(CabinetAddress::lineByteOf(c.line));
            s.setDeviceId(c.id);
            s.setByte(144, c.group);
            s.seal();
            c.factory = s;
        }
        // cabinet() inserts in (line, id) order, whatever order the file lists.
        doc.cabinet(c.line, c.id) = c;
    }

    const QJsonArray groups = arrayMember(root, top, "groups");
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QJsonObject o = element(groups, i, top, "groups");
        const QString p = elementPath(top, "groups", i);
        const int line = intMember(o, p, "line", 1, kLines);
        const int group = groupMember(o, p, "group", false);
        if (doc.group(line, group))
            throw ShowFault(p,
                QStringLiteral("group %1 of line %2 is listed twice")
                    .arg(groupText(group))
                    .arg(line));
        const QJsonValue v = member(o, p, "settings");
        if (!v.isObject())
            throw ShowFault(at(p, "settings"), "not an object");
        PresetParameter s;
        readSettings(Layout::User, v.toObject(), at(p, "settings"), s, pathMutes);
        // Group settings get the line and group bytes but no device id.
        s.setLineAddress(CabinetAddress::lineByteOf(line));
        s.setGroupByte(group);
        s.seal();
        doc.setGroup(line, group, s);
    }
    // The geometry is optional; without it, the document keeps its default geometry.
    if (root.contains("geometry")) {
        const QString p = at(top, "geometry");
        if (!root["geometry"].isObject())
            throw ShowFault(p, "not an object");
        doc.geometry = readGeometry(root["geometry"].toObject(), p);
    }
    // The source object is kept so that showObject can carry unknown keys into the next save.
    doc.source = root;
    return doc;
}

// A centre's name as the site keeps it: blanks around it dropped, at least one character,
// no control character.
QString centreName(const QJsonObject &o, const QString &path)
{
    const QJsonValue v = member(o, path, "name");
    if (!v.isString())
        throw ShowFault(at(path, "name"), "not a text");
    // The name is trimmed before it is checked, so " Main " is kept as "Main".
    const QString name = v.toString().trimmed();
    switch (centreNameFault(name)) {
    case CentreNameFault::None:
        return name;
    case CentreNameFault::Empty:
        throw ShowFault(at(path, "name"), "empty");
    case CentreNameFault::TooLong:
        throw ShowFault(
            at(path, "name"), QStringLiteral("longer than %1 characters").arg(kMaxCentreName));
    case CentreNameFault::ControlCharacter:
        // The break falls through to the throw after the switch, which also covers any value the
        // switch does not return for.
        break;
    }
    throw ShowFault(at(path, "name"), "holds a control character");
}

// A host name or an IPv4 or IPv6 address as typed: letters, digits, '.', '-', ':' and '_';
// empty when the address is not known.
QString centreHost(const QJsonObject &o, const QString &path)
{
    const QJsonValue v = member(o, path, "host");
    if (!v.isString())
        throw ShowFault(at(path, "host"), "not a text");
    const QString host = v.toString();
    // An empty host passes. Characters must be ASCII, since isLetterOrNumber alone would accept
    // non-ASCII letters.
    if (host.size() > kMaxHostLength)
        throw ShowFault(
            at(path, "host"), QStringLiteral("longer than %1 characters").arg(kMaxHostLength));
    for (QChar ch : host)
        if (ch.unicode() > 0x7F
            || !(ch.isLetterOrNumber() || ch == '.' || ch == '-' || ch == ':' || ch == '_'))
            throw ShowFault(at(path, "host"), "not a host name or address");
    return host;
}

SiteShow readSite(const QJsonObject &root)
{
    const QString top = QStringLiteral("$");
    SiteShow site;
    const QJsonValue format = member(root, top, "format");
    if (format.toString() != QLatin1String(kFormatName))
        throw ShowFault(at(top, "format"), QStringLiteral("not \"%1\"").arg(kFormatName));
    // A site needs format version 3 or later; program and saved are checked but not stored.
    intMember(root, top, "format_version", 3, 1 << 30);
    textMember(root, top, "program", 200);
    textMember(root, top, "saved", 200);
    const QJsonArray centres = arrayMember(root, top, "centres");
    // A site must have between 1 and kMaxCentres centres.
    if (centres.isEmpty() || centres.size() > kMaxCentres)
        throw ShowFault(at(top, "centres"),
            QStringLiteral("needs 1 to %1 entries, has %2").arg(kMaxCentres).arg(centres.size()));
    for (qsizetype i = 0; i < centres.size(); ++i) {
        const QJsonObject o = element(centres, i, top, "centres");
        const QString p = elementPath(top, "centres", i);
        SiteCentre c;
        c.name = centreName(o, p);
        // SiteShow::find compares without regard to letter case, so "Main" and "main" clash.
        if (const SiteCentre *twin = site.find(c.name))
            throw ShowFault(
                at(p, "name"), QStringLiteral("\"%1\" names another centre too").arg(twin->name));
        c.host = centreHost(o, p);
        c.port = intMember(o, p, "port", 1, 65535);
        const QJsonValue part = member(o, p, "show");
        if (!part.isObject())
            throw ShowFault(at(p, "show"), "not an object");
        // Each part is read with its own path prefix, such as "$.centres[1].show", so faults point
        // into the site.
        c.show = readDocument(part.toObject(), at(p, "show"));
        // The part's own geometry key is dropped from its source so that a save does not write it
        // back into the part; the site's geometry governs.
        c.show.source.remove("geometry"); // the site holds it
        // The centre's other keys are kept for merging, without "show", which showObject rebuilds.
        c.source = o;
        c.source.remove("show");
        site.centres.push_back(std::move(c));
    }
    if (root.contains("geometry")) {
        QStringList names;
        for (const SiteCentre &c : site.centres)
            names << c.name;
        const QString p = at(top, "geometry");
        if (!root["geometry"].isObject())
            throw ShowFault(p, "not an object");
        // The site's geometry is split among the centres by setGeometry, in the order of the
        // centres.
        site.setGeometry(readSiteGeometry(root["geometry"].toObject(), p, names));
    } else {
        // Each part held a geometry of its own: the first part's air and audience stand for
        // the site, each part keeps its lines and the kinds of every part are kept.
        predict::Geometry g = site.geometry();
        // Kinds are matched by model: the first seen is kept, and no more are added once kMaxKinds
        // is reached.
        for (const SiteCentre &c : site.centres)
            for (const predict::CabinetKind &k : c.show.geometry.kinds)
                if (int(g.kinds.size()) < predict::kMaxKinds
                    && std::none_of(g.kinds.begin(), g.kinds.end(),
                        [&](const predict::CabinetKind &o) { return o.model == k.model; }))
                    g.kinds.push_back(k);
        site.setGeometry(g);
    }
    // The site's source keeps only what siteJson does not rebuild itself.
    site.source = root;
    site.source.remove("centres");
    site.source.remove("geometry");
    return site;
}

// A show of one centre, as a site of one.
SiteShow siteOfOne(const QJsonObject &root)
{
    SiteCentre c;
    // The single centre gets kFirstCentreName, default host and port and an empty source; the
    // show's own source stays in the document.
    c.name = QString::fromLatin1(kFirstCentreName);
    c.show = readDocument(root, QStringLiteral("$"));
    SiteShow site;
    site.centres.push_back(std::move(c));
    return site;
}

// The JSON object of a show or site text; false with the fault in `error`.
bool jsonRoot(const QByteArray &bytes, QJsonObject &root, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = QStringLiteral("$: not a show file: %1 at byte %2")
                     .arg(parseError.errorString())
                     .arg(parseError.offset);
        return false;
    }
    if (!json.isObject()) {
        *error = QStringLiteral("$: not a show file: no JSON object");
        return false;
    }
    // Duplicate keys are checked only after parsing succeeds, because duplicateKeyPath needs valid
    // JSON.
    if (const QString twice = duplicateKeyPath(bytes); !twice.isEmpty()) {
        *error = twice + QStringLiteral(": given twice in one object");
        return false;
    }
    root = json.object();
    return true;
}

// The bytes of a show file: false with the fault in `error`.
bool readShowBytes(const QString &path, QByteArray &bytes, QString *error)
{
    // 64 << 20 is 67108864 bytes, the 64 MiB named in the error.
    constexpr qint64 kMaxShowBytes = 64 << 20;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    // Checked before opening: opening a FIFO would wait for a writer.
    if (!info.isFile() || info.size() > kMaxShowBytes) {
        *error = QStringLiteral("%1: not a regular file of at most 64 MiB").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: cannot be opened").arg(path);
        return false;
    }
    // The read is capped at the same limit, even if the file grew after the size check.
    bytes = file.read(kMaxShowBytes);
    return true;
}

bool writeText(const QString &path, const QByteArray &text, QString *error)
{
    if (replaceFileContents(
            path, {reinterpret_cast<const Byte *>(text.constData()), std::size_t(text.size())}))
        return true;
    *error = QStringLiteral("cannot write %1 (full, read-only or no such folder?)").arg(path);
    return false;
}

QJsonObject programFields()
{
    // Each save stamps the current UTC time and the current format version, so a re-saved older
    // file is written as the current version.
    return {
        {"format", kFormatName},
        {"format_version", kFormatVersion},
        {"program", QStringLiteral("Colonnade %1").arg(COLONNADE_VERSION)},
        {"saved", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
    };
}

// A whole show, or (`withGeometry` false) a site's part, whose geometry the site holds.
QJsonObject showObject(const ShowDocument &doc, bool withGeometry = true)
{
    QJsonArray lines, home, cabinets, groups;
    for (int k = 0; k < kLines; ++k)
        lines.append(QJsonObject {{"line", k + 1}, {"present", doc.lines[std::size_t(k)].present},
            {"count", doc.lines[std::size_t(k)].count}});
    for (int s = 0; s < kHomeSlots; ++s) {
        QJsonObject o {{"name", doc.homeNames[std::size_t(s)]}};
        for (const HomeField &f : kHomeFields)
            o[QString::fromLatin1(f.key)] = doc.home[std::size_t(s)].*f.member;
        home.append(o);
    }
    for (const ShowCabinet &c : doc.cabinets)
        cabinets.append(cabinetJson(c));
    for (const ShowGroup &g : doc.groups)
        groups.append(QJsonObject {{"line", g.line}, {"group", groupText(g.group)},
            {"settings", settingsJson(Layout::User, g.settings)}});
    // The merge below lets these made values win over the source, so program, saved and
    // format_version are always replaced.
    QJsonObject made = programFields();
    made["lines"] = lines;
    made["home"] = home;
    made["cabinets"] = cabinets;
    made["groups"] = groups;
    // A site's part carries no geometry; siteJson writes the site's geometry once.
    if (withGeometry)
        made["geometry"] = geometryJson(doc.geometry);
    return mergedObject(made, doc.source);
}

} // namespace

CentreNameFault centreNameFault(const QString &name)
{
    // The name is trimmed first, so blanks around it count neither toward emptiness nor toward
    // length.
    const QString n = name.trimmed();
    if (n.isEmpty())
        return CentreNameFault::Empty;
    if (n.size() > kMaxCentreName)
        return CentreNameFault::TooLong;
    if (std::any_of(
            n.begin(), n.end(), [](QChar ch) { return ch.category() == QChar::Other_Control; }))
        return CentreNameFault::ControlCharacter;
    return CentreNameFault::None;
}

const SiteCentre *SiteShow::find(const QString &name) const
{
    // Only the query is trimmed here; stored names are already trimmed by centreName.
    for (const SiteCentre &c : centres)
        if (c.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QByteArray showJson(const ShowDocument &doc)
{
    return QJsonDocument(showObject(doc)).toJson(QJsonDocument::Indented);
}

predict::Geometry SiteShow::geometry() const
{
    // Without centres, the default geometry stands in.
    if (centres.empty())
        return predict::defaultGeometry();
    // The first centre's geometry stands for the site, and moreCentres lists the other centres'
    // lines in order; setGeometry splits this back with centrePart.
    predict::Geometry g = centres.front().show.geometry;
    g.moreCentres.clear();
    for (std::size_t i = 1; i < centres.size(); ++i)
        g.moreCentres.push_back(centres[i].show.geometry.lines);
    return g;
}

void SiteShow::setGeometry(const predict::Geometry &g)
{
    for (std::size_t i = 0; i < centres.size(); ++i)
        centres[i].show.geometry = g.centrePart(int(i));
}

QByteArray siteJson(const SiteShow &site)
{
    QJsonArray centres;
    QStringList names;
    for (const SiteCentre &c : site.centres) {
        // Each centre is merged with its own kept keys; its show is written without geometry.
        centres.append(mergedObject({{"name", c.name}, {"host", c.host}, {"port", c.port},
                                        {"show", showObject(c.show, false)}},
            c.source));
        names << c.name;
    }
    QJsonObject made = programFields();
    made["centres"] = centres;
    made["geometry"] = siteGeometryJson(site.geometry(), names);
    // The site's source no longer holds centres or geometry, so the merge adds back only its other
    // keys.
    return QJsonDocument(mergedObject(made, site.source)).toJson(QJsonDocument::Indented);
}

bool parseShow(const QByteArray &bytes, ShowDocument &doc, QString *error)
{
    SiteShow site;
    // Going through parseSite means both a plain show and a site of exactly one centre are
    // accepted.
    if (!parseSite(bytes, site, error))
        return false;
    if (site.centres.size() != 1) {
        *error = QStringLiteral("$.centres: a site of %1 control centres; each centre's "
                                "\"show\" is a show of its own")
                     .arg(site.centres.size());
        return false;
    }
    doc = std::move(site.centres.front().show);
    return true;
}

bool parseSite(const QByteArray &bytes, SiteShow &site, QString *error)
{
    QJsonObject root;
    if (!jsonRoot(bytes, root, error))
        return false;
    try {
        // The presence of "centres" decides whether the text is a site or a plain show.
        site = root.contains("centres") ? readSite(root) : siteOfOne(root);
    } catch (const ShowFault &fault) {
        *error = fault.text();
        return false;
    }
    return true;
}

bool writeShowFile(const QString &path, const ShowDocument &doc, QString *error)
{
    return writeText(path, showJson(doc), error);
}

bool writeSiteFile(const QString &path, const SiteShow &site, QString *error)
{
    return writeText(path, siteJson(site), error);
}

bool readShowFile(const QString &path, ShowDocument &doc, QString *error)
{
    QByteArray bytes;
    if (!readShowBytes(path, bytes, error))
        return false;
    if (!parseShow(bytes, doc, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

bool readSiteFile(const QString &path, SiteShow &site, QString *error)
{
    QByteArray bytes;
    if (!readShowBytes(path, bytes, error))
        return false;
    if (!parseSite(bytes, site, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

} // namespace show
