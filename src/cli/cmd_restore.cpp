#include "backup.h"
#include "factory/factory_describer.h"
#include "factory/factory_snapshot.h"
#include "protocol/snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace cli {

using namespace protocol;

namespace {

// One frame that restore writes, with where it goes and what became of it.
struct Write
{
    BackupFile file;
    PresetParameter settings; // as stored, for a settings file
    factory::FPresetParameter factorySettings; // as stored, for a factory file
    Bytes frame; // what goes to the target, built once it is known
    std::optional<CabinetKey> target;
    QString outcome; // "confirmed", "not confirmed", "skipped: ..."
};

// The reason a stored frame is refused for its check byte.
QString unsealedText(const QString &path)
{
    return QStringLiteral("%1: the check byte does not match its contents: it may be damaged "
                          "(--accept-unsealed sends it anyway)")
        .arg(path);
}

// The backup's files, read and checked before anything is sent. Returns ExitOk, or the exit
// code with every problem printed: ExitUsage when a file is missing or damaged, ExitFailed when
// the only fault is a check byte that does not match (and --accept-unsealed was not given).
int readBackup(Context &c, const QDir &dir, bool withFactory, std::vector<Write> &writes)
{
    QFile file(dir.filePath(kManifestName));
    if (!file.open(QIODevice::ReadOnly)) {
        c.fail(QStringLiteral("%1 has no %2: not a backup folder").arg(dir.path(), kManifestName));
        return ExitUsage;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &parseError);
    if (!doc.isObject() || !doc.object()["files"].isArray()) {
        c.fail(QStringLiteral("%1 is damaged: %2")
                   .arg(file.fileName(),
                       parseError.error ? parseError.errorString() : "no list of files"));
        return ExitUsage;
    }
    const bool acceptUnsealed = c.parser.isSet("accept-unsealed");
    bool damaged = false, unsealed = false;
    for (const QJsonValue &v : doc.object()["files"].toArray()) {
        Write w;
        QString error;
        if (!readFileEntry(v.toObject(), w.file, &error)) {
            c.fail(error);
            damaged = true;
            continue;
        }
        const QString path = dir.filePath(w.file.name);
        if (w.file.kind == BackupFile::Panel)
            continue; // the layout is for the program's panel; nothing to send
        if (w.file.kind == BackupFile::Factory && !withFactory) {
            c.err << w.file.name << ": factory settings left out (--factory writes them)\n";
            continue;
        }
        const bool read = w.file.kind == BackupFile::Settings
            ? readUserFile(path, w.settings) >= 0
            : factory::FactoryFileOperator::read(path, w.factorySettings) >= 0;
        if (!read) {
            c.fail(QStringLiteral("%1 is missing or damaged").arg(path));
            damaged = true;
        } else if (!acceptUnsealed
            && !isSealed(w.file.kind == BackupFile::Settings ? w.settings.bytes()
                                                             : w.factorySettings.bytes())) {
            c.fail(unsealedText(path));
            unsealed = true;
        }
        writes.push_back(std::move(w));
    }
    return damaged ? ExitUsage : unsealed ? ExitFailed : ExitOk;
}

// Where a write goes now: a group's settings to the highest ID of that group on the line
// (as a group copy writes them), the rest to their own cabinet when it is there.
std::optional<CabinetKey> targetOf(const BackupFile &f, const Cabinets &present)
{
    std::optional<CabinetKey> target;
    for (const auto &[key, info] : present) {
        if (key.first != f.line)
            continue;
        const bool match = f.kind == BackupFile::Settings && f.group > 0 ? info.group == f.group
                                                                         : key.second == f.id;
        if (match)
            target = key; // keys ascend: the highest ID wins
    }
    return target;
}

// The frame of a write for its target: the stored settings applied to processors and rebuilt
// from them (as the editors' LOAD sends them), addressed and sealed. A group's file carries its
// group; a cabinet without a group gets the group the target reports (0 allowed).
void stamp(Write &w, const Cabinets &present)
{
    const CabinetKey t = *w.target;
    const int group = present.at(t).group;
    if (w.file.kind == BackupFile::Settings) {
        ProcessorSet p;
        const PresetParameter s = storedSettingsFrame(
            w.settings, p, t.first << 4, t.second, w.file.group > 0 ? w.file.group : group);
        w.frame.assign(s.bytes().begin(), s.bytes().end());
    } else {
        factory::FactoryProcessorSet p;
        const factory::FPresetParameter s
            = factory::storedFactoryFrame(w.factorySettings, p, t.first << 4, t.second, group);
        w.frame.assign(s.bytes().begin(), s.bytes().end());
    }
}

QString describeFile(const BackupFile &f)
{
    return f.kind == BackupFile::Settings && f.group > 0
        ? QStringLiteral("line %1 group %2").arg(f.line).arg(groupLetter(f.group))
        : QStringLiteral("%1 %2").arg(
            f.kind == BackupFile::Factory ? "factory of" : "cabinet", addressText(f.line, f.id));
}

} // namespace

