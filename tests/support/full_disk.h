#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A folder whose device refuses further writes once `fill()` has run. As root: a 12 KiB
// tmpfs mounted in a private mount namespace of this thread, filled to the last byte.
// Otherwise (or when mounting is not allowed): a file-size limit of a few bytes on the
// process, so every write past it fails as on a broken device (SIGXFSZ ignored).
class FullDisk
{
public:
    enum class Kind { Best, SizeLimit };

    explicit FullDisk(Kind kind = Kind::Best)
    {
        if (kind == Kind::Best && ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
            && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=12k")
                == 0)
            m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
        }
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // From now on no write reaches the device.
    void fill()
    {
        if (m_mounted) {
            QFile filler(m_dir.filePath(".filler"));
            if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                const QByteArray block(512, 'f');
                while (filler.write(block) > 0) { }
                for (int n = 256; n > 0; n /= 2)
                    while (filler.write(block.left(n)) > 0) { }
            }
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = m_oldLimit;
        tiny.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        m_limited = true;
    }
    // Writes reach the device again (after `fill()`).
    void free()
    {
        if (m_mounted) {
            QFile::remove(m_dir.filePath(".filler"));
            return;
        }
        if (m_limited) {
            ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
            std::signal(SIGXFSZ, m_oldHandler);
            m_limited = false;
        }
    }
    // The files a test made, without the filler.
    QStringList files() const
    {
        QStringList list = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        list.removeAll(".filler");
        return list;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_oldLimit {};
    void (*m_oldHandler)(int) = SIG_DFL;
};
