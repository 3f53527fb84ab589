/*
 * Computes SHA-256 digests with OpenSSL functions looked up in libcrypto at run time. The first
 * digest fills a table of function pointers that later ones share; if that fails, it is not tried
 * again in this process and digests come back empty. The path overload opens the file and hands it
 * to the device overload, which reads in pieces, while the byte array overload digests in one
 * call.
 */
#include "FileDigest.h"
#include "UpdateLogging.h"

#include <QDebug>
#include <QFile>
#include <QLibrary>
#include <QtGlobal>

#include <openssl/evp.h>

#include <memory>
#include <type_traits>

namespace {

// 1 MiB per read, so a large file is not held in memory as a whole.
constexpr qint64 chunk = 1 << 20;

// libcrypto is loaded at the first digest: a client whose installation has not changed since its
// last check needs none, and the library's relocated tables are some 400 KB of private memory.
struct Crypto
{
    // decltype takes the signature from OpenSSL's header without using the function, so these
    // members need no linking against libcrypto.
    decltype(&::EVP_MD_CTX_new) contextNew = nullptr;
    decltype(&::EVP_MD_CTX_free) contextFree = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;
    decltype(&::EVP_Digest) digest = nullptr;

    // A single missing function makes the whole table unusable, so one test covers the calls that
    // follow.
    bool usable() const { return contextNew && contextFree && sha256 && init && update && final && digest; }
};

Crypto loadCrypto()
{
    // Asks for major version 3. The destructor of QLibrary does not unload the library, so the
    // pointers stay valid after this function returns.
    QLibrary library(QStringLiteral("crypto"), 3);
    Crypto crypto;
    if (!library.load()) {
        qCWarning(lcUpdate).noquote() << "SHA-256 is not available:" << library.errorString();
        return crypto;
    }
    // A name that is not found gives a null pointer, which usable() detects below.
    const auto resolve = [&library](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
    };
    resolve(crypto.contextNew, "EVP_MD_CTX_new");
    resolve(crypto.contextFree, "EVP_MD_CTX_free");
    resolve(crypto.sha256, "EVP_sha256");
    resolve(crypto.init, "EVP_DigestInit_ex");
    resolve(crypto.update, "EVP_DigestUpdate");
    resolve(crypto.final, "EVP_DigestFinal_ex");
    resolve(crypto.digest, "EVP_Digest");
    if (!crypto.usable())
        qCWarning(lcUpdate).noquote() << "SHA-256 is not available:" << library.fileName()
                                      << "lacks OpenSSL's digest functions";
    return crypto;
}

const Crypto &crypto()
{
    // A static local is initialised once, even when several threads ask at the same time.
    static const Crypto loaded = loadCrypto();
    return loaded;
}

struct ContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { crypto().contextFree(context); }
};

QByteArray hexOf(const unsigned char *digest, unsigned int length)
{
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace

QByteArray FileDigest::sha256Hex(QIODevice &device, Outcome *outcome)
{
    const Crypto &c = crypto();
    if (!c.usable()) {
        // A library that could not be loaded has no outcome of its own and is told as ReadError.
        if (outcome)
            *outcome = Outcome::ReadError;
        return QByteArray();
    }
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(c.contextNew());
    if (!context || c.init(context.get(), c.sha256(), nullptr) != 1) {
        if (outcome)
            *outcome = Outcome::ReadError;
        return QByteArray();
    }
    QByteArray buffer(chunk, Qt::Uninitialized);
    for (;;) {
        // Reading starts at the device's present position. A piece may be shorter than the buffer,
        // so n bytes are hashed and not the buffer's size.
        const qint64 n = device.read(buffer.data(), buffer.size());
        if (n < 0) {
            if (outcome)
                *outcome = Outcome::ReadError;
            return QByteArray();
        }
        if (n == 0)
            break;
        c.update(context.get(), buffer.constData(), size_t(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Sets length to 32 for SHA-256, which gives 64 hexadecimal characters, for an empty device
    // too.
    c.final(context.get(), digest, &length);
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
    const Crypto &c = crypto();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Empty input still has a digest, so an empty result means failure.
    if (!c.usable() || c.digest(bytes.constData(), size_t(bytes.size()), digest, &length, c.sha256(), nullptr) != 1)
        return QByteArray();
    return hexOf(digest, length);
}
