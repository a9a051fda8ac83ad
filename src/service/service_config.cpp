/*
 * Turns the service's "key = value" text into a ServiceConfig and puts together the site's list of
 * control centres. parseServiceConfig reads every line first, keeping path values as written and
 * gathering the centre and osc-allow lines. Only after the last line does it take relative paths
 * in the state folder, so a state-folder line counts wherever it stands. readServiceConfig treats
 * a missing file as empty text, which gives every default. siteCentres merges the centres of a
 * site show, the configuration and the command line by name, and a later entry takes the address
 * of an earlier one.
 */
#include "service_config.h"

#include "centre/site.h"
#include "link/link.h"
#include "show/show_document.h"

#include <QDir>
#include <QFile>

#include <map>

namespace service {

namespace {

// A larger file is refused before anything is read, not parsed in part.
constexpr qint64 kMaxConfigBytes = 256 * 1024;

// The first folder of a systemd list ("a:b"), or `fallback` when the variable is not set.
QString folderFrom(
    const QProcessEnvironment &environment, const char *name, const QString &fallback)
{
    // The text before the first ':' is kept, so "/run/a:/run/b" gives "/run/a"; an unset or empty
    // variable gives the fallback.
    const QString value = environment.value(QLatin1String(name)).section(':', 0, 0);
    return value.isEmpty() ? fallback : value;
}

// Case is ignored, so "Yes" and "ON" are taken; on an unknown word `out` keeps its value and false
// is returned.
bool yesNo(const QString &value, bool &out)
{
    const QString v = value.toLower();
    if (v == "yes" || v == "true" || v == "on" || v == "1")
        out = true;
    else if (v == "no" || v == "false" || v == "off" || v == "0")
        out = false;
    else
        return false;
    return true;
}

// Accepts 0..65535 (1..65535 without `zeroAllowed`): "70000" or "80x" return false and leave `out`
// as it was.
bool port(const QString &value, quint16 &out, bool zeroAllowed)
{
    bool ok = false;
    const int p = value.toInt(&ok);
    if (!ok || p < (zeroAllowed ? 0 : 1) || p > 65535)
        return false;
    out = quint16(p);
    return true;
}

} // namespace

std::optional<ServiceConfig> parseServiceConfig(
    const QByteArray &text, const QProcessEnvironment &environment, QString *why)
{
    ServiceConfig c;
    // The remote control is on unless a "remote = no" line turns it off.
    c.remote.enabled = true;
    c.stateFolder = folderFrom(environment, "STATE_DIRECTORY", "/var/lib/colonnade");
    // A key given twice keeps its last value, since each line overwrites the map entry.
    std::map<QString, QString> paths; // as written, taken in the state folder at the end
    QStringList centreLines, oscAllow;
    const QStringList lines = QString::fromUtf8(text).split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        // A '#' anywhere ends the line, so a value can never hold one.
        const QString line = lines[n].section('#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // With no '=', indexOf gives -1, and so does a line like "=x" give 0; both are refused
        // below.
        const int equals = line.indexOf('=');
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        const auto fail = [&](const QString &what) {
            *why = QStringLiteral("line %1: %2").arg(n + 1).arg(what);
            return std::nullopt;
        };
        if (equals <= 0)
            return fail(QStringLiteral("needs KEY = VALUE"));
        bool ok = true;
        if (key == "state-folder")
            c.stateFolder = value;
        else if (key == "log" || key == "token" || key == "shows" || key == "state-file"
            || key == "site")
            paths[key] = value;
        else if (key == "centre")
            centreLines << value;
        else if (key == "websocket-port")
            ok = port(value, c.remote.webSocketPort, true);
        else if (key == "page-port")
            ok = port(value, c.remote.pagePort, true);
        else if (key == "osc-port")
            ok = port(value, c.remote.oscPort, true);
        else if (key == "osc-reply-port")
            ok = port(value, c.remote.oscReplyPort, true);
        else if (key == "remote")
            ok = yesNo(value, c.remote.enabled);
        else if (key == "allow-network")
            ok = yesNo(value, c.remote.allowNetwork);
        else if (key == "osc-allow")
            oscAllow << value;
        else if (key == "hot-celsius") {
            // Only whole numbers from 30 to 120 are taken: "25" and "70.5" both fail.
            c.hotCelsius = value.toInt(&ok);
            ok = ok && c.hotCelsius >= 30 && c.hotCelsius <= 120;
        } else
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        if (!ok)
            return fail(QStringLiteral("\"%1\" is not a value of %2").arg(value, key));
    }
    // Checked after every line, so a relative value from the file or the environment is refused as
    // well.
    if (c.stateFolder.isEmpty() || QDir::isRelativePath(c.stateFolder)) {
        *why = QStringLiteral("state-folder must be an absolute path");
        return std::nullopt;
    }
    const QDir state(c.stateFolder);
    // A key not given takes `fallback`; a key given empty ("site =") gives no path at all; a
    // relative value goes into the state folder and an absolute one stays. Example:
    // "/var/lib/colonnade" with "logs/../events.jsonl" gives "/var/lib/colonnade/events.jsonl".
    const auto path = [&](const QString &key, const QString &fallback) {
        const auto it = paths.find(key);
        const QString given = it == paths.end() ? fallback : it->second;
        return given.isEmpty() ? QString() : QDir::cleanPath(state.absoluteFilePath(given));
    };
    c.logFile = path("log", "events.jsonl");
    c.tokenFile = path("token", "remote-token");
    c.showFolder = path("shows", "shows");
    // Only the default goes in the runtime folder; a relative state-file line is still taken in
    // the state folder.
    c.stateFile = path("state-file",
        QDir(folderFrom(environment, "RUNTIME_DIRECTORY", c.stateFolder)).filePath("state.json"));
    // No fallback: the site show is read only when a line names one.
    c.siteShow = path("site", {});
    c.remote.showFolder = c.showFolder;
    c.remote.oscAllowList = oscAllow.join('\n');
    // The centre lines are parsed only here, so a fault in one of them is reported without a line
    // number.
    auto centres = parseCentreOptions(centreLines, ControlCentreLink::kDefaultPort, why);
    if (!centres)
        return std::nullopt;
    c.centres = std::move(*centres);
    return c;
}

std::optional<ServiceConfig> readServiceConfig(
    const QString &path, const QProcessEnvironment &environment, QString *why)
{
    QFile file(path);
    QByteArray text;
    // A missing file is empty text, so every default applies. A file that exists but cannot be
    // opened, or is over kMaxConfigBytes, fails.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxConfigBytes) {
            *why = QStringLiteral("%1: cannot be read").arg(path);
            return std::nullopt;
        }
        text = file.readAll();
    }
    QString fault;
    auto config = parseServiceConfig(text, environment, &fault);
    if (!config)
        *why = QStringLiteral("%1: %2").arg(path, fault);
    return config;
}

