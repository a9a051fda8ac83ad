// colonnade-cli: scan, list, watch, back up, restore and update an installation from a
// terminal, and describe Colonnade's files.
#include "colonnade_version.h"
#include "command.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct Subcommand
{
    const char *name;
    const char *summary;
    int (*run)(cli::Context &);
};

constexpr Subcommand kSubcommands[] = {
    {"scan", "find control centres and modules on the network (UDP discovery)", cli::runScan},
    {"list", "list the cabinets of an installation with their state", cli::runList},
    {"watch", "print every frame on the link, in words", cli::runWatch},
    {"backup", "save every cabinet's settings into a folder", cli::runBackup},
    {"restore", "write the settings of a backup folder back to the cabinets", cli::runRestore},
    {"update", "update the firmware of cabinets or of the control centre", cli::runUpdate},
    {"show", "describe a .LUse, .LPan or .LFac file in words", cli::runShow},
};

void printUsage(FILE *to)
{
    std::fprintf(to,
        "Usage: colonnade-cli COMMAND [options]\n       colonnade-cli --help | --version\n\n"
        "Looks after a Colonnade installation from a terminal.\n\nCommands:\n");
    for (const Subcommand &s : kSubcommands)
        std::fprintf(to, "  %-8s %s\n", s.name, s.summary);
    std::fprintf(to,
        "\nEvery command takes --help and --json. Exit codes: 0 everything asked for succeeded,\n"
        "1 something asked for did not happen, 2 bad arguments or input files,\n"
        "3 the installation could not be reached or the link was lost.\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("colonnade-cli");
    QCoreApplication::setApplicationVersion(COLONNADE_VERSION);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return cli::ExitUsage;
    }
    const QString name = args.takeFirst();
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return cli::ExitOk;
    }
    if (name == "--version" || name == "-v") {
        std::printf("colonnade-cli %s\n", COLONNADE_VERSION);
        return cli::ExitOk;
    }
    for (const Subcommand &s : kSubcommands) {
        if (name == s.name) {
            cli::Context context(name, args);
            return s.run(context);
        }
    }
    std::fprintf(stderr, "colonnade-cli: unknown command \"%s\"\n\n", qPrintable(name));
    printUsage(stderr);
    return cli::ExitUsage;
}
