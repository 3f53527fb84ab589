#pragma once

#include <QByteArray>
#include <QString>

// A path in the test's temporary directory.
QString tempPath(const QString &name);

// The file's bytes, empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// The file's bytes, or "<missing>" when it cannot be read, so a comparison says which.
QByteArray readBytes(const QString &path);

// Replaces the file's contents; fails the running test when it cannot be opened.
void writeBytes(const QString &path, const QByteArray &bytes);

// A tenth of a second of silence as a WAVE file (8 kHz, mono, 16-bit PCM); false when not written.
bool writeSilentWave(const QString &path);

// While it lives, a folder stands where the file was (its bytes put aside), so every write of
// that file fails, for root too; afterwards the file is back as it was.
class WriteBlocker
{
public:
    explicit WriteBlocker(const QString &path);
    ~WriteBlocker();
    WriteBlocker(const WriteBlocker &) = delete;
    WriteBlocker &operator=(const WriteBlocker &) = delete;
    // Puts the file back now.
    void release();

private:
    QString m_path;
    QByteArray m_bytes;
    bool m_existed = false;
    bool m_active = false;
};
