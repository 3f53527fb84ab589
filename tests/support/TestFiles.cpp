/*
 * File helpers for tests: whole-file reads and writes, a short silent WAV, and a guard that blocks
 * a path with a directory and later restores the former content.
 */
#include "TestFiles.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

QString tempPath(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + name;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The marker tells a missing file from an empty one, which fileBytes() does not.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A failed QVERIFY returns from this function only; the caller carries on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

bool writeSilentWave(const QString &path)
{
    const quint32 samples = 800;
    QByteArray wave;
    QDataStream out(&wave, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Size after this field: 36 header bytes plus 800 samples of 2 bytes, 1636.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    wave.append(QByteArray(int(samples * 2), '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wave) == wave.size();
}

WriteBlocker::WriteBlocker(const QString &path)
    : m_path(path)
{
    m_existed = QFileInfo::exists(path);
    if (m_existed) {
        m_bytes = fileBytes(path);
        QFile::remove(path);
    }
    m_active = QDir().mkdir(path);
    if (!m_active)
        qWarning("cannot block writes of %s", qPrintable(path));
}

WriteBlocker::~WriteBlocker()
{
    release();
}

void WriteBlocker::release()
{
    if (!m_active)
        return;
    // Cleared first, so the destructor does nothing after an explicit release().
    m_active = false;
    // The directory must go before the file can return under its name.
    QDir().rmdir(m_path);
    if (m_existed)
        writeBytes(m_path, m_bytes);
}
