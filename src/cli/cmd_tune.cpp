// tune: each group's gain, EQ and delay for a target at the audience, from a show file or the
// cabinets; with --apply sent and read back.
#include "backup.h"
#include "cli_session.h"
#include "show/show_prediction.h"
#include "site.h"
#include "tuning/response_file.h"
#include "tuning/text_file.h"
#include "zone_tuning/tuner.h"

#include "protocol/commands.h"
#include "protocol/snapshot.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace cli {

namespace {

// "A/B", "1/2", "A/B:3" (EQ band 3 of group B on line A), "A/#3" (cabinet 3 without a group),
// each optionally after "CENTRE:" on a site.
bool parseLock(
    const QString &text, const show::SiteShow &site, zone_tuning::Locks &locks, QString *error)
{
    // Captures: 1 the optional centre name (any text without ':' or '/'), 2 the line as 1-4 or
    // A-D, 3 a group as up to two digits or A-O, 4 a cabinet id after '#', 5 an EQ band 1-8.
    // Letters match in either case and the text is trimmed first, so " a/b:3 " matches with line
    // a, group b and band 3.
    static const QRegularExpression form(QStringLiteral(
        "^(?:([^:/]+):)?([1-4A-Da-d])/(?:([0-9]{1,2}|[A-Oa-o])|#([0-9]{1,2}))(?::([1-8]))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        *error = QStringLiteral("--lock %1: give LINE/GROUP, LINE/GROUP:BAND or LINE/#ID (as "
                                "A/B, 1/2:3 or A/#5), on a site after CENTRE:")
                     .arg(text);
        return false;
    }
    zone_tuning::ZoneKey key;
    // Without a centre prefix the key keeps the centre ZoneKey starts with. With one, the name
    // must equal a centre's name exactly, case included, and -1 marks it as not found. Should two
    // centres share a name, the later index wins.
    if (!m.captured(1).isEmpty()) {
        key.centre = -1;
        for (std::size_t i = 0; i < site.centres.size(); ++i)
            if (site.centres[i].name == m.captured(1))
                key.centre = int(i);
        if (key.centre < 0) {
            *error
                = QStringLiteral("--lock %1: the show has no centre %2").arg(text, m.captured(1));
            return false;
        }
    }
    const QChar line = m.captured(2).toUpper().front();
    // Letters and digits map to the same numbers: "C" gives 'C' - 'A' + 1 = 3, and "3" gives 3.
    // The pattern already limits the line to 1..4, so no range check follows.
    key.line = line.isDigit() ? line.digitValue() : line.unicode() - 'A' + 1;
    // The "#ID" form: group 0 stands for a cabinet outside any group. The id, 0..99 by the
    // pattern, is kept as typed with no further check.
    if (!m.captured(4).isEmpty()) {
        key.group = 0;
        key.id = m.captured(4).toInt();
    } else {
        const QString g = m.captured(3).toUpper();
        // Digits let 0 and 16..99 through the pattern, so the range check matters only for them:
        // "12" and "L" both give 12, while "0" or "20" are refused. Letters A..O always pass.
        key.group = g.front().isDigit() ? g.toInt() : g.front().unicode() - 'A' + 1;
        if (key.group < 1 || key.group > 15) {
            *error = QStringLiteral("--lock %1: a group is 1 to 15 (A to O)").arg(text);
            return false;
        }
    }
    if (m.captured(5).isEmpty())
        locks.zones.push_back(key);
    else
        locks.bands.push_back({key, m.captured(5).toInt() - 1});
    return true;
}

// Fills the target only from the options that are set, keeping what Target already holds for the
// rest, then lets the target judge itself. Each failure is reported through c.fail and yields
// false.
bool readTarget(Context &c, zone_tuning::Target &t)
{
    // An option that is not given leaves `out` untouched. One given but not a number, such as
    // "--tilt 3dB", fails.
    const auto number = [&](const char *name, double &out) {
        if (!c.parser.isSet(name))
            return true;
        bool ok = false;
        out = c.parser.value(name).toDouble(&ok);
        if (!ok) {
            c.fail(QStringLiteral("--%1 needs a number").arg(name));
            return false;
        }
        return true;
    };
    // The || chain stops at the first bad number, so only that one is reported.
    if (!number("target-drop", t.dropDb) || !number("tilt", t.tiltDbPerDecade)
        || !number("low-hz", t.lowHz) || !number("high-hz", t.highHz))
        return false;
    // The file is read first and parsed second, so a file error and a format error get separate
    // messages; the format error carries the line that broke it.
    if (c.parser.isSet("house")) {
        std::string text;
        if (const auto fault = tuning::readTextFile(c.parser.value("house").toStdString(), text)) {
            c.fail(QStringLiteral("--house: %1").arg(QString::fromStdString(*fault)));
            return false;
        }
        tuning::Response response;
        if (const auto problem = tuning::readResponse(text, response)) {
            c.fail(QStringLiteral("--house %1: line %2: %3")
                       .arg(c.parser.value("house"))
                       .arg(problem->line)
                       .arg(QString::fromStdString(problem->reason)));
            return false;
        }
        t.house = zone_tuning::houseCurveOf(response);
    }
    // Checked last, once every option and the house curve are in place, so the target is judged as
    // a whole.
    if (const std::string fault = t.fault(); !fault.empty()) {
        c.fail(QString::fromStdString(fault));
        return false;
    }
    return true;
}

// Rounds to one decimal for the JSON: 3.14159 becomes 3.1, and 2.25 becomes 2.3 because std::round
// takes halves away from zero.
double tenths(double v)
{
    return std::round(v * 10) / 10;
}

QJsonObject figuresJson(const zone_tuning::Figures &f)
{
    QJsonArray octaves;
    for (const zone_tuning::BandFigures &o : f.octaves)
        octaves.append(
            QJsonObject {{"band", QString::fromStdString(o.band)}, {"mean_db", tenths(o.meanDb)},
                {"spread_db", tenths(o.spreadDb)}, {"std_db", tenths(o.stdDb)}});
    return {{"octaves", octaves}, {"deviation_rms_db", tenths(f.rmsDeviationDb)},
        {"deviation_max_db", tenths(f.maxDeviationDb)}, {"mean_db", tenths(f.meanDb)}};
}

// For each zone, prints its name followed by " locked", " unchanged" or nothing, then each change
// indented. A locked zone is tagged locked even when it lists changes. Then come the cabinets left
// out, the limits, the per-octave spread before and after, and the overall deviation.
void printPlan(Context &c, const zone_tuning::TunePlan &plan)
{
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        const std::vector<std::string> changes = z.changes();
        c.out << QString::fromStdString(z.name) << ":"
              << (z.locked                 ? QStringLiteral(" locked")
                         : changes.empty() ? QStringLiteral(" unchanged")
                                           : QString())
              << '\n';
        for (const std::string &change : changes)
            c.out << "  " << QString::fromStdString(change) << '\n';
    }
    for (const std::string &l : plan.leftOut)
        c.out << "left out: " << QString::fromStdString(l) << '\n';
    for (const std::string &l : plan.limits)
        c.out << "limit: " << QString::fromStdString(l) << '\n';
    c.out << "octave: spread before -> after (max - min, standard deviation)\n";
    // Walks the after figures and takes the before figure at the same index, so it relies on both
    // listing the same octaves in the same order. The band label comes from the after side.
    for (std::size_t i = 0; i < plan.after.octaves.size(); ++i) {
        const zone_tuning::BandFigures &b = plan.before.octaves[i], &a = plan.after.octaves[i];
        c.out << QStringLiteral("  %1: %2 dB (%3) -> %4 dB (%5)\n")
                     .arg(QString::fromStdString(a.band))
                     .arg(b.spreadDb, 0, 'f', 1)
                     .arg(b.stdDb, 0, 'f', 1)
                     .arg(a.spreadDb, 0, 'f', 1)
                     .arg(a.stdDb, 0, 'f', 1);
    }
    c.out << QStringLiteral("deviation from the target: %1 dB rms (largest %2) -> %3 dB rms "
                            "(largest %4)\n")
                 .arg(plan.before.rmsDeviationDb, 0, 'f', 1)
                 .arg(plan.before.maxDeviationDb, 0, 'f', 1)
                 .arg(plan.after.rmsDeviationDb, 0, 'f', 1)
                 .arg(plan.after.maxDeviationDb, 0, 'f', 1);
}

