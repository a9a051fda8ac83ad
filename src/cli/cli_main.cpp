// colonnade-cli: scan, list, watch, back up, restore and update an installation from a
// terminal, and describe Colonnade's files.
#include "colonnade_version.h"
#include "command.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// One command: `name` is matched exactly against the first argument, `summary` is its line in the
// usage text, and `run` takes the context and returns the exit code.
struct Subcommand
{
    const char *name;
    const char *summary;
    int (*run)(cli::Context &);
};

// The order here is the order of the usage text and of the manual page's commands.
constexpr Subcommand kSubcommands[] = {
    {"scan", "find control centres and modules on the network (UDP discovery)", cli::runScan},
    {"list", "list the cabinets of an installation with their state", cli::runList},
    {"watch", "print every frame on the link, in words", cli::runWatch},
    {"backup", "read every cabinet's settings into a show file (.LShow)", cli::runBackup},
    {"diff", "compare a show file with the cabinets", cli::runDiff},
    {"restore", "send a show file's settings to the cabinets and verify them", cli::runRestore},
    {"export", "write a show file as the .LUse, .LFac and .LPan files the editors load",
        cli::runExport},
    {"update", "update the firmware of cabinets or of the control centre", cli::runUpdate},
    {"show", "describe a .LUse, .LPan or .LFac file in words", cli::runShow},
    {"eq", "import a measurement program's EQ into a group, or export a group's EQ", cli::runEq},
    {"report", "write the installation report as a PDF, live or from a show file", cli::runReport},
    {"predict", "the lines' level at the audience and at seats, from a show or the cabinets",
        cli::runPredict},
    {"tune", "each group's gain, EQ and delay for a target at the audience; --apply sends them",
        cli::runTune},
};

// What --help and the manual page share beyond each command's own help.
constexpr char kExitStatus[]
    = "0 everything asked for succeeded; 1 something asked for did not happen (a cabinet absent "
      "or missing, a backup that found no cabinet, a file whose check byte does not match, a "
      "diff that found a difference, a restore not verified, an update failed, an EQ line "
      "that cannot be mapped or a band that differs; each is "
      "named); 2 bad arguments or input files "
      "that are missing or damaged (nothing is sent); 3 the installation could not be reached or "
      "the link was lost. On a site of several control centres, the highest of the centres' "
      "codes.";

// A command line and what it does, shown in the usage text and the manual page.
struct Example
{
    const char *command;
    const char *what;
};
// In the manual page each command and description goes through roff, so their dashes print as
// dashes.
constexpr Example kExamples[] = {
    {"colonnade-cli scan --target 127.0.0.2", "the discovery request (default 255.255.255.255)"},
    {"colonnade-cli list --connect 127.0.0.2", "every cabinet: name, version, group, mute, ROM"},
    {"colonnade-cli list --connect 127.0.0.2 --expect demo.LPan --json",
        "cabinets of the layout that are silent are absent"},
    {"colonnade-cli watch --connect 127.0.0.2 --enumerate --seconds 2",
        "every frame in words, both directions"},
    {"colonnade-cli watch --connect 127.0.0.2 --poll 1/0 --hex --frames 5",
        "status poll; meters; bytes too"},
    {"colonnade-cli backup demo.LShow --connect 127.0.0.2 --expect demo.LPan",
        "the whole installation into one show file"},
    {"colonnade-cli diff demo.LShow --connect 127.0.0.2",
        "every setting that differs, per cabinet; exit 1 when something does"},
    {"colonnade-cli restore demo.LShow --connect 127.0.0.2 --dry-run",
        "what would be sent; nothing is sent"},
    {"colonnade-cli restore demo.LShow --connect 127.0.0.2 --only 1/3",
        "the show's settings to 1/3 if it differs, then verified by a recall"},
    {"colonnade-cli backup demo.LShow --connect 127.0.0.2 --factory",
        "also the factory settings; asks for the factory password"},
    {"colonnade-cli export demo.LShow show-backup", "the files the editors LOAD, in a folder"},
    {"colonnade-cli show show-backup/line1-groupA.LUse", "every setting with its unit"},
    {"colonnade-cli report --connect 127.0.0.2 --show demo.LShow --events 24 site.pdf",
        "the installation report: what differs from the show, the day's alarms"},
    {"colonnade-cli report --show demo.LShow --paper Letter site.pdf",
        "the report of a show file alone"},
    {"colonnade-cli update --connect 127.0.0.2 --target 1/0,1/1 new.LMCU",
        "one cabinet after the other"},
    {"colonnade-cli update --connect 127.0.0.2 --centre new.bin",
        "the control centre (bad-ROM mode unless --normal)"},
    {"colonnade-cli update --connect 127.0.0.2 --older-than 1.19 --dry-run new.LMCU",
        "what would be updated, one line per cabinet; nothing is sent"},
    {"colonnade-cli update --connect 127.0.0.2 --all --verify --keep-settings --report r.json "
     "new.LMCU",
        "every cabinet in turn, versions checked, settings kept, a report"},
    {"colonnade-cli watch --connect 127.0.0.2 --events --json",
        "cabinets gone and back, hot, limiting, changed: one event a line"},
    {"colonnade-cli list --connect Main=127.0.0.2 --connect Delay=127.0.0.3",
        "a site: each control centre's cabinets under its name"},
    {"colonnade-cli backup site.LShow --connect Main=127.0.0.2 --connect Delay=127.0.0.3",
        "one site show with each centre's part and address"},
    {"colonnade-cli restore site.LShow",
        "each centre's part to that centre, at the show's addresses"},
    {"colonnade-cli predict demo.LShow --band 4k --seat 20,1.2 --png side.png",
        "front-to-back drop, a seat's level and the side view, offline"},
    {"colonnade-cli eq import proposed.txt --line 1 --group A --dry-run",
        "how the file's filters map onto the eight bands; nothing is sent"},
    {"colonnade-cli eq import proposed.txt --connect 127.0.0.2 --line 1 --group A",
        "the changed bands to group A of line 1, then verified by a recall"},
    {"colonnade-cli eq export --connect 127.0.0.2 --line 1 --group A eq.txt",
        "the group's bands as a filter-settings file"},
};

