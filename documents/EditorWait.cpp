/*
 * Tells whether an office program still has a file open, first by fresh lock files beside it, then
 * by trying to open the file for writing.
 */
#include "EditorWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QStringList EditorWait::lockFileNames(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    static const QStringList word{"doc", "docx", "docm", "dot", "dotx", "dotm"};
    QString wordOwner = name;
    if (word.contains(info.suffix().toLower())) {
        // Word shortens long names in its owner file.
        const int baseLength = int(info.completeBaseName().size());
        // "Quarterly.docx" (9 letters) gives "~$arterly.docx", "Report1.docx" (7) gives
        // "~$eport1.docx"; shorter names are kept whole.
        if (baseLength > 7)
            wordOwner = name.mid(2);
        else if (baseLength == 7)
            wordOwner = name.mid(1);
    }
    return {QStringLiteral(".~lock.") + name + QLatin1Char('#'), QStringLiteral("~$") + name,
            QStringLiteral("~$") + wordOwner};
}

bool EditorWait::isFileHeldByEditor(QString path, QDateTime since)
{
    const QFileInfo info(path);
    const QDir dir = info.absoluteDir();
    const QDateTime threshold = since.addSecs(-2);
    for (const QString &lockName : lockFileNames(info.fileName())) {
        const QFileInfo lock(dir.filePath(lockName));
        // A lock older than the threshold counts as left over from an earlier session.
        if (lock.exists() && lock.lastModified() >= threshold)
            return true;
    }
    // For a missing or write-protected file the probe below proves nothing, and ReadWrite could
    // create a missing one.
    if (!info.exists() || !info.isWritable())
        return false;
    QFile file(info.absoluteFilePath());
    if (file.open(QIODevice::ReadWrite)) {
        file.close();
        return false;
    }
    return true;
}
