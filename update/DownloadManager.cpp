/*
 * Looks for a newer client at login, hands the installation to a separate updater and queues
 * diagnostic files for upload. searchForUpdate() gets a manifest from the login session, SFTP or
 * HTTP; readVersionXml() lets checkClientVersion() compare it with the installed versions.xml and
 * then installs, asks or ends the check. openPatcher() starts the updater and, on success, ends
 * this process. The other outcomes go through finishCheck(false), so login continues with the
 * current version. The object can be deleted during a fetch or a signal, hence the QPointer tests
 * before members are used again.
 */
#include "DownloadManager.h"

#include "DetachedStart.h"
#include "DiagnosticUploadWorker.h"
#include "DownloadGuard.h"
#include "DownloadServer.h"
#include "Incidents.h"
#include "ScpConnector.h"
#include "SecretText.h"
#include "Settings.h"
#include "SftpUploader.h"
#include "ThreadWait.h"
#include "UpdateCheckHost.h"
#include "UpdateLogging.h"
#include "UpdateManifest.h"
#include "UpdateMarkers.h"
#include "WorkingDirectory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Tried when the platform's own manifest can't be fetched. The name is also spelled out in log
// texts of searchForUpdate(), which have to change with it.
const QString fallbackManifest = QStringLiteral("tesk5update.xml");

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Whole MiB, rounded down: 5000000 bytes give 4. For a path without a valid volume Qt reports -1
// byte, which the integer division turns into 0.
qint64 freeMiB(const QString &path)
{
    return QStorageInfo(path).bytesAvailable() / 1048576;
}

QString runningVersion()
{
    return TESK::clientVersion();
}

// Describes the installation directory for the incident about a missing patcher. The file count
// includes hidden files but not those in subdirectories.
QString installationReport()
{
    const QString dir = TESK::applicationDir();
    return QStringLiteral("installdir : %1\ndirexists  : %2\nfiles      : %3\nfreemb     : %4\nos         : %5\n")
        .arg(dir, yesNo(QFileInfo(dir).isDir()))
        .arg(QDir(dir).entryList(QDir::Files | QDir::Hidden).size())
        .arg(freeMiB(dir))
        .arg(QSysInfo::prettyProductName());
}

// Facts for the incident about a patcher that exists but did not start. Whether the directory is
// writable is tried out with a real file, which also shows a read-only mount.
QString startReport(const QString &patcher)
{
    const QString dir = TESK::applicationDir();
    QFile probe(dir + QStringLiteral("/.upd_wtest"));
    const bool writable = probe.open(QIODevice::WriteOnly);
    if (writable) {
        probe.close();
        probe.remove();
    }
    return QStringLiteral("pexists : %1\n").arg(yesNo(QFileInfo::exists(patcher)))
           + QStringLiteral("psize   : %1\n").arg(QFileInfo(patcher).size())
           + QStringLiteral("dirwrite: %1\n").arg(yesNo(writable))
           + QStringLiteral("freemb  : %1\n").arg(freeMiB(dir))
           + QStringLiteral("os      : %1 | kernel %2 | %3\n")
                 .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}

} // namespace

DownloadManager::DownloadManager(bool interactive, QObject *parent)
    : QObject(parent)
    , interactive(interactive)
{
    bool isNumber = false;
    const int ask = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("updateWithoutAsk")).toInt(&isNumber);
    // Only the stored number 2 turns automatic installation off. A missing value, text that is no
    // number, or a 1 leaves it on.
    autoInstall = !(isNumber && ask == 2);
    // Where the updater installs.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("teskInstallDir"), TESK::applicationDir());
}

// Defined here, where UpdateCheckHost is a complete type, as the unique_ptr needs that to delete
// it.
DownloadManager::~DownloadManager() = default;

// Takes ownership and destroys a previous host. With a null host there is no login, status texts
// and messages are dropped, and askUser() acts as if the user had declined.
void DownloadManager::setHost(std::unique_ptr<UpdateCheckHost> newHost)
{
    host = std::move(newHost);
}

// To be asked before server, user or password are read from the host, since the host pointer
// itself may be null.
bool DownloadManager::hasLogin() const
{
    return host && host->hasLogin();
}

void DownloadManager::setSplashStatus(const QString &text)
{
    if (host)
        host->showStatus(text);
}

void DownloadManager::updateLog(const char *text)
{
    updateLog(QString::fromUtf8(text));
}

// Each text is flushed at once: openPatcher() leaves through _Exit(), which flushes nothing. After
// uploadLogToServer() has closed the log, texts go to standard error only.
void DownloadManager::updateLog(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    if (logFile && logFile->isOpen()) {
        logFile->write(bytes);
        logFile->flush();
    }
}

