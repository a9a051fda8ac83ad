// backup, diff, export and restore of show files (.LShow).
#include "backup.h"
#include "cli_session.h"
#include "show/show_comparison.h"
#include "site.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>

namespace cli {

using namespace protocol;

namespace {

// Shared by backup and export, which both can write the folder form.
void addForceOption(Context &c)
{
    c.parser.addOption({"force",
        "A folder: DIR holds files that no earlier backup wrote; keep them in the new backup "
        "instead of refusing."});
}

// A show of what the cabinets answered: the layout as enumerated, each cabinet's settings
// as read, and for each line and group the settings of the cabinet a group copy writes to
// (the highest ID of the group on the line).
show::ShowDocument showOf(const Cabinets &cabinets, const std::vector<show::CabinetReading> &read)
{
    show::ShowDocument doc;
    for (const auto &[key, info] : cabinets) {
        show::ShowLine &line = doc.lines[std::size_t(key.first - 1)];
        line.present = true;
        line.count = std::max(line.count, key.second + 1);
    }
    for (int k = 0; k < show::kLines; ++k)
        doc.lines[std::size_t(k)].present = true; // the panel shows every line
    for (const auto &[key, info] : cabinets) {
        show::ShowCabinet &c = doc.cabinet(key.first, key.second);
        // Names are cut to 16 characters and version texts to 10. A group outside 0..15 becomes 0,
        // and mute is reduced to 0 or 1.
        c.name = info.name.left(16);
        c.version = info.versionText.left(10);
        c.group = info.group >= 0 && info.group <= 15 ? info.group : 0;
        c.mute = info.mute != 0 ? 1 : 0;
    }
    for (const show::CabinetReading &r : read) {
        show::ShowCabinet &c = doc.cabinet(r.line, r.id);
        // A cabinet that gave no settings keeps only its layout entry: it has no settings, no
        // factory settings and no group settings.
        if (!r.settings)
            continue;
        c.settings = show::keptSettings(*r.settings, r.line, r.id, c.group);
        if (r.factory)
            c.factory = show::keptFactory(*r.factory, r.line, r.id, c.group);
        if (c.group > 0)
            doc.setGroup(r.line, c.group, *c.settings); // ascending IDs: the highest stays
    }
    return doc;
}

// The reverse of showOf, used by export: answered means the show holds settings for that cabinet.
Cabinets cabinetsOfShow(const show::ShowDocument &doc)
{
    Cabinets out;
    for (const show::ShowCabinet &s : doc.cabinets) {
        CabinetInfo c;
        c.line = s.line;
        c.id = s.id;
        c.name = s.name;
        c.versionText = s.version;
        // The firmware number: characters 6, 8 and 9 of the version text.
        const QString v = s.version.leftJustified(10, ' ');
        c.firmwareNumber = (QString(v[6]) + v[8] + v[9]).trimmed();
        c.group = s.group;
        c.mute = s.mute;
        c.answered = s.settings.has_value();
        out[{s.line, s.id}] = c;
    }
    return out;
}

// Prints `rows` as text, or adds them to `json`.
void printRows(Context &c, const std::vector<show::CabinetRow> &rows, QJsonArray &json)
{
    // Rows go into json even in text mode; the caller prints json only in JSON mode.
    for (const show::CabinetRow &r : rows) {
        json.append(show::rowJson(r));
        if (!c.json())
            for (const QString &text : show::rowText(r))
                c.out << text << '\n';
    }
}

// Prints what each cabinet of a backup gave ("1/0 "Main L 1": saved", or missing); the
// cabinets that gave nothing.
QJsonArray printCabinets(Context &c, const Cabinets &cabinets, const char *given)
{
    // The missing list is built in both modes, because it also decides the exit code.
    QJsonArray missing;
    for (const auto &[key, info] : cabinets) {
        if (!info.answered)
            missing.append(addressText(key.first, key.second));
        if (!c.json())
            c.out << addressText(key.first, key.second) << " \"" << info.name
                  << "\": " << (info.answered ? given : "missing (no answer)") << '\n';
    }
    return missing;
}

// Reads one centre of a site into `doc` and prints what each cabinet gave; `read` tells
// whether `doc` holds what was read (also when some cabinets were missing).
int readSiteCentre(
    Context &c, const Options &o, bool withFactory, show::ShowDocument &doc, bool &read)
{
    Session s;
    // A non-negative result from open is the exit code to stop with.
    if (const int r = s.open(c, o, withFactory); r >= 0)
        return r;
    if (const int r = readInstallation(c, s, {}, doc); r != ExitOk)
        return r;
    // Set as soon as the installation was read, even if cabinets are missing, so backupSite still
    // writes this centre's part when the exit code below is not ExitOk.
    read = true;
    const QJsonArray missing = printCabinets(c, s.present, "read");
    if (c.json())
        c.printJson(
            QJsonDocument(QJsonObject {{"cabinets", int(s.present.size())}, {"missing", missing}}));
    c.out.flush();
    return missingCabinetsExit(c, missing);
}

// The site show at `target`, whose parts a site backup keeps; none when there is no such
// file, it cannot be read, or it is the show of one installation without an address.
show::SiteShow previousSite(const QString &target)
{
    show::SiteShow site;
    QString error;
    // A show of one installation with no address is not merged into; it is treated as no site and
    // replaced.
    if (!QFileInfo::exists(target) || !show::readSiteFile(target, site, &error)
        || (site.centres.size() == 1 && site.centres.front().host.isEmpty()))
        return {};
    return site;
}

// Writes the centres read into the site show at `target`, over the one that was there: a
// centre read replaces its part (by name, or by address for a centre given by its address
// alone) or is added; every other part stays as it was, so that a centre switched off or not
// given loses nothing. When no centre gave anything the file stays as it was.
int writeSite(Context &c, const std::vector<show::SiteCentre> &centres,
    const std::vector<bool> &read, const QString &target, QJsonObject &json)
{
    json["show"] = target;
    // read runs parallel to centres: read[i] tells whether centres[i] holds a freshly read show.
    if (std::none_of(read.begin(), read.end(), [](bool r) { return r; })) {
        c.fail(QStringLiteral("no centre answered; %1 is unchanged").arg(target));
        return ExitFailed;
    }
    show::SiteShow site = previousSite(target);
    // Marks which parts of the earlier site show were matched by a centre given now; the parts
    // left unmarked are listed as others.
    std::vector<bool> given(site.centres.size(), false);
    QStringList kept, leftOut, others;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const show::SiteCentre &part = centres[i];
        // A negative index means the earlier show has no part for this centre.
        const int index = partOf(site, {part.name, {part.host, quint16(part.port)}});
        if (index >= 0)
            given[std::size_t(index)] = true;
        if (read[i] && index >= 0) {
            // The cabinets tell nothing of the geometry: the part keeps its own.
            show::SiteCentre &was = site.centres[std::size_t(index)];
            const predict::Geometry geometry = was.show.geometry;
            // Copies host, port and show from the centre read into the earlier part; the part's
            // name stays, and the geometry saved above is put back.
            std::tie(was.host, was.port, was.show) = std::tie(part.host, part.port, part.show);
            was.show.geometry = geometry;
        } else if (read[i]) {
            site.centres.push_back(part);
        } else {
            (index >= 0 ? kept : leftOut) << part.name;
        }
    }
    for (std::size_t i = 0; i < given.size(); ++i)
        if (!given[i])
            others << site.centres[i].name;
    json["kept"] = QJsonArray::fromStringList(kept + others);
    json["leftOut"] = QJsonArray::fromStringList(leftOut);
    QString error;
    // Checked before writing; a non-empty error skips writeSiteFile and leads to the same failure
    // message as a failed write.
    if (site.centres.size() > std::size_t(show::kMaxCentres)) {
        error = QStringLiteral("%1 would hold %2 control centres, more than %3")
                    .arg(target)
                    .arg(site.centres.size())
                    .arg(show::kMaxCentres);
    }
    if (!error.isEmpty() || !show::writeSiteFile(target, site, &error)) {
        c.fail(error
            + (QFileInfo::exists(target) ? "; the show that was there is unchanged"
                                         : "; nothing was saved"));
        return ExitFailed;
    }
    if (!c.json()) {
        // Counts the centres whose show was read, out of all the centres given.
        c.out << "\nSaved " << std::count(read.begin(), read.end(), true) << " of "
              << centres.size() << " centres in " << target << '\n';
        for (const QString &name : kept)
            c.out << name << ": not read; its part of the show that was there is kept\n";
        for (const QString &name : others)
            c.out << name << ": not given; its part of the show that was there is kept\n";
        for (const QString &name : leftOut)
            c.out << name << ": not read; not in the show\n";
    }
    return ExitOk;
}

// Backs up every centre of a site into one site show.
int backupSite(Context &c, const Options &o, bool withFactory, const std::vector<Centre> &centres,
    const QString &target)
{
    // parts and read are indexed like centres. The first lambda fills one centre's part, and the
    // second writes all the parts into one site show.
    std::vector<show::SiteCentre> parts(centres.size());
    std::vector<bool> read(centres.size(), false);
    return forEachCentre(
        c, centres,
        [&](Context &c, std::size_t i) {
            show::SiteCentre &part = parts[i];
            part.name = centres[i].name;
            part.host = centres[i].endpoint.host;
            part.port = centres[i].endpoint.port;
            bool done = false;
            // The centre's exit code, including that for missing cabinets, goes back to
            // forEachCentre, while done records separately whether the part holds a read show.
            const int r = readSiteCentre(c, o, withFactory, part.show, done);
            read[i] = done;
            return r;
        },
        [&](QJsonObject &json) { return writeSite(c, parts, read, target, json); });
}

// Compares one installation with its part of the show.
int diffCentre(Context &c, const Options &o, bool withFactory, const QString &file,
    const show::ShowDocument &doc)
{
    Session s;
    if (const int r = s.open(c, o, withFactory); r >= 0)
        return r;
    // Only the cabinets that answered the enumeration are compared.
    runToEnd(s.engine, [&] { s.engine.compare(doc, refsOf(s.present)); });
    // A non-negative result means the link was lost; that code ends the comparison.
    if (const int r = s.lost(c); r >= 0)
        return r;
    s.link.finish();
    show::ShowComparison result;
    result.setShow(doc);
    result.setPresent(presentOf(s.present));
    result.takeComparison(s.engine.comparison());
    result.takeGroups(s.engine.readings());
    // Equal decides the exit code: ExitOk when everything matches, ExitFailed otherwise; the
    // report is printed in both cases.
    const bool equal = result.equal();
    QJsonArray cabinets, groups;
    printRows(c, result.rows(), cabinets);
    for (const show::GroupDisagreement &d : result.groups()) {
        groups.append(show::disagreementJson(d));
        if (!c.json())
            c.out << show::disagreementText(d) << '\n';
    }
    if (c.json())
        c.printJson(QJsonDocument(QJsonObject {
            {"show", file}, {"equal", equal}, {"cabinets", cabinets}, {"groups", groups}}));
    c.out.flush();
    return equal ? ExitOk : ExitFailed;
}

} // namespace

