/*
 * Runs the site for the service process. start builds a centre::Site from the configured control
 * centres, gives each its own Reconnect, attaches its events to the installation log file,
 * optionally starts the remote server, and writes a state file listing each centre's endpoint and
 * link state. m_links runs parallel to the site's centres, index for index; addCentre and reload
 * keep this by adding and removing both together. reload reconciles a new configuration in place.
 * stop ends every link and waits up to kStopMs for them to close before calling back.
 */
#include "service.h"

#include "centre/link_holder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

namespace service {

namespace {

QString linkText(centre::LinkState state)
{
    switch (state) {
    case centre::LinkState::Up:
        return QStringLiteral("up");
    case centre::LinkState::Connecting:
        return QStringLiteral("connecting");
    case centre::LinkState::Lost:
        return QStringLiteral("lost");
    case centre::LinkState::Failed:
        return QStringLiteral("failed");
    case centre::LinkState::Offline:
        break;
    }
    // Offline, and any state not listed, reads as offline.
    return QStringLiteral("offline");
}

bool sameRemote(const remote::RemoteSettings &a, const remote::RemoteSettings &b)
{
    // Only these fields decide whether reload restarts the remote server.
    return a.enabled == b.enabled && a.webSocketPort == b.webSocketPort && a.oscPort == b.oscPort
        && a.oscReplyPort == b.oscReplyPort && a.pagePort == b.pagePort
        && a.allowNetwork == b.allowNetwork && a.oscAllowList == b.oscAllowList
        && a.showFolder == b.showFolder;
}

// The token kept at `path`, made (mode 0600) when there is none yet.
remote::RemoteToken keptToken(const QString &path, QString *why)
{
    // QFileInfo::exists follows symlinks, so a link to a missing file still counts as an existing
    // token and is loaded rather than replaced.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        const remote::RemoteToken fresh = remote::RemoteToken::generate();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A token that cannot be saved is returned empty, with `why` from save; callers treat an
        // empty token as failure.
        return fresh.save(path, why) ? fresh : remote::RemoteToken();
    }
    return remote::RemoteToken::load(path, why);
}

} // namespace

Service::Service(std::vector<CentreAddress> extra, QObject *parent)
    : QObject(parent)
    , m_extra(std::move(extra))
{
}

Service::~Service() = default;

bool Service::start(const ServiceConfig &config, QString *why)
{
    auto centres = siteCentres(config, m_extra, why);
    // A null result means the configuration could not be resolved, with `why` already set.
    if (!centres)
        return false;
    if (centres->empty()) {
        *why = QStringLiteral("no control centre: give one with \"centre = NAME=HOST[:PORT]\", "
                              "\"site = FILE\" or --centre");
        return false;
    }
    m_config = config;
    // The log is opened before any centre exists, so each centre's events can be attached as it is
    // added.
    m_file = std::make_unique<events::EventFile>(config.logFile);
    QString fault;
    if (!m_file->open(&fault)) {
        *why = QStringLiteral("the installation log %1 cannot be kept: %2")
                   .arg(config.logFile, fault);
        return false;
    }
    // The site starts holding the first centre, which is why addCentre adds only the others.
    m_site = std::make_unique<centre::Site>(centre::Options {}, centres->front().at.name);
    for (std::size_t i = 0; i < centres->size(); ++i)
        addCentre((*centres)[i], i == 0);
    // The remote control wraps the site, so it starts after every centre is in place. Its failure
    // fails the whole start.
    if (config.remote.enabled && !startRemote(why))
        return false;
    writeState();
    return true;
}

void Service::addCentre(const ServiceCentre &c, bool first)
{
    if (!first)
        m_site->add(c.at.name);
    // The centre just added is always the last one.
    const int index = m_site->count() - 1;
    centre::ControlCentre &centre = m_site->centre(index);
    if (c.part)
        centre::openShowPart(centre, *c.part, m_config.siteShow);
    else // no show lays it out: each line holds the cabinets that report on it
        connect(&centre, &centre::ControlCentre::cabinetChanged, &centre,
            [&centre](int, int, unsigned what) {
                if (what & centre::CabinetReported)
                    centre.layOutAsReported();
            });
    centre.watcher().setHotThreshold(m_config.hotCelsius);
    centre::Site *site = m_site.get();
    // The name is looked up at each log entry, so it follows the centre's index as others are
    // removed, and is empty once the centre has gone.
    m_file->attach(centre.eventLog(), [site, &centre] {
        const int at = site->indexOf(centre);
        return at >= 0 ? site->name(at) : QString();
    });
    connect(&centre, &centre::ControlCentre::linkStateChanged, this, &Service::writeState);
    m_links.push_back(
        std::make_unique<Reconnect>(centre, protocol::Endpoint {c.at.host, c.at.port}));
    m_links.back()->start();
}

bool Service::startRemote(QString *why)
{
    // The server, token and site remote are built once; later calls only start the existing server
    // again.
    if (!m_server) {
        m_token = keptToken(m_config.tokenFile, why);
        if (m_token.isEmpty()) {
            *why = QStringLiteral("the token %1: %2").arg(m_config.tokenFile, *why);
            return false;
        }
        m_server = std::make_unique<remote::RemoteServer>(m_token);
        m_server->setPageHost(&m_pageServer);
        m_control = std::make_unique<remote::SiteRemote>(*m_site, *m_server);
        // The folder is read from m_config at each call, so a reloaded folder applies without
        // rebuilding.
        m_control->setShowFolder([this] { return m_config.showFolder; });
    }
    if (!m_server->start(m_config.remote, why)) {
        *why = QStringLiteral("the remote control cannot start: %1").arg(*why);
        return false;
    }
    return true;
}

