#pragma once

#include "cli_link.h"

#include <QCommandLineParser>
#include <QJsonDocument>
#include <QTextStream>

namespace cli {

// Exit codes of every subcommand.
enum Exit {
    ExitOk = 0, // everything asked for succeeded
    ExitFailed = 1, // something asked for did not happen (reported per item)
    ExitUsage = 2, // bad arguments, or input files that are missing or damaged
    ExitLink = 3, // the installation could not be reached, or the link was lost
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

    // Opens the link to --connect (default port 5000). Returns -1 when it is open, else
    // prints the reason and returns the exit code (a bad address or an unreachable host).
    int openLink(Link &link, Endpoint *endpoint = nullptr);
    // An integer option within lo..hi; prints a message and returns false otherwise.
    bool intOption(const QString &name, int lo, int hi, int &value);
    // The one positional argument into `value`; otherwise prints "give one WHAT (see
    // colonnade-cli COMMAND --help)" and returns false.
    bool onePositional(const char *what, const char *command, QString &value);
    // Writes a message to standard error, prefixed with the tool's and the command's name.
    void fail(const QString &message);
    void printJson(const QJsonDocument &doc);

    QString command;
    QStringList args;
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

inline constexpr quint16 kDefaultPort = 5000;
inline constexpr int kConnectTimeoutMs = 5000;

} // namespace cli
