#include "backup.h"
#include "factory/factory_describer.h"
#include "factory/factory_snapshot.h"
#include "protocol/cabinet_address.h"
#include "protocol/snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <set>

namespace cli {

using namespace protocol;

namespace {

// One frame that restore writes, with where it goes and what became of it.
struct Write
{
    BackupFile file;
    PresetParameter settings; // as stored, for a settings file
    factory::FPresetParameter factorySettings; // as stored, for a factory file
    std::optional<CabinetKey> target;
    QString outcome; // "verified", "differs", "unchanged", "no answer (...)", "skipped: ..."
    std::vector<show::Difference> differences; // what the recall after sending still differs in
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
    std::set<QString> listed;
    for (const QJsonValue &v : doc.object()["files"].toArray()) {
        Write w;
        QString error;
        if (!readFileEntry(v.toObject(), w.file, &error)) {
            c.fail(error);
            damaged = true;
            continue;
        }
        if (!listed.insert(w.file.name).second) {
            c.fail(QStringLiteral("%1 lists %2 twice: the manifest is damaged")
                       .arg(file.fileName(), w.file.name));
            damaged = true;
            continue;
        }
        // Every file is read and checked, also those that are not sent.
        const QString path = dir.filePath(w.file.name);
        Load_AllParameter panel;
        const bool read = w.file.kind == BackupFile::Settings ? readUserFile(path, w.settings) >= 0
            : w.file.kind == BackupFile::Factory
            ? factory::FactoryFileOperator::read(path, w.factorySettings) >= 0
            : readPanelFile(path, panel) >= 0;
        if (!read) {
            c.fail(QStringLiteral("%1 is missing or damaged").arg(path));
            damaged = true;
            continue;
        }
        if (w.file.kind == BackupFile::Panel)
            continue; // the layout is for the program's panel; nothing to send
        if (!acceptUnsealed
            && !isSealed(w.file.kind == BackupFile::Settings ? w.settings.bytes()
                                                             : w.factorySettings.bytes())) {
            c.fail(unsealedText(path));
            unsealed = true;
        }
        if (w.file.kind == BackupFile::Factory && !withFactory) {
            c.err << w.file.name << ": factory settings left out (--factory writes them)\n";
            continue;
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

// The group a write stamps: a group's file carries its group; a cabinet without a group keeps
// the group the target reports (0 allowed).
int groupOf(const Write &w, const Cabinets &present)
{
    return w.file.kind == BackupFile::Settings && w.file.group > 0 ? w.file.group
                                                                   : present.at(*w.target).group;
}

// The frame of a write for its target: the stored settings applied to processors and rebuilt
// from them (as the editors' LOAD sends them), addressed and sealed.
Bytes frameOf(const Write &w, const Cabinets &present)
{
    const CabinetKey t = *w.target;
    const int group = groupOf(w, present);
    if (w.file.kind == BackupFile::Settings) {
        ProcessorSet p;
        const PresetParameter s = storedSettingsFrame(
            w.settings, p, CabinetAddress::lineByteOf(t.first), t.second, group);
        return {s.bytes().begin(), s.bytes().end()};
    }
    factory::FactoryProcessorSet p;
    const factory::FPresetParameter s = factory::storedFactoryFrame(
        w.factorySettings, p, CabinetAddress::lineByteOf(t.first), t.second, group);
    return {s.bytes().begin(), s.bytes().end()};
}

// The writes with a target as a show of what each cabinet is to hold, fitted to the controls
// as the editors' LOAD fits a file, so that the show's send and read-back check them. A later
// settings file for the same cabinet replaces an earlier one, which is reported skipped.
show::ShowDocument showOf(std::vector<Write> &writes, const Cabinets &present)
{
    show::ShowDocument doc;
    std::map<CabinetKey, Write *> settingsFor;
    for (Write &w : writes) {
        if (!w.target)
            continue;
        const auto [line, id] = *w.target;
        show::ShowCabinet &cab = doc.cabinet(line, id);
        if (w.file.kind == BackupFile::Factory) {
            factory::FactoryProcessorSet p;
            cab.factory = factory::storedFactoryFrame(w.factorySettings, p,
                CabinetAddress::lineByteOf(line), id, present.at(*w.target).group);
            continue;
        }
        if (Write *earlier = std::exchange(settingsFor[*w.target], &w))
            earlier->outcome
                = QStringLiteral("skipped: %1 goes to the same cabinet").arg(w.file.name);
        cab.group = groupOf(w, present);
        ProcessorSet p;
        cab.settings
            = storedSettingsFrame(w.settings, p, CabinetAddress::lineByteOf(line), id, cab.group);
    }
    // A group's settings reach every cabinet of the group: each is read back.
    for (const Write &w : writes)
        if (w.target && w.file.kind == BackupFile::Settings && w.file.group > 0
            && settingsFor[*w.target] == &w) {
            const int line = w.target->first;
            doc.setGroup(line, w.file.group, *doc.find(line, w.target->second)->settings);
            for (const auto &[key, info] : present)
                if (key.first == line && info.group == w.file.group)
                    doc.cabinet(line, key.second);
        }
    for (show::ShowCabinet &cab : doc.cabinets)
        if (!cab.settings)
            cab.group = present.at({cab.line, cab.id}).group;
    return doc;
}

// The cabinets of a group write other than its target that do not hold the group's settings
// afterwards ("1/1: differs"), or none.
QStringList othersFailed(const Write &w, const SendReport &report, const show::ShowDocument &doc)
{
    QStringList out;
    if (w.file.kind != BackupFile::Settings || w.file.group == 0)
        return out;
    for (const show::SendOutcome &o : report.outcomes) {
        const show::ShowCabinet *cab = doc.find(o.line, o.id);
        if (CabinetKey {o.line, o.id} == *w.target || o.line != w.target->first || !cab
            || cab->group != w.file.group || o.status == show::SendOutcome::Verified
            || o.status == show::SendOutcome::Unchanged)
            continue;
        out << addressText(o.line, o.id) + ": " + show::statusText(o.status)
                + (o.reason.isEmpty() ? QString() : " (" + o.reason + ")");
    }
    return out;
}

// A write's outcome from its cabinet's: what the show's send found, or why it was not sent; a
// group's write that its cabinet took also fails when another cabinet of the group does not
// hold its settings.
void takeOutcome(Write &w, const SendReport &report, const show::ShowDocument &doc, bool lost,
    const QString &lostReason)
{
    const auto it = std::find_if(
        report.outcomes.begin(), report.outcomes.end(), [&](const show::SendOutcome &o) {
            return CabinetKey {o.line, o.id} == *w.target;
        });
    if (it == report.outcomes.end())
        return;
    if (report.afterLoss.count(*w.target)) {
        w.outcome = QStringLiteral("not attempted: the link was lost");
    } else if (lost && it->status == show::SendOutcome::NoAnswer) {
        w.outcome = QStringLiteral("failed: the link was lost (%1)").arg(lostReason);
    } else {
        w.outcome = show::statusText(it->status)
            + (it->reason.isEmpty() ? QString() : " (" + it->reason + ")");
        w.differences = it->differences;
    }
    if (it->status != show::SendOutcome::Verified && it->status != show::SendOutcome::Unchanged)
        return; // the write failed at its own cabinet already
    if (const QStringList others = othersFailed(w, report, doc); !others.isEmpty())
        w.outcome += "; " + others.join("; ");
}

// Verified, unchanged or, in a dry run, would be sent.
bool succeeded(const Write &w)
{
    return w.outcome == "verified" || w.outcome == "unchanged" || w.outcome.startsWith("would");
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
        {"parallel", "A show file: cabinets read at once (default 4).", "n"},
        {"only",
            "A show file: send to these cabinets only (LINE/ID, comma-separated); a cabinet of a "
            "group stands for its whole group.",
            "cabinets"},
        {"accept-unsealed",
            "A backup folder: send files whose check byte does not match their contents "
            "(written by an older program, or damaged); refused otherwise."},
    });
    if (const int r
        = c.parse("Sends the settings of a show file (.LShow) to the cabinets it "
                  "names: a group's settings go once, in one snapshot to its highest "
                  "cabinet, which reaches the whole group; a cabinet without a group "
                  "that differs gets a snapshot of its own; then a recall checks each "
                  "cabinet (one that missed its group's snapshot gets it addressed "
                  "to it); the report reads verified, differs (with the fields), "
                  "unchanged or no answer. Cabinets of a group whose entries in the "
                  "show differ are named first: they get their group's settings. "
                  "--only picks a cabinet's whole group. Given a backup folder instead, "
                  "writes its files back: each group's settings to the highest ID "
                  "of that group on its line (as a group copy does), settings of "
                  "cabinets without a group and factory settings to their own "
                  "cabinet, each checked as a show's are: verified, differs (with "
                  "the fields), unchanged, no answer or skipped. A site show: each "
                  "centre's part to the centre of that name, at the show's addresses or "
                  "those --connect gives (NAME=HOST[:PORT]).",
            "file.LShow|dir", "A show file, or a folder written by backup or export.");
        r >= 0)
        return r;
    QString from;
    if (!c.onePositional("show file or backup folder", "restore", from))
        return ExitUsage;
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
    for (Write &w : writes) {
        if (w.target = targetOf(w.file, present); !w.target)
            w.outcome = "skipped: no such cabinet present";
        else if (dryRun)
            w.outcome
                = "would send: " + QString::fromStdString(describer.describe(frameOf(w, present)));
    }
    if (!dryRun) {
        const show::ShowDocument doc = showOf(writes, present);
        const SendReport sent = sendAndVerify(link, doc, present, timeoutMs, withFactory);
        for (Write &w : writes)
            if (w.target && w.outcome.isEmpty())
                takeOutcome(w, sent, doc, !link.isConnected(), link.lostReason());
    }
    bool allGood = true;
    QJsonArray report;
    for (const Write &w : writes) {
        allGood = allGood && succeeded(w);
        const QString to = w.target ? addressText(w.target->first, w.target->second) : "-";
        QJsonArray differences;
        for (const show::Difference &d : w.differences)
            differences.append(
                QJsonObject {{"field", d.field}, {"sent", d.show}, {"cabinet", d.cabinet}});
        report.append(QJsonObject {{"file", w.file.name}, {"what", describeFile(w.file)},
            {"to", to}, {"outcome", w.outcome}, {"differences", differences}});
        if (c.json())
            continue;
        c.out << QStringLiteral("%1 (%2) -> %3: %4\n")
                     .arg(w.file.name, describeFile(w.file), to, w.outcome);
        for (const show::Difference &d : w.differences)
            c.out
                << QStringLiteral("    %1: sent %2, cabinet %3\n").arg(d.field, d.show, d.cabinet);
    }
    const bool lost = !link.isConnected();
    link.finish();
    if (c.json())
        c.printJson(QJsonDocument(QJsonObject {{"dryRun", dryRun}, {"writes", report}}));
    c.out.flush();
    if (lost) {
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
    return allGood ? ExitOk : ExitFailed;
}

} // namespace cli
