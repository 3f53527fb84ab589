#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// A password kept for as long as a later step needs it: one buffer of its own, wiped when it is
// replaced, cleared or destroyed. The static functions serve every other holder of a secret.
//
// Qt's strings share their buffers, so wiping in place is only safe for the last holder: wipe()
// zeroes a buffer nobody else holds and only lets go of a shared one, which its last holder
// wipes. Each holder of a password therefore wipes its string once done with it.
class SecretText
{
public:
    SecretText() = default;
    ~SecretText();
    SecretText(const SecretText &) = delete;
    SecretText &operator=(const SecretText &) = delete;

    // Keeps a copy of `text` in a buffer of its own; the value held before is wiped.
    void set(const QString &text);
    void clear();
    bool isEmpty() const { return m_text.isEmpty(); }
    // The held buffer itself, shared: no copy is made. The receiver wipes it once done.
    QString value() const { return m_text; }

    // A copy of `text` in a fresh buffer that shares nothing.
    static QString copy(const QString &text);
    // `text` in UTF-8 (the local 8-bit form on this platform), in one buffer and no other: Qt's
    // toLocal8Bit() frees a converted copy of its own, unwiped. The receiver wipes it once used.
    static QByteArray toUtf8(const QString &text);
    // Zeroes the string's characters when no one else holds its buffer, then lets it go.
    static void wipe(QString &text);
    static void wipe(QByteArray &bytes);
    // Zeroes `size` bytes at `data`; the compiler keeps the stores.
    static void wipeBytes(void *data, std::size_t size);

private:
    QString m_text;
};
