// colonnade-rig: a simulated installation (control centre and cabinets) on the network.
#include "rig_replay.h"
#include "rig_server.h"
#include "traffic/capture.h"

#include "colonnade_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Carries signals from the handler to the event loop: the handler writes to end 1 and a notifier
// watches end 0. Both stay -1 when quitOnSignals could not create them.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but write one byte, which is allowed from a handler.
// The readable end then wakes the event loop, which quits. The byte count is discarded.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGINT and SIGTERM end the event loop cleanly.
void quitOnSignals(QCoreApplication &app)
{
    // A Unix socket pair serves as the pipe. If it cannot be made, no handler is installed and
    // SIGINT and SIGTERM keep their default action, which ends the process at once.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    // The notifier is parented to app, which owns it. Its activated signal fires when the
    // handler's byte arrives, and quit makes app.exec() return.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction sa
    {
    };
    // With SA_RESTART, a system call interrupted by the signal resumes instead of failing with
    // EINTR. The empty mask blocks no further signals while the handler runs.
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Checks the range lo..hi, both ends included. On failure it prints and clears *ok but still
// returns the parsed value, so every bad option is reported before the caller checks ok once.
// Example: --port 70000 parses, 70000 > 65535, the message is printed and ok becomes false.
// Nothing here sets ok back to true.
int intOption(const QCommandLineParser &p, const QString &name, int lo, int hi, bool *ok)
{
    bool good = false;
    const int v = p.value(name).toInt(&good);
    if (!good || v < lo || v > hi) {
        std::fprintf(
            stderr, "colonnade-rig: --%s needs a number from %d to %d\n", qPrintable(name), lo, hi);
        *ok = false;
    }
    return v;
}

// Sets `fault` on each cabinet the option names (LINE/ID, comma-separated); false with a
// message when one is not there.
bool markCabinets(const QCommandLineParser &p, const char *option, rig::Installation &installation,
    bool rig::Cabinet::*fault)
{
    // Entries come from a comma-separated list with empty parts skipped: an absent option marks
    // nothing and succeeds, and "1/3,,2/0" marks two cabinets.
    for (const QString &address : p.value(option).split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = address.split('/');
        // Only "LINE/ID" with exactly one slash is looked up. Non-numeric parts parse as 0 and are
        // looked up as such. Cabinets marked before a failing entry stay marked, but main then
        // exits.
        rig::Cabinet *c
            = parts.size() == 2 ? installation.find(parts[0].toInt(), parts[1].toInt()) : nullptr;
        if (!c) {
            std::fprintf(
                stderr, "colonnade-rig: --%s: no cabinet at %s\n", option, qPrintable(address));
            return false;
        }
        // A pointer to member lets this one function set whichever bool fault field of Cabinet the
        // caller passes.
        c->*fault = true;
    }
    return true;
}

} // namespace

