/*
 * Builds, loads and writes a described installation of cabinets. Installation owns its cabinets
 * and keeps them sorted by line, then id; find and add are the only ways in, and every loader goes
 * through them. fromFile reads a JSON file and hands it to fromJson, which adds each cabinet
 * through readCabinet and then reads the "faults" switches; holdBytes sets held bytes from a text
 * spec, and demo builds a fixed three-line layout. writePanelFile writes the layout as a panel
 * parameter image.
 */
#include "rig_installation.h"

#include "protocol/parameter_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace rig {

// A linear search over the cabinets; nullptr when no cabinet has that line and id.
Cabinet *Installation::find(int line, int id)
{
    for (auto &c : m_cabinets) {
        if (c->line == line && c->id == id)
            return c.get();
    }
    return nullptr;
}

// Does not check for a cabinet already at (line, id); readCabinet calls find first for that.
Cabinet &Installation::add(int line, int id, const std::string &name)
{
    auto c = std::make_unique<Cabinet>();
    c->line = line;
    c->id = id;
    // The name keeps at most its first 16 characters.
    c->name = name.substr(0, 16);
    c->user->setAddress(c->lineAddress(), id);
    // Inserted before the first cabinet with a higher line, or the same line and a higher id;
    // adding (1, 3) to (1, 0), (1, 5), (2, 0) puts it between (1, 0) and (1, 5).
    auto at = std::find_if(m_cabinets.begin(), m_cabinets.end(),
        [&](const auto &o) { return o->line > line || (o->line == line && o->id > id); });
    // insert returns an iterator to the owning pointer; the cabinet lives on the heap, so the
    // reference stays valid when the vector grows.
    return **m_cabinets.insert(at, std::move(c));
}

Installation Installation::demo()
{
    Installation in;
    // Position 0 hangs at the bottom of a line (and is drawn there on the panel); the names
    // count from the top of the hang.
    const char *names[3][6] = {
        {"Main L bottom", "Main L 5", "Main L 4", "Main L 3", "Main L 2", "Main L top"},
        {"Main R bottom", "Main R 5", "Main R 4", "Main R 3", "Main R 2", "Main R top"},
        {"Sub 4", "Sub 3", "Sub 2", "Sub 1", nullptr, nullptr},
    };
    const int groups[3] = {1, 2, 3};
    for (int line = 1; line <= 3; ++line) {
        for (int id = 0; id < 6 && names[line - 1][id]; ++id) {
            Cabinet &c = in.add(line, id, names[line - 1][id]);
            // Ids 0 to 3 join their line's group (1, 2 or 3); ids 4 and 5 have none.
            c.group = id < 4 ? groups[line - 1] : 0;
            c.temperatureCode = 8 + (line + id) % 4;
        }
    }
    // These positions were all added above, so find returns a cabinet for each.
    in.find(1, 5)->badRom = 1;
    in.find(2, 4)->secondText = "LAC-1 1.18"; // old firmware
    in.find(3, 3)->silent = true;
    return in;
}

