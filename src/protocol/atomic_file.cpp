/*
 * Replaces a file's contents so that readers see either the old file or the whole new one. The
 * bytes go to a randomly named file created beside the target, which is written in full, checked
 * for size, given its mode, synced and closed before it is renamed over the target, and the folder
 * is then synced. The helpers above the public functions cover one step each: looping writes, the
 * size check, exclusive creation, the folder sync and reporting a reason.
 */
#include "atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace protocol {

namespace {

// Resumes after short writes and retries a call interrupted before writing anything (EINTR); any
// other error or a zero-byte write gives false. Empty bytes give true without any write call.
bool writeAll(int fd, ByteView bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// The size is read through the handle, so a file shorter than the bytes handed over never gets
// renamed into place; a failed fstat reads as a mismatch.
bool sizeIs(int fd, std::size_t size)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && st.st_size >= 0 && std::size_t(st.st_size) == size;
}

// Creates a file of a fresh name beside `target` with `mode` (less the file mode mask); -1
// when none can be created.
int createBeside(const QByteArray &target, QByteArray &name, mode_t mode)
{
    // O_EXCL means an existing name is never reused or followed. Only a name clash (EEXIST) tries
    // another random hex suffix; any other error returns -1 at once, with errno set for
    // systemReason. Sixteen clashes in a row also give -1.
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = target + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes a completed rename durable; a folder that cannot be synced loses nothing more.
void syncFolderOf(const QByteArray &file)
{
    // The sync result is ignored, because the rename has already happened by this point.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool replaceFileContents(const QString &path, ByteView contents, QString *why, FileAccess access)
{
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    const QFileInfo info(path);
    // Under AsBefore a symbolic link is resolved, so the file it points at is replaced and the
    // link stays. Under OwnerOnly the path itself is replaced.
    const QByteArray target
        = QFile::encodeName(info.isSymLink() && !ownerOnly ? info.symLinkTarget() : path);
    struct stat previous
    {
    };
    // Under OwnerOnly lstat is used, so a link there is seen as a link rather than followed.
    const bool exists = (ownerOnly ? ::lstat(target.constData(), &previous)
                                   : ::stat(target.constData(), &previous))
        == 0;
    // Folders, devices and other non-regular files are refused before any temporary file exists. A
    // link passes only under OwnerOnly, where the rename replaces the link itself.
    if (exists && !S_ISREG(previous.st_mode) && !(ownerOnly && S_ISLNK(previous.st_mode)))
        return fail(why,
            S_ISDIR(previous.st_mode) ? QStringLiteral("it is a folder, not a file")
                                      : QStringLiteral("it is not a regular file"));

    QByteArray temporary;
    const int fd = createBeside(target, temporary, ownerOnly ? 0600 : 0666);
    if (fd < 0)
        return fail(why,
            QStringLiteral("cannot create a file in %1: %2")
                .arg(QFileInfo(QFile::decodeName(target)).absolutePath(), systemReason()));
    // The old mode is copied only for AsBefore; under OwnerOnly the file keeps the 0600 it was
    // created with. The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops
    // the file-type bits.
    const bool keepMode = exists && !ownerOnly;
    bool ok = writeAll(fd, contents) && sizeIs(fd, contents.size())
        && (!keepMode || ::fchmod(fd, previous.st_mode & 07777) == 0) && ::fsync(fd) == 0;
    QString reason = ok ? QString() : QStringLiteral("cannot write it: %1").arg(systemReason());
    // A failing close can report a write error that surfaced late. The first reason found is the
    // one kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = QStringLiteral("cannot write it: %1").arg(systemReason());
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        reason = QStringLiteral("cannot put it in place: %1").arg(systemReason());
    }
    // On any failure the temporary file is removed, so nothing is left beside the target.
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(why, reason);
    }
    syncFolderOf(target);
    return true;
}

} // namespace protocol