// Builds the JSON form of the plan; the site is needed only to name each zone's centre.
QJsonObject planJson(const zone_tuning::TunePlan &plan, const show::SiteShow &site)
{
    QJsonArray zones;
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        QJsonArray changes, ids, bands;
        for (const std::string &change : z.changes())
            changes.append(QString::fromStdString(change));
        for (int id : z.ids)
            ids.append(id);
        for (const protocol::EqBand &b : z.after.bands)
            bands.append(QJsonObject {{"type", b.type}, {"hz", b.frequency},
                {"gain_index", b.gainIndex}, {"q_index", b.qIndex}, {"bypass", b.bypass}});
        zones.append(QJsonObject {{"name", QString::fromStdString(z.name)},
            {"centre",
                site.centres.size() > 1 ? QJsonValue(site.centres[std::size_t(z.key.centre)].name)
                                        : QJsonValue(QJsonValue::Null)},
            {"line", QString(QChar('A' + z.key.line - 1))},
            {"group",
                z.key.group > 0 ? QJsonValue(QString(QChar('A' + z.key.group - 1)))
                                : QJsonValue(QJsonValue::Null)},
            {"cabinets", ids}, {"locked", z.locked},
            {"gain_db", protocol::gainStepDb(z.after.gainStep)},
            {"delay_steps", z.after.delaySteps}, {"eq", bands}, {"changes", changes}});
    }
    const auto texts = [](const std::vector<std::string> &v) {
        QJsonArray a;
        for (const std::string &s : v)
            a.append(QString::fromStdString(s));
        return a;
    };
    return {{"zones", zones}, {"left_out", texts(plan.leftOut)}, {"limits", texts(plan.limits)},
        {"before", figuresJson(plan.before)}, {"after", figuresJson(plan.after)}};
}

