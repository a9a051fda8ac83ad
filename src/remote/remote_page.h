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

// The address a client uses, with the token: "ws://127.0.0.1:8765/?token=...". With the
// network allowed, `host` is this machine's address on the network.
QString clientAddress(const QString &host, quint16 port, const RemoteToken &token);
// The web page's address, with the token: "http://127.0.0.1:8766/?token=...".
QString pageAddress(const QString &host, quint16 port, const RemoteToken &token);
// The address of this machine a phone on the network would use; 127.0.0.1 without one.
QString networkHost();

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
