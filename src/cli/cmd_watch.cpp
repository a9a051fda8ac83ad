/*
 * Runs the watch command, which connects to one control centre and prints what crosses the link
 * until a time limit, a frame count or the link's loss ends it. In the default mode each sent and
 * received frame becomes a text or JSON line, with optional enumeration, a script of frames sent
 * 100 ms apart and a status poll of one cabinet. With --events the frames go to an event watcher
 * instead, and the lines printed are the event log's entries. Both modes open the link through the
 * shared context, drive their sends from Qt timers, and end by stopping the timers before checking
 * whether the link survived.
 */
#include "command.h"
#include "events/event_log.h"
#include "events/event_watcher.h"
#include "events/poll_turns.h"
#include "factory/factory_describer.h"
#include "installation.h"
#include "protocol/cabinet_address.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTime>
#include <QTimer>

namespace cli {

using namespace protocol;

namespace {

// kPollMs is the status poll tick; kCheckMs is the default online check tick, overridable with
// --check-ms.
constexpr int kPollMs = 200, kCheckMs = 3000;

// Spaced uppercase hex of a frame, e.g. bytes 0x0a 0xff give "0A FF".
QString hexText(ByteView frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()))
        .toHex(' ')
        .toUpper();
}

// Frames of a script: one frame per line in hexadecimal, blank lines and "#" comments
// skipped. Every frame must be whole and sealed; false with the reason otherwise.
bool readScript(const QString &path, std::vector<Bytes> &frames, QString *error)
{
    // Text mode normalises line endings, so only the hex digits and spaces remain after trimming.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Counts every physical line, blank and comment lines included, so an error names the line as
    // it stands in the file.
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        QByteArray text = file.readLine(65536);
        // The comment is cut before trimming, so "0A FF  # note" becomes "0A FF".
        if (const qsizetype hash = text.indexOf('#'); hash >= 0)
            text.truncate(hash);
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        // Spaces are dropped so "0AFF" and "0A FF" read alike.
        const QByteArray compact = QByteArray(text).replace(' ', "");
        const QByteArray bytes = QByteArray::fromHex(compact);
        const auto where = QStringLiteral("%1 line %2: ").arg(path).arg(lineNumber);
        // fromHex quietly skips characters it cannot read, so this check is what rejects "0G" or
        // an odd digit count such as "ABC" instead of sending a wrong frame.
        const bool hex = compact.size() % 2 == 0
            && std::all_of(
                compact.begin(), compact.end(), [](char ch) { return std::isxdigit(uchar(ch)); });
        Bytes f(bytes.begin(), bytes.end());
        const std::string fault = hex ? frameFault(f) : "not hexadecimal bytes";
        if (!fault.empty()) {
            *error = where + QString::fromStdString(fault);
            return false;
        }
        frames.push_back(std::move(f));
    }
    return true;
}

// --events: what the program's installation log would record, one event a line. Like the
// panel, it asks who is there at the start, sends the online check every other `checkMs` and
// judges it in between, and polls the cabinets that answer for their status in turn.
int watchEvents(Context &c, int seconds, int checkMs)
{
    events::EventLog log;
    events::EventWatcher watcher(log);
    // Both the recorded and updated signals print, so an event that is updated later shows up
    // again as another line.
    const auto print = [&](const events::Event &e) {
        if (c.json())
            c.out << QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact) << '\n';
        else
            c.out << e.text() << '\n';
        c.out.flush();
    };
    QObject::connect(&log, &events::EventLog::recorded, print);
    QObject::connect(&log, &events::EventLog::updated, print);

    Link link;
    link.onFrame = [&](ByteView f) { watcher.frameReceived(f); };
    Endpoint endpoint;
    // openLink returns -1 on success and an exit code otherwise.
    if (const int r = c.openLink(link, &endpoint); r >= 0)
        return r;
    // The link-up event is logged before the enumeration goes out, so it precedes any answer in
    // the output.
    watcher.linkUp(endpoint.text());
    link.send(kEnumerateRequest);

    // With the default 3000 ms the check is sent at 3 s, judged at 6 s, sent again at 9 s, so each
    // answer has one tick to arrive.
    bool ask = true;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (ask) {
            watcher.onlineCheckAsked();
            link.send(kOnlineCheckRequest);
        } else {
            watcher.onlineCheckJudged();
        }
        ask = !ask;
    });
    check.start(checkMs);
    events::PollTurns turns;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The list of present cabinets is rebuilt each tick from the watcher, so cabinets that
        // appear or leave change the rotation at once.
        std::vector<events::PollTurns::Cabinet> present;
        for (const auto &[line, id] : watcher.present())
            present.emplace_back(CabinetAddress::lineByteOf(line), id);
        const auto [lineAddress, id] = turns.next(present, events::PollTurns::kNone);
        sendStatusPoll(link, lineAddress, id);
    });
    poll.start(kPollMs);

    QElapsedTimer clock;
    clock.start();
    // Received frames already reach the watcher through onFrame, so the predicate only empties the
    // inbox and watches the deadline; without --seconds it never returns true.
    link.waitUntil(
        [&] {
            link.clearInbox();
            return seconds > 0 && clock.elapsed() >= qint64(seconds) * 1000;
        },
        seconds > 0 ? seconds * 1000 + 1000 : INT_MAX);
    // Timers stop before the link is judged, so nothing more is sent after the wait.
    check.stop();
    poll.stop();
    // A lost link is logged as such and exits with ExitLink, skipping the end of polling.
    if (!link.isConnected()) {
        watcher.linkDown(endpoint.text(), link.lostReason(), true);
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
    // On a normal end, polling is ended and the link finished before the final link-down event is
    // logged.
    endPolling(link);
    link.finish();
    watcher.linkDown(endpoint.text(), QStringLiteral("ended here"), false);
    return ExitOk;
}

} // namespace

