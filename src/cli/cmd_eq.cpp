// eq import and eq export: a group's EQ bands from and to the filter-settings text of
// measurement programs.
#include "command.h"
#include "installation.h"
#include "protocol/atomic_file.h"
#include "protocol/cabinet_address.h"
#include "protocol/snapshot.h"
#include "tuning/eq_import.h"
#include "tuning/text_file.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace cli {

using namespace protocol;

namespace {

struct Options
{
    // line and group have no usable defaults; readOptions requires both and sets them.
    int line = 0, group = 0, timeoutMs = 2000, quietMs = 500;
};

// "A".."O" or 1..15.
bool parseGroup(const QString &text, int &group)
{
    const QString t = text.trimmed().toUpper();
    bool number = false;
    const int n = t.toInt(&number);
    // Digits are taken as the number; otherwise a single letter counts from A, so "c" becomes "C"
    // and then 3. "16" gives 16 and "AB" gives 0, and both fail the range check.
    group = number ? n : t.size() == 1 ? t[0].unicode() - 'A' + 1 : 0;
    return group >= 1 && group <= 15;
}

bool readOptions(Context &c, Options &o)
{
    // Both options must be present before any value is checked.
    if (!c.parser.isSet("line") || !c.parser.isSet("group")) {
        c.fail("--line L and --group G are needed (the group's EQ on that line)");
        return false;
    }
    if (!parseGroup(c.parser.value("group"), o.group)) {
        c.fail("--group needs a group letter A..O (or 1..15)");
        return false;
    }
    // line must be 1..4, timeout-ms 50..600000 and quiet-ms 50..60000; the chain stops at the
    // first option that fails.
    return c.intOption("line", 1, 4, o.line) && c.intOption("timeout-ms", 50, 600000, o.timeoutMs)
        && c.intOption("quiet-ms", 50, 60000, o.quietMs);
}

QString placeText(const Options &o)
{
    return QStringLiteral("line %1 group %2").arg(o.line).arg(groupLetter(o.group));
}

// The cabinet a group's edits go to, as the editor sends them: the highest ID of the group on
// the line.
std::optional<CabinetKey> groupTarget(const Cabinets &cabinets, const Options &o)
{
    std::optional<CabinetKey> target;
    for (const auto &[key, info] : cabinets)
        if (key.first == o.line && info.group == o.group)
            target = key;
    return target;
}

// The target's bands as a recall answers them; none without an answer.
std::optional<tuning::Bands> recallBands(Link &link, const CabinetKey &target, const Options &o)
{
    RecallParameter r;
    r.setLineAddress(CabinetAddress::lineByteOf(target.first));
    r.setDeviceId(target.second);
    r.setGroup(o.group);
    // Sealed after line, device and group are set, so the seal covers them.
    r.seal();
    // Taking the mark before sending lets awaitFrame look from that point on for the recall answer
    // from this cabinet.
    const std::size_t mark = link.received();
    link.send(r.bytes());
    const auto reply = link.awaitFrame(mark, CmdRecall, target.first, target.second, o.timeoutMs);
    // A reply shorter than a full preset is treated like no answer.
    if (!reply || reply->size() < std::size_t(PresetParameter::kLength))
        return std::nullopt;
    PresetParameter snap;
    snap.assign(*reply);
    ProcessorSet p;
    applySnapshot(snap, p);
    fitToControls(p);
    // The reply goes through the same snapshot path as the editor's controls, and the bands are
    // read from EQ channel 0.
    return tuning::bandsOf(p.eq, 0);
}

// The bands a cabinet holds after a flat: what a plan without a connection starts from.
tuning::Bands defaultBands()
{
    EQProcessor eq;
    // A default-constructed EQProcessor gives the bands a plan starts from when there is no
    // connection.
    return tuning::bandsOf(eq, 0);
}

// Connects, finds the group's cabinet and recalls its bands. -1 when all went well, else the
// exit code with the reason printed.
int reachGroup(Context &c, Link &link, const Options &o, CabinetKey &target, tuning::Bands &bands)
{
    // openLink returns an exit code of 0 or more when the link cannot be opened.
    if (const int r = c.openLink(link); r >= 0)
        return r;
    const auto found = groupTarget(enumerate(link, o.quietMs), o);
    if (!found) {
        c.fail(QStringLiteral("no cabinet of %1 answered").arg(placeText(o)));
        // A lost link gives ExitLink, while a link that is up but got no answer gives ExitFailed.
        return link.isConnected() ? ExitFailed : ExitLink;
    }
    target = *found;
    const auto recalled = recallBands(link, target, o);
    if (!recalled) {
        c.fail(QStringLiteral("%1 did not answer the recall")
                   .arg(addressText(target.first, target.second)));
        return link.isConnected() ? ExitFailed : ExitLink;
    }
    bands = *recalled;
    return -1;
}

// Sends one band as the editor does (command 3 to the group's cabinet with the group byte)
// and waits for its echo.
bool sendBand(
    Link &link, const CabinetKey &target, const Options &o, const tuning::Bands &bands, int b)
{
    EqBank bank(kUserEqScale);
    const EqBand &e = bands[std::size_t(b)];
    // Only band b is written, into a fresh bank on channel 0, so the frame carries that band
    // alone.
    bank.setType(0, b, e.type);
    bank.setFrequency(0, b, e.frequency);
    bank.setGainIndex(0, b, e.gainIndex);
    bank.setQIndex(0, b, e.qIndex);
    bank.setBypass(0, b, e.bypass);
    EQParameter frame;
    bank.writeBand(0, b, frame);
    frame.setGroup(o.group);
    frame.setLineAddress(CabinetAddress::lineByteOf(target.first));
    frame.setDeviceId(target.second);
    // Sealed last, after the group and address are set.
    frame.seal();
    const std::size_t mark = link.received();
    link.send(frame.bytes());
    // True only when an EQ echo from the target arrives within timeout-ms.
    return link.awaitFrame(mark, CmdEQ, target.first, target.second, o.timeoutMs).has_value();
}

QJsonArray jsonList(const std::vector<std::string> &lines)
{
    QJsonArray out;
    for (const std::string &l : lines)
        out.append(QString::fromStdString(l));
    return out;
}

void addLinkOptions(Context &c)
{
    // These are the options readOptions reads; runEq adds dry-run after them.
    c.parser.addOptions({
        {"line", "The line of the group (1..4).", "L"},
        {"group", "The group whose EQ it is (A..O).", "G"},
        {"timeout-ms", "How long to wait for each answer (default 2000).", "ms"},
        {"quiet-ms", "Quiet period that ends the enumeration (default 500).", "ms"},
    });
}

int eqImport(Context &c, const QString &file, const Options &o)
{
    const bool dryRun = c.parser.isSet("dry-run");
    std::string text;
    // A file that cannot be read ends with ExitUsage and the reader's reason.
    if (const auto why = tuning::readTextFile(QFile::encodeName(file).toStdString(), text)) {
        c.fail(file + ": " + QString::fromStdString(*why));
        return ExitUsage;
    }
    tuning::FilterText filters;
    // A line that cannot be parsed ends with ExitUsage, naming the file line.
    if (const auto problem = tuning::readFilterText(text, filters)) {
        c.fail(QStringLiteral("%1, line %2: %3")
                   .arg(file)
                   .arg(problem->line)
                   .arg(QString::fromStdString(problem->reason)));
        return ExitUsage;
    }
    // The parsed filters hold what is needed, so the text is released before the link is opened.
    text = {};
    Link link;
    CabinetKey target {o.line, 0};
    tuning::Bands current = defaultBands();
    // A dry run without --connect plans against defaultBands and never opens the link; any other
    // run connects and replaces current with the recalled bands.
    const bool connect = !dryRun || c.parser.isSet("connect");
    if (connect)
        if (const int r = reachGroup(c, link, o, target, current); r >= 0)
            return r;
    const tuning::EqImportPlan plan = tuning::planEqImport(filters, current, kUserEqScale);

    QJsonArray bands, sent;
    std::vector<int> changed;
    for (int b = 0; b < EqBank::kBands; ++b) {
        const auto i = std::size_t(b);
        // Only bands whose value differs from the current one are sent. If the file changes bands
        // 1 and 3, changed holds 0 and 2, and they print as 1 and 3.
        const bool changes = tuning::bandValue(plan.bands[i]) != tuning::bandValue(current[i]);
        if (changes)
            changed.push_back(b);
        // Bands are numbered from 1 in the output, and fromLine becomes null when the plan has no
        // source line for the band.
        bands.append(QJsonObject {{"band", b + 1},
            {"set", QString::fromStdString(tuning::bandText(plan.bands[i], kUserEqScale))},
            {"fromLine", plan.fromLine[i] ? QJsonValue(plan.fromLine[i]) : QJsonValue()},
            {"changes", changes}});
    }
    if (!c.json()) {
        c.out << "EQ of " << file << " for " << placeText(o)
              << (connect ? " (cabinet " + addressText(target.first, target.second) + ")"
                          : QStringLiteral(" (against the default bands)"))
              << ":\n";
        for (int b = 0; b < EqBank::kBands; ++b)
            c.out << "  " << QString::fromStdString(plan.sets[std::size_t(b)])
                  << (std::count(changed.begin(), changed.end(), b) ? "" : " unchanged") << '\n';
        c.out << "Cannot be mapped:" << (plan.unmappable.empty() ? " nothing" : "") << '\n';
        for (const std::string &l : plan.unmappable)
            c.out << "  " << QString::fromStdString(l) << '\n';
        c.out.flush();
    }

    QString outcome = QStringLiteral("dry run: no band sent");
    QJsonArray differs;
    if (!dryRun) {
        // Each changed band is sent in order; a missing echo is recorded and does not stop the
        // rest.
        for (int b : changed) {
            const bool echoed = sendBand(link, target, o, plan.bands, b);
            sent.append(QJsonObject {{"band", b + 1}, {"echoed", echoed}});
            if (!c.json())
                c.out << "Sent band " << b + 1 << (echoed ? ": echoed\n" : ": no echo\n");
        }
        // The verifying recall is only made while the link is up, and every band is compared with
        // the plan, not just the ones that were sent.
        const auto after = link.isConnected() ? recallBands(link, target, o) : std::nullopt;
        for (int b = 0; after && b < EqBank::kBands; ++b)
            if (tuning::bandValue((*after)[std::size_t(b)])
                != tuning::bandValue(plan.bands[std::size_t(b)]))
                differs.append(QStringLiteral("Band %1: %2 where %3 was sent")
                                   .arg(b + 1)
                                   .arg(QString::fromStdString(
                                       tuning::bandText((*after)[std::size_t(b)], kUserEqScale)))
                                   .arg(QString::fromStdString(tuning::bandText(
                                       plan.bands[std::size_t(b)], kUserEqScale))));
        // A lost link takes precedence over a missing recall, and a missing recall over a
        // comparison.
        outcome = !link.isConnected() ? "failed: the link was lost (" + link.lostReason() + ")"
            : !after                  ? QStringLiteral("not verified: no answer to the recall")
            : differs.isEmpty()       ? QStringLiteral("verified")
                                      : QStringLiteral("differs");
        link.finish();
    }
    if (c.json()) {
        c.printJson(QJsonDocument(
            QJsonObject {{"file", file}, {"line", o.line}, {"group", groupLetter(o.group)},
                {"target",
                    connect ? QJsonValue(addressText(target.first, target.second)) : QJsonValue()},
                {"dryRun", dryRun}, {"bands", bands}, {"unmappable", jsonList(plan.unmappable)},
                {"unmappableCount", plan.unmappableCount}, {"sent", sent}, {"differs", differs},
                {"outcome", outcome}}));
    } else {
        for (const QJsonValue &d : differs)
            c.out << "  " << d.toString() << '\n';
        c.out << outcome << '\n';
        c.out.flush();
    }
    // A lost link exits with ExitLink even when some bands were echoed.
    if (outcome.startsWith("failed"))
        return ExitLink;
    const bool done = dryRun || outcome == "verified";
    // ExitOk needs a dry run or a verified import and no unmappable line; a verified import with
    // one unmappable line exits with ExitFailed.
    return done && plan.unmappableCount == 0 ? ExitOk : ExitFailed;
}

int eqExport(Context &c, const QString &file, const Options &o)
{
    Link link;
    CabinetKey target;
    tuning::Bands bands;
    // If the group cannot be reached or recalled, reachGroup's code is returned before the file is
    // touched.
    if (const int r = reachGroup(c, link, o, target, bands); r >= 0)
        return r;
    link.finish();
    // The header names the group and the cabinet the bands were recalled from.
    const std::string text = tuning::exportEq(bands, kUserEqScale,
        "Colonnade EQ, " + placeText(o).toStdString() + " (cabinet "
            + addressText(target.first, target.second).toStdString() + ")");
    QString why;
    // When the write fails, its reason is printed and the exit is ExitFailed.
    if (!replaceFileContents(
            file, ByteView(reinterpret_cast<const Byte *>(text.data()), text.size()), &why)) {
        c.fail(QStringLiteral("%1 not written: %2").arg(file, why));
        return ExitFailed;
    }
    QJsonArray lines;
    for (const EqBand &b : bands)
        lines.append(QString::fromStdString(tuning::bandText(b, kUserEqScale)));
    if (c.json()) {
        c.printJson(QJsonDocument(QJsonObject {{"file", file},
            {"target", addressText(target.first, target.second)}, {"bands", lines}}));
    } else {
        c.out << "Wrote the EQ of " << placeText(o) << " (cabinet "
              << addressText(target.first, target.second) << ") to " << file << '\n';
        c.out.flush();
    }
    return ExitOk;
}

} // namespace

