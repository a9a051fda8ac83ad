#pragma once

#include "remote_server.h"

#include <QSettings>

namespace remote {

// The address a client uses, with the token: "ws://127.0.0.1:8765/?token=...". With the
// network allowed, `host` is this machine's address on the network.
QString clientAddress(const QString &host, quint16 port, const RemoteToken &token);
// The web page's address, with the token: "http://127.0.0.1:8766/?token=...".
QString pageAddress(const QString &host, quint16 port, const RemoteToken &token);
// The address of this machine a phone on the network would use; 127.0.0.1 without one.
QString networkHost();

// The remote server's settings as the program keeps them between runs (under "remote/"), and
// the token: kept for the run only, unless "keep the token" stores it in a file of its own
// (mode 0600) beside the settings.
class RemoteSettingsStore
{
public:
    // `tokenFile`: where a kept token lives.
    explicit RemoteSettingsStore(QString tokenFile);

    RemoteSettings settings();
    void setSettings(const RemoteSettings &settings);
    bool keepToken();
    // The token of this run: the kept one, or a fresh one.
    RemoteToken token();
    // A fresh token, kept when "keep the token" is on; `why` says why it could not be kept.
    RemoteToken newToken(QString *why = nullptr);
    // Keeps `token` in the file (on), or removes the file (off).
    bool setKeepToken(bool keep, const RemoteToken &token, QString *why = nullptr);

    // The token file's default place: the program's settings folder.
    static QString defaultTokenFile();

private:
    QSettings m_store;
    QString m_tokenFile;
};

} // namespace remote
