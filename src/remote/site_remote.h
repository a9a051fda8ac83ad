#pragma once

#include "remote_control.h"

#include <functional>
#include <memory>
#include <vector>

namespace centre {
class Site;
}

namespace remote {

// The remote control of a whole site: one RemoteControl for each centre, following the site as
// centres are added, renamed and removed, and the server's commands routed by their `centre`
// (none: the site's first centre, as clients of the first API know it). A `state` of every
// centre ("*") answers the site's state, written from each centre's cached text. The program's
// window and the service build it alike: a site and a server.
class SiteRemote : public QObject
{
    Q_OBJECT
public:
    SiteRemote(centre::Site &site, RemoteServer &server,
        protocol::Clock clock = &protocol::steadyMs, QObject *parent = nullptr);
    ~SiteRemote() override;

    // Where the shows a client names are, for every centre.
    void setShowFolder(std::function<QString()> folder);
    RemoteControl &control(int index) { return *m_controls.at(std::size_t(index)).control; }
    // {"type":"site","api":2,"centres":[<each centre's state>]}
    QString siteText();

private:
    struct Entry
    {
        int key = 0;
        std::unique_ptr<RemoteControl> control;
    };
    void add(int index);
    // Tells each control its name, key and OSC prefix (the first centre has none).
    void identify();
    void take(const RemoteCommand &command, const Peer &peer);
    // The index of the centre a command names, or -1 with why.
    int indexFor(const RemoteCommand &command, QString *why) const;

    centre::Site &m_site;
    RemoteServer &m_server;
    protocol::Clock m_clock;
    std::vector<Entry> m_controls; // as the site's centres
    int m_nextKey = RemoteServer::kFirstCentreKey;
    std::function<QString()> m_showFolder;
};

} // namespace remote
