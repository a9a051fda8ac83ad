#pragma once

// What the program keeps between runs: the addresses it connected to, the folder last used
// for each kind of file, where its windows stood and how large they were, and the traffic
// window's filters. Kept in the user's settings under the organisation and program names the
// program sets at start-up; every reader falls back to the program's default when nothing
// (or nothing sound) was kept.

#include <QList>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

class QWidget;

namespace platform {

class Remembered
{
public:
    // An address the link was opened to, with the TCP port used.
    struct Address
    {
        QString host;
        quint16 port = 0;
        bool operator==(const Address &) const = default;
    };
    static constexpr int kAddressesKept = 8;

    enum class FileKind { Panel, Settings, FactorySettings, Firmware, Capture, Show };

    // Newest first, each host once.
    QList<Address> addresses();
    void addressConnected(const QString &host, quint16 port);
    std::optional<quint16> portFor(const QString &host);

    // The folder a file dialog for `kind` opens in: the one last used while it still exists,
    // the documents folder otherwise.
    QString folderFor(FileKind kind);
    void fileUsed(FileKind kind, const QString &path);

    // Keeps a window's place and size from when it hides, and gives them back the first time
    // it shows again (in this run or the next). `key` names the window.
    static void keepGeometry(QWidget *window, const QString &key);

    // Plain values under `key` (the traffic filters).
    QVariant value(const QString &key, const QVariant &fallback = {});
    void setValue(const QString &key, const QVariant &value);

private:
    QSettings m_store;
};

} // namespace platform
