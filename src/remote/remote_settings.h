#pragma once

#include "remote_server.h"

#include <QSettings>

namespace remote {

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
