/*
 * Keeps the PATH found at construction, puts a temporary folder in front of it for the whole
 * process, and restores the kept value on destruction.
 */
#include "FakePrograms.h"

#include <QDir>
#include <QFile>
#include <QTest>

// No blank in the folder's name: tests splice it into shell text.
FakePrograms::FakePrograms()
    : m_dir(QDir::tempPath() + QStringLiteral("/fake-programs-XXXXXX"))
    , m_savedPath(qgetenv("PATH"))
{
    qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_savedPath);
}

FakePrograms::~FakePrograms()
{
    qputenv("PATH", m_savedPath);
}

QString FakePrograms::add(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // This marks the test as failed but does not leave the caller, which still gets the path.
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
        return path;
    }
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void FakePrograms::remove(const QString &name)
{
    QFile::remove(m_dir.filePath(name));
}

void FakePrograms::isolatePath()
{
    // The value kept for the destructor is untouched, so the full PATH still comes back.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":/usr/bin:/bin");
}
