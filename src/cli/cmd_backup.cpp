/*
 * Saves an installation that has been read into a show document as a backup folder. The folder
 * holds one settings file per line and group or per ungrouped cabinet, one factory file per
 * cabinet with factory data, one panel file, and a manifest that lists them. writeBackupFolder
 * first checks the target with checkBackupFolder and builds the file list. It then writes
 * everything into a StagedFolder, reads each file back with unsoundFiles, brings in the files that
 * --force keeps, and commits the stage only when every step succeeded. fileJson and readFileEntry
 * are the two directions of a manifest file entry, and backupEntries uses readFileEntry to
 * recognise an earlier backup's own files.
 */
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

const char *kindWord(BackupFile::Kind k)
{
    // Any kind other than Settings and Factory gives "panel"; readFileEntry maps these same three
    // words back, so the two must stay in step.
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

// Settings files are kept per (line, slot): slots 0..11 hold cabinets without a group by
// their ID, slots 16 + g the groups.
int slotOf(int group, int id)
{
    // For example group 3 with ID 7 gives slot 19, and group 0 with ID 7 gives slot 7; a group
    // outside 1..15 falls back to the ID, and since IDs stop at 11 the two ranges never meet.
    return group >= 1 && group <= 15 ? 16 + group : id;
}

bool writeJsonFile(const QString &path, const QJsonObject &o)
{
    // Writes the indented JSON text through replaceFileContents and returns whether that
    // succeeded.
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
        // A settings or factory file counts only when its reader returns a positive result and the
        // bytes read pass isSealed; a panel file only needs a positive read.
        const bool sound = f.kind == BackupFile::Settings
            ? readUserFile(path, s) > 0 && isSealed(s.bytes())
            : f.kind == BackupFile::Factory
            ? factory::FactoryFileOperator::read(path, fs) > 0 && isSealed(fs.bytes())
            : readPanelFile(path, panel) > 0;
        if (!sound)
            unsound << f.name;
    }
    QFile file(staged.filePath(kManifestName));
    // The manifest is compared as a parsed object, so formatting does not matter but any changed
    // key or value does; an unreadable manifest counts as unsound too.
    if (!file.open(QIODevice::ReadOnly)
        || QJsonDocument::fromJson(file.readAll()).object() != manifest)
        unsound << kManifestName;
    return unsound;
}

// The entries of an earlier backup in `folder`: manifest.json and every file it lists, when
// it is a manifest this tool wrote; none otherwise.
QStringList backupEntries(const QString &folder)
{
    QFile file(QDir(folder).filePath(kManifestName));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // At most 1 << 20 bytes are read; a longer manifest is cut off, fails to parse as JSON and so
    // yields no entries.
    const QJsonObject manifest = QJsonDocument::fromJson(file.read(1 << 20)).object();
    // A folder whose manifest lacks this program name or a files array is treated as holding no
    // earlier backup, so all of its files count as foreign.
    if (manifest["program"].toString() != "colonnade-cli" || !manifest["files"].isArray())
        return {};
    QStringList out {kManifestName};
    for (const QJsonValue &v : manifest["files"].toArray()) {
        BackupFile f;
        QString error;
        // One damaged entry rejects the whole manifest rather than just that file.
        if (!readFileEntry(v.toObject(), f, &error))
            return {};
        out << f.name;
    }
    return out;
}

// "a, b, c, d, e and 7 more".
QString someNames(const QStringList &names)
{
    // Seven names give the first five followed by "and 2 more"; five or fewer are simply joined.
    constexpr int kShown = 5;
    const QString shown = names.mid(0, kShown).join(", ");
    return names.size() > kShown
        ? QStringLiteral("%1 and %2 more").arg(shown).arg(names.size() - kShown)
        : shown;
}

} // namespace

// A missing target is accepted with nothing foreign. Entries that are neither an earlier backup's
// manifest nor one of its listed files stop the backup with ExitUsage unless --force is set. With
// --force they are handed back through foreign.
int checkBackupFolder(Context &c, const QString &target, QStringList *foreign)
{
    // The checks use the resolved path, while the messages name the target as the user gave it.
    const QString folder = StagedFolder::resolved(target);
    const QFileInfo info(folder);
    if (!info.exists())
        return ExitOk;
    if (!info.isDir()) {
        c.fail(QStringLiteral("%1 is not a folder").arg(target));
        return ExitUsage;
    }
    // Hidden and system entries are listed too, so dotfiles also count as foreign; sorting by name
    // keeps the message stable.
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &own : backupEntries(folder))
        entries.removeAll(own);
    if (!entries.isEmpty() && !c.parser.isSet("force")) {
        c.fail(QStringLiteral("%1 holds files that no earlier backup wrote: %2; nothing was "
                              "written (choose a new or empty folder, or give --force to keep "
                              "them in the new backup)")
                   .arg(target, someNames(entries)));
        return ExitUsage;
    }
    if (foreign)
        *foreign = entries;
    return ExitOk;
}

