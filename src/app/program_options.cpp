/*
 * Sets the program's identity, declares its command-line options, and answers help and version
 * requests with only a core application, so no display is opened for them.
 */
#include "program_options.h"

#include "colonnade_version.h"

#include <QGuiApplication>

#include <algorithm>

void setProgramIdentity()
{
    // QSettings derives where it keeps settings from the organisation and application names set
    // here.
    QCoreApplication::setOrganizationName("Colonnade");
    QCoreApplication::setOrganizationDomain("colonnade-audio.example");
    QCoreApplication::setApplicationName("Colonnade");
    QCoreApplication::setApplicationVersion(COLONNADE_VERSION);
    QGuiApplication::setDesktopFileName(COLONNADE_APP_ID);
}

void addProgramOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        "Colonnade Editor 3.1.9: set up and tune networked line-array cabinets.\n"
        "Without options it starts offline; press CONNECT to scan for a control centre.");
    // Qt's help option registers -h, --help and --help-all (and -? on Windows), and the version
    // option registers -v and --version, printing the version set in setProgramIdentity.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"discovery-target",
            "Send the discovery scan to ADDR (default 255.255.255.255) and "
            "listen on PORT (default 48899).",
            "ADDR[:PORT]"},
        {"connect", "Open the link to HOST (port default 5000) at start.", "HOST[:PORT]"},
        {"centre",
            "A site of several control centres: the centre NAME at HOST (port default 5000), "
            "connected at start. Repeat it for each centre.",
            "NAME=HOST[:PORT]"},
        {"panel", "Load a panel file (.LPan) at start, as the LOAD button does.", "FILE"},
        {"set-factory-password",
            "Read a new factory password (1 to 6 characters) twice from standard input and "
            "store its salted hash."},
    });
}

void answerWithoutDisplay(int &argc, char **argv, QCommandLineParser &parser)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A parse error, such as an unknown option, returns here untouched, so the full application
    // reports it later.
    if (!parser.parse(arguments))
        return;
    // These are the names the help and version options register. Any one of them among the given
    // options, as in "--connect host --version", takes the text path.
    static const QStringList textOnly = {"h", "?", "help", "help-all", "v", "version"};
    const QStringList given = parser.optionNames();
    const bool wantsText = std::any_of(
        given.begin(), given.end(), [](const QString &name) { return textOnly.contains(name); });
    if (!wantsText)
        return;
    // A core application is enough for process to print the text; it needs no display.
    QCoreApplication core(argc, argv);
    parser.process(core); // prints the text and exits
}