namespace {

bool readCabinet(const QJsonObject &o, Installation &in, QString *error)
{
    // A missing or non-integer value reads as -1 and fails the range check.
    const int line = o.value("line").toInt(-1), id = o.value("id").toInt(-1);
    if (line < 1 || line > Installation::kLines || id < 0 || id >= Installation::kPositions) {
        *error = QStringLiteral("cabinet needs \"line\" 1..4 and \"id\" 0..11");
        return false;
    }
    // A second cabinet at the same position fails the whole load.
    if (in.find(line, id)) {
        *error = QStringLiteral("two cabinets at line %1 id %2").arg(line).arg(id);
        return false;
    }
    Cabinet &c = in.add(line, id, o.value("name").toString().toStdString());
    c.group = std::clamp(o.value("group").toInt(0), 0, 16);
    const QString version = o.value("version").toString();
    // An explicit "secondText" (kept to 10 characters) wins; otherwise a three-character "version"
    // such as "118" becomes "LAC-1 1.18", and any other length leaves the text unset.
    if (o.contains("secondText"))
        c.secondText = o.value("secondText").toString().left(10).toStdString();
    else if (version.size() == 3)
        c.secondText
            = QStringLiteral("LAC-1 %1.%2").arg(version[0]).arg(version.mid(1)).toStdString();
    c.badRom = o.value("badRom").toBool(false) ? 1 : 0;
    c.silent = o.value("silent").toBool(false);
    c.swallowEchoes = o.value("swallowEchoes").toBool(false);
    c.swallowSettingEchoes = o.value("swallowSettingEchoes").toBool(false);
    c.ignoresGroup = o.value("ignoresGroup").toBool(false);
    c.ignoresMutes = o.value("ignoresMutes").toBool(false);
    c.answerTwice = o.value("answerTwice").toBool(false);
    const QJsonObject held = o.value("holdBytes").toObject();
    // Keys are offsets written as strings, as in {"20": 7}; a bad key or value fails the whole
    // load.
    for (auto it = held.begin(); it != held.end(); ++it) {
        bool ok = false;
        const int offset = it.key().toInt(&ok), value = it.value().toInt(-1);
        if (!ok || offset < 11 || offset > 75 || value < 0 || value > 255) {
            *error = QStringLiteral("holdBytes: offsets 11..75 with values 0..255 expected");
            return false;
        }
        c.heldBytes[offset] = value;
    }
    c.keepsGain = o.value("keepsGain").toBool(false);
    // Missing temperature gives 9; others are clamped to 0..255.
    c.temperatureCode = std::clamp(o.value("temperature").toInt(9), 0, 255);
    // Missing mute gives 1; any other nonzero number also gives 1.
    c.user->cabinetMute.setMute(o.value("mute").toInt(1) ? 1 : 0);
    return true;
}

} // namespace

std::unique_ptr<Installation> Installation::fromJson(const QByteArray &json, QString *error)
{
    // A caller may pass no error pointer; messages then go to this local string.
    QString dummy;
    error = error ? error : &dummy;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    // A parse failure reports the parser's message; valid JSON that is not an object, such as an
    // array, reports "not a JSON object".
    if (!doc.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a JSON object");
        return nullptr;
    }
    auto in = std::make_unique<Installation>();
    const QJsonObject root = doc.object();
    // No "cabinets" array gives an installation without cabinets; the first bad cabinet stops the
    // load.
    for (const QJsonValue v : root.value("cabinets").toArray()) {
        if (!readCabinet(v.toObject(), *in, error))
            return nullptr;
    }
    const QJsonObject f = root.value("faults").toObject();
    in->faults.garbage = f.value("garbage").toBool(false);
    in->faults.split = f.value("split").toBool(false);
    // Negative counts and delays are raised to 0.
    in->faults.dropAfter = std::max(0, f.value("dropAfter").toInt(0));
    in->faults.delayMs = std::max(0, f.value("delayMs").toInt(0));
    in->faults.swallowConfirmations = f.value("swallowConfirmations").toBool(false);
    in->faults.firmwareNoReady = f.value("firmwareNoReady").toBool(false);
    in->faults.firmwareRepeat = std::clamp(f.value("firmwareRepeat").toInt(-1), -1, 255);
    in->faults.firmwarePastCount = f.value("firmwarePastCount").toBool(false);
    in->faults.firmwareStallAfter = std::clamp(f.value("firmwareStallAfter").toInt(0), 0, 255);
    const QString after = f.value("firmwareAfter").toString();
    // An empty value is allowed and means none; anything else must be three digits.
    if (!after.isEmpty() && !validFirmwareNumber(after)) {
        *error = QStringLiteral("faults.firmwareAfter: three digits expected");
        return nullptr;
    }
    in->faults.firmwareAfter = after.toStdString();
    in->faults.firmwareDefaults = f.value("firmwareDefaults").toBool(false);
    in->faults.closeAtSnapshot = std::max(0, f.value("closeAtSnapshot").toInt(0));
    in->faults.answerTwiceMs = std::max(0, f.value("answerTwiceMs").toInt(0));
    in->faults.firmwareFinishEarly = f.value("firmwareFinishEarly").toBool(false);
    in->faults.firmwareSkip = f.value("firmwareSkip").toBool(false);
    in->faults.firmwareAfterName = f.value("firmwareAfterName").toString().left(16).toStdString();
    in->faults.firmwareAfterModel = f.value("firmwareAfterModel").toString().left(10).toStdString();
    in->faults.firmwareKeepBadRom = f.value("firmwareKeepBadRom").toBool(false);
    in->faults.firmwareRefuseSettings = f.value("firmwareRefuseSettings").toBool(false);
    const QString failing = f.value("firmwareFailRestart").toString();
    // Checked after all cabinets are read, so the named position must exist; an empty value gives
    // no address and passes.
    in->faults.firmwareFailRestart = cabinetAt(failing);
    const auto &key = in->faults.firmwareFailRestart;
    if (!failing.isEmpty() && (!key || !in->find(key->line, key->id))) {
        *error = QStringLiteral("faults.firmwareFailRestart: no cabinet at %1").arg(failing);
        return nullptr;
    }
    return in;
}