// Only printed, as text, in the manual page's FILES section; nothing here expands the variable.
constexpr char kFactoryPasswordFile[] = "$XDG_CONFIG_HOME/Colonnade/factory.ini";

void printUsage(FILE *to)
{
    std::fprintf(to,
        "Usage: colonnade-cli COMMAND [options]\n       colonnade-cli --help | --version\n\n"
        "Looks after a Colonnade installation from a terminal.\n\nCommands:\n");
    // %-8s pads each name to eight columns; the longest here has seven letters, so every summary
    // starts in the same column.
    for (const Subcommand &s : kSubcommands)
        std::fprintf(to, "  %-8s %s\n", s.name, s.summary);
    std::fprintf(to, "\nEvery command takes --help and --json.\n\nExit codes: %s\n\nExamples:\n",
        kExitStatus);
    for (const Example &e : kExamples)
        std::fprintf(to, "  %s\n      %s\n", e.command, e.what);
}

// A command's --help text, as the command itself prints it.
QString commandHelp(const Subcommand &s)
{
    // Runs the command itself with only --help and points its output stream at `text`, so the
    // manual page shows exactly what that command's --help prints; the command's exit code is
    // ignored.
    QString text;
    cli::Context context(s.name, {"--help"});
    context.out.setString(&text);
    s.run(context);
    return text;
}

// Text for a manual page: backslashes and dashes escaped, no line starting a request.
QString roff(QString text)
{
    // Backslashes go first: done after the dashes, it would also turn the backslash of each \-
    // into \e. a-b\c becomes a\-b\ec.
    text.replace('\\', "\\e").replace('-', "\\-");
    // A line starting with a dot or an apostrophe would be read as a request, so a zero-width \&
    // is put before it.
    return text.startsWith('.') || text.startsWith('\'') ? "\\&" + text : text;
}

// One command's help as a subsection: its usage, description, and options and arguments as
// tagged paragraphs (a line starting "  " opens an entry, a deeper one continues it).
void printCommandPage(const Subcommand &s)
{
    const QStringList lines = commandHelp(s).split('\n');
    std::printf(".SS %s\n", s.name);
    // Set by the first Options: or Arguments: heading and never reset, so indented lines before it
    // are printed as plain text.
    bool entries = false;
    for (const QString &line : lines) {
        if (line.startsWith("Usage: ")) {
            // Drops the seven characters of "Usage: " and sets the rest in bold, followed by a
            // line break.
            std::printf(".B %s\n.br\n", qPrintable(roff(line.mid(7))));
        } else if (line == "Options:" || line == "Arguments:") {
            std::printf(".PP\n%s\n", qPrintable(line));
            entries = true;
        } else if (line.trimmed().isEmpty()) {
            // Blank lines are dropped; paragraphs come only from the headings and tagged entries.
            continue;
        } else if (entries && line.startsWith("  ") && !line.startsWith("   ")) {
            // Exactly two leading spaces open an entry; three or more mean a continuation, which
            // falls to the plain-text branch below.
            const QString entry = line.trimmed();
            // The first run of two spaces parts the tag from its text: "--json  print JSON" gives
            // the tag --json and the text print JSON. With no such run gap is -1, left(-1) gives
            // the whole line as the tag and the text is empty.
            const qsizetype gap = entry.indexOf("  ");
            std::printf(".TP\n.B %s\n%s\n", qPrintable(roff(entry.left(gap))),
                gap < 0 ? "" : qPrintable(roff(entry.mid(gap).trimmed())));
        } else {
            std::printf("%s\n", qPrintable(roff(line.trimmed())));
        }
    }
}

