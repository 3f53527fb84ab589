/*
 * Checks the downloaded package and installs it, starting at unzipPackage, where both download
 * routes arrive. An update package is unpacked and copied entry by entry into the program
 * directory by copyFilesToDestDir; a full bundle replaces the whole tree in installFullBundle,
 * which takes a snapshot to roll back to. Both write the update lock before the first installed
 * file changes and start the client at the end. The full bundle depends on its order: extract,
 * snapshot, lock, copy, verify, and only then drop the snapshot.
 */
#include "TESKUpdate.h"
#include "UpdaterLogging.h"

#include "BundleLinks.h"
#include "DownloadServer.h"
#include "FileDigest.h"
#include "InstallCommands.h"
#include "InstallCopy.h"
#include "InstallVerifier.h"
#include "ScpConnector.h"
#include "Settings.h"
#include "UpdateMarkers.h"
#include "WorkingDirectory.h"
#include "ZipUnzip.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

namespace {

// What the client cannot start without: its program file and its shared libraries.
bool isCritical(QString path)
{
    // The verifier's lists may carry a note after the path. "lib/libx.so (hash-error)" must lose
    // it, or the test for ".so" at the end would miss a damaged library.
    for (const char *suffix : {" (read-error)", " (hash-error)"}) {
        if (path.endsWith(QLatin1String(suffix)))
            path.chop(int(qstrlen(suffix)));
    }
    // Lower case makes "bin/TESK5" match. ".so." catches versioned names such as "libx.so.5",
    // while a file like "icons/a.png" is not critical.
    path = path.toLower();
    return path == QLatin1String("tesk5") || path == QLatin1String("bin/tesk5") || path.endsWith(QLatin1String("/tesk5"))
           || path.endsWith(QLatin1String(".so")) || path.contains(QLatin1String(".so."));
}

} // namespace

QString TESKUpdate::installationDirectory(bool *fromSetting) const
{
    const QString setting = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("teskInstallDir"));
    // "-1" counts as not set, just like an empty value; the directory of the running program is
    // used then.
    const bool usable = !setting.isEmpty() && setting != QLatin1String("-1");
    if (fromSetting)
        *fromSetting = usable;
    return usable ? setting : TESK::applicationDir();
}

bool TESKUpdate::packageMatchesChecksum(QString *reason) const
{
    // Downloaded code is installed only when it is the package the manifest names.
    if (packageChecksum.isEmpty()) {
        *reason = QStringLiteral("the manifest names no package checksum (DMG_CHECKSUM)");
        return false;
    }
    // The file is read back from disk, so the check covers what will be unpacked, whichever route
    // delivered it.
    const QString package = TESK::getTemplateDir() + QLatin1Char('/') + findPackage();
    FileDigest::Outcome outcome = FileDigest::Outcome::Ok;
    const QString actual = QString::fromLatin1(FileDigest::sha256Hex(package, &outcome));
    if (outcome != FileDigest::Outcome::Ok) {
        *reason = QStringLiteral("cannot read %1 for its checksum").arg(package);
        return false;
    }
    // The comparison is exact, including letter case, so packageChecksum must be in the form that
    // sha256Hex returns.
    if (actual != packageChecksum) {
        *reason = QStringLiteral("package checksum mismatch: expected %1, got %2").arg(packageChecksum, actual);
        return false;
    }
    return true;
}

void TESKUpdate::unzipPackage()
{
    // The SFTP thread also reports here when it failed. The flow then starts over with the
    // manifest from the web server instead of going on to the package.
    if (!useWebServer && sftpDownload && sftpDownload->exitCode() != 0) {
        logMessage(QStringLiteral("[ERROR] Failed to download archive from %1: %2 - trying the web server")
                       .arg(loginServer, sftpDownload->errorText()));
        // Must be set before the flow starts over: the old connector still holds its failing exit
        // code, and without the flag the web download's arrival here would be taken for another
        // SFTP failure.
        useWebServer = true;
        loadXmlFileFromWeb();
        return;
    }
    QString mismatch;
    if (!packageMatchesChecksum(&mismatch)) {
        // A mismatch is final and deletes the package. Nothing has been unpacked or replaced at
        // this point.
        failWebDownload(mismatch);
        return;
    }

    logMessage(QStringLiteral("[DEBUG] Dateien werden Entpackt."));
    setStatus(tr("Preparing update files..."));
    setProgress(1);
    actionButton->setEnabled(false);

    if (fullBundle) {
        installFullBundle();
        return;
    }
    // A work directory left from an earlier update must not add its files to this one.
    const QString work = TESK::getTemplateDir() + QStringLiteral("/TESK5");
    // Unpacking starts from an empty directory because copyFilesToDestDir installs whatever it
    // finds there.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    if (ZipUnzip().unzipBinarieArchiv(TESK::getTemplateDir(), findPackage(), work)) {
        setStatus(tr("Copy files to workdirectory."));
        setProgress(1);
        copyFilesToDestDir();
        return;
    }
    logMessage(QStringLiteral("[DEBUG] Entpacken ist fehlgeschlagen."));
    setErrorStatus(tr("Unzip failed."));
    setProgress(100);
}

