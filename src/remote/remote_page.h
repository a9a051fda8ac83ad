#pragma once

#include "remote_server.h"
#include "remote_settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace remote {

// The "Remote control" settings page: switched on or off, the ports, "allow from the network",
// the OSC allow-list, the web page's port, the token (kept or for this run, regenerated on
// demand) and the address a phone opens (the web page's when one is served), copyable and as
// a QR code.
class RemoteControlPage : public QWidget
{
    Q_OBJECT
public:
    RemoteControlPage(RemoteServer &server, RemoteSettingsStore &store, QWidget *parent = nullptr);

    // Starts the server as the kept settings say (at program start).
    void startAsKept();

private:
    void apply(); // the form's settings: kept, and the server restarted
    void newToken();
    void keepTokenToggled(bool keep);
    void showAddress();
    RemoteSettings formSettings() const;

    RemoteServer &m_server;
    RemoteSettingsStore &m_store;
    QCheckBox *m_enabled, *m_network, *m_keepToken;
    QSpinBox *m_webSocketPort, *m_oscPort, *m_oscReplyPort, *m_pagePort;
    QPlainTextEdit *m_allowList;
    QLineEdit *m_showFolder;
    QLineEdit *m_address;
    QLabel *m_qr, *m_state;
};

} // namespace remote