int runEq(Context &c)
{
    c.addCommonOptions(true);
    addLinkOptions(c);
    c.parser.addOption({"dry-run",
        "import: print the plan, send no band (with --connect the group's bands are read to plan "
        "against, without it the default bands)."});
    // parse returns 0 or more when the run ends here, either for help or for a parse error.
    if (const int r = c.parse(
            "import: reads a filter-settings file (\"Filter 1: ON PK Fc 120 Hz Gain -3.5 dB Q "
            "4.00\"), maps its filters onto the group's eight EQ bands and prints the plan: each "
            "band's new values with the file line they came from, and each line that cannot be "
            "mapped with its reason. Then sends each changed band to the group as the editor "
            "does (one frame per band, its echo awaited) and verifies all eight by a recall. "
            "export: writes the group's bands as such a file. Exit 1 when a line could not be "
            "mapped or a band differs after sending.",
            "import|export FILE", "What to do, and the filter-settings file.");
        r >= 0)
        return r;
    const QStringList args = c.parser.positionalArguments();
    // Exactly two positional arguments are accepted: the action and the file.
    if (args.size() != 2 || (args[0] != "import" && args[0] != "export")) {
        c.fail("give import FILE or export FILE (see colonnade-cli eq --help)");
        return ExitUsage;
    }
    Options o;
    // Options are read only after the action is known, so a malformed command line is reported
    // first.
    if (!readOptions(c, o))
        return ExitUsage;
    return args[0] == "import" ? eqImport(c, args[1], o) : eqExport(c, args[1], o);
}

} // namespace cli