void TESKUpdate::installFullBundle()
{
    // The install directory is the one holding the program, so the tree's root is its parent:
    // "/opt/tesk5/bin" gives root "/opt/tesk5" and snapshot "/opt/tesk5_BACKUP". The snapshot lies
    // beside the root, not in it, so the backup does not copy itself.
    const QString root = QDir::cleanPath(QDir(installationDirectory() + QStringLiteral("/..")).absolutePath());
    const QString startFile = root + QStringLiteral("/bin/TESK5");
    const QString libraryPath = QStringLiteral("%1/lib:%1/bin").arg(root);
    const QString snapshot = root + QStringLiteral("_BACKUP");
    const QString extraction = TESK::getTemplateDir() + QStringLiteral("/fullbundle");
    // The archive has to unpack into a top directory of this name; its contents become the new
    // root.
    const QString newRoot = extraction + QStringLiteral("/tesk5-linux");
    const QString downloadPage = DownloadServer::downloadPage();
    auto restart = [&](const QString &reason) {
        const bool ok = startClient(startFile, libraryPath);
        logMessage(QStringLiteral("[DEBUG] Restart Linux TESK5 (%1): %2 (ok=%3)").arg(reason, startFile).arg(ok ? 1 : 0));
        return ok;
    };

    // The marker is written further down when a version had to be rolled back. Testing it before
    // anything is extracted keeps the same version from being installed and rolled back on each
    // start.
    if (UpdateMarkers::names(UpdateMarkers::knownBad, targetVersion)) {
        verifyLog(QStringLiteral("[VERIFY] skip known-bad version %1; launching current working install").arg(targetVersion));
        showBox(QMessageBox::Warning,
                tr("The update to version %1 keeps failing to install correctly, so it has been skipped and your working "
                   "version kept. Please reinstall TESK5 from ")
                        .arg(targetVersion)
                    + downloadPage + tr(" or contact support."));
        restart(QStringLiteral("known-bad version skipped"));
        setProgress(100);
        enableClose();
        return;
    }

    logMessage(QStringLiteral("[DEBUG] Full bundle update: extracting standalone and replacing the install tree"));
    setStatus(tr("Installing full update (Qt version changed)..."));
    setProgress(10);
    QDir(extraction).removeRecursively();
    QDir().mkpath(extraction);
    QString errors;
    if (!runOutsideCommand(QStringLiteral("tar"),
                           {QStringLiteral("xzf"), TESK::getTemplateDir() + QLatin1Char('/') + findPackage(),
                            QStringLiteral("-C"), extraction},
                           commandTimeoutMs, &errors)) {
        // The installed tree is still untouched here, so there is nothing to restore.
        logMessage(QStringLiteral("[ERROR] Failed to extract standalone: %1").arg(errors));
        setErrorStatus(tr("Failed to extract update package."));
        setProgress(100);
        return;
    }
    // The copy keeps links as links: one leading out of the installation is not installed.
    for (const QString &link : removeLinksLeadingOut(newRoot))
        logMessage(QStringLiteral("[WARN] Link leading out of the installation not installed: %1").arg(link));

    setProgress(35);
    if (!root.isEmpty()) {
        // An old snapshot has to go first: cp copies into a destination directory that exists,
        // which would put the new backup one level too deep, inside the old one.
        QDir(snapshot).removeRecursively();
        // The -a option keeps links, permissions and times, so a restored tree can run like the
        // original. Without a complete snapshot the update is put off and the unchanged client
        // started.
        if (!runOutsideCommand(QStringLiteral("cp"), {QStringLiteral("-a"), root, snapshot}, commandTimeoutMs, &errors)) {
            const QString line = QStringLiteral("[ERROR] Backup copy failed (%1 -> %2): %3").arg(root, snapshot, errors);
            logMessage(line);
            verifyLog(QStringLiteral("[VERIFY] backup failed -> update postponed, keeping working install (%1)").arg(line));
            // A half-made snapshot is no backup.
            QDir(snapshot).removeRecursively();
            showBox(QMessageBox::Information,
                    tr("The update could not be prepared safely (not enough free disk space for a backup?). Your "
                       "current version is unchanged and will start now."));
            restart(QStringLiteral("backup failed, update postponed"));
            setProgress(100);
            enableClose();
            return;
        }
        // The working directory usually lies inside the tree (<root>/tmp): left in the snapshot,
        // a restore would put back old logs, markers and the lock over the ones of this run.
        const QString relative = QDir(root).relativeFilePath(TESK::getTemplateDir());
        // For root "/opt/tesk5" and working directory "/opt/tesk5/tmp" this removes "tmp" from the
        // snapshot. A path starting with ".." lies outside the tree and was not copied; "." is the
        // root itself, and removing it would delete the whole snapshot.
        if (!relative.isEmpty() && relative != QLatin1String(".") && !relative.startsWith(QLatin1String("..")))
            QDir(snapshot + QLatin1Char('/') + relative).removeRecursively();
        logMessage(QStringLiteral("[DEBUG] Backup snapshot created: %1 -> %2").arg(root, snapshot));
    } else {
        logMessage(QStringLiteral("[DEBUG] Backup skipped: could not determine backup target"));
    }

    setProgress(45);
    logMessage(QStringLiteral("[DEBUG] Replacing install tree: %1 -> %2").arg(newRoot, root));
    setStatus(tr("Replacing application files..."));
    // Written only now, so the returns above leave no lock behind from this method.
    TESK::writeUpdateLock();
    const QString manualReinstall =
        tr("The update failed and could not be rolled back. Please reinstall TESK5 from ") + downloadPage
        + tr(" or contact support.");
    // The trailing "/." copies the contents of the new root rather than the directory itself.
    // Removing each destination file first gives the new one its own inode, so programs and
    // libraries in use are not overwritten in place. Files that exist only in the old tree stay.
    if (!runOutsideCommand(QStringLiteral("cp"),
                           {QStringLiteral("-rf"), QStringLiteral("--remove-destination"), newRoot + QStringLiteral("/."),
                            root},
                           commandTimeoutMs, &errors)) {
        logMessage(QStringLiteral("[ERROR] Failed to copy new bundle: %1").arg(errors));
        QString message;
        // A failed copy may have replaced part of the tree, so the snapshot is put back before the
        // client starts. No known-bad marker is written, so the version can be tried again.
        const bool restored = restoreInstallBackup(root, &message, commandTimeoutMs);
        logMessage(message);
        if (restored) {
            setErrorStatus(tr("Update failed; previous version restored."));
            showBox(QMessageBox::Information,
                    tr("The update could not be installed; the previous working version has been restored."));
            restart(QStringLiteral("copy failed, rolled back"));
        } else {
            showBox(QMessageBox::Warning, manualReinstall);
            setErrorStatus(tr("Update failed - manual reinstall required."));
        }
        setProgress(100);
        enableClose();
        return;
    }

    // The lock stays until the client starts: a rollback may still follow.
    setProgress(75);
    setStatus(tr("Verifying installation..."));
    const InstallVerifier::Result result = InstallVerifier::run();
    const QStringList damaged = result.missing + result.mismatched;
    // Only damage to the program or a shared library leads to a rollback. One missing icon logs
    // critical=no and result=FAIL, yet the new version stays. If the verifier itself reports an
    // error, critical is no as well and the install is kept.
    const bool critical = result.error.isEmpty() && std::any_of(damaged.cbegin(), damaged.cend(), isCritical);
    const bool failed = !result.error.isEmpty() || !damaged.isEmpty();
    const QString verdict =
        QStringLiteral("[VERIFY] post-update files=%1 missing=%2 mismatched=%3 manifest=%4 critical=%5 result=%6")
            .arg(result.filesChecked)
            .arg(result.missing.size())
            .arg(result.mismatched.size())
            .arg(result.error.isEmpty() ? QStringLiteral("yes") : QStringLiteral("absent"))
            .arg(critical ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(failed ? QStringLiteral("FAIL") : QStringLiteral("OK"));

    if (result.error.isEmpty() && !damaged.isEmpty() && critical) {
        QString message;
        const bool restored = restoreInstallBackup(root, &message, commandTimeoutMs);
        logMessage(message);
        // After the restore: a working directory that is the root itself came back with it.
        verifyLog(verdict);
        // Also written after the restore, which could otherwise overwrite it, and even when the
        // restore failed. The next run for this version then stops at the test near the top.
        UpdateMarkers::write(UpdateMarkers::knownBad, targetVersion);
        setProgress(100);
        if (restored) {
            showBox(QMessageBox::Information, tr("The update did not install correctly. The previous working version "
                                                 "has been restored and will start now."));
            // The old client is started only after a successful restore; otherwise the tree may be
            // mixed and the user is told to reinstall.
            const bool started = restart(QStringLiteral("verify failed, rolled back"));
            setErrorStatus(started ? tr("Update failed - previous version restored.")
                                   : tr("Update failed - restored, but restart failed."));
        } else {
            showBox(QMessageBox::Warning, manualReinstall);
            setErrorStatus(tr("Update failed - manual reinstall required."));
        }
        enableClose();
        return;
    }

    verifyLog(verdict);
    UpdateMarkers::remove(UpdateMarkers::knownBad);
    // From here on there is no way back, so the snapshot goes only after verification has let the
    // new tree stand.
    QDir(snapshot).removeRecursively();
    setProgress(100);
    if (restart(QStringLiteral("full bundle update")))
        setStatus(tr("Update completed successfully."));
    else
        setErrorStatus(tr("Update completed, but TESK5 restart failed."));
    enableClose();
}

void TESKUpdate::copyFilesToDestDir()
{
    bool fromSetting = false;
    const QString destination = installationDirectory(&fromSetting);
    // Only the log differs here; the destination already holds the fallback directory.
    if (!fromSetting)
        logMessage(QStringLiteral("[DEBUG] teskInstallDir not set, using applicationDirPath: %1").arg(destination));
    logMessage(QStringLiteral("[DEBUG] Starting copy to destination: %1").arg(destination));
    // Taken before the first file is replaced. On success it is not cleared here, since the client
    // starts next.
    TESK::writeUpdateLock();

    const InstallCopy copier([this](const QString &line) { logMessage(line); }, copyAttempts, copyRetryMs);
    const QString work = TESK::getTemplateDir() + QStringLiteral("/TESK5");
    // Only the top level is listed; directories are copied with their contents below. Names
    // starting with a dot are left out, as QDir::Hidden is not given.
    const QFileInfoList entries = QDir(work).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    const int n = int(entries.size());
    bool failed = false;
    for (int i = 1; i <= n; ++i) {
        const QFileInfo &entry = entries.at(i - 1);
        logMessage(QStringLiteral("[DEBUG]  Files copied: %1").arg(i));
        logMessage(QStringLiteral("[DEBUG]  Max files: %1").arg(n));
        logMessage(QStringLiteral("Bin bei %1").arg(entry.fileName()));
        // Counting from 1 makes the last entry reach 100: three entries show 33, 66 and 100. With
        // no entries the loop does not run, so n is never a zero divisor.
        setProgress(i * 100 / n);
        const QString target = destination + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!QFileInfo(target).isDir())
                qCDebug(lcUpdater).noquote() << (QDir().mkpath(target) ? "ERFOLG!" : "MISSERFOLG!");
            // The copy stands left of the ||, so it runs even after an earlier failure; the other
            // order would skip the remaining entries. One failure is enough to keep failed set.
            failed = !copier.copyDirectoryRecursive(entry.filePath(), target) || failed;
        } else {
            logMessage(QStringLiteral("[DEBUG] Copy file to destination: %1 ").arg(target));
            failed = !copier.copyFile(entry.filePath(), target) || failed;
        }
    }

    if (failed) {
        setErrorStatus(QStringLiteral("Update failed while replacing installed files."));
        setProgress(0);
        enableClose();
        logMessage(QStringLiteral("[ERROR] Aborting restart because one or more files could not be replaced."));
        // No client start follows on this path, so the lock has to be released here.
        TESK::clearUpdateLock();
        return;
    }
    const QString appDir = TESK::applicationDir();
    // The destination is itself the program directory, so no "/bin" is added as in
    // installFullBundle.
    const QString startFile = destination + QStringLiteral("/TESK5");
    const bool started = startClient(startFile, QStringLiteral("%1/../lib:%1").arg(appDir));
    logMessage(QStringLiteral("[DEBUG] Restart Linux TESK5: %1 (ok=%2)").arg(startFile).arg(started ? 1 : 0));
    logMessage(QStringLiteral("[DEBUG] Start TESK5 again with path: %1").arg(startFile));
    if (started)
        setStatus(QStringLiteral("Update completed successfully."));
    else
        setErrorStatus(QStringLiteral("Update completed, but TESK5 restart failed."));
    setProgress(100);
    enableClose();
}
