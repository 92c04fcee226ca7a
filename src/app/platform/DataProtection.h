#pragma once

#include <QString>
#include <optional>

// Per-user protection of stored secrets (the backup-service password). A random key kept in a
// file only the user can read seals the text with libsodium's secretbox; the stored form is
// Base64 of nonce followed by ciphertext.
class DataProtection {
public:
    explicit DataProtection(QString keyFilePath);

    // The protected Base64 text, or nothing when the key cannot be read or made.
    std::optional<QString> Protect(const QString& plain) const;
    // The plain text, or nothing when the value was not protected with this user's key.
    std::optional<QString> Unprotect(const QString& stored) const;

private:
    // Reads the key, creating it (mode 0600) when create is set and no key file exists.
    std::optional<QByteArray> Key(bool create) const;

    QString keyFilePath_;
};