// Writes the time since the start of the check and since the previous call: after 120 ms and then
// 150 ms the second line says total=150ms delta=30ms. Silent until searchForUpdate() has started
// the timer.
void DownloadManager::logTiming(const QString &label)
{
    if (!checkTimer.isValid())
        return;
    const qint64 now = checkTimer.elapsed();
    updateLog(QStringLiteral("[UPDATE][TIME] %1 total=%2ms delta=%3ms\n").arg(label).arg(now).arg(now - lastElapsedMs));
    lastElapsedMs = now;
}

void DownloadManager::finishCheck(bool updateAvailable)
{
    if (finished)
        return;
    // Set before the signal, so a slot that leads back here can't report a second result.
    finished = true;
    emit checkFinished(updateAvailable);
}

// Tries the sources in turn and stops at the first that delivers. With HTTP it returns before the
// result is known: the reply is handled later from the event loop, and the outcome arrives through
// checkFinished. A successful hand-over to the updater doesn't return here at all.
void DownloadManager::searchForUpdate()
{
    logPath = TESK::getTemplateDir() + QStringLiteral("/update.log");
    // The updater appends its "[VERIFY]" lines to this log; the fresh log takes them over, so
    // the upload at the end of this check sends them.
    QByteArray carried;
    {
        // Has to be read before the log is opened again below, because that truncates it. The
        // inner scope closes this handle first.
        QFile old(logPath);
        if (old.open(QIODevice::ReadOnly)) {
            while (!old.atEnd()) {
                const QByteArray line = old.readLine();
                // An unfinished last line gets its line end here, or the first new entry would be
                // glued to it.
                if (line.contains("[VERIFY]"))
                    carried += line.endsWith('\n') ? line : line + '\n';
            }
        }
    }
    logFile = std::make_unique<QFile>(logPath);
    if (logFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        logFile->write(carried);
        logFile->flush();
    }
    checkTimer.start();
    lastElapsedMs = 0;

    updateLog("[UPDATE] searchForUpdate() ENTERED\n");
    logTiming(QStringLiteral("searchForUpdate.enter"));
    updateLog(QStringLiteral("[UPDATE] TESK5 version: %1\n").arg(runningVersion()));
    updateLog(QStringLiteral("[UPDATE] App dir: %1\n").arg(TESK::applicationDir()));
    updateLog(QStringLiteral("[UPDATE] Writable temp dir: %1\n").arg(TESK::getTemplateDir()));

    const QString lastRun = TESK::readSettingsFromLocalIni(QString(), QStringLiteral("lastRunVersion"));
    // A stored version that differs from the running one means the program was replaced since the
    // last run, for example 5.1 stored and 5.2 running. An empty value or "-1" is not taken as a
    // version to compare.
    if (!lastRun.isEmpty() && lastRun != QLatin1String("-1") && lastRun != runningVersion()) {
        setSplashStatus(QStringLiteral("TESK5 updated to version %1").arg(runningVersion()));
        TESK::writeIncident(QStringLiteral("updateok"), QStringLiteral("TESK5 UPDATE SUCCEEDED\nfrom   : ") + lastRun
                                                            + QStringLiteral("\nto     : ") + runningVersion()
                                                            + QStringLiteral("\n"));
        UpdateMarkers::remove(UpdateMarkers::failedVersion);
    }
    // Must follow the comparison above; it also makes the success report appear once per change,
    // not at every start.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("lastRunVersion"), runningVersion());

    // Without a login none of the sources is tried, not even HTTP, and no log is uploaded. The
    // result is reported before this returns.
    if (!hasLogin()) {
        updateLog("[UPDATE] ERROR: LoginForm is NULL \u2014 cannot get server credentials\n");
        logFile.reset();
        finishCheck(false);
        return;
    }
    logTiming(QStringLiteral("loginForm.available"));
    logTiming(QStringLiteral("incidentUploads.asyncQueue"));

    // Turns null when this object is deleted. Members may only be touched again after it was
    // tested.
    QPointer<DownloadManager> self(this);
    if (!prefetchedSource.isEmpty()) {
        updateLog(QStringLiteral("[UPDATE] Using tesk.xml fetched over the login session (%1)\n").arg(prefetchedSource));
        updateSource = prefetchedSource;
        readVersionXml();
    } else {
        const QString primary = TESK::platformUpdateFile();
        const QString server = host->server();
        updateLog(QStringLiteral("[UPDATE] Downloading %1 from server %2 (user=%3)\n")
                      .arg(primary, server, host->user()));
        // Set before the fetch so that a failure can name its source. The "sftp:" prefix also
        // matters later: openPatcher() passes the manifest file to the updater only when it finds
        // it.
        updateSource = QStringLiteral("sftp:%1:%2").arg(server, primary);
        int exit = fetchBySftp(primary, QStringLiteral("scp.primary"));
        if (!self)
            return;
        if (exit == 0) {
            updateLog(QStringLiteral("[UPDATE] SCP download OK: %1\n").arg(primary));
            readVersionXml();
        } else {
            updateLog(QStringLiteral("[UPDATE] SCP download FAILED (exit=%1) for %2, trying tesk5update.xml\n")
                          .arg(exit)
                          .arg(primary));
            exit = fetchBySftp(fallbackManifest, QStringLiteral("scp.fallback"));
            if (!self)
                return;
            if (exit == 0) {
                updateLog("[UPDATE] SCP fallback OK: tesk5update.xml\n");
                updateSource = QStringLiteral("sftp:%1:%2").arg(server, fallbackManifest);
                readVersionXml();
            } else {
                updateLog(QStringLiteral("[UPDATE] SCP fallback FAILED (exit=%1), trying HTTP from %2\n")
                              .arg(exit)
                              .arg(DownloadServer::host()));
                QString refusal;
                const QUrl url = DownloadServer::fileUrl(primary, &refusal);
                // When the address was refused, it is put together by hand, so that the incident
                // still names what was tried.
                updateSource = QStringLiteral("http:%1")
                                   .arg(url.isValid() ? url.toString()
                                                      : DownloadServer::baseUrl() + QStringLiteral("/downloads/") + primary);
                updateLog(QStringLiteral("[UPDATE] HTTP fallback URL: %1\n").arg(url.toString()));
                logTiming(QStringLiteral("http.fallback.start"));
                if (!url.isValid()) {
                    // Only https (or a loopback mirror) may bring a manifest: this counts as an
                    // unreachable server.
                    manifestDownloadFailed(refusal, QNetworkReply::ProtocolUnknownError, QString());
                } else {
                    // Created once and reused. Connecting finished a second time would run
                    // readVersionXml() twice for one reply.
                    if (!network) {
                        network = new QNetworkAccessManager(this);
                        connect(network, &QNetworkAccessManager::finished, this,
                                [this](QNetworkReply *reply) { readVersionXml(reply); });
                    }
                    // Bounded and kept on https (or loopback) through every redirect.
                    QNetworkRequest request(url);
                    DownloadGuard::prepare(request);
                    QNetworkReply *reply = network->get(request);
                    DownloadGuard::watch(reply, UpdateManifest::maxBytes);
                    // As a child of the reply the timer is destroyed with it, so the captured
                    // pointer can't outlive its object.
                    auto *timer = new QTimer(reply);
                    timer->setSingleShot(true);
                    connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
                    connect(timer, &QTimer::timeout, this, [this, reply] {
                        if (reply->isFinished())
                            return;
                        updateLog(QStringLiteral("[UPDATE] HTTP manifest download timed out after %1 seconds "
                                                 "\u2014 continuing login\n")
                                      .arg(httpTimeoutMs / 1000));
                        // Aborting makes the reply emit finished, which leads to
                        // readVersionXml(reply) and from there to manifestDownloadFailed(). Ending
                        // the check here as well is therefore not needed.
                        reply->abort();
                    });
                    timer->start(httpTimeoutMs);
                }
            }
        }
    }
    // The steps above may have emitted checkFinished, and a slot may have deleted this object.
    if (!self)
        return;
    logTiming(QStringLiteral("searchForUpdate.beforeUploadLog"));
    uploadLogToServer();
}

