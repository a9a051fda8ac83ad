/*
 * Sends a firmware image to cabinets or to the control centre over the command's link, either one
 * target after another or as a checked batch. When any batch option is set, runUpdate hands over
 * to runBatch, which lets FirmwareBatch enumerate, select, check, run and report, and follows its
 * rows through followProgress. Otherwise runUpdate parses the targets, checks the image file,
 * confirms that each cabinet answers the enumeration and calls updateOne for each. updateOne
 * drives a FirmwareDialogue whose frames go out through LinkClient and come back through
 * link.onFrame. Progress goes to standard error and the summary, as text or JSON, to standard
 * output; the exit code puts a lost link ahead of a failed target.
 */
#include "backup.h"
#include "command.h"
#include "firmware/firmware_dialogue.h"
#include "installation.h"
#include "protocol/cabinet_address.h"
#include "show/firmware_batch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <unistd.h>

#include <memory>

namespace cli {

using namespace protocol;

namespace {

// The dialogue's client: frames go out on the command's link.
class LinkClient : public Client
{
public:
    // Adapts the link to the dialogue's Client interface. The link is already open when the
    // command makes this client, so setting the address, opening and closing do nothing.
    explicit LinkClient(Link &link)
        : m_link(link)
    {
    }
    void setAddress(std::string_view) override { }
    std::string host() const override { return {}; }
    void open() override { }
    void close() override { }
    // Reports the whole count on success and 0 on failure, never a partial count.
    int send(const Byte *data, int count) override
    {
        return m_link.send({data, std::size_t(count)}) ? count : 0;
    }
    // Always 0: incoming frames reach the dialogue through link.onFrame, not through this call.
    int receive(Byte *, int) override { return 0; }
    bool isConnected() const override { return m_link.isConnected(); }

private:
    Link &m_link;
};

struct Target
{
    int line = 0, id = 0; // 0/0: the control centre
    // A cabinet is named by its address text; 0/0 is named "control centre".
    QString name() const { return line ? addressText(line, id) : QStringLiteral("control centre"); }
};

// What updateOne found: whether the target took the image, the line shown for it, how many
// segments were sent and how long the whole dialogue took.
struct Outcome
{
    bool updated = false;
    QString text;
    int segments = 0;
    double seconds = 0;
};

// Shows the progress of one target on standard error: a bar that redraws itself on a
// terminal, plain lines (every tenth of the image) otherwise.
class Progress
{
public:
    // Whether standard error is a terminal is decided once, here, and chooses between the redrawn
    // bar and plain lines.
    Progress(Context &c, const QString &target)
        : m_c(c)
        , m_target(target)
        , m_terminal(::isatty(STDERR_FILENO) == 1)
    {
    }
    void segmentDone(int done, int count, double perSecond, qint64 leftMs)
    {
        if (m_terminal) {
            // The bar is 30 characters: 15 of 40 segments fills 15 * 30 / 40 = 11 of them, and a
            // count of 0 fills none. Time left is rounded up to whole seconds, so 1 ms shows as 1
            // s. The trailing spaces cover what a longer earlier line left behind.
            const int width = 30, filled = count ? done * width / count : 0;
            m_c.err << '\r' << m_target << " [" << QString(filled, '#')
                    << QString(width - filled, '.') << "] " << done << '/' << count << ", "
                    << QString::number(perSecond, 'f', 1) << " segments/s, "
                    << (leftMs + 999) / 1000 << " s left  ";
        } else if (done == count || done * 10 / count != (done - 1) * 10 / count) {
            m_c.err << m_target << ": " << done << " of " << count << " segments sent\n";
        }
        m_c.err.flush();
    }
    void line(const QString &text)
    {
        // On a terminal, "\r\033[K" clears the bar's line first, so the message does not mix with
        // the bar.
        m_c.err << (m_terminal ? "\r\033[K" : "") << m_target << ": " << text << '\n';
        m_c.err.flush();
    }

private:
    Context &m_c;
    QString m_target;
    bool m_terminal;
};

// Runs the whole dialogue with one target: start, block requests, every segment asked for,
// the restart, the finished report. A target that asks for nothing for `stallMs` has failed:
// the dialogue is left, which sends 224.
Outcome updateOne(Context &c, Link &link, const firmware::FirmwareImage &image, const Target &t,
    bool badRom, int stallMs)
{
    const bool centre = t.line == 0;
    firmware::FirmwareDialogue d(
        centre ? firmware::TargetKind::centre() : firmware::TargetKind::cabinet());
    LinkClient client(link);
    d.setClient(&client);
    d.setConnected(true);
    // The dialogue addresses the target by the line byte CabinetAddress gives and by the id.
    d.setTarget(CabinetAddress::lineByteOf(t.line), t.id);
    d.setMode(
        badRom ? firmware::FirmwareDialogue::BadRomMode : firmware::FirmwareDialogue::NormalMode);
    d.load(image);

    Progress progress(c, t.name());
    QElapsedTimer sinceProgress, total;
    bool finished = false;
    // Each segment restarts the stall timer and reports the rate so far. Elapsed time is floored
    // at 1 ms so the rate never divides by zero; 30 segments in 12 s gives 2.5 segments/s.
    QObject::connect(&d, &firmware::FirmwareDialogue::segmentSent, [&](int) {
        sinceProgress.restart();
        const double seconds = std::max<qint64>(total.elapsed(), 1) / 1000.0;
        progress.segmentDone(
            d.segmentsSent(), d.segmentCount(), d.segmentsSent() / seconds, d.timeLeftMs());
    });
    // A change of state also counts as activity, so a target that is busy between segment requests
    // is not taken as stalled.
    QObject::connect(
        &d, &firmware::FirmwareDialogue::stateChanged, [&] { sinceProgress.restart(); });
    QObject::connect(&d, &firmware::FirmwareDialogue::restartStarted,
        [&] { progress.line("every segment sent; waiting while it restarts"); });
    QObject::connect(&d, &firmware::FirmwareDialogue::finished, [&] { finished = true; });
    // The lambda refers to locals of this function, so onFrame is cleared on every way out.
    link.onFrame = [&](ByteView f) { d.receiveFrame(f); };

    total.start();
    sinceProgress.start();
    // A dialogue that did not start is not left with leave(); the outcome is a plain failure with
    // no segments and no time.
    const auto started = d.program();
    if (started != firmware::FirmwareDialogue::ProgramResult::Started) {
        link.onFrame = nullptr;
        return {false, "the update could not start", 0, 0};
    }
    // INT_MAX as the overall limit leaves only the finished report or a stall to end the wait. Any
    // segment sent or state change pushes the stall back.
    link.waitUntil([&] { return finished || sinceProgress.elapsed() >= stallMs; }, INT_MAX);
    link.clearInbox();
    Outcome o;
    o.segments = d.segmentsSent();
    o.seconds = total.elapsed() / 1000.0;
    // Done only when every segment went out before the finished report.
    o.updated = finished && d.complete();
    // The result text is chosen in order: complete, finished with segments missing, link lost, and
    // otherwise a stall.
    if (o.updated) {
        o.text = QStringLiteral("done (%1 segments in %2 s)")
                     .arg(d.segmentCount())
                     .arg(o.seconds, 0, 'f', 1);
    } else if (finished) {
        o.text = firmware::incompleteText(d.segmentsCovered(), d.segmentCount());
    } else if (!link.isConnected()) {
        o.text = QStringLiteral("failed: the link was lost (%1)").arg(link.lostReason());
    } else {
        // stallMs is shown in seconds, so 60000 becomes 60.
        o.text = QStringLiteral("failed: nothing for %1 s after %2 of %3 segments; left the "
                                "update (224 sent)")
                     .arg(stallMs / 1000.0)
                     .arg(d.segmentsSent())
                     .arg(d.segmentCount());
    }
    d.leave(); // as the update form does when it closes: 224 while connected
    link.onFrame = nullptr;
    progress.line(o.text);
    return o;
}

// Each address once, in the order first given.
bool parseTargets(const QString &text, std::vector<Target> &out, QString *error)
{
    // Splits on commas and skips empty parts, so "1/2,,1/2,3/4" gives 1/2 then 3/4. The first
    // address that does not parse ends the whole parse with parseAddress's message.
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        CabinetKey k;
        if (!parseAddress(part, k, error))
            return false;
        // Duplicates are dropped by a linear search, so each address keeps its first position.
        if (std::none_of(out.begin(), out.end(),
                [&](const Target &t) { return t.line == k.first && t.id == k.second; }))
            out.push_back({k.first, k.second});
    }
    // Only an empty result needs its own message here; a parse error has already set one.
    if (out.empty())
        *error = QStringLiteral("--target needs LINE/ID[,LINE/ID...]");
    return !out.empty();
}

// The mode for a target: the flag its enumeration reply carries (any nonzero flag: bad-ROM),
// unless --bad-rom or --normal says otherwise; the control centre has no flag and starts in
// the form's default mode. Warns when an override disagrees with the flag.
bool chooseBadRom(Context &c, const Target &t, const Cabinets &present)
{
    const bool forceBadRom = c.parser.isSet("bad-rom"), forceNormal = c.parser.isSet("normal");
    // For the control centre, --bad-rom wins. Otherwise bad-ROM applies when the form's default is
    // BadRomMode and --normal is not given.
    if (t.line == 0) {
        const int formDefault = firmware::TargetKind::centre().initialMode;
        return forceBadRom
            || (!forceNormal && formDefault == firmware::FirmwareDialogue::BadRomMode);
    }
    // at() needs the target to be in present; runUpdate stops before this when any target did not
    // answer.
    const bool flagged = present.at({t.line, t.id}).badRom != 0;
    if (forceBadRom && !flagged)
        c.err << "colonnade-cli update: warning: " << t.name()
              << " reports a sound ROM; --bad-rom skips the start it waits for, so it may "
                 "never ask for a block\n";
    if (forceNormal && flagged)
        c.err << "colonnade-cli update: warning: " << t.name()
              << " reports a bad ROM; --normal sends a start it may not answer\n";
    c.err.flush();
    // --bad-rom wins; otherwise the flag decides unless --normal is given. Flagged with neither
    // option gives bad-ROM, flagged with --normal gives normal, and unflagged with neither gives
    // normal. The warnings above do not change the choice.
    return forceBadRom || (flagged && !forceNormal);
}

// Options that select the batch: the targets chosen by a rule, the check, the report.
constexpr const char *kBatchOptions[] = {"all", "line", "group", "older-than", "dry-run", "verify",
    "keep-settings", "report", "factory", "stop-on-failure"};

// Any one of these options sends the command down the batch path. --target is not among them, so
// --target alone keeps the one-by-one path.
bool batchWanted(const Context &c)
{
    return std::any_of(std::begin(kBatchOptions), std::end(kBatchOptions),
        [&](const char *o) { return c.parser.isSet(QLatin1String(o)); });
}

// A group as the operator names it: "A".."O" or 1..15.
bool parseGroup(const QString &text, int &group)
{
    // The text is trimmed and upper-cased first, so " c " and "3" both give 3. A number outside
    // 1..15, such as 0 or 20, or a letter past O is refused, and `group` may already hold the bad
    // number when false comes back.
    const QString t = text.trimmed().toUpper();
    bool number = false;
    const int n = t.toInt(&number);
    if (number)
        group = n;
    else if (t.size() == 1 && t[0] >= 'A' && t[0] <= 'O')
        group = t[0].unicode() - 'A' + 1;
    else
        return false;
    return group >= 1 && group <= 15;
}

// Runs the event loop until `signal` of the batch comes.
template<class Signal> void waitFor(show::FirmwareBatch &batch, Signal signal)
{
    // Blocks in a nested event loop until the batch emits the signal, which quits the loop; events
    // that arrive meanwhile are handled by this loop.
    QEventLoop loop;
    QObject::connect(&batch, signal, &loop, &QEventLoop::quit);
    loop.exec();
}

// Picks the rows the options name; false with a message when they name nothing sensible.
bool select(Context &c, show::FirmwareBatch &batch)
{
    // Exactly one rule must be given: none, or two such as --all with --line, is a usage error.
    const QStringList rules {"all", "line", "group", "older-than", "target"};
    const qsizetype given = std::count_if(
        rules.begin(), rules.end(), [&](const QString &o) { return c.parser.isSet(o); });
    if (given != 1) {
        c.fail("choose the cabinets with one of --all, --line N, --group G, --older-than "
               "VERSION or --target LINE/ID[,...]");
        return false;
    }
    if (c.parser.isSet("all")) {
        batch.pickAll(true);
    } else if (c.parser.isSet("line")) {
        int line = 0;
        // intOption keeps the line to 1..4 and reports its own message.
        if (!c.intOption("line", 1, 4, line))
            return false;
        batch.pickLine(line);
    } else if (c.parser.isSet("group")) {
        int group = 0;
        if (!parseGroup(c.parser.value("group"), group)) {
            c.fail("--group needs a group A..O (or 1..15)");
            return false;
        }
        batch.pickGroup(group);
    } else if (c.parser.isSet("older-than")) {
        QString why;
        // pickOlderThan parses the version and says why it could not; that reason is passed on to
        // the operator.
        if (!batch.pickOlderThan(c.parser.value("older-than"), &why)) {
            c.fail(QStringLiteral("--older-than %1: %2").arg(c.parser.value("older-than"), why));
            return false;
        }
    } else {
        std::vector<Target> targets;
        QString error;
        if (!parseTargets(c.parser.value("target"), targets, &error)) {
            c.fail(error);
            return false;
        }
        // A cabinet that did not answer stays in the list, so that the check names it.
        std::vector<show::FirmwareTarget> rows;
        // The rows already enumerated are kept, and each address asked for without a row is added
        // as offline. setTargets then replaces the list, after which rowOf finds every target and
        // each one is picked.
        for (const show::BatchRow &r : batch.rows())
            rows.push_back(r.target);
        for (const Target &t : targets)
            if (batch.rowOf(t.line, t.id) < 0) {
                show::FirmwareTarget absent;
                absent.line = t.line;
                absent.id = t.id;
                absent.online = false;
                rows.push_back(absent);
            }
        batch.setTargets(rows);
        for (const Target &t : targets)
            batch.setPicked(batch.rowOf(t.line, t.id), true);
    }
    return true;
}

// One check line: the address, the trimmed name in quotes and the version, then either the refusal
// or the mode, the segment count and the time rounded up to whole seconds (1500 ms shows as 2 s).
QString checkLine(const show::BatchRow &r)
{
    const QString head = QStringLiteral("%1 \"%2\" (%3)")
                             .arg(r.target.address(), r.target.name.trimmed(),
                                 show::firmwareVersionText(r.target.firmwareNumber));
    if (!r.refusal.isEmpty())
        return head + QStringLiteral(": refused: ") + r.refusal;
    return head
        + QStringLiteral(": %1 mode, %2 segments, about %3 s")
              .arg(show::modeText(r.mode))
              .arg(r.segments)
              .arg((r.estimatedMs + 999) / 1000);
}

// Shows a row's progress on standard error as the batch reports it.
void followProgress(Context &c, show::FirmwareBatch &batch, std::unique_ptr<Progress> &progress)
{
    // The lambda refers to c, batch and progress by reference, so all three must outlive the
    // batch's signals; runBatch holds them until it returns.
    QObject::connect(&batch, &show::FirmwareBatch::rowChanged, [&c, &batch, &progress](int i) {
        const show::BatchRow &r = batch.rows()[std::size_t(i)];
        using State = show::BatchRow::State;
        // A fresh bar starts when a row begins reading its settings, or begins updating with
        // nothing sent yet, so each row gets its own bar. Signals that come before any such start
        // are ignored.
        if (r.state == State::Reading || (r.state == State::Updating && r.segmentsSent == 0))
            progress = std::make_unique<Progress>(c, r.target.address());
        if (!progress)
            return;
        if (r.state == State::Reading)
            progress->line("reading its settings");
        else if (r.state == State::Updating && r.segmentsSent > 0) {
            // The rate uses the time since the row started, floored at 1 ms as in updateOne.
            const double seconds
                = std::max<qint64>(r.started.msecsTo(QDateTime::currentDateTimeUtc()), 1) / 1000.0;
            progress->segmentDone(
                r.segmentsSent, r.segments, r.segmentsSent / seconds, r.timeLeftMs);
        } else if (r.state == State::Restarting)
            progress->line("every segment sent; waiting while it restarts");
        else if (r.state == State::Verifying)
            progress->line("enumerating again to read its version");
        else if (r.state == State::SendingBack)
            progress->line("sending its settings back");
        else if (r.state == State::Done)
            progress->line(r.resultText);
    });
}

// Checks the options, reads the image and asks for the factory password before the link opens,
// then enumerates, selects, checks and runs the batch. It exits with usage for bad options, failed
// when nothing is picked or a picked row did not update, and link when the link dropped, which
// wins over a failure.
int runBatch(Context &c, const QString &path, int stallSeconds, int quietMs)
{
    // --centre is a one-target update and has no batch form.
    if (c.parser.isSet("centre")) {
        c.fail("--centre updates the control centre alone; it takes no selection, check or "
               "report options");
        return ExitUsage;
    }
    const bool withFactory = c.parser.isSet("factory");
    if (withFactory && !c.parser.isSet("keep-settings")) {
        c.fail("--factory goes with --keep-settings");
        return ExitUsage;
    }
    const show::BatchImage image = show::BatchImage::read(path);
    if (!image.image) {
        c.fail(QStringLiteral("%1: %2").arg(path, image.refusalText()));
        return ExitUsage;
    }
    // The password is asked for only after the image reads, so a bad file never prompts.
    if (withFactory && !confirmFactoryPassword(c))
        return ExitUsage;

    Link link;
    if (const int r = c.openLink(link); r >= 0)
        return r;
    LinkClient client(link);
    show::FirmwareBatch batch(client);
    show::FirmwareBatch::Timing timing;
    timing.stallMs = stallSeconds * 1000;
    timing.enumerateQuietMs = quietMs;
    batch.setTiming(timing);
    // From here until the run ends, every frame from the link goes to the batch.
    link.onFrame = [&batch](ByteView f) { batch.receiveFrame(f); };
    // The selection below works on the rows this enumeration found, so it has to finish first.
    batch.enumerate(false);
    waitFor(batch, &show::FirmwareBatch::enumerated);
    if (!select(c, batch))
        return ExitUsage;
    batch.setImage(path);
    batch.setVerify(c.parser.isSet("verify"));
    batch.setSendBack(c.parser.isSet("keep-settings"));
    batch.setFactory(withFactory);
    batch.setOnFailure(c.parser.isSet("stop-on-failure") ? show::FirmwareBatch::OnFailure::SkipRest
                                                         : show::FirmwareBatch::OnFailure::GoOn);
    // The check fills in each row's mode, segments and estimate, or its refusal, which the loop
    // below prints.
    batch.check();
    bool anyPicked = false, anyRefused = false;
    for (const show::BatchRow &r : batch.rows()) {
        // Rows that are neither picked nor carrying a note are skipped, and a noted row that is
        // not picked still prints, marked "(not picked)". Without --dry-run, only refused rows
        // print.
        if (!r.picked && r.note.isEmpty())
            continue;
        anyPicked = anyPicked || r.picked;
        anyRefused = anyRefused || !r.runnable();
        if (c.parser.isSet("dry-run") || !r.runnable())
            c.out << checkLine(r) << (r.picked ? "" : " (not picked)") << '\n';
    }
    c.out.flush();
    // With nothing picked, nothing is sent and the run fails, even in a dry run.
    if (!anyPicked) {
        c.fail("no cabinet matches the selection; nothing was sent");
        return ExitFailed;
    }
    if (c.parser.isSet("dry-run")) {
        link.finish();
        // A dry run fails when any row it printed was refused.
        return anyRefused ? ExitFailed : ExitOk;
    }

    std::unique_ptr<Progress> progress;
    // Connected before start, so the first row's progress is seen.
    followProgress(c, batch, progress);
    // Also with nothing runnable: the run's report then names every refused target.
    batch.start();
    waitFor(batch, &show::FirmwareBatch::finished);
    link.onFrame = nullptr;
    // Whether the link dropped is read before finish(), so the exit code can report it.
    const bool lost = !link.isConnected();
    link.finish();

    // A report that cannot be written fails the command before the summary is printed.
    if (c.parser.isSet("report")) {
        QString why;
        if (!batch.writeReport(c.parser.value("report"), &why)) {
            c.fail(QStringLiteral("%1: %2").arg(c.parser.value("report"), why));
            return ExitFailed;
        }
    }
    if (c.json()) {
        c.printJson(QJsonDocument(batch.reportJson()));
    } else {
        c.out << batch.reportText();
        c.out.flush();
    }
    // Unpicked rows do not count. A picked row succeeds only when it is runnable and either
    // updated, or updated but not verified.
    const bool allUpdated
        = std::all_of(batch.rows().begin(), batch.rows().end(), [](const show::BatchRow &r) {
              return !r.picked
                  || (r.runnable()
                      && (r.result == show::BatchRow::Result::Updated
                          || r.result == show::BatchRow::Result::NotVerified));
          });
    // A lost link is reported first, whatever the rows say.
    if (lost)
        return ExitLink;
    return allUpdated ? ExitOk : ExitFailed;
}

} // namespace

