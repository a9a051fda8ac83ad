#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace factory {

// The factory password, kept as a setting: a PBKDF2 (HMAC-SHA256) hash with a random salt,
// stored as "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>". Until a password is set the
// shipped default record applies. The password itself is never stored, logged or shown.
class FactoryPasswordStore
{
public:
    // The settings file: <config>/Colonnade/factory.ini.
    FactoryPasswordStore();

    // Constant-time comparison of the derived key with the stored one.
    bool matches(const QString &candidate) const;
    // Stores a fresh salted hash of `password`; false when the setting could not be written.
    bool set(const QString &password);
    // The stored record (the shipped default when none is set).
    QString record() const;

    static QString makeRecord(const QString &password, const QByteArray &salt, int iterations);
    static constexpr int kIterations = 100000;
    // The password dialog's edit takes this many characters.
    static constexpr int kMaxLength = 6;

private:
    QString m_file;
};

// Reads a new password twice from `in` (without echo when it is a terminal) and stores it.
// Messages go to `err`. Returns the process exit code.
int setFactoryPasswordFrom(std::FILE *in, std::FILE *err);

} // namespace factory
