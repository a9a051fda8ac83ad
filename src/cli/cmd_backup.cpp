#include "backup.h"
#include "factory/factory_describer.h"
#include "factory/factory_snapshot.h"
#include "protocol/atomic_file.h"
#include "protocol/snapshot.h"
#include "staged_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace cli {

using namespace protocol;

namespace {

constexpr int kDefaultTimeoutMs = 2000;

const char *kindWord(BackupFile::Kind k)
{
    return k == BackupFile::Settings ? "settings" : k == BackupFile::Factory ? "factory" : "panel";
}

QString settingsName(int line, int group, int id)
{
    return group > 0 ? QStringLiteral("line%1-group%2.LUse").arg(line).arg(groupLetter(group))
                     : QStringLiteral("line%1-id%2.LUse").arg(line).arg(id);
}

QString factoryName(int line, int id)
{
    return QStringLiteral("line%1-id%2.LFac").arg(line).arg(id);
}

// Adds --factory and --timeout-ms; reads them.
void addTransferOptions(Context &c, const char *factoryHelp)
{
    c.parser.addOptions({
        {"factory", factoryHelp},
        {"timeout-ms", "How long to wait for each cabinet's answer (default 2000).", "ms"},
        {"quiet-ms", "Quiet period that ends the enumeration (default 500).", "ms"},
    });
}

bool readTransferOptions(Context &c, int &timeoutMs, int &quietMs)
{
    timeoutMs = kDefaultTimeoutMs;
    quietMs = 500;
    return c.intOption("timeout-ms", 50, 600000, timeoutMs)
        && c.intOption("quiet-ms", 50, 60000, quietMs);
}

// Sends `request` to (line, id) and waits for the reply with `replyCommand` of at least
// `length` bytes.
std::optional<Bytes> ask(Link &link, Parameter &request, const CabinetKey &k, int replyCommand,
    std::size_t length, int timeoutMs)
{
    request.setLineAddress(k.first << 4);
    request.setDeviceId(k.second);
    request.seal();
    const std::size_t mark = link.received();
    link.send(request.bytes());
    auto reply = link.awaitFrame(mark, replyCommand, k.first, k.second, timeoutMs);
    if (!reply || reply->size() < length)
        return std::nullopt;
    return reply;
}

// Settings files are kept per (line, slot): slots 0..11 hold cabinets without a group by
// their ID, slots 16 + g the groups.
int slotOf(int group, int id)
{
    return group >= 1 && group <= 15 ? 16 + group : id;
}

bool writeJsonFile(const QString &path, const QJsonObject &o)
{
    const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    return replaceFileContents(
        path, {reinterpret_cast<const Byte *>(text.constData()), std::size_t(text.size())});
}

// Reads the staged files back as restore will: each must be what its reader takes, with a
// sealed frame, and the manifest must read back as written. The names of those that fail.
QStringList unsoundFiles(
    const StagedFolder &staged, const std::vector<BackupFile> &files, const QJsonObject &manifest)
{
    QStringList unsound;
    for (const BackupFile &f : files) {
        const QString path = staged.filePath(f.name);
        PresetParameter s;
        factory::FPresetParameter fs;
        Load_AllParameter panel;
        const bool sound = f.kind == BackupFile::Settings
            ? readUserFile(path, s) > 0 && isSealed(s.bytes())
            : f.kind == BackupFile::Factory
            ? factory::FactoryFileOperator::read(path, fs) > 0 && isSealed(fs.bytes())
            : readPanelFile(path, panel) > 0;
        if (!sound)
            unsound << f.name;
    }
    QFile file(staged.filePath(kManifestName));
    if (!file.open(QIODevice::ReadOnly)
        || QJsonDocument::fromJson(file.readAll()).object() != manifest)
        unsound << kManifestName;
    return unsound;
}

} // namespace

QJsonObject fileJson(const BackupFile &f)
{
    QJsonObject o {{"file", f.name}, {"kind", kindWord(f.kind)}};
    if (f.kind == BackupFile::Panel)
        return o;
    o["line"] = f.line;
    if (f.kind == BackupFile::Settings && f.group > 0)
        o["group"] = f.group;
    else
        o["id"] = f.id;
    o["from"] = f.from;
    return o;
}

