#include "TestFiles.h"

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

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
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
    m_active = false;
    QDir().rmdir(m_path);
    if (m_existed)
        writeBytes(m_path, m_bytes);
}