// Runs the event loop until the engine has finished what `start` began.
void runToEnd(show::ShowEngine &engine, const std::function<void()> &start)
{
    QEventLoop loop;
    // Connected before start runs, and the loop waits only while the engine is busy. A finish that
    // happens inside start therefore does not leave the loop waiting for a signal that already
    // came.
    QObject::connect(&engine, &show::ShowEngine::finished, &loop, &QEventLoop::quit);
    start();
    if (engine.busy())
        loop.exec();
}

void addLinkOptions(Context &c)
{
    c.parser.addOptions({
        {"timeout-ms", "How long to wait for each cabinet's answer (default 2000).", "ms"},
        {"quiet-ms", "Quiet period that ends the enumeration (default 500).", "ms"},
        {"parallel", "Cabinets read at once (default 4).", "n"},
    });
}

bool readLinkOptions(Context &c, Options &o)
{
    // Allowed ranges: timeout 50 to 600000 ms, quiet 50 to 60000 ms and 1 to 48 in parallel.
    // Checking stops at the first bad option.
    return c.intOption("timeout-ms", 50, 600000, o.timeoutMs)
        && c.intOption("quiet-ms", 50, 60000, o.quietMs)
        && c.intOption("parallel", 1, 48, o.parallel);
}

// Only cabinets that answered become targets, each carrying its group.
std::vector<show::CabinetRef> refsOf(const Cabinets &cabinets)
{
    std::vector<show::CabinetRef> out;
    for (const auto &[key, info] : cabinets)
        if (info.answered)
            out.push_back({key.first, key.second, info.group});
    return out;
}

