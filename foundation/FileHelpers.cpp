/*
 * Small file services: a checksum, a folder for the user's own files and a copy under a plain
 * name. Each call stands alone, and failure shows only in the returned text.
 */
#include "FileHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cstdio>

namespace TESK {

QString md5hashfromfile(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("-1");
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Reads the file to its end; a read error gives the same "-1" as a failed open.
    if (!hash.addData(&file))
        return QStringLiteral("-1");
    return QString::fromLatin1(hash.result().toHex());
}

QString privateDirectory(const QString &name)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString dir = (base.isEmpty() ? QDir::homePath() + QStringLiteral("/.tesk") : base) + QLatin1Char('/') + name;
    if (!QDir().mkpath(dir))
        return QString();
    // Set on each call, so the mode is also applied to a folder that already existed. The owner
    // needs the execute bit to enter it.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString removeUmlauts(QString path)
{
    // The number lies between 10000 and 99998, as bounded() excludes its limit. Only the last
    // suffix is kept: "a.tar.gz" becomes something like "12345.gz".
    const QString copy = QDir::tempPath() + QLatin1Char('/')
        + QString::number(10000 + QRandomGenerator::global()->bounded(89999)) + QLatin1Char('.')
        + QFileInfo(path).suffix();
    // QFile::copy does not overwrite, so a leftover under this name would make it fail.
    if (QFile::exists(copy))
        QFile::remove(copy);
    if (QFile::copy(path, copy)) {
        std::fprintf(stderr, "TESK::removeUmlauts: '%s' -> '%s'\n", qPrintable(path),
                     qPrintable(copy));
        return copy;
    }
    std::fprintf(stderr, "TESK::removeUmlauts: copy FAILED '%s' -> '%s' - using the original path\n",
                 qPrintable(path), qPrintable(copy));
    return path;
}

void cleanupFiles()
{
}

} // namespace TESK
