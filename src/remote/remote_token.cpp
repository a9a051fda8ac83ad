#include "remote_token.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace remote {

namespace {

QString systemWords()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

RemoteToken RemoteToken::generate()
{
    // The system generator reads the kernel's cryptographic source.
    std::array<quint32, kBytes / 4> words {};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    RemoteToken token;
    token.m_text = QByteArray(reinterpret_cast<const char *>(words.data()), kBytes).toHex();
    return token;
}

RemoteToken RemoteToken::fromText(const QByteArray &text)
{
    RemoteToken token;
    if (text.size() == kTextLength && std::all_of(text.begin(), text.end(), isHexDigit))
        token.m_text = text;
    return token;
}

bool RemoteToken::matches(const QByteArray &offered) const
{
    return !m_text.isEmpty() && sameBytes(m_text, offered);
}

RemoteToken RemoteToken::load(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(why, QStringLiteral("cannot read it: %1").arg(systemWords()));
        return {};
    }
    struct stat st
    {
    };
    QByteArray text(kTextLength + 2, '\0');
    bool sound = false;
    if (::fstat(fd, &st) != 0)
        fail(why, QStringLiteral("cannot read it: %1").arg(systemWords()));
    else if (!S_ISREG(st.st_mode))
        fail(why, QStringLiteral("it is not a regular file"));
    else if (st.st_uid != ::getuid())
        fail(why, QStringLiteral("it belongs to another user"));
    else if ((st.st_mode & 077) != 0)
        fail(why, QStringLiteral("others may read it (mode %1)").arg(st.st_mode & 0777, 3, 8));
    else {
        const ssize_t n = ::read(fd, text.data(), std::size_t(text.size()));
        text.truncate(n < 0 ? 0 : n);
        if (text.endsWith('\n'))
            text.chop(1);
        sound = true;
    }
    ::close(fd);
    if (!sound)
        return {};
    RemoteToken token = fromText(text);
    if (token.isEmpty())
        fail(why, QStringLiteral("it holds no token"));
    return token;
}

bool RemoteToken::save(const QString &path, QString *why) const
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    // Created 0600 from the start: the token is never readable by others, not even briefly.
    const int fd
        = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(why, QStringLiteral("cannot create %1: %2").arg(path + ".new", systemWords()));
    bool ok = writeAll(fd, m_text + '\n') && ::fsync(fd) == 0;
    QString reason = ok ? QString() : QStringLiteral("cannot write it: %1").arg(systemWords());
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = QStringLiteral("cannot write it: %1").arg(systemWords());
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        ok = false;
        reason = QStringLiteral("cannot put it in place: %1").arg(systemWords());
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(why, reason);
    }
    return true;
}

} // namespace remote
