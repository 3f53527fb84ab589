#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A directory of small shell scripts standing in for outside programs, put first on PATH
// while it lives (child processes inherit it). The system's directories stay behind it, so
// real tools (sh, pkill, curl) are still found.
class FakePrograms
{
public:
    FakePrograms();
    ~FakePrograms();

    FakePrograms(const FakePrograms &) = delete;
    FakePrograms &operator=(const FakePrograms &) = delete;

    QString dir() const { return m_dir.path(); }
    // Writes "#!/bin/sh" and the body as an executable program of that name; returns its path.
    QString add(const QString &name, const QByteArray &body);
    void remove(const QString &name);
    // PATH holds this directory and the system's own /usr/bin and /bin only: the base tools
    // (sh, cat, pkill) stay, programs from elsewhere on the user's PATH are not found.
    void isolatePath();

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};