std::optional<std::vector<ServiceCentre>> siteCentres(
    const ServiceConfig &config, const std::vector<CentreAddress> &extra, QString *why)
{
    std::vector<ServiceCentre> centres;
    // Names match regardless of case. A repeated name replaces the address in place, so the entry
    // keeps its position and any site-show part.
    const auto put = [&centres](const CentreAddress &c) {
        for (ServiceCentre &had : centres)
            if (had.at.name.compare(c.name, Qt::CaseInsensitive) == 0) {
                had.at = c;
                return;
            }
        centres.push_back({c, std::nullopt});
    };
    if (!config.siteShow.isEmpty()) {
        show::SiteShow site;
        QString error;
        if (!show::readSiteFile(config.siteShow, site, &error)) {
            *why = QStringLiteral("%1: %2").arg(config.siteShow, error);
            return std::nullopt;
        }
        for (const show::SiteCentre &c : site.centres)
            if (!c.host.isEmpty()) {
                put({c.name, c.host, quint16(c.port)});
                centres.back().part = c.show;
            }
    }
    for (const CentreAddress &c : config.centres)
        put(c);
    for (const CentreAddress &c : extra)
        put(c);
    // Counted after the merge, so a name given in several places counts once.
    if (int(centres.size()) > centre::Site::kMaxCentres) {
        *why = QStringLiteral("a site has at most %1 control centres")
                   .arg(centre::Site::kMaxCentres);
        return std::nullopt;
    }
    return centres;
}

} // namespace service
