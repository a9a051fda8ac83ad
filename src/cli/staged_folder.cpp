#include "staged_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool renamePath(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// A fresh name beside `target` that nothing holds yet, made as an empty folder.
QString makeSibling(const QString &target, const char *role)
{
    const QFileInfo info(target);
    QByteArray pattern = QFile::encodeName(
        info.absolutePath() + QStringLiteral("/.%1.%2-XXXXXX").arg(info.fileName(), role));
    return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
}

void syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

StagedFolder::StagedFolder(const QString &target)
    : m_target(QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
{
}

StagedFolder::~StagedFolder()
{
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

bool StagedFolder::create(QString *error)
{
    const QString parent = QFileInfo(m_target).absolutePath();
    if (!QDir().mkpath(parent)) {
        *error = QStringLiteral("cannot create the folder %1").arg(parent);
        return false;
    }
    m_staging = makeSibling(m_target, "new");
    if (m_staging.isEmpty()) {
        *error = QStringLiteral("cannot create a folder in %1: %2").arg(parent, errnoText());
        return false;
    }
    return true;
}

QString StagedFolder::filePath(const QString &name) const
{
    return QDir(m_staging).filePath(name);
}

bool StagedFolder::commit(QString *error, QString *warning)
{
    const QByteArray staging = QFile::encodeName(m_staging), target = QFile::encodeName(m_target);
    const QString parent = QFileInfo(m_target).absolutePath();
    if (!QFileInfo::exists(m_target)) {
        if (::renameat2(
                AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
                != 0
            && (errno != EINVAL || !renamePath(m_staging, m_target))) {
            *error = QStringLiteral("cannot move the new folder into place: %1").arg(errnoText());
            return false;
        }
        m_staging.clear();
        syncFolder(parent);
        return true;
    }
    QString previous;
    if (::renameat2(AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE)
        == 0) {
        previous = m_staging; // the exchange left the previous folder under the staging name
    } else if (errno == EINVAL || errno == ENOSYS) {
        // No exchange on this file system: move the previous folder aside, the new one in, and
        // the previous one back should that fail.
        const QString aside = makeSibling(m_target, "old");
        if (aside.isEmpty() || !renamePath(m_target, aside)) {
            *error = QStringLiteral("cannot move the previous folder aside: %1").arg(errnoText());
            if (!aside.isEmpty())
                QDir().rmdir(aside);
            return false;
        }
        if (!renamePath(m_staging, m_target)) {
            *error = QStringLiteral("cannot move the new folder into place: %1").arg(errnoText());
            renamePath(aside, m_target);
            return false;
        }
        previous = aside;
    } else {
        *error = QStringLiteral("cannot exchange the folders: %1").arg(errnoText());
        return false;
    }
    m_staging.clear();
    syncFolder(parent);
    if (!QDir(previous).removeRecursively())
        *warning = QStringLiteral("the previous folder is left at %1").arg(previous);
    return true;
}

} // namespace cli
