// Colonnade: set up and tune an installation of networked line-array cabinets.
#include "main_window.h"
#include "platform/platform.h"
#include "program_options.h"

#include "centre/centre_options.h"
#include "controls/pictures.h"
#include "factory/factory_password.h"
#include "panel/line_array_panel.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <cstdio>

// Every option is checked before a window exists, and a malformed or conflicting one ends the
// program with exit code 2. Only then is the program held to one running copy and the window
// opened with the link or site asked for.
int main(int argc, char **argv)
{
    setProgramIdentity();
    QCommandLineParser parser;
    addProgramOptions(parser);
    answerWithoutDisplay(argc, argv, parser);
    // The factory password is read from standard input and its result becomes the exit code, with
    // no QApplication or window built.
    if (parser.isSet("set-factory-password"))
        return factory::setFactoryPasswordFrom(stdin, stderr);

    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(pictures::appIcon(64))));
    // process() needs the application object; the option checks below read the parser after this
    // call.
    parser.process(app);

    MainWindowOptions options;
    if (parser.isSet("discovery-target")) {
        protocol::Endpoint target;
        QString error;
        // A host that parses but that QHostAddress cannot read as an address, a host name for
        // example, is refused the same way as one that does not parse.
        if (!protocol::parseEndpoint(
                parser.value("discovery-target"), discovery::kDefaultPort, target, &error)
            || QHostAddress(target.host).isNull()) {
            std::fprintf(stderr, "colonnade: --discovery-target needs ADDR[:PORT]\n");
            return 2;
        }
        options.discoveryTarget = QHostAddress(target.host);
        options.discoveryPort = target.port;
    }
    protocol::Endpoint connectTo;
    if (QString error; parser.isSet("connect")
        && !protocol::parseEndpoint(
            parser.value("connect"), ControlCentreLink::kDefaultPort, connectTo, &error)) {
        std::fprintf(stderr, "colonnade: --connect needs HOST[:PORT]\n");
        return 2;
    }
    QString why;
    const auto centres
        = parseCentreOptions(parser.values("centre"), ControlCentreLink::kDefaultPort, &why);
    if (!centres) {
        std::fprintf(stderr, "colonnade: %s\n", qPrintable(why));
        return 2;
    }
    // --connect fills the single centre of a one-centre site, while --centre names every centre,
    // so the two cannot be given together.
    if (!centres->empty() && !connectTo.host.isEmpty()) {
        std::fprintf(stderr,
            "colonnade: --connect opens a site of one centre; with --centre name every centre\n");
        return 2;
    }

    platform::SingleInstance guard(QStringLiteral("NO Previous Instance!"));
    // Failed ends with exit code 1, while another copy already running ends this one with exit
    // code 0 after the message.
    if (guard.state() == platform::SingleInstance::Failed) {
        platform::showMessage(nullptr, "Create Fail", "NoPrev");
        return 1;
    }
    if (guard.state() == platform::SingleInstance::AlreadyRunning) {
        platform::showMessage(nullptr, "Program Runing...", QApplication::applicationName());
        return 0;
    }

    TLineArrayEditor window(options);
    // Maximised; without a window manager to do it, take the whole screen ourselves.
    if (const QScreen *screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    if (parser.isSet("panel"))
        window.panel()->load(parser.value("panel"));
    if (!connectTo.host.isEmpty())
        window.connectTo(connectTo.host, connectTo.port);
    // A site of the centres named (checked above), each connected: the first centre takes the
    // first name. The first stays in view; the others' pages are built when first shown.
    for (std::size_t i = 0; i < centres->size(); ++i) {
        const CentreAddress &c = (*centres)[i];
        // Centre 0 already exists, so the first name renames it. Later names add centres at
        // indices 1, 2, and so on, which match i, and connectCentre depends on that.
        if (i == 0)
            window.site().rename(0, c.name);
        else
            window.site().add(c.name);
        window.connectCentre(int(i), c.host, c.port);
    }
    if (!centres->empty())
        window.showCentre(0);
    return app.exec();
}