bool readShow(Context &c, const QString &path, show::ShowDocument &doc)
{
    QString error;
    if (show::readShowFile(path, doc, &error))
        return true;
    c.fail(error);
    return false;
}

// The cabinets that answered, with their names and groups, for the rows of a report.
std::vector<show::PresentCabinet> presentOf(const Cabinets &cabinets)
{
    std::vector<show::PresentCabinet> out;
    for (const auto &[key, info] : cabinets)
        if (info.answered)
            out.push_back({key.first, key.second, info.group, info.name});
    return out;
}

// Reads the installation into a show; ExitOk, or the exit code with the reason printed.
int readInstallation(Context &c, Session &s, const Cabinets &expected, show::ShowDocument &doc)
{
    // The expected cabinets are merged into present before reading, so that they are part of what
    // is read and reported.
    addExpected(s.present, expected);
    runToEnd(s.engine, [&] { s.engine.read(refsOf(s.present)); });
    if (const int r = s.lost(c); r >= 0)
        return r;
    s.link.finish();
    doc = showOf(s.present, s.engine.readings());
    // answered is recomputed: from here on it means that settings were read, not only that the
    // cabinet was enumerated.
    for (auto &[key, info] : s.present) {
        const show::ShowCabinet *cab = doc.find(key.first, key.second);
        info.answered = cab && cab->settings;
    }
    // A partial read is accepted; only when no cabinet gave settings does the read fail.
    if (std::none_of(doc.cabinets.begin(), doc.cabinets.end(),
            [](const show::ShowCabinet &cab) { return cab.settings.has_value(); })) {
        c.fail("no cabinet answered; nothing was saved");
        return ExitFailed;
    }
    return ExitOk;
}