// The site with the plan's settings in its groups and cabinets.
void applyPlan(const zone_tuning::TunePlan &plan, show::SiteShow &site)
{
    // Zones with no change are skipped. For a grouped zone the group's stored settings are copied,
    // overwritten with the zone's result and set back, so fields writeSettings does not touch keep
    // their values. A group missing from the document is skipped without error.
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        if (!z.changed())
            continue;
        show::ShowDocument &doc = site.centres[std::size_t(z.key.centre)].show;
        if (z.key.group > 0) {
            if (const show::ShowGroup *g = doc.group(z.key.line, z.key.group)) {
                protocol::PresetParameter snapshot = g->settings;
                zone_tuning::writeSettings(z.after, snapshot);
                doc.setGroup(z.key.line, z.key.group, snapshot);
            }
        }
        // Each cabinet of the zone gets the settings too: it must be on the same line, in the same
        // group, listed in the zone's ids and have settings read. A cabinet whose settings are
        // empty is left as it is.
        for (show::ShowCabinet &cab : doc.cabinets)
            if (cab.line == z.key.line && cab.settings
                && std::find(z.ids.begin(), z.ids.end(), cab.id) != z.ids.end()
                && cab.group == z.key.group)
                zone_tuning::writeSettings(z.after, *cab.settings);
    }
}

// Sends one centre its tuned settings and reads them back: 0 verified, 1 differs, 3 the link.
int applyCentre(Context &c, const Options &o, const show::ShowDocument &doc, QJsonArray &report)
{
    Session s;
    // open returns a negative value to carry on; any other value is the exit code to give back.
    if (const int r = s.open(c, o, false); r >= 0)
        return r;
    const SendReport sent = sendAndVerify(s.link, doc, s.present, o.timeoutMs, false);
    bool good = true;
    for (const show::SendOutcome &out : sent.outcomes) {
        // Unchanged counts as good, because the cabinet already held what was sent.
        const bool ok = out.status == show::SendOutcome::Verified
            || out.status == show::SendOutcome::Unchanged;
        good = good && ok;
        QString state = ok ? QStringLiteral("verified") : QStringLiteral("differs");
        if (!ok && !out.reason.isEmpty())
            state += ": " + out.reason;
        // Each difference is appended to the state, giving "differs; LABEL holds CABINET, not
        // SHOW" for each one.
        for (const show::Difference &d : out.differences)
            state
                += QStringLiteral("; %1 holds %2, not %3").arg(d.label, d.cabinetText, d.showText);
        report.append(QJsonObject {
            {"cabinet", QStringLiteral("%1/%2").arg(out.line).arg(out.id)}, {"state", state}});
        if (!c.json())
            c.out << QStringLiteral("%1/%2: ").arg(out.line).arg(out.id) << state << '\n';
    }
    // A non-negative value from lost is the exit code for a lost link, and it wins. Otherwise the
    // link is finished, and the result depends on whether every cabinet verified.
    const int lost = s.lost(c);
    if (lost < 0)
        s.link.finish();
    return lost >= 0 ? lost : good ? ExitOk : ExitFailed;
}

} // namespace

