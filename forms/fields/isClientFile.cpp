/*
 * Resolves the path and both allowed roots to canonical form, then compares them as text.
 */
#include "isClientFile.h"
#include "FormsLogging.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

bool isInside(const QString &path, const QString &root)
{
    // A root that does not exist resolves to an empty string, and with the slash added it would
    // match every absolute path.
    if (root.isEmpty())
        return false;
    // The slash keeps "/tmpfiles/a" from counting as inside "/tmp".
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

bool isClientFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString canonical = info.canonicalFilePath();
    for (const QString &root : {QDir::tempPath(), QDir::homePath()}) {
        if (isInside(canonical, QFileInfo(root).canonicalFilePath()))
            return true;
    }
    qCWarning(lcForms, ">>> refused file outside the client's directories: %s", path.toUtf8().constData());
    return false;
}