void addReadOptions(Context &c)
{
    addLinkOptions(c);
}

// Reads the live installation without factory settings, for callers that need a show of what is
// there now.
int readLiveShow(Context &c, show::ShowDocument &doc)
{
    Options o;
    if (!readLinkOptions(c, o))
        return ExitUsage;
    Session s;
    if (const int r = s.open(c, o, false); r >= 0)
        return r;
    return readInstallation(c, s, {}, doc);
}

SendReport sendAndVerify(Link &link, const show::ShowDocument &doc, const Cabinets &present,
    int timeoutMs, bool withFactory)
{
    // Uses its own port and engine over the given link instead of a Session.
    CliPort port {link};
    show::ShowEngine engine {port};
    engine.setTimeoutMs(timeoutMs);
    engine.setFactory(withFactory);
    std::vector<show::CabinetRef> targets;
    // Every cabinet of the show is a target.
    for (const show::ShowCabinet &cab : doc.cabinets)
        targets.push_back({cab.line, cab.id, cab.group});
    SendReport report;
    runToEnd(engine, [&] { engine.send(doc, refsOf(present), targets); });
    report.outcomes = engine.outcomes();
    // Nothing was sent to a cabinet whose turn came with the link already lost.
    for (const show::SendOutcome &o : report.outcomes)
        if (o.status == show::SendOutcome::NotSent && o.reason == "link lost")
            report.afterLoss.insert({o.line, o.id});
    return report;
}