bool readFileEntry(const QJsonObject &o, BackupFile &out, QString *error)
{
    const QString kind = o["kind"].toString();
    out.name = o["file"].toString();
    out.line = o["line"].toInt(0);
    out.group = o["group"].toInt(0);
    out.id = o["id"].toInt(-1);
    out.from = o["from"].toString();
    out.kind = kind == "settings" ? BackupFile::Settings
        : kind == "factory"       ? BackupFile::Factory
                                  : BackupFile::Panel;
    const bool plainName = !out.name.isEmpty() && QFileInfo(out.name).fileName() == out.name
        && out.name != "." && out.name != "..";
    const bool known = kind == "settings" || kind == "factory" || kind == "panel";
    const bool addressed = out.kind == BackupFile::Panel
        || (out.line >= 1 && out.line <= 4
            && ((out.kind == BackupFile::Settings && out.group >= 1 && out.group <= 15)
                || (out.id >= 0 && out.id <= 11)));
    if (!plainName || !known || !addressed) {
        *error = QStringLiteral("entry \"%1\" of the manifest is damaged").arg(out.name);
        return false;
    }
    return true;
}

int runBackup(Context &c)
{
    c.addCommonOptions(true);
    addTransferOptions(
        c, "Also save each cabinet's factory settings (.LFac); asks for the factory password.");
    c.parser.addOption({"expect",
        "A panel file with the cabinets that should be there; those that do not answer are "
        "listed as missing in the manifest.",
        "file.LPan"});
    if (const int r = c.parse("Reads back the settings of every cabinet found and saves them in "
                              "DIR: one .LUse per line and group (or per cabinet without a "
                              "group), with --factory one .LFac per cabinet, installation.LPan "
                              "with the layout and manifest.json. Cabinets that do not answer "
                              "are listed as missing and the rest is still saved.",
            "dir", "Folder to save into (created when missing).");
        r >= 0)
        return r;
    int timeoutMs = 0, quietMs = 0;
    if (!readTransferOptions(c, timeoutMs, quietMs))
        return ExitUsage;
    if (c.parser.positionalArguments().size() != 1) {
        c.fail("give one folder (see colonnade-cli backup --help)");
        return ExitUsage;
    }
    const QDir dir(c.parser.positionalArguments().front());
    if (QFileInfo(dir.path()).exists() && !QFileInfo(dir.path()).isDir()) {
        c.fail(QStringLiteral("%1 is not a folder").arg(dir.path()));
        return ExitUsage;
    }
    // Everything is written into a new folder beside DIR and swapped in when whole.
    StagedFolder staged(dir.path());
    QString stageError;
    // Says why the backup could not be written, and what became of the folder (nothing).
    auto failWrite = [&](const QString &reason) {
        c.fail(QStringLiteral("cannot write the backup into %1: %2; %3")
                   .arg(dir.path(), reason,
                       QFileInfo::exists(dir.path()) ? "the backup that was there is unchanged"
                                                     : "nothing was saved"));
        return ExitFailed;
    };
    if (!staged.create(&stageError))
        return failWrite(stageError);
    Cabinets expected;
    if (!readExpected(c, expected))
        return ExitUsage;
    const bool withFactory = c.parser.isSet("factory");
    if (withFactory && !confirmFactoryPassword(c))
        return ExitUsage;

    Link link;
    Endpoint endpoint;
    if (const int r = c.openLink(link, &endpoint); r >= 0)
        return r;
    Cabinets cabinets = enumerate(link, quietMs);
    addExpected(cabinets, expected);

    // Read every cabinet that answered the enumeration.
    std::map<CabinetKey, PresetParameter> settings;
    std::map<CabinetKey, factory::FPresetParameter> factorySettings;
    for (auto &[key, info] : cabinets) {
        if (!info.answered)
            continue;
        RecallParameter recall;
        recall.setGroup(info.group);
        const auto reply = ask(link, recall, key, CmdRecall, PresetParameter::kLength, timeoutMs);
        std::optional<Bytes> factoryReply;
        if (reply && withFactory) {
            factory::FRecallParameter fr;
            fr.setGroup(info.group);
            factoryReply = ask(
                link, fr, key, factory::FCmdRecall, factory::FPresetParameter::kLength, timeoutMs);
        }
        if (!link.isConnected()) {
            c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
            return ExitLink;
        }
        info.answered = reply && (!withFactory || factoryReply);
        if (!info.answered)
            continue;
        settings[key].assign(*reply);
        settings[key].setCommand(CmdSnapshot);
        if (factoryReply) {
            factorySettings[key].assign(*factoryReply);
            factorySettings[key].setCommand(factory::FCmdSnapshot);
        }
    }
    link.finish();
    if (settings.empty()) {
        c.fail(QStringLiteral("no cabinet answered; nothing was saved and %1 is unchanged")
                   .arg(dir.path()));
        return ExitFailed;
    }

    // One settings file per line and group, from the cabinet that a group copy writes to
    // (the highest ID of the group on the line); one per cabinet without a group.
    std::map<std::pair<int, int>, CabinetKey> sources; // (line, slot) -> cabinet read
    for (const auto &[key, snap] : settings)
        sources[{key.first, slotOf(cabinets[key].group, key.second)}] = key; // highest ID stays
    std::vector<BackupFile> files;
    std::map<CabinetKey, QString> settingsFileOf;
    for (const auto &[slot, key] : sources) {
        const int group = slot.second > 15 ? slot.second - 16 : 0;
        BackupFile f {BackupFile::Settings, settingsName(key.first, group, key.second), key.first,
            group, group ? -1 : key.second, addressText(key.first, key.second)};
        files.push_back(f);
    }
    for (const auto &[key, snap] : factorySettings)
        files.push_back({BackupFile::Factory, factoryName(key.first, key.second), key.first, 0,
            key.second, addressText(key.first, key.second)});
    files.push_back({BackupFile::Panel, kPanelName, 0, 0, -1, {}});

    QStringList failedWrites;
    for (const BackupFile &f : files) {
        const QString path = staged.filePath(f.name);
        const CabinetKey from {f.line, f.id};
        int written = -1;
        if (f.kind == BackupFile::Settings)
            written = writeUserFile(path, settings[sources[{f.line, slotOf(f.group, f.id)}]]);
        else if (f.kind == BackupFile::Factory)
            written = factory::FactoryFileOperator::write(path, factorySettings[from]);
        else
            written = writePanelFile(path, panelOf(cabinets));
        if (written < 0)
            failedWrites << f.name;
    }

    QJsonArray cabinetArray, fileArray, missing;
    for (const BackupFile &f : files)
        fileArray.append(fileJson(f));
    for (const auto &[key, info] : cabinets) {
        QJsonObject o = cabinetJson(info);
        o["saved"] = info.answered;
        if (info.answered) {
            const CabinetKey src = sources[{key.first, slotOf(info.group, key.second)}];
            o["settings"] = settingsName(
                src.first, slotOf(info.group, key.second) > 15 ? info.group : 0, src.second);
            if (withFactory)
                o["factory"] = factoryName(key.first, key.second);
        } else {
            missing.append(addressText(key.first, key.second));
        }
        cabinetArray.append(o);
    }
    const QJsonObject manifest {
        {"program", "colonnade-cli"},
        {"created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"connect", endpoint.text()},
        {"cabinets", cabinetArray},
        {"files", fileArray},
        {"missing", missing},
    };
    if (failedWrites.isEmpty() && !writeJsonFile(staged.filePath(kManifestName), manifest))
        failedWrites << kManifestName;
    if (failedWrites.isEmpty())
        failedWrites = unsoundFiles(staged, files, manifest);
    QString warning;
    if (!failedWrites.isEmpty())
        return failWrite("cannot write " + failedWrites.join(", ") + " (full or read-only?)");
    if (!staged.commit(&stageError, &warning))
        return failWrite(stageError);
    if (!warning.isEmpty())
        c.fail("warning: " + warning);

    if (c.json()) {
        c.printJson(QJsonDocument(manifest));
    } else {
        for (const auto &[key, info] : cabinets) {
            c.out << addressText(key.first, key.second) << " \"" << info.name
                  << "\": " << (info.answered ? "saved" : "missing (no answer)") << '\n';
        }
        c.out << "Saved " << fileArray.size() << " files and " << kManifestName << " in "
              << dir.path() << '\n';
        c.out.flush();
    }
    if (!missing.isEmpty()) {
        c.fail(QStringLiteral("%1 cabinet(s) did not answer: %2")
                   .arg(missing.size())
                   .arg(QJsonDocument(missing).toJson(QJsonDocument::Compact)));
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace cli