// Fetches one file with the login's credentials while events keep being served. Returns 0 on
// success and otherwise the fetcher's exit code, or -1 when this object was deleted meanwhile; the
// caller must then test its own QPointer before it goes on.
int DownloadManager::fetchBySftp(const QString &fileName, const QString &timingLabel)
{
    const bool login = hasLogin();
    const QString user = login ? host->user() : QString();
    QString password = login ? host->password() : QString();
    const QString server = login ? host->server() : QString();
    logTiming(QStringLiteral("%1.start file=%2").arg(timingLabel, fileName));

    QPointer<DownloadManager> self(this);
    ScpConnector fetcher(user, password, server, fileName);
    // Wiped before the wait, so the local copy doesn't last as long as the transfer.
    SecretText::wipe(password);
    runServingEvents(fetcher);
    if (!self)
        return -1;
    const int exit = fetcher.exitCode();
    if (exit != 0)
        qCInfo(lcUpdate).noquote() << "SFTP fetch of" << fileName << "failed:" << fetcher.errorText();
    logTiming(QStringLiteral("%1.finished exit=%2").arg(timingLabel).arg(exit));
    return exit;
}

// The end of the chain, reached when HTTP has failed too. It always writes an incident, but shows
// a message only in a check the user started. The HTTP status is empty when there was no response.
void DownloadManager::manifestDownloadFailed(const QString &errorText, int errorCode, const QString &httpStatus)
{
    updateLog(QStringLiteral("[UPDATE] HTTP download failed: %1\n").arg(errorText));
    const QString networkReport = QStringLiteral("neterrn : %1\nhttpstat: %2\nos      : %3\nfreemb  : %4\n")
                                      .arg(errorCode)
                                      .arg(httpStatus, QSysInfo::prettyProductName())
                                      .arg(freeMiB(TESK::applicationDir()));
    TESK::writeIncident(QStringLiteral("updatefail"),
                        QStringLiteral("TESK5 UPDATE FAILURE\nstage  : download\nreason : all sources failed "
                                       "(SCP + fallback + HTTP)\nneterr : ")
                            + errorText + QStringLiteral("\nsource : ") + updateSource + QStringLiteral("\nclient : ")
                            + runningVersion() + QStringLiteral("\n") + networkReport);
    if (interactive)
        showMessage(QStringLiteral("Could not connect to the update server.\n Please check your network connection"),
                    QStringLiteral("stop"));
    finishCheck(false);
}

