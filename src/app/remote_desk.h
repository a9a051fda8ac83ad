#pragma once

#include "remote/remote_page.h"
#include "remote/site_remote.h"
#include "webpage/page_server.h"

#include <QObject>

#include <memory>

class QDialog;

namespace centre {
class Site;
}

// The remote control in the program: its kept settings and token, the server, the bridge to
// every control centre of the site, the web page for phones, and the "Remote control" window that
// "REMOTE" in the tool bar opens. The server starts at program start when the kept settings say so.
class RemoteDesk : public QObject
{
    Q_OBJECT
public:
    RemoteDesk(centre::Site &site, QWidget *window);
    ~RemoteDesk() override;

    // "REMOTE" in the tool bar.
    void showWindow();
    QDialog *window() const { return m_window; }
    remote::RemoteServer &server() { return m_server; }

private:
    remote::RemoteSettingsStore m_store;
    webpage::PageServer m_pageServer; // outlives the server that starts and stops it
    remote::RemoteServer m_server;
    remote::SiteRemote m_control;
    QDialog *m_window;
    remote::RemoteControlPage *m_page;
};
