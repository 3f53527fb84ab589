/*
 * Finds the manifest of the offered update and decides from it whether a package is downloaded and
 * which one. start() tries its sources in turn: the file handed over, two names through
 * ScpConnector, then the web server; whichever succeeds leads to checkXmlFile(). That method
 * compares tesk.xml in the template directory with the installed versions.xml, sets
 * manifestVersion, packageChecksum and fullBundle, and calls loadBinarie(). Falling back to the
 * web also sets useWebServer, so the package then comes from there too. On a second pass the
 * failures of the web manifest and of the comparison go to failWebDownload() instead of the status
 * line.
 */
#include "TESKUpdate.h"
#include "UpdaterLogging.h"

#include "DownloadGuard.h"
#include "DownloadServer.h"
#include "ScpConnector.h"
#include "ThreadWait.h"
#include "UpdateManifest.h"
#include "WorkingDirectory.h"

#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>

namespace {
const QString fallbackManifest = QStringLiteral("tesk5update.xml");
}

void TESKUpdate::start()
{
    setStatus(tr("Downloading from local mirror..."));
    const QString target = TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
    if (!givenManifest.isEmpty()) {
        const QFileInfo given(givenManifest);
        // An empty file counts as missing, so a fetch that left zero bytes behind falls through to
        // the download.
        bool usable = given.isFile() && given.size() > 0;
        // The given file may already be the target. Without the comparison of absolute paths the
        // removal below would delete the very manifest that is to be used.
        if (usable && given.absoluteFilePath() != QFileInfo(target).absoluteFilePath()) {
            // QFile::copy() does not overwrite an existing file, so an earlier manifest has to go
            // first.
            QFile::remove(target);
            usable = QFile::copy(givenManifest, target);
        }
        if (usable) {
            logMessage(QStringLiteral("[DEBUG] Using %1 fetched by TESK5").arg(givenManifest));
            checkXmlFile();
            return;
        }
        logMessage(QStringLiteral("[WARN] %1 not usable, downloading it").arg(givenManifest));
    }

    const QString primary = TESK::platformUpdateFile();
    // The fetch serves events while it waits, so the window can be deleted meanwhile. After each
    // fetch self is tested before any member is touched.
    QPointer<TESKUpdate> self(this);
    int failed = fetchManifestBySftp(primary);
    if (!self)
        return;
    logMessage(QStringLiteral("Rueckgabewert bei %1 vom Server holen: %2").arg(primary).arg(failed));
    if (failed == 0) {
        checkXmlFile();
        return;
    }
    failed = fetchManifestBySftp(fallbackManifest);
    if (!self)
        return;
    logMessage(QStringLiteral("Fallback tesk5update.xml: %1").arg(failed));
    if (failed == 0) {
        checkXmlFile();
        return;
    }
    // Set before the web fetch starts, because loadBinarie() chooses the package's source by it
    // once the manifest has arrived.
    useWebServer = true;
    loadXmlFileFromWeb();
}

// Waits for the fetch and folds every exit code other than 0 into 1. After the wait it uses just
// the local fetcher and no member, since this object may be gone by then.
int TESKUpdate::fetchManifestBySftp(const QString &fileName)
{
    ScpConnector fetcher(loginUser, loginPassword, loginServer, fileName);
    runServingEvents(fetcher);
    return fetcher.exitCode() == 0 ? 0 : 1;
}

// Returns as soon as the request is sent; loadServerXmlFinished() continues when the reply is
// there. Just the platform's own file name is asked for here, not the fallback name.
void TESKUpdate::loadXmlFileFromWeb()
{
    const QString name = TESK::platformUpdateFile();
    logMessage(QStringLiteral("[DEBUG] Hole %1 vom Server").arg(name));
    setStatus(tr("Downloading from remote mirror..."));
    QString refusal;
    const QUrl url = DownloadServer::fileUrl(name, &refusal);
    if (!url.isValid()) {
        // Only https (or a loopback mirror) may bring a manifest: this counts as no connection.
        webManifestFailed(refusal);
        return;
    }
    // One manager serves one request. It deletes itself after the reply, deferred because the
    // lambda runs inside its own signal, and goes with the window if no reply comes.
    auto *manager = new QNetworkAccessManager(this);
    connect(manager, &QNetworkAccessManager::finished, this, [this, manager](QNetworkReply *reply) {
        loadServerXmlFinished(reply);
        manager->deleteLater();
    });
    // Bounded and kept on https (or loopback) through every redirect.
    QNetworkRequest request(url);
    DownloadGuard::prepare(request);
    DownloadGuard::watch(manager->get(request), UpdateManifest::maxBytes);
}

void TESKUpdate::webManifestFailed(const QString &errorText)
{
    logMessage(QStringLiteral("[DEBUG] XML konnte nicht vom Server geholt werden"));
    if (isSecondPass()) {
        failWebDownload(QStringLiteral("web manifest: %1").arg(errorText));
        return;
    }
    setProgress(100);
    setErrorStatus(tr("Could not connect to the Update Server. Please check your Network connection."));
}