// Without a reply, tesk.xml is expected to lie in the template directory already, from SFTP or the
// login session. With one, the body is first saved under that same name, so both ways continue
// with the same file.
void DownloadManager::readVersionXml(QNetworkReply *reply)
{
    updateLog("[UPDATE] readVersionXml() ENTERED\n");
    logTiming(QStringLiteral("readVersionXml.enter"));
    if (reply) {
        // Runs inside the reply's own finished signal, so deleting it directly would pull the
        // object from under its caller.
        reply->deleteLater();
        updateLog(QStringLiteral("[UPDATE] Reply source: %1\n")
                      .arg(updateSource.isEmpty() ? QStringLiteral("unknown") : updateSource));
        if (reply->error() != QNetworkReply::NoError) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QString refusal = DownloadGuard::refusal(reply);
            // The guard's own reason is preferred, since Qt's text for a stopped transfer would
            // only speak of a cancelled operation.
            manifestDownloadFailed(refusal.isEmpty() ? reply->errorString() : refusal, int(reply->error()),
                                   status.isValid() ? QString::number(status.toInt()) : QString());
            return;
        }
        const QString target = TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
        const QByteArray body = reply->readAll();
        // A manifest is replaced whole or not at all.
        QSaveFile file(target);
        // A failed write gives -1 and a short one a smaller number, so one comparison catches
        // both. Without commit() the previous tesk.xml stays in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
            updateLog(QStringLiteral("[UPDATE] Cannot write %1: %2\n").arg(target, file.errorString()));
            finishCheck(false);
            return;
        }
        updateLog(QStringLiteral("[UPDATE] Saved %1 bytes to %2\n").arg(body.size()).arg(target));
        logTiming(QStringLiteral("readVersionXml.saved bytes=%1").arg(body.size()));
    }

    if (!checkClientVersion()) {
        updateLog("[UPDATE] checkClientVersion() returned FALSE \u2014 no update needed\n");
        logTiming(QStringLiteral("readVersionXml.noUpdate"));
        finishCheck(false);
        return;
    }
    updateLog("[UPDATE] checkClientVersion() returned TRUE \u2014 update available!\n");
    // Tested before the user's setting, so a required update installs even for users who chose to
    // be asked. checkClientVersion() has just set the flag, except when no installed manifest was
    // found: then it keeps its earlier value.
    if (updateRequired) {
        updateLog("[UPDATE] Server marked update as required\n");
        install();
    } else if (autoInstall) {
        updateLog("[UPDATE] Auto-installing available update without prompt\n");
        install();
    } else {
        updateLog("[UPDATE] Auto-update disabled by user setting \u2014 asking before installing\n");
        askUser();
    }
}

void DownloadManager::install()
{
    setSplashStatus(QStringLiteral("TESK5 update available \u2014 installing now..."));
    logTiming(QStringLiteral("readVersionXml.beforeOpenPatcher"));
    openPatcher();
}

void DownloadManager::askUser()
{
    logTiming(QStringLiteral("readVersionXml.askUser"));
    setSplashStatus(QStringLiteral("TESK5 update available"));
    // Nobody to ask: the current version stays, as when the user declines.
    if (!host) {
        finishCheck(false);
        return;
    }
    // The check stays open until one of the two callbacks runs: accepting leads to openPatcher(),
    // declining to finishCheck(false). Dropping both would leave the listener without a result.
    host->askToInstall(
        this,
        [this] {
            updateLog("[UPDATE] User accepted the update\n");
            install();
        },
        [this] {
            updateLog("[UPDATE] User declined the update \u2014 continuing with the current version\n");
            finishCheck(false);
        });
}

void DownloadManager::showMessage(const QString &text, const QString &picture)
{
    if (host)
        host->showMessage(text, picture);
}

