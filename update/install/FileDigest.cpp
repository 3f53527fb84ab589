#include "FileDigest.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qint64 chunk = 1 << 20;

struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

QByteArray hexOf(const unsigned char *digest, unsigned int length)
{
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace

QByteArray FileDigest::sha256Hex(QIODevice &device, Outcome *outcome)
{
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        if (outcome)
            *outcome = Outcome::ReadError;
        return QByteArray();
    }
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (outcome)
                *outcome = Outcome::ReadError;
            return QByteArray();
        }
        if (n == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    if (outcome)
        *outcome = Outcome::Ok;
    return hexOf(digest, length);
}

QByteArray FileDigest::sha256Hex(const QString &path, Outcome *outcome)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (outcome)
            *outcome = Outcome::CannotOpen;
        return QByteArray();
    }
    return sha256Hex(file, outcome);
}

QByteArray FileDigest::sha256Hex(const QByteArray &bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return hexOf(digest, length);
}
