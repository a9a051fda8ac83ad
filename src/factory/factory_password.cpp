/*
 * Keeps the factory password as a record "pbkdf2-sha256$iterations$salt-hex$key-hex" in an INI
 * file under the user's generic config location, and falls back to the record built into the
 * program when none has been written. matches() splits the record, derives a key from the
 * candidate with the stored salt and iteration count, and compares it with the stored key. set()
 * writes a new record with a fresh random salt. setFactoryPasswordFrom reads the new password
 * twice from a stream, with echo off on a terminal, checks it, stores it and reports on the error
 * stream.
 */
#include "factory_password.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <termios.h>
#include <unistd.h>

#include <string>

namespace factory {

namespace {

// The record the program ships with: the hash of the factory's own password.
constexpr char kShippedRecord[]
    = "pbkdf2-sha256$100000$89760371027c289bc7395a1fe2bfc2cc$"
      "1c489606dfb03c814c0edeb13c813ed6cc2f839d1e8429b172e7e65a14c5ceec";
// QSettings stores this as key "password" in section [factory] of the INI file.
constexpr char kKey[] = "factory/password";

QByteArray deriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    // 32 bytes is the size of a SHA-256 output, and matches() requires a stored key of exactly
    // that size.
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Every byte pair is XORed and ORed into diff before any answer is given, so the time taken
    // does not depend on where the two keys first differ.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

FactoryPasswordStore::FactoryPasswordStore()
    : m_file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Colonnade/factory.ini"))
{
}

QString FactoryPasswordStore::record() const
{
    const QSettings s(m_file, QSettings::IniFormat);
    // Until a value has been written, the record built into the program decides which password
    // matches.
    return s.value(kKey, QString::fromLatin1(kShippedRecord)).toString();
}

QString FactoryPasswordStore::makeRecord(
    const QString &password, const QByteArray &salt, int iterations)
{
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()),
            QString::fromLatin1(deriveKey(password, salt, iterations).toHex()));
}

bool FactoryPasswordStore::matches(const QString &candidate) const
{
    const QStringList parts = record().split('$');
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // A record that fails any of these checks matches no password. The upper bound keeps a corrupt
    // iteration count from making the derivation run almost without end.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray stored = QByteArray::fromHex(parts[3].toLatin1());
    if (salt.isEmpty() || stored.size() != 32)
        return false;
    return sameBytes(deriveKey(candidate, salt, iterations), stored);
}

bool FactoryPasswordStore::set(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    // The 16 salt bytes are filled as 16 / 4 = 4 words of 32 bits each from the system generator.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(salt.data()), salt.size() / int(sizeof(quint32)));
    QSettings s(m_file, QSettings::IniFormat);
    s.setValue(kKey, makeRecord(password, salt, kIterations));
    // sync() writes the file now, so status() reports whether the write succeeded.
    s.sync();
    return s.status() == QSettings::NoError;
}

namespace {

// One line from `in`, without its line end; echo is off while reading from a terminal.
bool readSecretLine(std::FILE *in, std::string &line)
{
    const int fd = fileno(in);
    termios saved {};
    const bool terminal = isatty(fd) && tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards any input typed before echo was turned off.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    line.clear();
    int c = 0;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        line.push_back(char(c));
    // Removes the carriage return left by a CRLF line end.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (terminal) {
        tcsetattr(fd, TCSAFLUSH, &saved);
        // The operator's Enter was not echoed, so the prompt line is ended here.
        std::fputc('\n', stderr);
    }
    // Fails only at end of input with nothing read. An empty line still succeeds here, and the
    // length check refuses it later.
    return c != EOF || !line.empty();
}

} // namespace

// Returns 0 when the password changed, 2 when the input is refused and 1 when the setting could
// not be written.
int setFactoryPasswordFrom(std::FILE *in, std::FILE *err)
{
    std::string first, second;
    std::fputs("New factory password: ", err);
    std::fflush(err);
    if (!readSecretLine(in, first)) {
        std::fputs("no password given\n", err);
        return 2;
    }
    std::fputs("Repeat it: ", err);
    std::fflush(err);
    if (!readSecretLine(in, second) || first != second) {
        std::fputs("the two entries differ; nothing changed\n", err);
        return 2;
    }
    if (first.empty() || first.size() > std::size_t(FactoryPasswordStore::kMaxLength)) {
        std::fputs("the password must have 1 to 6 characters; nothing changed\n", err);
        return 2;
    }
    if (!FactoryPasswordStore().set(QString::fromStdString(first))) {
        std::fputs("the setting could not be written\n", err);
        return 1;
    }
    std::fputs("factory password changed\n", err);
    return 0;
}

} // namespace factory
