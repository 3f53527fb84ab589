#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A fresh HOME for one test function: points HOME at a new temporary directory and puts
// the previous value back (and removes the directory) when it goes out of scope.
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();

    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QByteArray m_savedHome;
    QTemporaryDir m_dir;
};