// The order matters. Options are parsed before anything is read, and the site file is read before
// the locks, whose centre names resolve against it. The live read comes before the prediction. The
// plan is printed before --apply sends it, so the operator sees what went out.
int runTune(Context &c)
{
    c.addCommonOptions(true);
    addReadOptions(c);
    c.parser.addOptions({
        {"target-drop",
            "The level at the back of the audience less the front's (dB; 0, the "
            "default, is even).",
            "db"},
        {"tilt", "The tonal balance's tilt around 1 kHz (dB per decade; default 0, flat).", "db"},
        {"house", "A house curve as a measured response (text or FRD) instead of the tilt.",
            "file"},
        {"low-hz", "The lowest band tuned (default 100).", "hz"},
        {"high-hz", "The highest band tuned (default 10000).", "hz"},
        {"lock",
            "Leave a group alone (LINE/GROUP, as A/B), one EQ band of it (A/B:3) or a cabinet "
            "without a group (A/#5); on a site after CENTRE:. Repeatable.",
            "zone"},
        {"never-above", "No group's gain rises above what it holds."},
        {"apply", "Send the plan to the cabinets and read every one back."},
    });
    if (const int r = c.parse("Computes each group's output gain, EQ and delay (and those of "
                              "cabinets without a group) so that the audience hears the target, "
                              "through the prediction of the show's geometry: offline from the "
                              "show file's settings, or with --connect (NAME=HOST[:PORT] on a "
                              "site) or --apply from what the cabinets hold. Prints the plan, "
                              "what limits it and the figures before and after. With --apply "
                              "the plan is sent and read back: exit 0 verified, 1 a cabinet "
                              "differs, 2 refused, 3 unreachable.",
            "file.LShow", "The show file (its geometry, and offline its settings).");
        r >= 0)
        return r;
    Options o;
    if (!readLinkOptions(c, o))
        return ExitUsage;
    QString file;
    if (!c.onePositional("show file", "tune", file))
        return ExitUsage;
    zone_tuning::TuneRequest request;
    if (!readTarget(c, request.target))
        return ExitUsage;
    request.neverAboveCurrent = c.parser.isSet("never-above");
    // --apply implies a live read, so a plan that is sent always starts from what the cabinets
    // hold.
    const bool live = c.parser.isSet("connect") || c.parser.isSet("apply");
    std::vector<CentrePart> parts;
    if (live && !readSiteShow(c, file, parts))
        return ExitUsage;
    show::SiteShow site;
    QString error;
    if (!show::readSiteFile(file, site, &error)) {
        c.fail(error);
        return ExitUsage;
    }
    for (const QString &text : c.parser.values("lock"))
        if (!parseLock(text, site, request.locks, &error)) {
            c.fail(error);
            return ExitUsage;
        }
    // Live: each centre's cabinets as they answer, at the show's geometry.
    if (live) {
        // parts and site.centres are matched by index. A centre is selected only when its part
        // names a host or the site has several parts; a single part without a host leaves c.centre
        // untouched.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].centre.endpoint.host.isEmpty() || parts.size() > 1)
                c.centre = parts[i].centre;
            show::ShowDocument doc;
            if (const int r = readLiveShow(c, doc); r != ExitOk)
                return r;
            // The live document has the cabinets' settings, but the geometry comes from the show
            // file. It is copied in before the site's document is replaced.
            doc.geometry = site.centres[i].show.geometry;
            site.centres[i].show = doc;
        }
        // Cleared so that no later step keeps talking to the last centre selected.
        c.centre.reset();
    }
    request.scene = show::predictionOf(site);
    // One entry per predicted cabinet; an empty string means the cabinet takes part.
    request.leftOut.assign(request.scene.cabinets.size(), {});
    if (live) {
        // A cabinet that answered the enumeration but whose settings could not be read.
        std::size_t i = 0;
        // Walks centres and cabinets in site order, so it relies on the prediction listing the
        // cabinets in that same order and number.
        for (const show::SiteCentre &centre : site.centres)
            for (const show::ShowCabinet &cab : centre.show.cabinets)
                request.leftOut[i++] = cab.settings ? "" : "its settings could not be read";
    }
    zone_tuning::TunePlan plan;
    zone_tuning::tune(request, plan);
    if (!plan.fault.empty()) {
        c.fail(QString::fromStdString(plan.fault));
        return ExitUsage;
    }
    // Built even for text output, since --apply adds "sent" and "verified" to it.
    QJsonObject json = planJson(plan, site);
    if (!c.json())
        printPlan(c, plan);
    int code = ExitOk;
    if (c.parser.isSet("apply")) {
        // The site now holds the plan, and each centre is sent its own document. The exit codes
        // follow the help's order (0 verified, 1 differs, 2 refused, 3 unreachable), and std::max
        // keeps the worst: a verified centre and one that differs give 1.
        applyPlan(plan, site);
        QJsonArray sent;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].centre.endpoint.host.isEmpty() || parts.size() > 1)
                c.centre = parts[i].centre;
            code = std::max(code, applyCentre(c, o, site.centres[i].show, sent));
        }
        c.centre.reset();
        json["sent"] = sent;
        json["verified"] = code == ExitOk;
        if (!c.json())
            c.out << (code == ExitOk ? "verified\n" : "not verified\n");
    }
    if (c.json())
        c.printJson(QJsonDocument(json));
    c.out.flush();
    return code;
}

} // namespace cli