int runWatch(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOptions({
        {"hex", "Print the bytes of every frame too."},
        {"seconds", "Stop after this many seconds (default: run until interrupted).", "s"},
        {"frames", "Stop after this many frames were received.", "n"},
        {"enumerate", "Send the enumeration request after connecting."},
        {"poll", "Poll cabinet LINE/ID for its status every 200 ms, as the device editor does.",
            "line/id"},
        {"events",
            "Print what happens to the cabinets and the link instead of the frames, as the "
            "program's installation log records it (with --json one object a line). Sends the "
            "enumeration, the online check and status polls of every cabinet in turn."},
        {"check-ms",
            "With --events: the online check's tick (default 3000): sent every other "
            "tick, judged at the ones between.",
            "ms"},
        {"send",
            "Send the frames of a script after connecting, 100 ms apart: one frame per line in "
            "hexadecimal, \"#\" starts a comment.",
            "file"},
    });
    if (const int r = c.parse("Connects and prints every frame, one line each: time, direction "
                              "(-> sent, <- received), line/ID, command and fields in words.");
        r >= 0)
        return r;
    // intOption leaves a value untouched when its option is absent, so these defaults mean no time
    // limit, no frame limit and the 3000 ms check.
    int seconds = 0, frames = 0, checkMs = kCheckMs;
    if (!c.intOption("seconds", 1, 86400 * 365, seconds)
        || !c.intOption("frames", 1, 1 << 30, frames)
        || !c.intOption("check-ms", 100, 600000, checkMs))
        return ExitUsage;
    // --events returns here, so --send, --poll, --hex, --enumerate and --frames play no part in
    // that mode.
    if (c.parser.isSet("events"))
        return watchEvents(c, seconds, checkMs);
    std::vector<Bytes> script;
    QString error;
    if (c.parser.isSet("send") && !readScript(c.parser.value("send"), script, &error)) {
        c.fail(error);
        return ExitUsage;
    }
    std::optional<CabinetKey> polled;
    if (c.parser.isSet("poll")) {
        CabinetKey k;
        if (!parseAddress(c.parser.value("poll"), k, &error)) {
            c.fail(error);
            return ExitUsage;
        }
        polled = k;
    }

    const FrameDescriber describer = factory::frameDescriber();
    const bool withHex = c.parser.isSet("hex");
    auto print = [&](const char *direction, ByteView f) {
        const QString time = QTime::currentTime().toString("hh:mm:ss.zzz");
        const QString text = QString::fromStdString(describer.describe(f));
        if (c.json()) {
            // Only "->" starts with '-', so sent frames are "out" and received ones "in".
            QJsonObject o {{"time", time}, {"direction", direction[0] == '-' ? "out" : "in"},
                {"line", frameLine(f)}, {"id", frameDevice(f)}, {"command", frameCommand(f)},
                {"text", text}};
            if (withHex)
                o["hex"] = hexText(f);
            c.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
        } else {
            c.out << time << ' ' << direction << ' ' << addressText(frameLine(f), frameDevice(f))
                  << ' ' << text;
            if (withHex)
                c.out << "  [" << hexText(f) << ']';
            c.out << '\n';
        }
        c.out.flush();
    };

    Link link;
    int received = 0;
    // Counts only printed frames; the wait below stops once the count reaches --frames.
    link.onFrame = [&](ByteView f) {
        // Frames that came in the same read as the last one asked for are not printed.
        if (frames > 0 && received >= frames)
            return;
        ++received;
        print("<-", f);
    };
    link.onSent = [&](ByteView f) { print("->", f); };
    if (const int r = c.openLink(link); r >= 0)
        return r;
    if (c.parser.isSet("enumerate"))
        link.send(kEnumerateRequest);

    // The timer runs even without a script; its first tick finds nothing left and stops it.
    // Otherwise the first frame goes out 100 ms after connecting.
    std::size_t next = 0;
    QTimer scriptTimer;
    QObject::connect(&scriptTimer, &QTimer::timeout, [&] {
        if (next < script.size())
            link.send(script[next++]);
        else
            scriptTimer.stop();
    });
    scriptTimer.start(100);
    QTimer pollTimer;
    // The lambda reads polled without a check, which holds because the timer starts only when
    // polled has a value.
    QObject::connect(&pollTimer, &QTimer::timeout,
        [&] { sendStatusPoll(link, CabinetAddress::lineByteOf(polled->first), polled->second); });
    if (polled)
        pollTimer.start(kPollMs);

    QElapsedTimer clock;
    clock.start();
    link.waitUntil(
        [&] {
            link.clearInbox();
            // Whichever limit is reached first ends the wait; with neither set it runs until the
            // link's wait gives up.
            return (seconds > 0 && clock.elapsed() >= qint64(seconds) * 1000)
                || (frames > 0 && received >= frames);
        },
        seconds > 0 ? seconds * 1000 + 1000 : INT_MAX);
    // A lost link exits with ExitLink before any end-of-polling frame is tried.
    if (!link.isConnected()) {
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
    pollTimer.stop();
    if (polled)
        endPolling(link);
    link.finish();
    return ExitOk;
}

} // namespace cli