// Returns the manifest's table, or an empty one when the file can't be opened, isn't valid XML or
// lacks the platform section. Callers can't tell these apart; only the log does.
// checkClientVersion() reads an empty table as "no update" for the server's file but as "update"
// for the installed one.
QHash<QString, QString> DownloadManager::parseXmlFile(QString path)
{
    updateLog(QStringLiteral("[UPDATE] parseXmlFile: opening %1\n").arg(path));
    const UpdateManifest::Reading reading = UpdateManifest::read(path);
    if (!reading.opened) {
        updateLog(QStringLiteral("[UPDATE] parseXmlFile: CANNOT OPEN %1\n").arg(path));
        if (interactive)
            showMessage(QStringLiteral("Cannot open file: %1").arg(path), QStringLiteral("information"));
        return {};
    }
    if (!reading.parsed) {
        updateLog(QStringLiteral("[UPDATE] parseXmlFile: XML parse error in %1 at %2:%3: %4\n")
                      .arg(path)
                      .arg(reading.errorLine)
                      .arg(reading.errorColumn)
                      .arg(reading.parseError));
        return {};
    }
    updateLog(QStringLiteral("[UPDATE] parseXmlFile: root element=%1\n").arg(reading.rootTag));
    switch (reading.form) {
    case UpdateManifest::Form::Flat:
        updateLog("[UPDATE] parseXmlFile: using NEW flat format\n");
        for (const UpdateManifest::Entry &entry : reading.entries)
            updateLog(QStringLiteral("[UPDATE] parseXml: %1 = %2\n")
                          .arg(UpdateManifest::shown(entry.key), UpdateManifest::shown(entry.value)));
        break;
    case UpdateManifest::Form::PlatformSection:
        updateLog("[UPDATE] parseXmlFile: using OLD platform-section format\n");
        // The entries of the old format go to the debug category, not to the update log as those
        // of the flat format do.
        for (const UpdateManifest::Entry &entry : reading.entries)
            qCDebug(lcUpdate).noquote() << QStringLiteral("key: ") + UpdateManifest::shown(entry.key)
                                      + QStringLiteral(" - value: ") + UpdateManifest::shown(entry.value);
        break;
    case UpdateManifest::Form::None:
        updateLog("[UPDATE] parseXmlFile: using OLD platform-section format\n");
        updateLog(QStringLiteral("[UPDATE] parseXmlFile: missing platform section in %1\n").arg(path));
        return {};
    }
    return reading.table;
}