bool Service::reload(const ServiceConfig &config, QString *why)
{
    auto centres = siteCentres(config, m_extra, why);
    if (!centres)
        return false;
    if (centres->empty()) {
        *why = QStringLiteral("no control centre");
        return false;
    }
    const ServiceConfig old = m_config;
    m_config = config;
    m_config.logFile = old.logFile; // the log stays where it is until the service starts again
    // New centres first, so that the site never runs out of centres.
    for (const ServiceCentre &c : *centres)
        if (m_site->indexOf(c.at.name) < 0)
            addCentre(c, false);
    // Walking down from the end means erasing entry i leaves the indices still to visit unchanged
    // in both the site and m_links.
    for (int i = m_site->count() - 1; i >= 0; --i) {
        const auto named
            = std::find_if(centres->begin(), centres->end(), [&](const ServiceCentre &c) {
                  return m_site->name(i).compare(c.at.name, Qt::CaseInsensitive) == 0;
              });
        if (named == centres->end()) {
            m_links[std::size_t(i)]->stop();
            m_links.erase(m_links.begin() + i);
            m_site->remove(i);
            continue;
        }
        const protocol::Endpoint at {named->at.host, named->at.port};
        // A centre whose endpoint changed gets a new Reconnect, started at once, with its failure
        // count back at zero.
        if (m_links[std::size_t(i)]->endpoint().text() != at.text()) {
            m_links[std::size_t(i)]->stop();
            m_links[std::size_t(i)] = std::make_unique<Reconnect>(m_site->centre(i), at);
            m_links[std::size_t(i)]->start();
        }
    }
    for (int i = 0; i < m_site->count(); ++i)
        m_site->centre(i).watcher().setHotThreshold(m_config.hotCelsius);
    const bool tokenMoved = old.tokenFile != m_config.tokenFile;
    // The server stops when its token file or its settings change, and is started again below if
    // remote control is still enabled.
    if (m_server && (tokenMoved || !sameRemote(old.remote, m_config.remote)))
        m_server->stop();
    if (m_server && tokenMoved) {
        const remote::RemoteToken token = keptToken(m_config.tokenFile, why);
        // If the new token cannot be kept, the server keeps its previous token and the problem is
        // logged as an alarm.
        if (token.isEmpty())
            note(events::Severity::Alarm,
                QStringLiteral("the token %1: %2").arg(m_config.tokenFile, *why));
        else
            m_server->setToken(m_token = token);
    }
    QString fault;
    // Remote failures are logged, not returned, so reload still reports success once the centres
    // are reconciled.
    if (m_config.remote.enabled && (!m_server || !m_server->isListening()) && !startRemote(&fault))
        note(events::Severity::Alarm, fault);
    writeState();
    return true;
}

void Service::note(events::Severity severity, const QString &words)
{
    // Service messages go to the first centre's log.
    m_site->centre(0).watcher().note(events::Kind::Link, severity, words);
}

void Service::writeState()
{
    // Skipped while stopping, so link changes do not rewrite the state file that stop removes.
    if (m_stopping || !m_site)
        return;
    centre::ServiceState state;
    state.pid = QCoreApplication::applicationPid();
    for (int i = 0; i < m_site->count(); ++i) {
        const centre::ControlCentre &c = m_site->centre(i);
        // A centre with no link entry yet is written with an empty endpoint.
        const protocol::Endpoint at
            = i < int(m_links.size()) ? m_links[std::size_t(i)]->endpoint() : protocol::Endpoint {};
        state.centres.push_back({m_site->name(i), at.host, at.port, linkText(c.linkState())});
    }
    if (m_server && m_server->isListening()) {
        state.webSocketPort = m_server->webSocketPort();
        state.pagePort = m_server->pagePort();
    }
    QDir().mkpath(QFileInfo(m_config.stateFile).absolutePath());
    // QSaveFile replaces the file only on commit, so readers see either the old state or the new
    // one, whole.
    QSaveFile file(m_config.stateFile);
    // Readable by all: the laptop program reads which centres the service holds.
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
            | QFileDevice::ReadGroup | QFileDevice::ReadOther)
        || file.write(centre::serviceStateJson(state)) < 0 || !file.commit())
        qWarning("colonnade-service: the state file %s cannot be written",
            qPrintable(m_config.stateFile));
}

void Service::stop(std::function<void()> done)
{
    m_stopping = true;
    if (m_server)
        m_server->stop();
    for (const auto &link : m_links)
        link->stop();
    // finish is called by each centre's signal, by the timer and directly below. The shared flag
    // lets only the first call that completes sync the log, remove the state file and call done.
    auto finished = std::make_shared<bool>(false);
    // Once every link has ended; `late`: the time is up, a link still closing is left to the
    // process's end.
    const auto finish = [this, done = std::move(done), finished](bool late) {
        if (*finished)
            return;
        for (int i = 0; i < m_site->count() && !late; ++i)
            if (m_site->centre(i).link().isActive())
                return;
        *finished = true;
        m_file->sync();
        QFile::remove(m_config.stateFile);
        done();
    };
    for (int i = 0; i < m_site->count(); ++i)
        connect(&m_site->centre(i), &centre::ControlCentre::linkStateChanged, this,
            [finish] { finish(false); });
    // After kStopMs, finish runs with `late` set and skips the check for active links.
    QTimer::singleShot(kStopMs, this, [finish] { finish(true); });
    // If every link is already inactive, this call finishes at once.
    finish(false);
}

} // namespace service
