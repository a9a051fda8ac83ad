/*
 * Holds the command context shared by the CLI commands: its parser, output and error streams,
 * command name and arguments. A command adds options, calls parse, which returns -1 to carry on or
 * an exit code, reads values through intOption and onePositional, then opens its link with
 * openLink. When a centre is already set it overrides --connect, and when a turn is set fail and
 * printJson record into it as well as, or instead of, printing.
 */
#include "command.h"

#include "show/show_document.h"

#include <cstdio>

namespace cli {

bool parseCentre(const QString &text, Centre &out, QString *error)
{
    const qsizetype equals = text.indexOf('=');
    if (!parseEndpoint(text.mid(equals + 1), kDefaultPort, out.endpoint, error))
        return false;
    // An unnamed centre is named by its endpoint text, which can be too long; the TooLong message
    // then suggests NAME=HOST[:PORT].
    out.name = equals < 0 ? out.endpoint.text() : text.left(equals).trimmed();
    switch (show::centreNameFault(out.name)) {
    case show::CentreNameFault::None:
        return true;
    case show::CentreNameFault::Empty:
        *error = QStringLiteral("\"%1\": the name before = is empty").arg(text);
        return false;
    case show::CentreNameFault::TooLong:
        *error = QStringLiteral("\"%1\": a control centre's name has at most %2 characters%3")
                     .arg(text)
                     .arg(show::kMaxCentreName)
                     .arg(equals < 0 ? " (name it: NAME=HOST[:PORT])" : "");
        return false;
    case show::CentreNameFault::ControlCharacter:
        // A control character falls through to the message below the switch.
        break;
    }
    *error = QStringLiteral("\"%1\": a control centre's name holds a control character").arg(text);
    return false;
}

Context::Context(const QString &name, const QStringList &arguments)
    : out(stdout)
    , err(stderr)
    , command(name)
    , args(arguments)
{
    // Lets single-dash words such as -json be read as long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

void Context::addCommonOptions(bool connect)
{
    // Only commands that connect get --connect; --json and --help are added for every command.
    if (connect)
        parser.addOption({"connect",
            "Control centre to connect to (port 5000 unless given), as NAME=HOST[:PORT] or "
            "HOST[:PORT].",
            "host[:port]"});
    parser.addOption({"json", "Print the result as JSON for scripts."});
    parser.addOption({{"h", "help"}, "Show this help."});
}

int Context::parse(
    const QString &description, const QString &positional, const QString &positionalHelp)
{
    parser.setApplicationDescription(description);
    if (!positional.isEmpty())
        parser.addPositionalArgument(positional, positionalHelp);
    // QCommandLineParser takes the first element as the program name, so one is put before the
    // arguments.
    if (!parser.parse(QStringList {"colonnade-cli " + command} + args)) {
        fail(parser.errorText() + "\n(see colonnade-cli " + command + " --help)");
        return ExitUsage;
    }
    if (parser.isSet("help")) {
        // The parser names the program by its path; the help names the command.
        QString help = parser.helpText();
        // The help's first line is replaced up to its newline, keeping the option list below it.
        const qsizetype endOfFirstLine = help.indexOf('\n');
        help.replace(0, endOfFirstLine,
            "Usage: colonnade-cli " + command + " [options]"
                + (positional.isEmpty() ? QString() : ' ' + positional));
        out << help;
        out.flush();
        return ExitOk;
    }
    return -1;
}

int Context::openLink(Link &link, Endpoint *endpoint)
{
    Endpoint to;
    QString error;
    // A centre already set on the context takes precedence over --connect.
    if (centre) {
        to = centre->endpoint;
    } else {
        const QStringList given = parser.values("connect");
        if (given.isEmpty()) {
            fail("--connect HOST[:PORT] is needed (the control centre, e.g. 127.0.0.2 for the "
                 "rig)");
            return ExitUsage;
        }
        if (given.size() > 1) {
            fail("works on one control centre: give one --connect (list, backup, diff and "
                 "restore of a show take several)");
            return ExitUsage;
        }
        Centre named;
        if (!parseCentre(given.front(), named, &error)) {
            fail(error);
            return ExitUsage;
        }
        to = named.endpoint;
    }
    if (!link.open(to, kConnectTimeoutMs, &error)) {
        fail(error);
        return ExitLink;
    }
    // The endpoint is written only after the link has opened.
    if (endpoint)
        *endpoint = to;
    return -1;
}

bool Context::onePositional(const char *what, const char *command, QString &value)
{
    if (parser.positionalArguments().size() != 1) {
        fail(QStringLiteral("give one %1 (see colonnade-cli %2 --help)")
                 .arg(QLatin1String(what), QLatin1String(command)));
        return false;
    }
    value = parser.positionalArguments().front();
    return true;
}

bool Context::intOption(const QString &name, int lo, int hi, int &value)
{
    // An absent option succeeds without touching value, so the caller's default stands.
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    // Text such as "12x" fails toInt, and a number outside lo..hi fails the range check, both with
    // the same message.
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < lo || v > hi) {
        fail(QStringLiteral("--%1 needs a number from %2 to %3").arg(name).arg(lo).arg(hi));
        return false;
    }
    value = v;
    return true;
}

void Context::fail(const QString &message)
{
    err << "colonnade-cli " << command << ": ";
    // During a turn the message is prefixed with the centre's name and also kept in the turn's
    // failures.
    if (turn) {
        err << turn->centre.name << ": ";
        turn->failures << message;
    }
    err << message << '\n';
    err.flush();
}

void Context::printJson(const QJsonDocument &doc)
{
    // During a turn the object is kept for the caller and nothing is printed.
    if (turn) {
        turn->json = doc.object();
        return;
    }
    out << doc.toJson(QJsonDocument::Indented);
    out.flush();
}

} // namespace cli