// Decides whether the offered manifest calls for an installation. Besides the answer it leaves
// updateRequired for readVersionXml(), offeredVersion for recordFailedVersion() and
// startedIncidentText for openPatcher().
bool DownloadManager::checkClientVersion()
{
    const QString offeredPath = TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
    const QString installedPath = TESK::applicationDir() + QStringLiteral("/versions.xml");
    const QString source = updateSource.isEmpty() ? QStringLiteral("unknown") : updateSource;
    logTiming(QStringLiteral("checkClientVersion.enter"));
    updateLog(QStringLiteral("[UPDATE] Server XML: %1\n").arg(offeredPath));
    updateLog(QStringLiteral("[UPDATE] Client XML: %1\n").arg(installedPath));
    updateLog(QStringLiteral("[UPDATE] Update source: %1\n").arg(source));
    updateLog(QStringLiteral("[UPDATE] Server XML exists: %1\n").arg(yesNo(QFileInfo::exists(offeredPath))));
    updateLog(QStringLiteral("[UPDATE] Client XML exists: %1\n").arg(yesNo(QFileInfo::exists(installedPath))));

    const QHash<QString, QString> offered = parseXmlFile(offeredPath);
    const QHash<QString, QString> installed = parseXmlFile(installedPath);
    logTiming(QStringLiteral("checkClientVersion.afterParse"));
    updateLog(QStringLiteral("[UPDATE] Server vars count: %1\n").arg(offered.size()));
    updateLog(QStringLiteral("[UPDATE] Client vars count: %1\n").arg(installed.size()));

    // Comes before the test of the installed table: if both are empty, there is nothing to install
    // and the answer must be no.
    if (offered.isEmpty()) {
        updateLog("[UPDATE] No server XML data \u2014 skipping update\n");
        return false;
    }
    // Leaves before offeredVersion and the incident text are set and before the skip marker is
    // read. On this way a missing installed manifest alone is reason enough to install.
    if (installed.isEmpty()) {
        updateLog("[UPDATE] No client versions.xml \u2014 offering update\n");
        return true;
    }

    const QString version = QStringLiteral("TESK_VERSION");
    const QString date = QStringLiteral("TESK_RELEASE_DATE");
    const QString checksum = QStringLiteral("TESK_CHECKSUM");
    const auto shown = [](const QHash<QString, QString> &table, const QString &key) {
        return UpdateManifest::shown(table.value(key));
    };
    updateLog(QStringLiteral("[UPDATE] Server: version=%1 date=%2 checksum=%3\n")
                  .arg(shown(offered, version), shown(offered, date), shown(offered, checksum)));
    updateLog(QStringLiteral("[UPDATE] Client: version=%1 date=%2 checksum=%3\n")
                  .arg(shown(installed, version), shown(installed, date), shown(installed, checksum)));

    bool isNumber = false;
    const int required = offered.value(QStringLiteral("UPDATE_REQUIRED")).toInt(&isNumber, 10);
    // Any number except 0 counts, so "1" and "2" both require the update. A missing entry or a
    // word such as "yes" fails to convert and doesn't.
    updateRequired = isNumber && required != 0;
    // Keeps the release date of the installed version, not the time of this check.
    TESK::saveSettingsToIni(QString(), QStringLiteral("lastTESKUpdate"), installed.value(date));

    // Compared as numbers part by part, so 5.10 is newer than 5.9, which a text comparison would
    // get wrong.
    const QVersionNumber offeredNumber = UpdateManifest::version(offered.value(version));
    const QVersionNumber installedNumber = UpdateManifest::version(installed.value(version));
    updateLog(QStringLiteral("[UPDATE] Server version parsed: %1  Client version parsed: %2\n")
                  .arg(UpdateManifest::shown(offeredNumber.toString()), UpdateManifest::shown(installedNumber.toString())));

    const int order = QVersionNumber::compare(offeredNumber, installedNumber);
    if (order < 0) {
        updateLog("[UPDATE] SKIP: server version older than client\n");
        if (interactive)
            showMessage(QStringLiteral("The client is up to date!"), QStringLiteral("information"));
        return false;
    }
    // An equal version is skipped only if the checksums match too. 5.2 offered over 5.2 with
    // another checksum goes on as an update; a higher version does so whatever the checksums say.
    if (order == 0 && UpdateManifest::sameChecksum(offered.value(checksum), installed.value(checksum))) {
        updateLog("[UPDATE] SKIP: same version and checksums match\n");
        if (interactive)
            showMessage(QStringLiteral("The client is up to date!"), QStringLiteral("information"));
        return false;
    }

    offeredVersion = offeredNumber.toString();
    // The marker names a version whose installation failed. With 5.3 marked and 5.3 offered, an
    // automatic check stops here, while one started by the user tries again. With 5.4 offered the
    // marker is out of date and is removed.
    const QString marker = UpdateMarkers::read(UpdateMarkers::skipVersion);
    if (!marker.isEmpty()) {
        if (UpdateMarkers::names(UpdateMarkers::skipVersion, offeredVersion)) {
            if (!interactive) {
                updateLog(QStringLiteral("[UPDATE] SKIP: version %1 previously failed to install; not retrying "
                                         "(user keeps working)\n")
                              .arg(UpdateManifest::shown(offeredVersion)));
                return false;
            }
            updateLog(QStringLiteral("[UPDATE] version %1 previously failed; manual check -> trying again\n")
                          .arg(UpdateManifest::shown(offeredVersion)));
        } else {
            UpdateMarkers::remove(UpdateMarkers::skipVersion);
            updateLog(QStringLiteral("[UPDATE] cleared stale skip marker (%1); server now offers %2\n")
                          .arg(UpdateManifest::shown(marker), UpdateManifest::shown(offeredVersion)));
        }
    }

    updateLog(QStringLiteral("[UPDATE] Update available: %1 -> %2\n")
                  .arg(UpdateManifest::shown(installedNumber.toString()), UpdateManifest::shown(offeredVersion)));
    logTiming(QStringLiteral("checkClientVersion.updateAvailable"));
    // Only prepared here. openPatcher() writes it, so an update the user declines leaves no
    // "started" incident.
    startedIncidentText = QStringLiteral("TESK5 UPDATE STARTED\nfrom   : ") + installedNumber.toString()
                          + QStringLiteral("\nto     : ") + offeredVersion + QStringLiteral("\n");
    return true;
}

// Writes the marker that checkClientVersion() reads, so later automatic checks pass over this
// version. Without a known offered version nothing is written.
void DownloadManager::recordFailedVersion()
{
    if (offeredVersion.isEmpty())
        return;
    if (UpdateMarkers::write(UpdateMarkers::skipVersion, offeredVersion))
        updateLog(QStringLiteral("[UPDATE] recorded failed version %1 (won't retry until a newer version is offered)\n")
                      .arg(UpdateManifest::shown(offeredVersion)));
}

