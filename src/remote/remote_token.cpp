/*
 * Makes, checks, reads and writes the secret token. Only generate() and fromText() give a token
 * text, so a non-empty token is always 32 lower-case hex digits. matches() compares through
 * sameBytes(), whose running time depends on the lengths alone. load() reads through POSIX calls
 * so it can refuse links, foreign owners and loose modes before reading, and save() hands the text
 * and a newline to the file writer with owner-only access.
 */
#include "remote_token.h"

#include "protocol/atomic_file.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace remote {

namespace {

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

} // namespace

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    // A length difference alone makes the answer false, and the loop still covers the longer
    // length, reading 0 past the shorter one: "ab" against "abc" takes three steps and answers
    // false.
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
    // Four 32-bit words fill the 16 bytes, which toHex() writes as 32 lower-case digits.
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    RemoteToken token;
    token.m_text = QByteArray(reinterpret_cast<const char *>(words.data()), kBytes).toHex();
    return token;
}

RemoteToken RemoteToken::fromText(const QByteArray &text)
{
    RemoteToken token;
    // Upper-case digits or any other length leave the token empty.
    if (text.size() == kTextLength && std::all_of(text.begin(), text.end(), isHexDigit))
        token.m_text = text;
    return token;
}

bool RemoteToken::matches(const QByteArray &offered) const
{
    // An empty token matches nothing, not even an empty offer.
    return !m_text.isEmpty() && sameBytes(m_text, offered);
}

RemoteToken RemoteToken::load(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail on a symbolic link, so the checks below see the file itself.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(why, QStringLiteral("cannot read it: %1").arg(protocol::systemReason()));
        return {};
    }
    struct stat st
    {
    };
    // Two bytes of room past a token: a token and newline reads whole, while a longer file keeps
    // 33 or 34 bytes after the chop and fails fromText()'s length check.
    QByteArray text(kTextLength + 2, '\0');
    bool sound = false;
    if (::fstat(fd, &st) != 0)
        fail(why, QStringLiteral("cannot read it: %1").arg(protocol::systemReason()));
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
    const QByteArray text = m_text + '\n';
    return protocol::replaceFileContents(path,
        {reinterpret_cast<const protocol::Byte *>(text.constData()), std::size_t(text.size())}, why,
        protocol::FileAccess::OwnerOnly);
}

} // namespace remote
