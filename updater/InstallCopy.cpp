/*
 * Copies an update package into the installation file by file, and keeps at it when a file cannot
 * be replaced. The directory walk calls copyFile for each file, which compares first, then
 * replaces, then pauses and starts over until its attempts are used up. Progress goes to the log
 * callback, and failures add up to one result instead of stopping the walk.
 */
#include "InstallCopy.h"

#include "FileHelpers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

namespace {

bool identical(const QString &source, const QString &destination)
{
    const QFileInfo target(destination);
    // Sizes are compared first, which spares hashing files that plainly differ. The text "-1" is
    // not accepted as a hash, so two files that both give it do not count as identical.
    return target.isFile() && target.size() == QFileInfo(source).size()
           && TESK::md5hashfromfile(source) == TESK::md5hashfromfile(destination)
           && TESK::md5hashfromfile(source) != QLatin1String("-1");
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

InstallCopy::InstallCopy(Log log, int attempts, int intervalMs)
    : log(std::move(log))
    , attempts(attempts)
    , intervalMs(intervalMs)
{
}

bool InstallCopy::replace(const QString &source, const QString &destination) const
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return false;
    QSaveFile output(destination);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = input.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (output.write(buffer.constData(), n) != n)
            return false;
    }
    if (!output.commit())
        return false;
    // Set after the commit, on the final file, so that an executable stays executable whatever
    // mode the old file had.
    QFile::setPermissions(destination, input.permissions());
    return true;
}

bool InstallCopy::copyFile(const QString &source, const QString &destination) const
{
    // With the default 60 attempts 250 ms apart there are 59 pauses, about 15 s in all, before a
    // file is given up.
    for (int k = 1; k <= attempts; ++k) {
        if (identical(source, destination)) {
            log(QStringLiteral("[DEBUG] Skipping identical file: %1").arg(destination));
            return true;
        }
        if (replace(source, destination)) {
            if (k > 1)
                log(QStringLiteral("[DEBUG] Copy succeeded after retry %1: %2").arg(k).arg(destination));
            return true;
        }
        log(QStringLiteral("[WARN] Replace failed (attempt %1/%2): %3").arg(k).arg(attempts).arg(destination));
        if (k < attempts)
            pause(intervalMs);
    }
    log(QStringLiteral("[ERROR] Giving up copying file: %1").arg(destination));
    return false;
}

bool InstallCopy::copyDirectoryRecursive(const QString &source, const QString &destination) const
{
    if (!QFileInfo(destination).isDir() && !QDir().mkpath(destination)) {
        log(QStringLiteral("[ERROR] Failed to create directory: %1").arg(destination));
        return false;
    }
    bool allInPlace = true;
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString target = destination + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            log(QStringLiteral("[DEBUG] Copy directory recursively: %1 -> %2").arg(entry.filePath(), target));
            // The call stands left of &&, so it runs even after an earlier failure; the other way
            // round, one false would skip all later entries.
            allInPlace = copyDirectoryRecursive(entry.filePath(), target) && allInPlace;
        } else {
            log(QStringLiteral("[DEBUG] Copy file to destination: %1 ").arg(target));
            allInPlace = copyFile(entry.filePath(), target) && allInPlace;
        }
    }
    return allInPlace;
}
