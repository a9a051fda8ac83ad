#pragma once

#include <QByteArray>
#include <QString>

namespace remote {

// The secret a remote client proves itself with: 128 random bits from the system's
// cryptographic source, written as 32 lower-case hex digits. It is compared in constant time
// and never goes to a log; when kept between runs it lives in a file of its own that only its
// owner may read (mode 0600).
class RemoteToken
{
public:
    static constexpr int kBytes = 16;
    static constexpr int kTextLength = 2 * kBytes;

    // A fresh token.
    static RemoteToken generate();
    // The token written as `text`, when it is 32 hex digits; an empty token otherwise.
    static RemoteToken fromText(const QByteArray &text);

    bool isEmpty() const { return m_text.isEmpty(); }
    QByteArray text() const { return m_text; }
    // Whether `offered` is this token. The time taken does not depend on where the two differ.
    bool matches(const QByteArray &offered) const;

    // Reads the token kept at `path`. Refused (empty token, `why` says why): a missing file, a
    // symbolic link, a file of another owner or one that others may read, anything but one token.
    static RemoteToken load(const QString &path, QString *why = nullptr);
    // Keeps the token at `path` with mode 0600, replacing what was there in one step.
    bool save(const QString &path, QString *why = nullptr) const;

private:
    QByteArray m_text;
};

// Whether `a` and `b` hold the same bytes; the time depends on their lengths only.
bool sameBytes(const QByteArray &a, const QByteArray &b);

} // namespace remote
