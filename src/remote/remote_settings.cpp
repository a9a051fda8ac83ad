/*
 * Builds the addresses handed to clients and browsers, picks this machine's network address, and
 * keeps the remote server's settings and token between runs. Settings live in QSettings under
 * "remote/" keys and are read back with RemoteSettings' defaults. The token is kept in its own
 * file only while the "remote/keepToken" flag is on, so token() and newToken() both check that
 * flag before touching the file, and setKeepToken() writes the flag before it saves or removes the
 * file.
 */
#include "remote_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QStandardPaths>

namespace remote {

QString clientAddress(const QString &host, quint16 port, const RemoteToken &token)
{
    return QStringLiteral("ws://%1:%2/?token=%3")
        .arg(host)
        .arg(port)
        .arg(QString::fromLatin1(token.text()));
}

QString pageAddress(const QString &host, quint16 port, const RemoteToken &token)
{
    return QStringLiteral("http://%1:%2/?token=%3")
        .arg(host)
        .arg(port)
        .arg(QString::fromLatin1(token.text()));
}

QString networkHost()
{
    // The first IPv4 address in Qt's interface order wins, skipping loopback and link-local ones;
    // IPv6 addresses are never offered.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

RemoteSettingsStore::RemoteSettingsStore(QString tokenFile)
    : m_tokenFile(std::move(tokenFile))
{
}

QString RemoteSettingsStore::defaultTokenFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("remote-token"));
}

RemoteSettings RemoteSettingsStore::settings()
{
    RemoteSettings s;
    // A stored 70000 gives back the fallback, while a stored 0 is kept and means any free port to
    // start().
    const auto port = [this](const char *key, quint16 fallback) {
        const int v = m_store.value(QLatin1String(key), fallback).toInt();
        return v >= 0 && v <= 65535 ? quint16(v) : fallback;
    };
    s.enabled = m_store.value(QStringLiteral("remote/enabled"), false).toBool();
    s.webSocketPort = port("remote/webSocketPort", s.webSocketPort);
    s.oscPort = port("remote/oscPort", s.oscPort);
    s.oscReplyPort = port("remote/oscReplyPort", s.oscReplyPort);
    s.pagePort = port("remote/pagePort", s.pagePort);
    s.allowNetwork = m_store.value(QStringLiteral("remote/allowNetwork"), false).toBool();
    s.oscAllowList = m_store.value(QStringLiteral("remote/oscAllowList")).toString();
    s.showFolder = m_store.value(QStringLiteral("remote/showFolder")).toString();
    return s;
}

void RemoteSettingsStore::setSettings(const RemoteSettings &s)
{
    m_store.setValue(QStringLiteral("remote/enabled"), s.enabled);
    m_store.setValue(QStringLiteral("remote/webSocketPort"), s.webSocketPort);
    m_store.setValue(QStringLiteral("remote/oscPort"), s.oscPort);
    m_store.setValue(QStringLiteral("remote/oscReplyPort"), s.oscReplyPort);
    m_store.setValue(QStringLiteral("remote/pagePort"), s.pagePort);
    m_store.setValue(QStringLiteral("remote/allowNetwork"), s.allowNetwork);
    m_store.setValue(QStringLiteral("remote/oscAllowList"), s.oscAllowList);
    m_store.setValue(QStringLiteral("remote/showFolder"), s.showFolder);
}

bool RemoteSettingsStore::keepToken()
{
    return m_store.value(QStringLiteral("remote/keepToken"), false).toBool();
}

RemoteToken RemoteSettingsStore::token()
{
    // A missing or refused token file falls through to a fresh token, and newToken() then writes
    // it over the file while keeping is on.
    if (keepToken()) {
        const RemoteToken kept = RemoteToken::load(m_tokenFile);
        if (!kept.isEmpty())
            return kept;
    }
    return newToken();
}

RemoteToken RemoteSettingsStore::newToken(QString *why)
{
    const RemoteToken token = RemoteToken::generate();
    // A failed save only fills `why`; the fresh token is returned either way.
    if (keepToken())
        setKeepToken(true, token, why);
    return token;
}

bool RemoteSettingsStore::setKeepToken(bool keep, const RemoteToken &token, QString *why)
{
    // The flag is stored before the file changes, so a failed save leaves keeping on.
    m_store.setValue(QStringLiteral("remote/keepToken"), keep);
    if (!keep) {
        QFile::remove(m_tokenFile);
        return true;
    }
    QDir().mkpath(QFileInfo(m_tokenFile).absolutePath());
    return token.save(m_tokenFile, why);
}

} // namespace remote
