#pragma once

#include "reconnect.h"
#include "service_config.h"

#include "centre/site.h"
#include "events/event_file.h"
#include "remote/site_remote.h"
#include "webpage/page_server.h"

#include <QObject>

#include <memory>
#include <vector>

namespace service {

// The installation without a window: the site's control centres, each kept connected and
// polled, their alarms and events in the installation log, the remote control and the web
// page, and the state file that tells the laptop program which centres this process holds.
class Service : public QObject
{
    Q_OBJECT
public:
    // `extra`: centres given on the command line, added to the configuration's at each read.
    Service(std::vector<CentreAddress> extra, QObject *parent = nullptr);
    ~Service() override;

    // Opens the log, the token and the remote control, and connects every centre; false with
    // the reason in `why` when the service cannot run.
    bool start(const ServiceConfig &config, QString *why);
    // A configuration read again: the remote control takes its settings, centres no longer
    // named end, new ones connect, a centre at a new address connects there; unchanged centres
    // keep their links. False with `why` (and nothing changed) when the new one is refused.
    bool reload(const ServiceConfig &config, QString *why);
    // Ends every link here and stops the remote control; `done` runs once every link has
    // ended (or after kStopMs), with the log written whole and synced.
    void stop(std::function<void()> done);
    static constexpr int kStopMs = 1000;

    centre::Site &site() { return *m_site; }

private:
    bool startRemote(QString *why);
    void addCentre(const ServiceCentre &c, bool first);
    void writeState();
    // A note for the log of the site's first centre: the service's own events.
    void note(events::Severity severity, const QString &words);

    std::vector<CentreAddress> m_extra;
    ServiceConfig m_config;
    std::unique_ptr<events::EventFile> m_file; // outlives the logs it is attached to
    std::unique_ptr<centre::Site> m_site;
    std::vector<std::unique_ptr<Reconnect>> m_links; // by the site's index
    remote::RemoteToken m_token;
    webpage::PageServer m_pageServer; // outlives the server that starts and stops it
    std::unique_ptr<remote::RemoteServer> m_server;
    // Every centre of the site, as the program serves them; it follows the site's centres.
    std::unique_ptr<remote::SiteRemote> m_control;
    bool m_stopping = false;
};

} // namespace service
