/*
 * Builds a replacement for a folder beside it, then puts it in the folder's place. Where the file
 * system offers it, an exchange swaps both names in one step. create makes a hidden staging folder
 * next to the target. filePath and carry fill it, and carry keeps the named entries of the current
 * folder. commit then swaps the staging folder in and removes the previous contents. Until commit
 * succeeds, the destructor deletes the staging folder.
 */
#include "staged_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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
    // mkdtemp fills in the pattern in place, so the buffer then holds the created name. An empty
    // result means failure, with errno set.
    return ::mkdtemp(pattern.data()) ? QFile::decodeName(pattern) : QString();
}

// Puts the entry `from` at `to` (which does not exist): a link as a link, a folder entry by
// entry, a file as a second hard link of it, or as a copy where links cannot be made.
bool carryEntry(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from), copy = QFile::encodeName(to);
    struct stat st
    {
    };
    // lstat, not stat, so a link is seen as a link and is never followed.
    if (::lstat(source.constData(), &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(from, errnoText());
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // st_size is the length of the link text. The spare byte makes a truncated read
        // detectable, since n must stay below the buffer size.
        QByteArray linkTarget(qsizetype(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(source.constData(), linkTarget.data(), linkTarget.size());
        if (n < 0 || n >= linkTarget.size()
            || ::symlink(linkTarget.left(n).constData(), copy.constData()) != 0) {
            *error = QStringLiteral("cannot keep the link %1: %2").arg(from, errnoText());
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        // The permission bits go to mkdir, so the umask may still narrow them.
        if (::mkdir(copy.constData(), st.st_mode & 07777) != 0) {
            *error = QStringLiteral("cannot keep the folder %1: %2").arg(from, errnoText());
            return false;
        }
        const QStringList entries = QDir(from).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : entries)
            if (!carryEntry(from + '/' + name, to + '/' + name, error))
                return false;
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("cannot keep %1: not a file, folder or link").arg(from);
        return false;
    }
    // A hard link shares the data with the file in the current folder. When it cannot be made, for
    // example across file systems, the file is copied.
    if (::link(source.constData(), copy.constData()) == 0)
        return true;
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot keep %1: it could not be linked or copied").arg(from);
        return false;
    }
    return true;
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
    : m_target(resolved(target))
{
}

QString StagedFolder::resolved(const QString &path)
{
    QString out = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // A bounded number of hops: a loop of links ends where it stands, and the swap then fails.
    for (int hop = 0; hop < 40 && QFileInfo(out).isSymLink(); ++hop)
        out = QDir::cleanPath(QFileInfo(out).symLinkTarget());
    return out;
}

StagedFolder::~StagedFolder()
{
    // commit clears m_staging once the folder is in place, so only a staging folder that was not
    // committed is removed here.
    if (!m_staging.isEmpty())
        QDir(m_staging).removeRecursively();
}

bool StagedFolder::create(QString *error)
{
    const QString parent = QFileInfo(m_target).absolutePath();
    // The parent is created first because the sibling folders are made inside it.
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

bool StagedFolder::carry(const QStringList &names, QString *error)
{
    for (const QString &name : names)
        if (!carryEntry(QDir(m_target).filePath(name), filePath(name), error))
            return false;
    return true;
}

bool StagedFolder::commit(QString *error, QString *warning)
{
    const QByteArray staging = QFile::encodeName(m_staging), target = QFile::encodeName(m_target);
    const QString parent = QFileInfo(m_target).absolutePath();
    // With no target yet, the staging folder is renamed onto the target's name, and
    // RENAME_NOREPLACE refuses if a target appeared in the meantime. Where the flag is not
    // supported (EINVAL), a plain rename is used.
    if (!QFileInfo::exists(m_target)) {
        if (::renameat2(
                AT_FDCWD, staging.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
                != 0
            && (errno != EINVAL || !renamePath(m_staging, m_target))) {
            *error = QStringLiteral("cannot move the new folder into place: %1").arg(errnoText());
            return false;
        }
        m_staging.clear();
        // Syncing the parent makes the rename itself durable, not only the files.
        syncFolder(parent);
        return true;
    }
    QString previous;
    // RENAME_EXCHANGE swaps both names at once, so the target's name never stands empty.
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
            // If moving the previous folder back also fails, it stays under the aside name.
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
    // A leftover previous folder is only a warning, because the new folder is already in place.
    if (!QDir(previous).removeRecursively())
        *warning = QStringLiteral("the previous folder is left at %1").arg(previous);
    return true;
}

} // namespace cli
