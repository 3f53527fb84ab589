/*
 * Remembers a log file's size when constructed and later returns only what was appended behind it.
 * Every query reads the file again.
 */
#pragma once

#include "WorkingDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

// What a diagnostic log of the client's temporary directory received since this was made.
class LogTail
{
public:
    // A log that does not exist yet has size 0, so everything written to it later counts.
    explicit LogTail(const QString &name)
        : m_path(TESK::getTemplateDir() + QLatin1Char('/') + name)
        , m_start(QFileInfo(m_path).size())
    {
    }
    QString text() const
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        file.seek(m_start);
        return QString::fromUtf8(file.readAll());
    }
    bool contains(const QString &needle) const { return text().contains(needle); }
    int count(const QString &needle) const { return text().count(needle); }

private:
    // Must stay declared before m_start, whose initializer reads it.
    QString m_path;
    qint64 m_start;
};