int runBackup(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOption(
        {"factory", "Also read each cabinet's factory settings; asks for the factory password."});
    addLinkOptions(c);
    c.parser.addOption({"expect",
        "A panel file with the cabinets that should be there; those that do not answer are "
        "listed as missing.",
        "file.LPan"});
    addForceOption(c);
    if (const int r
        = c.parse("Reads back the settings of every cabinet found (a recall each, "
                  "with --factory also the factory settings) and saves the "
                  "installation as one show file: the layout, each group's and each "
                  "cabinet's settings. Cabinets that do not answer are listed as "
                  "missing and the rest is still saved. Given a folder instead of a "
                  ".LShow name, writes the folder form that export writes, on the "
                  "same terms. With several --connect (NAME=HOST[:PORT] each), one site "
                  "show with each control centre's part.",
            "file.LShow|dir", "The show file to write (replaced whole, or left as it was).");
        r >= 0)
        return r;
    Options o;
    if (!readLinkOptions(c, o))
        return ExitUsage;
    QString target;
    if (!c.onePositional("show file", "backup", target))
        return ExitUsage;
    // A directory whose name ends with the show extension still takes the folder path.
    const bool toShow = target.endsWith(show::kShowExtension) && !QFileInfo(target).isDir();
    if (!toShow) {
        if (const int r = checkBackupFolder(c, target); r != ExitOk)
            return r;
    }
    Cabinets expected;
    std::vector<Centre> centres;
    if (!readCentresExpecting(c, centres, expected))
        return ExitUsage;
    // The folder form holds one installation only.
    if (centres.size() > 1 && !toShow) {
        c.fail("a site of several control centres is backed up into one show file (.LShow)");
        return ExitUsage;
    }
    // Without --connect, a show there already names the centres and where they are.
    if (centres.empty() && toShow && QFileInfo::exists(target)) {
        std::vector<CentrePart> parts;
        if (!readSiteShow(c, target, parts))
            return ExitUsage;
        centres = centresOf(parts);
    }
    // A site show there already keeps the parts of the centres not read.
    const bool site = centres.size() > 1 || (toShow && previousSite(target).centres.size() > 1);
    if (site && c.parser.isSet("expect")) {
        c.fail(kExpectNeedsOneCentre);
        return ExitUsage;
    }
    const bool withFactory = c.parser.isSet("factory");
    // The factory password is confirmed before any connection is made.
    if (withFactory && !confirmFactoryPassword(c))
        return ExitUsage;
    if (site)
        return backupSite(c, o, withFactory, centres, target);
    // With one centre given, it becomes the context's centre, which Session::open connects to.
    if (!centres.empty())
        c.centre = centres.front();

    Session s;
    if (const int r = s.open(c, o, withFactory); r >= 0)
        return r;
    show::ShowDocument doc;
    if (const int r = readInstallation(c, s, expected, doc); r != ExitOk) {
        // ExitFailed here means no cabinet answered, and the target was not touched.
        if (r == ExitFailed)
            c.fail(QStringLiteral("%1 is unchanged").arg(target));
        return r;
    }
    // The folder form records the endpoint it was read from.
    if (!toShow)
        return writeBackupFolder(c, target, doc, s.present, {{"connect", s.endpoint.text()}});

    QString error;
    if (!show::writeShowFile(target, doc, &error)) {
        c.fail(error
            + (QFileInfo::exists(target) ? "; the show that was there is unchanged"
                                         : "; nothing was saved"));
        return ExitFailed;
    }
    const QJsonArray missing = printCabinets(c, s.present, "saved");
    if (c.json())
        c.printJson(QJsonDocument(QJsonObject {{"show", target}, {"connect", s.endpoint.text()},
            {"cabinets", int(s.present.size())}, {"missing", missing}}));
    else
        c.out << "Saved " << s.present.size() - std::size_t(missing.size()) << " of "
              << s.present.size() << " cabinets in " << target << '\n';
    c.out.flush();
    // The file is already saved; missing cabinets may still give a non-zero exit code.
    return missingCabinetsExit(c, missing);
}