// The manual page, from the same texts as --help and each command's --help.
void printManPage()
{
    // The header's date field is empty and its source field carries the build's version.
    std::printf(".TH COLONNADE-CLI 1 \"\" \"colonnade-cli %s\" \"User Commands\"\n"
                ".SH NAME\ncolonnade\\-cli \\- Colonnade without windows, for scripts and batches\n"
                ".SH SYNOPSIS\n.B colonnade\\-cli\n\\fICOMMAND\\fR [\\fIoptions\\fR]\n.br\n"
                ".B colonnade\\-cli\n\\-\\-help | \\-\\-version\n"
                ".SH DESCRIPTION\nLooks after a Colonnade installation from a terminal: finds "
                "control centres, lists, watches, backs up, compares, restores and updates the "
                "cabinets, and "
                "describes Colonnade's files. Every command takes \\-\\-help and \\-\\-json; "
                "every command that talks to the installation takes \\-\\-connect "
                "HOST[:PORT] (port 5000 unless given).\n.SH COMMANDS\n",
        COLONNADE_VERSION);
    // Each command's subsection is built by running that command with --help.
    for (const Subcommand &s : kSubcommands)
        printCommandPage(s);
    // The same exit-status text the usage prints, escaped for roff.
    std::printf(".SH \"EXIT STATUS\"\n%s\n", qPrintable(roff(kExitStatus)));
    std::printf(".SH FILES\n.TP\n.I FILE.LShow\nA show file: the whole installation as one "
                "UTF\\-8 JSON document (layout, each group's and each cabinet's settings, "
                "factory settings where read), written by backup and read by diff, restore and "
                "export.\n");
    std::printf(".TP\n.I DIR/manifest.json\nWhat a backup holds: which file came from "
                "which cabinet, the cabinets that did not answer.\n"
                ".TP\n.I DIR/*.LUse, DIR/*.LFac, DIR/installation.LPan\nThe settings of a "
                "backup: one settings file per line and group (or per cabinet without a group), "
                "one factory file per cabinet, the layout. Settings and factory files carry a "
                "check byte; one that does not match is refused unless \\-\\-accept\\-unsealed "
                "is given.\n.TP\n.I %s\nThe factory password record (a salted hash) that "
                "backup \\-\\-factory and restore \\-\\-factory check against; "
                "~/.config when XDG_CONFIG_HOME is not set.\n",
        qPrintable(roff(kFactoryPasswordFile)));
    std::printf(".SH EXAMPLES\n");
    for (const Example &e : kExamples)
        std::printf(".TP\n.B %s\n%s\n", qPrintable(roff(e.command)), qPrintable(roff(e.what)));
    std::printf(".SH \"SEE ALSO\"\n.BR colonnade (1),\n.BR colonnade\\-rig (1)\n");
}

} // namespace

int main(int argc, char **argv)
{
    // The report draws its pages and curves with QtGui, on the offscreen platform: no display
    // is needed.
    const bool drawing = argc > 1 && std::strcmp(argv[1], "report") == 0;
    // The platform has to be set before the application object exists, since QGuiApplication picks
    // it when constructed; only report as the first argument gets QtGui, even for its --help.
    if (drawing)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Both kinds are held through the QCoreApplication base, so the rest of main does not care
    // which was made.
    const std::unique_ptr<QCoreApplication> app = drawing
        ? std::make_unique<QGuiApplication>(argc, argv)
        : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName("colonnade-cli");
    QCoreApplication::setApplicationVersion(COLONNADE_VERSION);
    // Read after the application exists; mid(1) drops the program's own name.
    QStringList args = QCoreApplication::arguments().mid(1);
    // No command at all: the usage goes to standard error and the run ends with ExitUsage.
    if (args.isEmpty()) {
        printUsage(stderr);
        return cli::ExitUsage;
    }
    const QString name = args.takeFirst();
    // The help forms print to standard output and succeed, unlike the usage printed for a missing
    // or unknown command.
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        return cli::ExitOk;
    }
    if (name == "--man") { // the manual page, for the build: to standard output or a file
        // Only the first argument after --man is used, as the file to write; stdout is reopened on
        // it so printManPage needs no other stream.
        if (!args.isEmpty() && !std::freopen(qPrintable(args.front()), "w", stdout)) {
            std::fprintf(stderr, "colonnade-cli: cannot write %s\n", qPrintable(args.front()));
            return cli::ExitUsage;
        }
        printManPage();
        // A failed flush, such as on a full disk, makes the run fail even though every printf call
        // returned.
        return std::fflush(stdout) == 0 ? cli::ExitOk : cli::ExitFailed;
    }
    if (name == "--version" || name == "-v") {
        std::printf("colonnade-cli %s\n", COLONNADE_VERSION);
        return cli::ExitOk;
    }
    // Matched case-sensitively and by whole name; the command gets the arguments after its name.
    for (const Subcommand &s : kSubcommands) {
        if (name == s.name) {
            cli::Context context(name, args);
            return s.run(context);
        }
    }
    // An unknown command prints its name and the usage to standard error and returns ExitUsage.
    std::fprintf(stderr, "colonnade-cli: unknown command \"%s\"\n\n", qPrintable(name));
    printUsage(stderr);
    return cli::ExitUsage;
}