// Declares the options and chooses the batch path or the one-by-one path. For the one-by-one path
// it checks the target and mode options, the image's extension and content, and that every cabinet
// answers; then it updates each target in turn and prints the summary.
int runUpdate(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOptions({
        {"target", "Cabinets to update, one after another (each once).", "line/id[,line/id...]"},
        {"centre", "Update the control centre itself (a .bin image)."},
        {"bad-rom",
            "Use bad-ROM programming (no start, block requests at once) whatever the cabinet "
            "reports. By default a cabinet's mode follows the bad-ROM flag it reports, and the "
            "control centre starts in bad-ROM mode."},
        {"normal", "Use normal programming (start frame first) whatever the target reports."},
        {"force",
            "Send an image whose extension does not fit the target (.LMCU for cabinets, "
            ".bin for the control centre)."},
        {"stall-seconds",
            QStringLiteral("A target that asks for nothing this long has failed; 224 is sent "
                           "(default %1).")
                .arg(firmware::FirmwareDialogue::kGiveUpMs / 1000),
            "s", QString::number(firmware::FirmwareDialogue::kGiveUpMs / 1000)},
        {"all", "Update every cabinet that answers the enumeration."},
        {"line", "Update the cabinets of line N (1..4).", "n"},
        {"group", "Update the cabinets of group G (A..O).", "g"},
        {"older-than",
            "Update the cabinets whose firmware number is below VERSION, read as the panel "
            "shows versions (1.19 or 119; 1.2 is 1.20; at most two decimals); a cabinet whose "
            "number cannot be compared is named and left alone.",
            "version"},
        {"dry-run",
            "Print the check, one line per target (LINE/ID, mode, segments, estimated time, or "
            "why it is refused), and send nothing."},
        {"verify",
            "Enumerate again after each update and compare what the cabinet reports with what it "
            "reported before: the same version, another name or model text, or a bad ROM still "
            "reported counts as a failure."},
        {"keep-settings",
            "Read each cabinet's settings before its update and send them back after it, if "
            "it no longer holds them; they count as sent back only when a recall afterwards "
            "matches, otherwise the cabinet fails."},
        {"factory",
            "With --keep-settings, also the factory settings; asks for the factory password."},
        {"report", "Write the report to FILE: JSON when its name ends in .json, text otherwise.",
            "file"},
        {"stop-on-failure", "After a failed update, skip the cabinets still to come."},
        {"quiet-ms", "Quiet period that ends the enumeration (default 500).", "ms", "500"},
    });
    if (const int r = c.parse("Sends a firmware image to cabinets (--target, a .LMCU file) or to "
                              "the control centre (--centre, a .bin file), segment by segment as "
                              "the target asks, at least 100 ms apart. Shows progress on standard "
                              "error and a summary at the end: every target with done, failed or "
                              "not attempted, and the image's size and SHA-256. With --all, "
                              "--line, --group or --older-than (or --target with --dry-run, "
                              "--verify, --keep-settings or --report) the cabinets are checked "
                              "first and updated in turn: the image kind and size, whether each "
                              "answers, its mode from the bad-ROM flag it reports; with "
                              "--verify the version each reports afterwards decides its result.",
            "file", "The firmware image.");
        r >= 0)
        return r;
    const bool centre = c.parser.isSet("centre");
    // Defaults are set before intOption, which accepts 1..3600 s and 50..60000 ms.
    int stallSeconds = firmware::FirmwareDialogue::kGiveUpMs / 1000, quietMs = 500;
    if (!c.intOption("stall-seconds", 1, 3600, stallSeconds)
        || !c.intOption("quiet-ms", 50, 60000, quietMs))
        return ExitUsage;
    // The batch path is taken before the --target/--centre check, since a batch can be chosen
    // without either option.
    if (batchWanted(c)) {
        if (c.parser.positionalArguments().size() != 1) {
            c.fail("give one firmware file (see colonnade-cli update --help)");
            return ExitUsage;
        }
        return runBatch(c, c.parser.positionalArguments().front(), stallSeconds, quietMs);
    }
    // Equal means both options or neither were given; exactly one is needed.
    if (centre == c.parser.isSet("target")) {
        c.fail("give either --target LINE/ID[,LINE/ID...] or --centre");
        return ExitUsage;
    }
    if (c.parser.isSet("bad-rom") && c.parser.isSet("normal")) {
        c.fail("give --bad-rom or --normal, not both");
        return ExitUsage;
    }
    std::vector<Target> targets;
    QString error;
    // The control centre is the single target 0/0.
    if (centre)
        targets.push_back({0, 0});
    else if (!parseTargets(c.parser.value("target"), targets, &error)) {
        c.fail(error);
        return ExitUsage;
    }
    if (c.parser.positionalArguments().size() != 1) {
        c.fail("give one firmware file (see colonnade-cli update --help)");
        return ExitUsage;
    }
    const QString path = c.parser.positionalArguments().front();
    // The image files the update forms offer: .LMCU for cabinets, .bin for the control centre.
    if (!path.endsWith(show::imageExtension(centre), Qt::CaseInsensitive)
        && !c.parser.isSet("force")) {
        // --force bypasses only the extension check; the image must still read below.
        c.fail(QStringLiteral("%1 is not a %2 image: %3 takes %4 files (--force sends it anyway)")
                   .arg(path, centre ? "control-centre" : "cabinet",
                       centre ? "the control centre" : "a cabinet", show::imageExtension(centre)));
        return ExitUsage;
    }
    // BatchImage::read gives either an image and its SHA-256 or a refusal text.
    const show::BatchImage read = show::BatchImage::read(path);
    if (!read.image) {
        c.fail(QStringLiteral("%1: %2").arg(path, read.refusalText()));
        return ExitUsage;
    }
    const std::optional<firmware::FirmwareImage> &image = read.image;
    const QString &sha256 = read.sha256;

    Link link;
    if (const int r = c.openLink(link); r >= 0)
        return r;
    Cabinets present;
    if (!centre) {
        // Nothing goes to an address that is not in the installation.
        present = enumerate(link, quietMs);
        QStringList unknown;
        for (const Target &t : targets)
            if (!present.count({t.line, t.id}))
                unknown << t.name();
        // Every absent address is named at once, and none of the targets is updated.
        if (!unknown.isEmpty()) {
            c.fail(QStringLiteral("no cabinet answers at %1; nothing was updated")
                       .arg(unknown.join(", ")));
            return ExitFailed;
        }
    }

    QJsonArray summary;
    bool allUpdated = true;
    for (const Target &t : targets) {
        // Each entry starts with the target and the image's segment count.
        QJsonObject entry {{"target", t.name()}, {"segments", image->segmentCount()}};
        // Once the link drops, each remaining target is recorded as not attempted with no mode, so
        // the text summary leaves its mode out.
        if (!link.isConnected()) {
            entry["status"] = "not attempted";
            entry["updated"] = false;
            entry["result"] = QStringLiteral("not attempted: the link was lost");
            summary.append(entry);
            continue;
        }
        // Targets go strictly in order, and each waits for the previous one's outcome, because
        // updateOne returns only when its dialogue has finished or stalled.
        const bool badRom = chooseBadRom(c, t, present);
        const Outcome o = updateOne(c, link, *image, t, badRom, stallSeconds * 1000);
        // One failed target makes the whole run fail, but the remaining targets are still tried.
        allUpdated = allUpdated && o.updated;
        entry["status"] = o.updated ? "done" : "failed";
        entry["mode"] = badRom ? "bad-rom" : "normal";
        entry["updated"] = o.updated;
        entry["segmentsSent"] = o.segments;
        entry["seconds"] = o.seconds;
        entry["result"] = o.text;
        summary.append(entry);
    }
    const bool lost = !link.isConnected();
    link.finish();
    // The JSON carries the file name, size, SHA-256 and the per-target entries; the text form
    // prints the same, one target per line.
    if (c.json()) {
        c.printJson(QJsonDocument(QJsonObject {{"file", QFileInfo(path).fileName()},
            {"bytes", image->size()}, {"sha256", sha256}, {"targets", summary}}));
    } else {
        c.out << "Image: " << QFileInfo(path).fileName() << ", " << image->size()
              << " bytes, SHA-256 " << sha256 << '\n';
        c.out << "Summary:\n";
        for (const QJsonValue &v : summary) {
            c.out << "  " << v["target"].toString() << ": " << v["result"].toString();
            if (v["mode"].isString())
                c.out << "; " << v["mode"].toString() << " mode";
            c.out << '\n';
        }
        c.out.flush();
    }
    // A lost link wins over a failed target.
    if (lost)
        return ExitLink;
    return allUpdated ? ExitOk : ExitFailed;
}

} // namespace cli