// Hands the installation to the updater program. Either the updater starts and this process ends
// at the bottom, or the method reports false and returns, so the user keeps working. A missing
// patcher and a failed start also record the version as failed; a vanished login doesn't, as that
// says nothing about the version.
void DownloadManager::openPatcher()
{
    if (!startedIncidentText.isEmpty()) {
        TESK::writeIncident(QStringLiteral("updatestarted"), startedIncidentText);
        startedIncidentText.clear();
    }

    const QString appDir = TESK::applicationDir();
    // The patcher directory comes first, then the application directory. If neither has the
    // program, the second path is the one named in the log and the incident.
    QString patcher = appDir + QStringLiteral("/patcher/update");
    if (!QFileInfo::exists(patcher))
        patcher = appDir + QStringLiteral("/update");
    const QString source = updateSource.isEmpty() ? QStringLiteral("unknown") : updateSource;

    if (!QFileInfo::exists(patcher)) {
        updateLog(QStringLiteral("[UPDATE] Patcher not found: %1\n").arg(patcher));
        setSplashStatus(QStringLiteral("Update failed: patcher program not found"));
        TESK::writeIncident(QStringLiteral("updatefail"),
                            QStringLiteral("TESK5 UPDATE FAILURE\nstage  : openPatcher\nreason : patcher binary not "
                                           "found\npatcher: ")
                                + patcher + QStringLiteral("\nsource : ") + source + QStringLiteral("\nclient : ")
                                + runningVersion() + QStringLiteral("\n") + installationReport());
        recordFailedVersion();
        finishCheck(false);
        return;
    }

    updateLog(QStringLiteral("[UPDATE] Patcher found: %1\n").arg(patcher));
    setSplashStatus(QStringLiteral("TESK5 update is being prepared..."));
    // A directory left from an earlier update is cleared away before the updater starts. If that
    // fails, it is only logged and the start goes on.
    const QString stale = TESK::getTemplateDir() + QStringLiteral("/TESK5_UPDATE");
    if (QFileInfo::exists(stale)) {
        const bool removed = QDir(stale).removeRecursively();
        updateLog(QStringLiteral("[UPDATE] Removing stale %1: %2\n")
                      .arg(stale, removed ? QStringLiteral("ok") : QStringLiteral("failed")));
    }

    // The check found the login window at its start; without it there is nobody to log in as.
    if (!hasLogin()) {
        updateLog("[UPDATE] LoginForm is gone at hand-over \u2014 updater not started\n");
        finishCheck(false);
        return;
    }
    // User first, then server. The list itself carries no password.
    QStringList arguments{host->user(), host->server()};
    if (updateSource.startsWith(QLatin1String("sftp:")))
        arguments << QStringLiteral("--manifest=") + TESK::getTemplateDir() + QStringLiteral("/tesk.xml");
    QStringList logged = arguments;
    // Goes into the copy for the log only, which then reads user, <redacted>, server.
    logged.insert(1, QStringLiteral("<redacted>"));
    // The password reaches the updater through a pipe on its standard input only.
    QByteArray input;
    {
        // The text and its UTF-8 bytes are both wiped inside this block. A password of 8 bytes
        // leaves 9 in input, the last being the line end.
        QString password = host->password();
        QByteArray bytes = SecretText::toUtf8(password);
        SecretText::wipe(password);
        // Sized once: growing it for the line end would leave a copy in freed memory.
        input = QByteArray(bytes.size() + 1, Qt::Uninitialized);
        std::memcpy(input.data(), bytes.constData(), size_t(bytes.size()));
        input[bytes.size()] = '\n';
        SecretText::wipe(bytes);
    }

    // Written before the start, so the updater doesn't run without the lock. It is cleared again
    // if the start fails and stays in place when this process ends.
    TESK::writeUpdateLock();
    updateLog(QStringLiteral("[UPDATE] Launching patcher: %1 args=%2\n").arg(patcher, logged.join(QLatin1Char(' '))));
    const bool started = DetachedStart::start(patcher, arguments, input);
    // Wiped whether or not the start worked: DetachedStart has already written the bytes into the
    // pipe when it returns.
    SecretText::wipe(input);

    if (!started) {
        updateLog(QStringLiteral("[UPDATE] Failed to start patcher detached: %1\n").arg(patcher));
        TESK::clearUpdateLock();
        setSplashStatus(QStringLiteral("Update could not start - continuing with the current version"));
        TESK::writeIncident(QStringLiteral("updatefail"),
                            QStringLiteral("TESK5 UPDATE FAILURE\nstage  : openPatcher\nreason : patcher failed to start "
                                           "(startDetached)\npatcher: ")
                                + patcher + QStringLiteral("\nsource : ") + source + QStringLiteral("\nclient : ")
                                + runningVersion() + QStringLiteral("\n") + startReport(patcher));
        recordFailedVersion();
        finishCheck(false);
        return;
    }

    updateLog(QStringLiteral("[UPDATE] Patcher started detached successfully: %1\n").arg(patcher));
    // Reported while the program is still whole, so listeners can react. The order below matters:
    // the host prepares, one round of events lets its work through, and only then does the process
    // end.
    finishCheck(true);
    updateLog("[UPDATE] Linux/Mac update handoff: terminating TESK5 process now\n");
    host->prepareToQuit();
    QCoreApplication::processEvents();
    std::fflush(stderr);
    // Ends at once without destructors or exit handlers, so anything that must be kept has to be
    // written before this line.
    std::_Exit(0);
}

// Closes the log before queuing it, so the worker opens a finished file.
void DownloadManager::uploadLogToServer()
{
    logFile.reset();
    startAsyncDiagnosticUpload();
}

// Kind "update", user "u1" and stamp "x" give tesk5_update_u1_x.log. Without a stamp the current
// local time is used, down to the second.
QString DownloadManager::makeServerLogPath(const QString &kind, const QString &user, const QString &stamp) const
{
    const QString when =
        stamp.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) : stamp;
    return QStringLiteral("/var/brisel/log/tesk5_%1_%2_%3.log").arg(kind, user, when);
}

