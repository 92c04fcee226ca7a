/*
 * Seals and opens secrets with libsodium's secretbox under a per-user key read from a file; only
 * the protecting path may create that key. Protect produces Base64 of nonce, MAC and ciphertext.
 * Unprotect reverses that and returns nothing on any mismatch, which callers take as plain text.
 */
#include "app/platform/DataProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sodium.h>

namespace {
bool SodiumReady() {
    // The function-local static runs sodium_init once, and libsodium needs that before
    // randombytes_buf or secretbox are used.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
} // namespace

DataProtection::DataProtection(QString keyFilePath) : keyFilePath_(std::move(keyFilePath)) {}

std::optional<QByteArray> DataProtection::Key(bool create) const {
    if (!SodiumReady())
        return std::nullopt;
    QFile file(keyFilePath_);
    if (file.open(QIODevice::ReadOnly)) {
        // One byte more than the key size is requested, so a longer file is told apart from a
        // correct one.
        QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
        if (key.size() == crypto_secretbox_KEYBYTES)
            return key;
        return std::nullopt; // a damaged key file is never silently replaced
    }
    // A key file that exists but did not open is left alone rather than replaced.
    if (!create || QFileInfo::exists(keyFilePath_))
        return std::nullopt;

    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    QDir().mkpath(QFileInfo(keyFilePath_).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so no half-written key file
    // is left behind.
    QSaveFile out(keyFilePath_);
    if (!out.open(QIODevice::WriteOnly))
        return std::nullopt;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(key);
    if (!out.commit())
        return std::nullopt;
    return key;
}

std::optional<QString> DataProtection::Protect(const QString& plain) const {
    const auto key = Key(true);
    if (!key)
        return std::nullopt;
    const QByteArray message = plain.toUtf8();
    // Layout is nonce, then MAC, then ciphertext of the UTF-8 bytes: a 5-byte password gives 24 +
    // 16 + 5 = 45 bytes, or 60 Base64 characters.
    QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(),
                      '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key->constData()));
    return QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> DataProtection::Unprotect(const QString& stored) const {
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Anything shorter than nonce plus MAC cannot be a sealed value. The check also keeps the
    // message size below from going negative.
    if (!decoded || decoded.decoded.size() < int(crypto_secretbox_NONCEBYTES +
                                                 crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto key = Key(false);
    if (!key)
        return std::nullopt;
    const QByteArray& sealed = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const auto cipherSize = sealed.size() - int(crypto_secretbox_NONCEBYTES);
    QByteArray message(cipherSize - int(crypto_secretbox_MACBYTES), '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), nonce,
                                   reinterpret_cast<const unsigned char*>(key->constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(message);
}