void TESKUpdate::loadServerXmlFinished(QNetworkReply *reply)
{
    // Deferred deletion keeps the reply readable until this method has returned to the event loop.
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // A transfer stopped by DownloadGuard also ends as a network error. Its own reason, where
        // there is one, says more than errorString() and is passed on instead.
        const QString refusal = DownloadGuard::refusal(reply);
        if (!refusal.isEmpty())
            logMessage(QStringLiteral("[ERROR] Web manifest refused: %1").arg(refusal));
        webManifestFailed(refusal.isEmpty() ? reply->errorString() : refusal);
        return;
    }
    logMessage(QStringLiteral("[DEBUG] Datei erfolgreich geholt."));
    setStatus(tr("Xml file successfully loaded."));
    const QString target = TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
    const QByteArray body = reply->readAll();
    // QSaveFile replaces the target at commit(). After a failed or short write an earlier tesk.xml
    // therefore stays as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        logMessage(QStringLiteral("[ERROR] %1 nicht schreibbar: %2").arg(target, file.errorString()));
        setProgress(100);
        setErrorStatus(tr("Could not save the update information."));
        return;
    }
    checkXmlFile();
}

// An empty table can mean that the file did not open or that it held nothing usable. Only the
// first case sets the error status here, so callers have to handle the second.
QHash<QString, QString> TESKUpdate::parseXmlFile(QString path)
{
    const UpdateManifest::Reading reading = UpdateManifest::read(path);
    if (!reading.opened) {
        setErrorStatus(QStringLiteral("Cannot open file: %1").arg(path));
        setProgress(100);
        return {};
    }
    if (!reading.parsed)
        logMessage(QStringLiteral("[ERROR] %1 refused: %2").arg(path, reading.parseError));
    for (const UpdateManifest::Entry &entry : reading.entries)
        qCDebug(lcUpdater).noquote() << QStringLiteral("key: ") + UpdateManifest::shown(entry.key)
                                            + QStringLiteral(" - value: ") + UpdateManifest::shown(entry.value);
    return reading.table;
}

void TESKUpdate::checkXmlFile()
{
    const QString offeredPath = TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
    const QHash<QString, QString> offered = parseXmlFile(offeredPath);
    const QHash<QString, QString> installed = parseXmlFile(TESK::applicationDir() + QStringLiteral("/versions.xml"));
    if (offered.isEmpty()) {
        if (isSecondPass()) {
            failWebDownload(QStringLiteral("web manifest unusable"));
        } else if (QFileInfo::exists(offeredPath)) {
            // A manifest that was read and refused (broken, too large, nothing usable in it)
            // ends the run visibly; a missing one already shows "Cannot open file".
            setProgress(100);
            setErrorStatus(tr("The update information is unusable."));
        }
        return;
    }

    manifestVersion = offered.value(QStringLiteral("TESK_VERSION"));
    // A version that is already set stays, so a manifest read later cannot change which version
    // this run is aiming for.
    if (targetVersion.isEmpty())
        targetVersion = manifestVersion;
    packageChecksum = offered.value(QStringLiteral("DMG_CHECKSUM")).trimmed().toLower();

    // Without a readable versions.xml there is nothing to compare, so the update package is loaded
    // whatever the offered checksum is.
    if (installed.isEmpty()) {
        logMessage(QStringLiteral("[DEBUG] No versions.xml found, proceeding with update"));
        fullBundle = false;
        loadBinarie();
        return;
    }

    const QString checksum = QStringLiteral("TESK_CHECKSUM");
    if (offered.value(checksum) == installed.value(checksum)) {
        // In the second pass a package is still wanted, so an equal checksum means the web cannot
        // deliver it and counts as a failure.
        if (isSecondPass()) {
            failWebDownload(QStringLiteral("web offers the installed version, not %1").arg(targetVersion));
            return;
        }
        logMessage(QStringLiteral("[DEBUG] Der Client ist aktuell."));
        setStatus(tr("The Client is up to date."));
        setProgress(100);
        return;
    }

    const QString offeredQt = offered.value(QStringLiteral("QT_VERSION"));
    const QString installedQt = installed.value(QStringLiteral("QT_VERSION"));
    // Offered 6.8.1 against installed 6.5.3 needs the full bundle, and so does an installed table
    // without QT_VERSION. An offer that names no Qt version stays with the small package.
    fullBundle = !offeredQt.isEmpty() && offeredQt != installedQt;
    if (fullBundle)
        logMessage(QStringLiteral("[DEBUG] Qt version mismatch: client=%1 server=%2 \u2014 full bundle update required")
                       .arg(UpdateManifest::shown(installedQt), UpdateManifest::shown(offeredQt)));

    logMessage(QStringLiteral("[DEBUG] Lade Paket herunter."));
    setStatus(manifestVersion.isEmpty() ? tr("Attempt to download the Package...")
                                        : tr("Attempt to download version %1...").arg(manifestVersion));
    loadBinarie();
}

// Depends on fullBundle, so the answer holds once checkXmlFile() has compared the Qt versions.
QString TESKUpdate::findPackage() const
{
    return fullBundle ? QStringLiteral("TESK5-Linux-standalone.tar.gz") : QStringLiteral("TESK5UpdateLin.zip");
}

void TESKUpdate::loadBinarie()
{
    if (useWebServer)
        loadBinaryFromWebserver();
    else
        loadBinaryFromLocalserver();
}