bool Installation::holdBytes(const QString &spec, QString *error)
{
    std::vector<std::tuple<Cabinet *, int, int>> held;
    // Every item is checked before any byte is set, so a bad item leaves every cabinet as it was.
    for (const QString &item : spec.split(',', Qt::SkipEmptyParts)) {
        // "1/3:20=7" splits on ':' and '=' into "1/3", "20" and "7": cabinet 1/3, offset 20, value
        // 7.
        const QStringList parts = item.split(QRegularExpression("[:=]"));
        bool offsetOk = false, valueOk = false;
        const auto key = parts.size() == 3 ? cabinetAt(parts[0]) : std::nullopt;
        const int offset = parts.size() == 3 ? parts[1].toInt(&offsetOk) : 0;
        const int value = parts.size() == 3 ? parts[2].toInt(&valueOk) : 0;
        Cabinet *c = key ? find(key->line, key->id) : nullptr;
        if (!c || !offsetOk || !valueOk || offset < 11 || offset > 75 || value < 0 || value > 255) {
            *error = QStringLiteral("%1: LINE/ID:OFFSET=VALUE of a cabinet, offset 11..75, value "
                                    "0..255 expected")
                         .arg(item);
            return false;
        }
        held.emplace_back(c, offset, value);
    }
    for (const auto &[c, offset, value] : held)
        c->heldBytes[offset] = value;
    return true;
}

std::optional<protocol::CabinetAddress> cabinetAt(const QString &address)
{
    const QStringList parts = address.split('/');
    bool lineOk = false, idOk = false;
    const int line = parts.size() == 2 ? parts[0].toInt(&lineOk) : 0;
    const int id = parts.size() == 2 ? parts[1].toInt(&idOk) : 0;
    if (!lineOk || !idOk || line < 1 || line > Installation::kLines || id < 0
        || id >= Installation::kPositions)
        return std::nullopt;
    return protocol::CabinetAddress {line, id};
}

bool validFirmwareNumber(const QString &text)
{
    // Exactly three characters, each a digit.
    return text.size() == 3
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

std::unique_ptr<Installation> Installation::fromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return nullptr;
    }
    // An installation description is small; refuse anything that is plainly not one.
    if (file.size() > 1 << 20) {
        if (error)
            *error = QStringLiteral("file too large");
        return nullptr;
    }
    return fromJson(file.readAll(), error);
}

} // namespace rig

namespace rig {

bool Installation::writePanelFile(const QString &path) const
{
    protocol::Load_AllParameter image;
    for (int k = 0; k < kLines; ++k) {
        int count = 0;
        for (const auto &c : m_cabinets)
            if (c->line == k + 1)
                count = std::max(count, c->id + 1);
        image.setCount(k, count);
        image.setLineExists(k, k + 1);
    }
    for (const auto &c : m_cabinets) {
        image.setName(c->line, c->id, " " + c->name);
        image.setSecondText(c->line, c->id, " " + c->secondText);
        image.setGroup(c->line, c->id, c->group);
        image.setMute(c->line, c->id, c->user->cabinetMute.mute());
        image.setKind(c->line, c->id, c->line == 3 ? 2 : 1);
    }
    // Success is a positive result from the panel file writer.
    return protocol::writePanelFile(path, image) > 0;
}

} // namespace rig
