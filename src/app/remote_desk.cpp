/*
 * Builds the remote control pieces in the order they depend on each other. The store supplies the
 * server's token, the server feeds the site bridge and the page, and the page sits in a dialog
 * owned by the parent window.
 */
#include "remote_desk.h"

#include "platform/remembered.h"

#include <QDialog>
#include <QVBoxLayout>

RemoteDesk::RemoteDesk(centre::Site &site, QWidget *window)
    : QObject(window)
    , m_store(remote::RemoteSettingsStore::defaultTokenFile())
    , m_server(m_store.token())
    , m_control(site, m_server)
    , m_window(new QDialog(window))
{
    m_server.setPageHost(&m_pageServer);
    m_window->setObjectName(QStringLiteral("RemoteControlWindow"));
    m_window->setWindowTitle(QStringLiteral("Remote control"));
    m_page = new remote::RemoteControlPage(m_server, m_store, m_window);
    auto *column = new QVBoxLayout(m_window);
    column->addWidget(m_page);
    m_page->startAsKept();
    // An empty show folder in the kept settings falls back to the folder last remembered for show
    // files. The setting is read on each call, so later changes to it apply.
    m_control.setShowFolder([this] {
        const QString folder = m_store.settings().showFolder;
        return folder.isEmpty()
            ? platform::Remembered().folderFor(platform::Remembered::FileKind::Show)
            : folder;
    });
}

RemoteDesk::~RemoteDesk()
{
    m_server.stop();
    delete m_window; // its page shows this server and store
}

void RemoteDesk::showWindow()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