// Panel entries carry only file and kind. A grouped settings entry carries its group and no id,
// and the others carry an id; readFileEntry reads the missing fields as group 0 and id -1.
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

// out is filled even when the entry is rejected. error is written without a check, so a caller
// must pass one.
bool readFileEntry(const QJsonObject &o, BackupFile &out, QString *error)
{
    const QString kind = o["kind"].toString();
    out.name = o["file"].toString();
    out.line = o["line"].toInt(0);
    out.group = o["group"].toInt(0);
    out.id = o["id"].toInt(-1);
    out.from = o["from"].toString();
    // An unknown kind maps to Panel here but is still rejected below through known.
    out.kind = kind == "settings" ? BackupFile::Settings
        : kind == "factory"       ? BackupFile::Factory
                                  : BackupFile::Panel;
    // Rejecting names with a folder part, ".", ".." and the empty name keeps each entry to a file
    // directly inside the backup folder.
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

// The backup is already committed when this is called, so ExitFailed here reports cabinets without
// settings, not a failed save.
int missingCabinetsExit(Context &c, const QJsonArray &missing)
{
    if (missing.isEmpty())
        return ExitOk;
    c.fail(QStringLiteral("%1 cabinet(s) did not answer: %2")
               .arg(missing.size())
               .arg(QJsonDocument(missing).toJson(QJsonDocument::Compact)));
    return ExitFailed;
}

int writeBackupFolder(Context &c, const QString &target, const show::ShowDocument &doc,
    const Cabinets &cabinets, const QJsonObject &origin)
{
    const QDir dir(target);
    QStringList foreign;
    // foreign receives the names --force keeps, and only when the check passes.
    if (const int r = checkBackupFolder(c, target, &foreign); r != ExitOk)
        return r;
    // Everything is written into a new folder beside DIR and swapped in when whole.
    StagedFolder staged(dir.path());
    QString stageError;
    // Says why the backup could not be written, and what became of the folder (nothing).
    auto failWrite = [&](const QString &reason) {
        // The target is only replaced by commit, so on any failure before it whatever was there is
        // still in place, and the message says so.
        c.fail(QStringLiteral("cannot write the backup into %1: %2; %3")
                   .arg(dir.path(), reason,
                       QFileInfo::exists(dir.path()) ? "the backup that was there is unchanged"
                                                     : "nothing was saved"));
        return ExitFailed;
    };
    if (!staged.create(&stageError))
        return failWrite(stageError);

    // One settings file per line and group, from the cabinet that a group copy writes to
    // (the highest ID of the group on the line); one per cabinet without a group.
    std::map<std::pair<int, int>, const show::ShowCabinet *> sources; // (line, slot) -> cabinet
    for (const show::ShowCabinet &cab : doc.cabinets)
        if (cab.settings)
            sources[{cab.line, slotOf(cab.group, cab.id)}] = &cab; // the highest ID stays
    std::vector<BackupFile> files;
    std::map<QString, PresetParameter> settingsOf;
    for (const auto &[slot, cab] : sources) {
        // Turns the slot back into a group: slot 19 gives group 3, and an ID slot gives 0.
        const int group = slot.second > 15 ? slot.second - 16 : 0;
        BackupFile f {BackupFile::Settings, settingsName(cab->line, group, cab->id), cab->line,
            group, group ? -1 : cab->id, addressText(cab->line, cab->id)};
        const show::ShowGroup *kept = group ? doc.group(cab->line, group) : nullptr;
        // Uses the group's kept settings when doc has that group, else the cabinet's own. The map
        // holds its own PresetParameter, so setDeviceId and seal below leave doc unchanged.
        PresetParameter &settings = settingsOf[f.name] = kept ? kept->settings : *cab->settings;
        settings.setDeviceId(cab->id); // addressed as a group copy writes them
        // Sealed after the device ID is set, so the seal covers it.
        settings.seal();
        files.push_back(f);
    }
    for (const show::ShowCabinet &cab : doc.cabinets)
        if (cab.factory)
            files.push_back({BackupFile::Factory, factoryName(cab.line, cab.id), cab.line, 0,
                cab.id, addressText(cab.line, cab.id)});
    // The panel file is always written, whether or not any cabinet answered.
    files.push_back({BackupFile::Panel, kPanelName, 0, 0, -1, {}});
    // Files of the user's kept with --force must not be replaced by one of the new backup.
    QStringList clashes;
    // A kept file named like the manifest or a new file would be overwritten, so the backup stops
    // with ExitUsage before writing anything.
    for (const QString &name : foreign)
        if (name == kManifestName
            || std::any_of(
                files.begin(), files.end(), [&](const BackupFile &f) { return f.name == name; }))
            clashes << name;
    if (!clashes.isEmpty()) {
        c.fail(QStringLiteral("%1 holds %2, which no earlier backup wrote and the new backup "
                              "would replace; nothing was written")
                   .arg(dir.path(), someNames(clashes)));
        return ExitUsage;
    }

    QStringList failedWrites;
    for (const BackupFile &f : files) {
        const QString path = staged.filePath(f.name);
        int written = -1;
        if (f.kind == BackupFile::Settings)
            written = writeUserFile(path, settingsOf[f.name]);
        else if (f.kind == BackupFile::Factory)
            written = factory::FactoryFileOperator::write(path, *doc.find(f.line, f.id)->factory);
        else
            written = writePanelFile(path, doc.panelImage());
        // Every file is attempted, so the message lists all that failed and not just the first.
        if (written < 0)
            failedWrites << f.name;
    }

    QJsonArray cabinetArray, fileArray, missing;
    for (const BackupFile &f : files)
        fileArray.append(fileJson(f));
    for (const auto &[key, info] : cabinets) {
        QJsonObject o = cabinetJson(info);
        const show::ShowCabinet *cab = doc.find(key.first, key.second);
        const bool saved = cab && cab->settings;
        o["saved"] = saved;
        if (saved) {
            // This key exists because sources was filled from every doc cabinet with settings.
            const auto src = sources.at({key.first, slotOf(cab->group, key.second)});
            // A grouped cabinet points to its group's file, named from the source cabinet; an
            // ungrouped one points to its own ID file.
            o["settings"] = settingsName(
                src->line, slotOf(cab->group, key.second) > 15 ? cab->group : 0, src->id);
            if (cab->factory)
                o["factory"] = factoryName(key.first, key.second);
        } else {
            // A cabinet that answered the enumeration but has no settings in doc is listed as
            // missing.
            missing.append(addressText(key.first, key.second));
        }
        cabinetArray.append(o);
    }
    QJsonObject manifest {
        {"program", "colonnade-cli"},
        {"created", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {"cabinets", cabinetArray},
        {"files", fileArray},
        {"missing", missing},
    };
    // origin's keys are merged last, so they replace built-in keys of the same name.
    for (auto it = origin.begin(); it != origin.end(); ++it)
        manifest[it.key()] = it.value();
    // The manifest is only written when every file was, and the read-back only runs when both
    // succeeded; failedWrites then holds write failures or unsound files.
    if (failedWrites.isEmpty() && !writeJsonFile(staged.filePath(kManifestName), manifest))
        failedWrites << kManifestName;
    if (failedWrites.isEmpty())
        failedWrites = unsoundFiles(staged, files, manifest);
    QString warning;
    if (!failedWrites.isEmpty())
        return failWrite("cannot write " + failedWrites.join(", ") + " (full or read-only?)");
    // The names kept with --force go into the stage before commit swaps it in.
    if (!staged.carry(foreign, &stageError))
        return failWrite(stageError);
    if (!staged.commit(&stageError, &warning))
        return failWrite(stageError);
    if (!warning.isEmpty())
        c.fail("warning: " + warning);

    if (c.json()) {
        // JSON output is the manifest itself, origin keys included.
        c.printJson(QJsonDocument(manifest));
    } else {
        for (const auto &[key, info] : cabinets) {
            const show::ShowCabinet *cab = doc.find(key.first, key.second);
            c.out << addressText(key.first, key.second) << " \"" << info.name
                  << "\": " << (cab && cab->settings ? "saved" : "missing (no answer)") << '\n';
        }
        c.out << "Saved " << fileArray.size() << " files and " << kManifestName << " in "
              << dir.path() << '\n';
        c.out.flush();
    }
    // Even after a successful save, missing cabinets make the exit ExitFailed.
    return missingCabinetsExit(c, missing);
}

} // namespace cli
