#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// SHA-256 of a file's content through OpenSSL, whose implementation uses the processor's SHA
// instructions: the installation check reads a few hundred megabytes at every changed start.
class FileDigest
{
public:
    enum class Outcome { Ok, CannotOpen, ReadError };

    // Lower-case hexadecimal digest of everything `device` still holds.
    static QByteArray sha256Hex(QIODevice &device, Outcome *outcome = nullptr);
    // The same for a file; empty with CannotOpen or ReadError in *outcome on failure.
    static QByteArray sha256Hex(const QString &path, Outcome *outcome = nullptr);
    static QByteArray sha256Hex(const QByteArray &bytes);
};
