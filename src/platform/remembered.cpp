/*
 * Keeps state between runs in QSettings. Recent link addresses are a list of "host port" strings
 * under one key, the last folder for each file kind sits under "folders/<kind>", and window
 * geometry sits under "windows/<key>". Each Remembered opens its own QSettings, so GeometryKeeper
 * creates a short-lived one for each restore and save. addresses() parses and filters the stored
 * list, and addressConnected and portFor build on it.
 */
#include "platform/remembered.h"

#include "platform/platform.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QWidget>

namespace platform {

namespace {

constexpr char kAddresses[] = "link/addresses";

QString folderKey(Remembered::FileKind kind)
{
    // Indexed by the FileKind value, so the names must stay in the enum's order. A new FileKind
    // needs its name at the same position.
    static const char *const names[]
        = {"panel", "settings", "factory", "firmware", "capture", "show"};
    return QStringLiteral("folders/%1").arg(QLatin1String(names[int(kind)]));
}

// Restores a window's geometry when it first shows and keeps it each time it hides.
class GeometryKeeper : public QObject
{
public:
    // Parented to the window, so the keeper is destroyed with it.
    GeometryKeeper(QWidget *window, const QString &key)
        : QObject(window)
        , m_key(QStringLiteral("windows/%1").arg(key))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        auto *window = static_cast<QWidget *>(watched);
        // Restores only on the first Show. m_restored also gates saving, so a Hide before that
        // first Show never overwrites the kept geometry.
        if (e->type() == QEvent::Show && !m_restored) {
            m_restored = true;
            const QByteArray kept = Remembered().value(m_key).toByteArray();
            if (!kept.isEmpty())
                window->restoreGeometry(kept);
        } else if (e->type() == QEvent::Hide && m_restored && !window->isMinimized()) {
            Remembered().setValue(m_key, window->saveGeometry());
        }
        // Returns false so the window still handles Show and Hide itself.
        return false;
    }

private:
    QString m_key;
    bool m_restored = false;
};

} // namespace

QList<Remembered::Address> Remembered::addresses()
{
    QList<Address> out;
    for (const QVariant &v : m_store.value(kAddresses).toList()) {
        // "stage 5000" splits into host "stage" and port 5000.
        const QStringList parts = v.toString().split(QLatin1Char(' '));
        bool ok = false;
        // Any count other than two parts leaves ok false, so that entry is skipped.
        const uint port = parts.size() == 2 ? parts[1].toUInt(&ok) : 0;
        // Only sound entries: a host name or address and a real port.
        if (ok && port >= 1 && port <= 65535 && !parts[0].isEmpty())
            out.append({parts[0], quint16(port)});
    }
    return out;
}

void Remembered::addressConnected(const QString &host, quint16 port)
{
    // Re-reading through addresses() also drops unsound entries when the list is written back.
    QList<Address> kept = addresses();
    // Connecting to a known host on a new port replaces its old entry rather than adding a second
    // one.
    kept.removeIf([&](const Address &a) { return a.host == host; });
    kept.prepend({host, port});
    QVariantList stored;
    // Only the newest kAddressesKept (8) are stored. With eight already kept, a new host pushes
    // out the oldest.
    for (const Address &a : kept.mid(0, kAddressesKept))
        stored.append(QStringLiteral("%1 %2").arg(a.host).arg(a.port));
    m_store.setValue(kAddresses, stored);
}

std::optional<quint16> Remembered::portFor(const QString &host)
{
    for (const Address &a : addresses())
        if (a.host == host)
            return a.port;
    return std::nullopt;
}

QString Remembered::folderFor(FileKind kind)
{
    const QString kept = m_store.value(folderKey(kind)).toString();
    // An empty key, or a folder that has since been removed, falls back to documentsFolder().
    return !kept.isEmpty() && QFileInfo(kept).isDir() ? kept : documentsFolder();
}

void Remembered::fileUsed(FileKind kind, const QString &path)
{
    // Stores the file's folder, not the file itself. An empty path, as from a cancelled dialog,
    // changes nothing.
    if (!path.isEmpty())
        m_store.setValue(folderKey(kind), QFileInfo(path).absolutePath());
}

void Remembered::keepGeometry(QWidget *window, const QString &key)
{
    // Not leaked: the window owns the keeper through its QObject parent.
    new GeometryKeeper(window, key);
}

QVariant Remembered::value(const QString &key, const QVariant &fallback)
{
    return m_store.value(key, fallback);
}

void Remembered::setValue(const QString &key, const QVariant &value)
{
    m_store.setValue(key, value);
}

} // namespace platform
