#pragma once

#include "command.h"
#include "installation.h"
#include "show/show_engine.h"

#include <QJsonArray>
#include <QJsonObject>

#include <set>

namespace cli {

// One file of a backup folder as its manifest lists it.
struct BackupFile
{
    enum Kind { Settings, Factory, Panel } kind = Settings;
    QString name; // plain file name inside the folder
    int line = 0;
    int group = 0; // settings of a group (1..15) ...
    int id = -1; // ... or of one cabinet without a group; factory files: the cabinet
    QString from; // "LINE/ID" of the cabinet that was read
};

inline constexpr char kManifestName[] = "manifest.json";
inline constexpr char kPanelName[] = "installation.LPan";

QJsonObject fileJson(const BackupFile &f);
// Reads one entry; false with a reason when it is not one this tool wrote (a name that is
// not a plain file name is refused, so a manifest never reaches outside its folder).
bool readFileEntry(const QJsonObject &o, BackupFile &out, QString *error);

// A backup's end: ExitOk when every cabinet answered, else ExitFailed with the list of those
// (`missing`, "LINE/ID" texts) that did not.
int missingCabinetsExit(Context &c, const QJsonArray &missing);

// Whether `target` may take a backup: a new or empty folder, or one holding an earlier backup
// (its manifest and the files it lists) and nothing else. Anything else is refused with a few
// of its names unless --force is set; then those entries are returned in `foreign`, to be kept.
// A symbolic link is judged by the folder it points to. ExitOk, or the exit code with the
// reason printed.
int checkBackupFolder(Context &c, const QString &target, QStringList *foreign = nullptr);

// Writes the folder form of `doc` into `target` whole or not at all: one .LUse per line and
// group (or per cabinet without a group), one .LFac per cabinet with factory settings,
// installation.LPan and manifest.json, whose cabinet list is `cabinets` and which also gets
// the keys of `origin` (where the settings came from). `target` is checked as
// `checkBackupFolder` checks it; entries kept with --force are carried into the new folder.
int writeBackupFolder(Context &c, const QString &target, const show::ShowDocument &doc,
    const Cabinets &cabinets, const QJsonObject &origin);

// Writes the settings of a backup folder back (restore DIR) or sends and verifies a show file
// (restore FILE.LShow); the options are parsed.
int restoreFolder(Context &c, const QString &dir);
int restoreShow(Context &c, const QString &file);

// What became of each cabinet of a send: `afterLoss` holds those whose turn came when the link
// was already lost (nothing was sent to them).
struct SendReport
{
    std::vector<show::SendOutcome> outcomes;
    std::set<CabinetKey> afterLoss;
};
// Sends each cabinet of `doc` its settings as restore of a show does: a recall; when it
// differs the snapshot (and the factory settings with `withFactory`), their echoes, and a
// recall compared with what was sent. `link` is open and `present` enumerated.
SendReport sendAndVerify(Link &link, const show::ShowDocument &doc, const Cabinets &present,
    int timeoutMs, bool withFactory);

// Checks the factory password once per run: asks on the terminal (or reads a line from
// standard input) and compares it with the stored hash. Prints why and returns false when
// it does not match.
bool confirmFactoryPassword(Context &c);

} // namespace cli
