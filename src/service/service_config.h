#pragma once

#include "centre/centre_options.h"
#include "remote/remote_server.h"
#include "show/show_document.h"

#include <QProcessEnvironment>
#include <QString>

#include <optional>
#include <vector>

namespace service {

// colonnade-service's configuration: every path it uses, the control centres of the site and
// the remote control's settings. Read from a text file of "key = value" lines ('#' starts a
// comment); relative paths are taken in the state folder. Nothing comes from a home folder.
struct ServiceConfig
{
    QString stateFolder; // $STATE_DIRECTORY, else /var/lib/colonnade
    QString logFile; // events.jsonl
    QString tokenFile; // remote-token
    QString showFolder; // shows
    QString stateFile; // $RUNTIME_DIRECTORY/state.json, else state.json in the state folder
    QString siteShow; // a site show whose centres (with their addresses) are the site's
    std::vector<CentreAddress> centres; // "centre = NAME=HOST[:PORT]" lines, in their order
    remote::RemoteSettings remote;
    int hotCelsius = 70;
};

// The configuration file when --config names none.
inline constexpr char kDefaultConfigFile[] = "/etc/colonnade/service.conf";

// The configuration in `text`; none with the line and its fault in `why`. `environment`
// gives $STATE_DIRECTORY and $RUNTIME_DIRECTORY (systemd's; the first of a list is taken).
std::optional<ServiceConfig> parseServiceConfig(
    const QByteArray &text, const QProcessEnvironment &environment, QString *why);
// The file at `path`; a missing file is an empty configuration (every default).
std::optional<ServiceConfig> readServiceConfig(
    const QString &path, const QProcessEnvironment &environment, QString *why);

// A control centre of the service's site, and its part of the site show when it has one.
struct ServiceCentre
{
    CentreAddress at;
    std::optional<show::ShowDocument> part;
};

// The site's centres: a site show's (those with an address), then the configuration's and
// `extra` (the command line's) lines; a name given again takes the later address. None, with
// the reason in `why`, when the show cannot be read or the site would hold too many centres.
std::optional<std::vector<ServiceCentre>> siteCentres(
    const ServiceConfig &config, const std::vector<CentreAddress> &extra, QString *why);

} // namespace service