int runExport(Context &c)
{
    c.addCommonOptions(false);
    addForceOption(c);
    if (const int r = c.parse("Writes the settings of a show file as the files the program's "
                              "editors LOAD, into DIR: one .LUse per line and group (or per "
                              "cabinet without a group), one .LFac per cabinet with factory "
                              "settings, installation.LPan with the layout and manifest.json. "
                              "DIR is replaced whole, or left as it was. A DIR that holds files no "
                              "earlier backup wrote (its manifest lists them) is refused with "
                              "their names, unless --force keeps them in the new backup; a DIR "
                              "that is a symbolic link stays one, and the folder it points to "
                              "is replaced.",
            "file.LShow dir", "The show file, and the folder to write.");
        r >= 0)
        return r;
    // Exactly two positionals are needed: the show file, then the folder.
    if (c.parser.positionalArguments().size() != 2) {
        c.fail("give a show file and a folder (see colonnade-cli export --help)");
        return ExitUsage;
    }
    show::ShowDocument doc;
    if (!readShow(c, c.parser.positionalArguments()[0], doc))
        return ExitUsage;
    // Export makes no connection: the cabinet list comes from the show itself.
    return writeBackupFolder(c, c.parser.positionalArguments()[1], doc, cabinetsOfShow(doc),
        {{"show", c.parser.positionalArguments()[0]}});
}

int runDiff(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOption({"factory",
        "Also compare the factory settings the show holds; asks for the factory password."});
    addLinkOptions(c);
    if (const int r = c.parse("Compares a show file with the cabinets: a recall of each cabinet "
                              "the show names, and per cabinet every setting that differs "
                              "(show value, cabinet value), the cabinets that do not answer and "
                              "those that answer but are not in the show, and the cabinets whose "
                              "settings differ from the rest of their group. Sends no setting. "
                              "Exit 0 when everything is equal, 1 when something differs. A site "
                              "show: each centre's part against the centre of that name, at the "
                              "show's addresses or those --connect gives (NAME=HOST[:PORT]).",
            "file.LShow", "The show file.");
        r >= 0)
        return r;
    Options o;
    if (!readLinkOptions(c, o))
        return ExitUsage;
    if (c.parser.positionalArguments().size() != 1) {
        c.fail("give one show file (see colonnade-cli diff --help)");
        return ExitUsage;
    }
    const QString file = c.parser.positionalArguments().front();
    std::vector<CentrePart> parts;
    if (!readSiteShow(c, file, parts))
        return ExitUsage;
    const bool withFactory = c.parser.isSet("factory");
    if (withFactory && !confirmFactoryPassword(c))
        return ExitUsage;
    // The index handed to the lambda picks the part at the same position in parts, so each centre
    // is compared with its own part.
    return forEachCentre(c, centresOf(parts), [&](Context &c, std::size_t i) {
        return diffCentre(c, o, withFactory, file, parts[i].show);
    });
}

