// colonnade-service: the control centres of a site, their log and the remote control as a
// system service, with no window and no display.
#include "service.h"
#include "terminal_qr.h"

#include "centre/link_holder.h"
#include "remote/remote_settings.h"

#include "colonnade_version.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM, SIGINT and SIGHUP reach the event loop through a socket pair: the handler only
// writes the signal's number.
int g_signals[2] = {-1, -1};

// Runs inside the signal handler, where only a plain write() is done. A failed write is ignored,
// and that signal is then lost.
void onSignal(int number)
{
    const char byte = char(number);
    [[maybe_unused]] const auto written = ::write(g_signals[1], &byte, 1);
}

bool catchSignals()
{
    // CLOEXEC keeps the pair from passing to programs the process starts. Any failing step makes
    // the whole setup false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signals) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts start again instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0
        && sigaction(SIGHUP, &action, nullptr) == 0;
}

void say(const QString &text)
{
    // Every message goes to stderr as one line.
    std::fputs(qPrintable(text + '\n'), stderr);
}

// The page's address with the token and its QR code; 1 when the service has no token yet.
int printAddress(const service::ServiceConfig &config)
{
    QString why;
    const remote::RemoteToken token = remote::RemoteToken::load(config.tokenFile, &why);
    // An empty token means the file could not be loaded; `why` tells why, and the exit status is
    // 1.
    if (token.isEmpty()) {
        say(QStringLiteral("colonnade-service: the token %1: %2 (the service makes it at its "
                           "first start; its folder is readable by root only)")
                .arg(config.tokenFile, why));
        return 1;
    }
    const QString host
        = config.remote.allowNetwork ? remote::networkHost() : QStringLiteral("127.0.0.1");
    // The running service's port, which a configured 0 leaves to the system.
    const auto running = centre::readServiceState(config.stateFile);
    // A configured port of 0 lets the system choose one. The port that the running service
    // recorded in its state file wins when that file can be read and holds a nonzero port.
    const quint16 port = running && running->pagePort ? running->pagePort : config.remote.pagePort;
    const QString address = remote::pageAddress(host, port, token);
    std::printf("%s\n", qPrintable(address));
    // The address line is always printed; the QR code only when a matrix can be made for it.
    if (const auto code = remote::qrMatrix(address.toUtf8()))
        std::printf("%s", service::terminalQr(*code).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("colonnade-service");
    QCoreApplication::setApplicationVersion(COLONNADE_VERSION);
    QCommandLineParser p;
    p.setApplicationDescription(
        "The control centres of a Colonnade site without a window: keeps every centre connected,\n"
        "keeps the installation log and its alarms, and serves the remote control and the web\n"
        "page. SIGHUP reads the configuration again; SIGTERM ends the links and the log.");
    p.addHelpOption();
    p.addVersionOption();
    p.addOptions({
        {"config",
            QStringLiteral("The configuration file (default %1).").arg(service::kDefaultConfigFile),
            "file", service::kDefaultConfigFile},
        {"centre", "A control centre of the site, besides the configuration's (repeatable).",
            "NAME=HOST[:PORT]"},
        {"address", "Print the web page's address with the token, and its QR code, then end."},
    });
    // Handles --help and --version and stops on an unknown option before any configuration is
    // read.
    p.process(app);

    const QString configFile = p.value("config");
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString why;
    // Faults in the configuration or options end with 2; failures to run end with 1.
    auto config = service::readServiceConfig(configFile, environment, &why);
    if (!config) {
        say("colonnade-service: " + why);
        return 2;
    }
    // Taken after the configuration is read, so the configured token and state files are used, and
    // before any signal or centre is set up.
    if (p.isSet("address"))
        return printAddress(*config);
    auto extra = parseCentreOptions(p.values("centre"), ControlCentreLink::kDefaultPort, &why);
    if (!extra) {
        say("colonnade-service: " + why);
        return 2;
    }
    // Set up before the service starts: a signal that arrives during start waits in the socket
    // until the notifier below reads it.
    if (!catchSignals()) {
        say("colonnade-service: the signals cannot be caught");
        return 1;
    }
    service::Service service(std::move(*extra));
    if (!service.start(*config, &why)) {
        say("colonnade-service: " + why);
        return 1;
    }
    say(QStringLiteral("colonnade-service: %1 control centres, log %2")
            .arg(service.site().count())
            .arg(config->logFile));
    QSocketNotifier notifier(g_signals[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char number = 0;
        if (::read(g_signals[0], &number, 1) != 1)
            return;
        // SIGTERM or SIGINT end the service. The notifier is switched off so a second signal
        // cannot call stop again, and the event loop quits once stop's callback runs.
        if (number != SIGHUP) {
            notifier.setEnabled(false);
            service.stop([] { QCoreApplication::quit(); });
            return;
        }
        QString fault;
        // A file that cannot be read or a refused reload leaves the running configuration as it
        // was, and `fault` says why.
        const auto again = service::readServiceConfig(configFile, environment, &fault);
        if (!again || !service.reload(*again, &fault))
            say("colonnade-service: the configuration was not taken: " + fault);
        else
            say("colonnade-service: the configuration was read again");
    });
    return app.exec();
}
