#pragma once

#include "cli_link.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <optional>

namespace cli {

// Exit codes of every subcommand.
enum Exit {
    ExitOk = 0, // everything asked for succeeded
    ExitFailed = 1, // something asked for did not happen (reported per item)
    ExitUsage = 2, // bad arguments, or input files that are missing or damaged
    ExitLink = 3, // the installation could not be reached, or the link was lost
};

// A control centre of a site: its name (as --connect or a site show names it; a centre given
// by its address alone is named by that address) and where it listens.
struct Centre
{
    QString name;
    Endpoint endpoint;
};

// Reads "NAME=HOST[:PORT]" or "HOST[:PORT]" (named "HOST:PORT"); false with a reason when the
// address is bad or the name empty, too long or holding a control character.
bool parseCentre(const QString &text, Centre &out, QString *error);

// The centre a command works on in turn when it works on a site of several: the JSON it would
// have printed and the failures it reported are kept for the site's report.
struct CentreTurn
{
    Centre centre;
    QJsonObject json;
    QStringList failures;
};

// What a subcommand works with: its arguments, options and the two output streams.
class Context
{
public:
    Context(const QString &command, const QStringList &args);

    QCommandLineParser parser;
    QTextStream out, err;

    // Adds --json and --help; with `connect`, also --connect HOST[:PORT].
    void addCommonOptions(bool connect);
    // Parses the arguments; on --help prints the help and returns ExitOk, on an error prints
    // it and returns ExitUsage; otherwise returns -1 and the command runs.
    int parse(const QString &description, const QString &positional = {},
        const QString &positionalHelp = {});
    bool json() const { return parser.isSet(QStringLiteral("json")); }

    // Opens the link to the centre in turn, or else to the one --connect (default port 5000;
    // NAME=HOST[:PORT] is taken too). Returns -1 when it is open, else prints the reason and
    // returns the exit code (a bad address, several centres, or an unreachable host).
    int openLink(Link &link, Endpoint *endpoint = nullptr);
    // An integer option within lo..hi; prints a message and returns false otherwise.
    bool intOption(const QString &name, int lo, int hi, int &value);
    // The one positional argument into `value`; otherwise prints "give one WHAT (see
    // colonnade-cli COMMAND --help)" and returns false.
    bool onePositional(const char *what, const char *command, QString &value);
    // Writes a message to standard error, prefixed with the tool's and the command's name (and
    // the centre's during a site's turn, which also keeps it).
    void fail(const QString &message);
    // Prints `doc`, or keeps it as the centre's part of the site's report during a turn.
    void printJson(const QJsonDocument &doc);

    QString command;
    QStringList args;
    // Where the command connects when it is not the one --connect: a centre of a site show.
    std::optional<Centre> centre;
    // Set while a command works on one centre of several.
    CentreTurn *turn = nullptr;
};

int runScan(Context &c);
int runList(Context &c);
int runWatch(Context &c);
int runBackup(Context &c);
int runRestore(Context &c);
int runDiff(Context &c);
int runExport(Context &c);
int runUpdate(Context &c);
int runShow(Context &c);
int runEq(Context &c);
int runReport(Context &c);
int runPredict(Context &c);
int runTune(Context &c);

inline constexpr quint16 kDefaultPort = 5000;
inline constexpr int kConnectTimeoutMs = 5000;

} // namespace cli
