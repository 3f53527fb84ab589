#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Whether an office program still holds a file it was asked to open.
class EditorWait
{
public:
    // True while a lock file of the office suite or of Word, not older than two seconds
    // before `since`, lies beside the file, or while the file cannot be opened for writing.
    static bool isFileHeldByEditor(QString path, QDateTime since);

    // The lock-file names looked for in the file's directory, in the order they are tried.
    static QStringList lockFileNames(const QString &fileName);
};