// Collects the update log, the waiting incidents and a crash report, then leaves the sending to a
// worker thread so the login isn't held up. Without a login or without files no thread is started.
void DownloadManager::startAsyncDiagnosticUpload()
{
    if (!hasLogin()) {
        updateLog("[UPDATE] Async diagnostic upload skipped, LoginForm is NULL\n");
        return;
    }
    const QString user = host->user();
    QList<DiagnosticUploadTask> tasks;

    const QFileInfo log(logPath);
    // Not deleted after sending: the updater appends to it, and the next check takes its
    // "[VERIFY]" lines over.
    if (!logPath.isEmpty() && log.isFile() && log.size() > 0)
        tasks.append({logPath, makeServerLogPath(QStringLiteral("update"), user, QString()), false});

    const QDir incidents(TESK::getTemplateDir() + QStringLiteral("/pending-incident"));
    if (incidents.exists()) {
        const QFileInfoList files =
            incidents.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden, QDir::Name);
        for (const QFileInfo &file : files) {
            const QString base = file.completeBaseName();
            const int underscore = base.indexOf(QLatin1Char('_'));
            QString kind = QStringLiteral("incident");
            QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
            // Splits at the first underscore: "updatefail_a_b.log" gives kind "updatefail" and
            // stamp "a_b". A name without one, or starting with one, keeps the defaults above.
            if (underscore > 0) {
                kind = base.left(underscore);
                stamp = base.mid(underscore + 1);
            }
            // Deleted once sent, so that the next check doesn't send the same incident again.
            tasks.append({file.absoluteFilePath(), makeServerLogPath(kind, user, stamp), true});
        }
    }

    const QFileInfo crash(QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs/tesk5-pending-crashreport.txt"));
    if (crash.isFile() && crash.size() > 0)
        tasks.append({crash.absoluteFilePath(), makeServerLogPath(QStringLiteral("crash"), user, QString()), true});

    if (tasks.isEmpty()) {
        updateLog("[UPDATE] No diagnostic files queued for async upload\n");
        return;
    }
    updateLog(QStringLiteral("[UPDATE] Starting async diagnostic upload for %1 file(s)\n").arg(tasks.size()));
    // Has no parent, so deleting this object doesn't destroy a thread that still runs. The worker
    // removes itself through deleteLater once it has finished.
    auto *worker = new DiagnosticUploadWorker(host->server(), user, host->password(), tasks);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// Sends one file and blocks the caller until that is done, unlike the worker above. True means
// that the file arrived in full; only then is the local copy deleted, if asked for. An unreadable
// or empty file and a missing login return false without a connection.
bool DownloadManager::uploadFileToServer(const QString &localPath, const QString &remotePath, bool deleteAfterUpload)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        updateLog(QStringLiteral("[UPDATE] Upload skipped, cannot open local file: %1\n").arg(localPath));
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (content.isEmpty()) {
        updateLog(QStringLiteral("[UPDATE] Upload skipped, local file is empty: %1\n").arg(localPath));
        return false;
    }
    if (!hasLogin()) {
        updateLog("[UPDATE] Upload skipped, LoginForm is NULL\n");
        return false;
    }
    const QString server = host->server();
    updateLog(QStringLiteral("[UPDATE] Uploading %1 to %2 on %3\n").arg(localPath, remotePath, server));
    const SftpUploader::Outcome outcome =
        SftpUploader::upload(server, host->user(), host->password(), remotePath, content);
    switch (outcome.stage) {
    case SftpUploader::Stage::Uploaded:
        if (deleteAfterUpload)
            QFile::remove(localPath);
        updateLog(QStringLiteral("[UPDATE] Upload successful: %1 -> %2\n").arg(localPath, remotePath));
        return true;
    case SftpUploader::Stage::NoSession:
        updateLog("[UPDATE] Upload failed, ssh_new() returned NULL\n");
        break;
    case SftpUploader::Stage::Connect:
        updateLog(QStringLiteral("[UPDATE] Upload failed, ssh_connect error: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::HostKey:
        updateLog(QStringLiteral("[UPDATE] Upload failed, host key check: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::NoPasswordMethod:
        updateLog("[UPDATE] Upload failed, server does not allow password authentication\n");
        break;
    case SftpUploader::Stage::PasswordRefused:
        updateLog(QStringLiteral("[UPDATE] Upload failed, password auth error: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::SftpInit:
        updateLog(QStringLiteral("[UPDATE] Upload failed, sftp init error: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::RemoteOpen:
        updateLog(QStringLiteral("[UPDATE] Upload failed, cannot open remote file: %1\n").arg(remotePath));
        break;
    case SftpUploader::Stage::Incomplete:
        updateLog(QStringLiteral("[UPDATE] Upload failed, wrote %1 of %2 bytes to %3\n")
                      .arg(outcome.written)
                      .arg(content.size())
                      .arg(remotePath));
        break;
    }
    return false;
}