namespace {

// What restore of a show sends, to every centre alike.
struct Restore
{
    // Shared by every centre of a site: link options, the show path, the --only cabinets,
    // --factory and --dry-run.
    Options options;
    QString file;
    // Empty means every cabinet of the show; otherwise only line and ID are compared, and the
    // group is ignored.
    std::vector<show::CabinetRef> only;
    bool withFactory = false, dryRun = false;
};

// Sends one installation its part of the show (or, in a dry run, says what would be sent).
int restoreCentre(Context &c, const Restore &run, const show::ShowDocument &doc)
{
    const std::vector<show::CabinetRef> &only = run.only;
    const bool dryRun = run.dryRun;
    Session s;
    if (const int r = s.open(c, run.options, run.withFactory); r >= 0)
        return r;
    std::vector<show::CabinetRef> targets;
    for (const show::ShowCabinet &cab : doc.cabinets)
        if (only.empty() || std::any_of(only.begin(), only.end(), [&](const auto &k) {
                return k.line == cab.line && k.id == cab.id;
            }))
            targets.push_back({cab.line, cab.id, cab.group});
    // Said before anything is sent: a group's cabinets whose entries differ get its settings.
    QJsonArray conflicts;
    // Conflicts are worked out on the cabinets the user chose, before sendCovers widens them to
    // whole groups.
    const std::vector<show::GroupDisagreement> differing = show::showGroupConflicts(doc, targets);
    for (const show::GroupDisagreement &d : differing)
        conflicts.append(show::disagreementJson(d));
    if (!c.json()) {
        for (const QString &line : show::conflictTexts(differing))
            c.out << line << '\n';
        c.out.flush();
    }
    // A cabinet of a group stands for its group: the whole group is sent and read back.
    targets = show::ShowEngine::sendCovers(doc, targets);

    show::ShowComparison result;
    result.setShow(doc);
    result.setPresent(presentOf(s.present));
    QJsonArray report;
    bool allGood = true;
    if (dryRun) {
        // A dry run sends nothing: it compares a copy of the show trimmed to the targets with the
        // answered cabinets in that copy. Flagged rows are relabelled "would send", and allGood
        // stays true.
        show::ShowDocument chosen = doc;
        std::erase_if(chosen.cabinets, [&](const show::ShowCabinet &cab) {
            return std::none_of(targets.begin(), targets.end(),
                [&](const auto &t) { return t.line == cab.line && t.id == cab.id; });
        });
        std::vector<show::CabinetRef> present;
        for (const show::CabinetRef &p : refsOf(s.present))
            if (chosen.find(p.line, p.id))
                present.push_back(p);
        runToEnd(s.engine, [&] { s.engine.compare(chosen, present); });
        result.takeComparison(s.engine.comparison());
        std::vector<show::CabinetRow> rows = result.rows();
        for (show::CabinetRow &r : rows)
            if (r.flagged)
                r.state = QStringLiteral("would send");
        printRows(c, rows, report);
    } else {
        runToEnd(s.engine, [&] { s.engine.send(doc, refsOf(s.present), targets); });
        result.takeOutcomes(s.engine.outcomes());
        // The send counts as good only when no row of the report is flagged.
        allGood = result.flagged(result.report(), {}).empty();
        printRows(c, result.report(), report);
    }
    // The lost-link code is kept, the link is finished only when it is still up, and the report is
    // printed either way before that code is returned.
    const int lost = s.lost(c);
    if (lost < 0)
        s.link.finish();
    if (c.json())
        c.printJson(QJsonDocument(QJsonObject {
            {"show", run.file}, {"dryRun", dryRun}, {"cabinets", report}, {"groups", conflicts}}));
    c.out.flush();
    if (lost >= 0)
        return lost;
    return allGood ? ExitOk : ExitFailed;
}

} // namespace

int restoreShow(Context &c, const QString &file)
{
    Restore run;
    if (!readLinkOptions(c, run.options))
        return ExitUsage;
    run.file = file;
    std::vector<CentrePart> parts;
    if (!readSiteShow(c, file, parts)) {
        c.fail("nothing was sent");
        return ExitUsage;
    }
    // --only names cabinets of one installation, so with several centres it is refused before
    // anything is sent.
    if (parts.size() > 1 && c.parser.isSet("only")) {
        c.fail(QStringLiteral("%1 holds several control centres: --only picks cabinets of one "
                              "installation; nothing was sent")
                   .arg(file));
        return ExitUsage;
    }
    // Addresses are separated by commas, and empty items are skipped. Each one must parse and
    // exist in the single part's show, or nothing is sent.
    for (const QString &text : c.parser.value("only").split(',', Qt::SkipEmptyParts)) {
        CabinetKey key;
        QString error;
        if (!parseAddress(text, key, &error)) {
            c.fail(error);
            return ExitUsage;
        }
        if (!parts.front().show.find(key.first, key.second)) {
            c.fail(QStringLiteral("%1 is not in %2; nothing was sent").arg(text, file));
            return ExitUsage;
        }
        // The group is left at 0 because restoreCentre matches only on line and ID.
        run.only.push_back({key.first, key.second, 0});
    }
    run.withFactory = c.parser.isSet("factory");
    run.dryRun = c.parser.isSet("dry-run");
    if (run.withFactory && !confirmFactoryPassword(c))
        return ExitUsage;
    // As in diff, the index picks the part at the same position in parts for each centre.
    return forEachCentre(c, centresOf(parts),
        [&](Context &c, std::size_t i) { return restoreCentre(c, run, parts[i].show); });
}

} // namespace cli