// Either plays back a capture or serves the simulated installation. Bad input exits with 2;
// failing to listen or to write the panel file exits with 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("colonnade-rig");
    QCoreApplication::setApplicationVersion(COLONNADE_VERSION);
    QCommandLineParser p;
    p.setApplicationDescription(
        "A simulated Colonnade installation: a control centre with cabinets on lines 1 to 4.\n"
        "It accepts one TCP client at a time, answers the UDP discovery request, and answers\n"
        "enumeration, online checks, status polls, settings, recalls and firmware updates as\n"
        "the real peers do. A setting or snapshot carrying a group reaches every cabinet of\n"
        "that group on its line. Without --installation it runs a built-in demo installation.");
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {"host", "Address to bind, TCP and UDP (default 127.0.0.2).", "address", "127.0.0.2"},
        {"port", "TCP port of the control centre (default 5000; 0 picks a free one).", "port",
            "5000"},
        {"discovery-port", "UDP discovery port (default 48899; 0 turns discovery off).", "port",
            "48899"},
        {"installation", "Read the installation from a JSON file (see README).", "file"},
        {"meters-hz", "Meter frames per second from the polled cabinet (default 10; 0 off).", "hz",
            "10"},
        {"restart-ms",
            "Silence after a firmware transfer before the finished report (default 3000).", "ms",
            "3000"},
        {"verbose", "Print every frame in and out in hexadecimal."},
        {"write-panel",
            "Write a Colonnade panel file (.LPan) laying out this installation, then serve.",
            "file"},
        {"garbage", "Fault: garbage bytes between frames."},
        {"split", "Fault: each frame split across several writes."},
        {"drop-after", "Fault: drop the connection after N frames sent.", "n", "0"},
        {"delay-ms", "Fault: delay before answers.", "ms", "0"},
        {"swallow-confirmations", "Fault: settings snapshots are applied but never echoed."},
        {"swallow-echoes",
            "Fault: these cabinets (LINE/ID, comma-separated) apply settings snapshots but never "
            "echo them.",
            "cabinets"},
        {"swallow-setting-echoes",
            "Fault: these cabinets (LINE/ID, comma-separated) apply single settings (gain, "
            "delay, EQ band...) but never echo them.",
            "cabinets"},
        {"ignore-group",
            "Fault: these cabinets (LINE/ID, comma-separated) take only frames addressed to "
            "them and miss every edit sent to their group.",
            "cabinets"},
        {"ignore-mutes",
            "Fault: these cabinets (LINE/ID, comma-separated) drop every cabinet and line mute "
            "sent to them and keep the mute they had.",
            "cabinets"},
        {"keeps-gain",
            "Fault: these cabinets (LINE/ID, comma-separated) keep their output gain when a "
            "settings snapshot sets another, yet echo the snapshot as sent.",
            "cabinets"},
        {"fw-no-ready", "Fault: firmware block requests are never answered."},
        {"fw-repeat", "Fault: firmware segment K is asked for twice.", "k", "-1"},
        {"fw-past-count", "Fault: after the last firmware segment, one request past the count."},
        {"fw-stall-after", "Fault: no firmware requests after N segments.", "n", "0"},
        {"fw-after",
            "The firmware number (three digits, e.g. 120) a cabinet reports after a complete "
            "update (default: the one it had).",
            "number"},
        {"fw-defaults", "A cabinet starts from default settings after a complete update."},
        {"fw-finish-early",
            "Fault: a target reports the update finished (241) after the first segment."},
        {"fw-skip", "Fault: a target asks for every other segment only (0, 2, 4, ...)."},
        {"fw-after-name", "Fault: a cabinet reports this name after a complete update.", "name"},
        {"fw-after-model",
            "Fault: a cabinet reports this version text (10 characters; its firmware number "
            "characters are replaced) after a complete update.",
            "text"},
        {"fw-keep-bad-rom", "Fault: a cabinet still reports a bad ROM after a complete update."},
        {"fw-refuse-settings",
            "Fault: after a complete update a cabinet echoes the settings sent to it but keeps "
            "its own."},
        {"fw-fail-restart",
            "Fault: this cabinet (LINE/ID) fails its next restart after a firmware update: it "
            "comes back with its old firmware and reports nothing.",
            "cabinet"},
        {"hold-byte",
            "Fault: a cabinet holds VALUE at OFFSET (11..75) of its settings, whatever it is "
            "sent: a value no control can show (LINE/ID:OFFSET=VALUE, comma-separated; "
            "1/0:11=62 is a gain of +1 dB).",
            "cabinets"},
        {"answer-twice",
            "Fault: these cabinets (LINE/ID, comma-separated) answer each recall a second time, "
            "late: just before their next answer to a recall, or after --answer-twice-ms.",
            "cabinets"},
        {"answer-twice-ms", "Fault: the second answer comes this long after the first.", "ms", "0"},
        {"close-at-snapshot",
            "Fault: close the connection when its N-th settings snapshot (command 11) arrives; "
            "that snapshot is not applied.",
            "n", "0"},
        {"replay",
            "Play a capture saved from Colonnade's traffic window back to the client that\n"
            "connects: the frames Colonnade had received, with their original spacing, in place\n"
            "of the simulated installation. A capture holding a frame that is not whole and\n"
            "sealed is refused, with its line.",
            "file"},
    });
    // process prints help or version, or the error for an unknown option, and exits without
    // returning.
    p.process(app);

    // ok collects every failed check below, so one run reports all bad options before exiting.
    bool ok = true;
    rig::RigOptions o;
    // setAddress takes only a literal IPv4 or IPv6 address, not a host name.
    if (!o.host.setAddress(p.value("host"))) {
        std::fprintf(stderr, "colonnade-rig: --host needs an IP address\n");
        ok = false;
    }
    // The checked range 0..65535 keeps the cast to quint16 lossless.
    o.port = quint16(intOption(p, "port", 0, 65535, &ok));
    o.discoveryPort = quint16(intOption(p, "discovery-port", 0, 65535, &ok));
    o.metersHz = intOption(p, "meters-hz", 0, 1000, &ok);
    o.restartDelayMs = intOption(p, "restart-ms", 0, 600000, &ok);
    o.verbose = p.isSet("verbose");
    const int dropAfter = intOption(p, "drop-after", 0, 1 << 30, &ok);
    const int delayMs = intOption(p, "delay-ms", 0, 60000, &ok);
    // The default -1 means no segment is repeated, which leaves 0 free to name the first segment.
    const int fwRepeat = intOption(p, "fw-repeat", -1, 255, &ok);
    const int fwStallAfter = intOption(p, "fw-stall-after", 0, 255, &ok);
    const int answerTwiceMs = intOption(p, "answer-twice-ms", 0, 600000, &ok);
    const int closeAtSnapshot = intOption(p, "close-at-snapshot", 0, 1 << 30, &ok);
    if (!ok)
        return 2;

    // Replay bypasses the installation, the panel file and every fault option. The range checks
    // above still had to pass.
    if (p.isSet("replay")) {
        QString error;
        auto capture = traffic::readCapture(p.value("replay"), &error, true);
        if (!capture) {
            std::fprintf(stderr, "colonnade-rig: %s: %s\n", qPrintable(p.value("replay")),
                qPrintable(error));
            return 2;
        }
        // The capture is moved into the server.
        rig::ReplayServer replay(std::move(*capture));
        if (!replay.start(o.host, o.port, &error)) {
            std::fprintf(stderr, "colonnade-rig: cannot listen: %s\n", qPrintable(error));
            return 1;
        }
        // The port is read back from the server because --port 0 lets it pick a free one.
        std::printf("colonnade-rig: replaying %d frames, TCP %s:%u\n", replay.framesToPlay(),
            qPrintable(o.host.toString()), replay.port());
        // Flushed at once because stdout is block-buffered when piped, and a script waiting for
        // this line would otherwise stall.
        std::fflush(stdout);
        quitOnSignals(app);
        return app.exec();
    }

    // The demo is built first and wholly replaced, faults included, when a file is given.
    rig::Installation installation = rig::Installation::demo();
    if (p.isSet("installation")) {
        QString error;
        auto loaded = rig::Installation::fromFile(p.value("installation"), &error);
        if (!loaded) {
            std::fprintf(stderr, "colonnade-rig: %s: %s\n", qPrintable(p.value("installation")),
                qPrintable(error));
            return 2;
        }
        // Moves the loaded installation, with the faults set in its file, out of the unique_ptr.
        installation = std::move(*loaded);
    }
    // The panel is written before the command-line faults are applied, so it shows the
    // installation as loaded or built.
    if (p.isSet("write-panel") && !installation.writePanelFile(p.value("write-panel"))) {
        std::fprintf(
            stderr, "colonnade-rig: cannot write %s\n", qPrintable(p.value("write-panel")));
        return 1;
    }
    // Flags are ORed in, so a fault switched on in the file stays on. The command line can add
    // faults but cannot clear them.
    rig::Faults &f = installation.faults;
    f.garbage = f.garbage || p.isSet("garbage");
    f.split = f.split || p.isSet("split");
    f.swallowConfirmations = f.swallowConfirmations || p.isSet("swallow-confirmations");
    // The || chain stops at the first option that names a missing cabinet, so later options are
    // not checked.
    if (!markCabinets(p, "swallow-echoes", installation, &rig::Cabinet::swallowEchoes)
        || !markCabinets(
            p, "swallow-setting-echoes", installation, &rig::Cabinet::swallowSettingEchoes)
        || !markCabinets(p, "ignore-group", installation, &rig::Cabinet::ignoresGroup)
        || !markCabinets(p, "ignore-mutes", installation, &rig::Cabinet::ignoresMutes)
        || !markCabinets(p, "keeps-gain", installation, &rig::Cabinet::keepsGain)
        || !markCabinets(p, "answer-twice", installation, &rig::Cabinet::answerTwice))
        return 2;
    // Called even when --hold-byte is absent, with the empty value that QCommandLineParser then
    // returns.
    if (QString error; !installation.holdBytes(p.value("hold-byte"), &error)) {
        std::fprintf(stderr, "colonnade-rig: --hold-byte: %s\n", qPrintable(error));
        return 2;
    }
    // For numeric faults where 0 means off, a non-zero option overrides the file and 0 keeps it.
    // Example: the file sets dropAfter 50; --drop-after 0 leaves 50.
    f.answerTwiceMs = answerTwiceMs ? answerTwiceMs : f.answerTwiceMs;
    f.closeAtSnapshot = closeAtSnapshot ? closeAtSnapshot : f.closeAtSnapshot;
    f.dropAfter = dropAfter ? dropAfter : f.dropAfter;
    f.delayMs = delayMs ? delayMs : f.delayMs;
    f.firmwareNoReady = f.firmwareNoReady || p.isSet("fw-no-ready");
    // Uses -1 rather than 0 as "not given", so --fw-repeat 0 can choose segment 0.
    f.firmwareRepeat = fwRepeat >= 0 ? fwRepeat : f.firmwareRepeat;
    f.firmwarePastCount = f.firmwarePastCount || p.isSet("fw-past-count");
    f.firmwareStallAfter = fwStallAfter ? fwStallAfter : f.firmwareStallAfter;
    // Checked only when given; otherwise the file's firmwareAfter stays.
    if (p.isSet("fw-after")) {
        if (!rig::validFirmwareNumber(p.value("fw-after"))) {
            std::fprintf(stderr, "colonnade-rig: --fw-after needs three digits\n");
            return 2;
        }
        f.firmwareAfter = p.value("fw-after").toStdString();
    }
    f.firmwareDefaults = f.firmwareDefaults || p.isSet("fw-defaults");
    f.firmwareFinishEarly = f.firmwareFinishEarly || p.isSet("fw-finish-early");
    f.firmwareSkip = f.firmwareSkip || p.isSet("fw-skip");
    if (p.isSet("fw-after-name"))
        f.firmwareAfterName = p.value("fw-after-name").left(16).toStdString();
    if (p.isSet("fw-after-model"))
        f.firmwareAfterModel = p.value("fw-after-model").left(10).toStdString();
    f.firmwareKeepBadRom = f.firmwareKeepBadRom || p.isSet("fw-keep-bad-rom");
    f.firmwareRefuseSettings = f.firmwareRefuseSettings || p.isSet("fw-refuse-settings");
    // The address must parse as LINE/ID and name a cabinet of this installation.
    if (p.isSet("fw-fail-restart")) {
        const auto key = rig::cabinetAt(p.value("fw-fail-restart"));
        if (!key || !installation.find(key->line, key->id)) {
            std::fprintf(stderr, "colonnade-rig: --fw-fail-restart: no cabinet at %s\n",
                qPrintable(p.value("fw-fail-restart")));
            return 2;
        }
        f.firmwareFailRestart = key;
    }

    // The installation is moved into the server; from here on only server.installation() holds it.
    rig::RigServer server(std::move(installation), o);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "colonnade-rig: cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    // %zu matches the size_t that size() returns.
    std::printf("colonnade-rig: %zu cabinets, TCP %s:%u, discovery UDP port %u\n",
        server.installation().cabinets().size(), qPrintable(o.host.toString()), server.port(),
        server.discoveryPort());
    std::fflush(stdout);
    // Handlers go in only after listening succeeded, so earlier failures exit without them.
    quitOnSignals(app);
    return app.exec();
}