int runRestore(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOptions({
        {"dry-run", "Print what would be sent, send nothing to the cabinets."},
        {"factory", "Also write the factory settings back; asks for the factory password."},
        {"timeout-ms", "How long to wait for each cabinet's answer (default 2000).", "ms"},
        {"quiet-ms", "Quiet period that ends the enumeration (default 500).", "ms"},
        {"only", "A show file: send to these cabinets only (LINE/ID, comma-separated).",
            "cabinets"},
        {"accept-unsealed",
            "A backup folder: send files whose check byte does not match their contents "
            "(written by an older program, or damaged); refused otherwise."},
    });
    if (const int r = c.parse("Sends the settings of a show file (.LShow) to the cabinets it "
                              "names: each cabinet whose settings differ gets one snapshot, then "
                              "a recall checks it; the report reads verified, differs (with the "
                              "fields), unchanged or no answer. Given a backup folder instead, "
                              "writes its files back: each group's settings to the highest ID "
                              "of that group on its line (as a group copy does), settings of "
                              "cabinets without a group and factory settings to their own "
                              "cabinet, and reports confirmed, not confirmed or skipped.",
            "file.LShow|dir", "A show file, or a folder written by backup or export.");
        r >= 0)
        return r;
    if (c.parser.positionalArguments().size() != 1) {
        c.fail("give one show file or backup folder (see colonnade-cli restore --help)");
        return ExitUsage;
    }
    const QString from = c.parser.positionalArguments().front();
    return QFileInfo(from).isDir() || !from.endsWith(show::kShowExtension) ? restoreFolder(c, from)
                                                                           : restoreShow(c, from);
}

int restoreFolder(Context &c, const QString &path)
{
    int timeoutMs = 2000, quietMs = 500;
    if (!c.intOption("timeout-ms", 50, 600000, timeoutMs)
        || !c.intOption("quiet-ms", 50, 60000, quietMs))
        return ExitUsage;
    const QDir dir(path);
    const bool withFactory = c.parser.isSet("factory");
    const bool dryRun = c.parser.isSet("dry-run");
    std::vector<Write> writes;
    if (const int r = readBackup(c, dir, withFactory, writes); r != ExitOk) {
        c.fail("nothing was sent");
        return r;
    }
    if (withFactory && !dryRun && !confirmFactoryPassword(c))
        return ExitUsage;

    Link link;
    if (const int r = c.openLink(link); r >= 0)
        return r;
    const Cabinets present = enumerate(link, quietMs);
    const FrameDescriber describer = factory::frameDescriber();
    bool allConfirmed = true;
    QJsonArray report;
    for (Write &w : writes) {
        if (!link.isConnected()) {
            w.outcome = "not attempted: the link was lost";
        } else if (w.target = targetOf(w.file, present); !w.target) {
            w.outcome = "skipped: no such cabinet present";
        } else {
            stamp(w, present);
            const int command = frameCommand(w.frame);
            if (dryRun) {
                w.outcome = "would send: " + QString::fromStdString(describer.describe(w.frame));
            } else {
                const std::size_t mark = link.received();
                link.send(w.frame);
                const bool confirmed
                    = link.awaitFrame(mark, command, w.target->first, w.target->second, timeoutMs)
                          .has_value();
                w.outcome = confirmed    ? "confirmed"
                    : link.isConnected() ? "not confirmed"
                                         : "failed: the link was lost (" + link.lostReason() + ")";
            }
        }
        allConfirmed = allConfirmed && (w.outcome == "confirmed" || w.outcome.startsWith("would"));
        const QString to = w.target ? addressText(w.target->first, w.target->second) : "-";
        report.append(QJsonObject {{"file", w.file.name}, {"what", describeFile(w.file)},
            {"to", to}, {"outcome", w.outcome}});
        if (!c.json()) {
            c.out << QStringLiteral("%1 (%2) -> %3: %4\n")
                         .arg(w.file.name, describeFile(w.file), to, w.outcome);
            c.out.flush();
        }
    }
    const bool lost = !link.isConnected();
    link.finish();
    if (c.json())
        c.printJson(QJsonDocument(QJsonObject {{"dryRun", dryRun}, {"writes", report}}));
    if (lost) {
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
    return allConfirmed ? ExitOk : ExitFailed;
}

} // namespace cli
