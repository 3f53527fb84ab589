/*
 * Fetches the update package into the template directory, by SFTP on a worker thread or by HTTPS
 * in up to four attempts, and hands the result of both routes to unzipPackage. An HTTPS attempt
 * runs from startWebDownload through consumeResponse, called as data arrives and again from
 * onWebFinished, which then judges the outcome. bytesOnDisk links the attempts: it must match the
 * length of the package file, because the next Range request and the append position rely on it.
 * An open packageFile marks a running attempt, so every way of ending one closes the file.
 */
#include "TESKUpdate.h"

#include "DownloadGuard.h"
#include "DownloadServer.h"
#include "Incidents.h"
#include "ScpConnector.h"
#include "WorkingDirectory.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// The first try counts too: retryOrFail starts another only while attempt is below 4, so the
// fourth failure is final.
constexpr int maxAttempts = 4;
// What the reply may hold before it stops reading from the network until the file took it.
constexpr qint64 replyBuffer = 1 << 20;

int statusOf(QNetworkReply *reply)
{
    // Without an HTTP answer, as after a failed connection, the attribute is invalid and toInt
    // gives 0, which carriesBody rejects.
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool carriesBody(int status)
{
    // The text of an error page, such as a 404, must not be written into the package;
    // onWebFinished reports it through the reply's error instead.
    return status == 200 || status == 206;
}

// The first byte of a "Content-Range: bytes a-b/total" answer; -1 when it names none.
qint64 rangeStart(const QByteArray &contentRange)
{
    const QByteArray range = contentRange.trimmed();
    if (!range.startsWith("bytes "))
        return -1;
    const int dash = range.indexOf('-');
    bool ok = false;
    const qint64 start = dash > 6 ? range.mid(6, dash - 6).trimmed().toLongLong(&ok) : -1;
    return ok && start >= 0 ? start : -1;
}

} // namespace

// The thread's finished signal comes after success and failure alike; unzipPackage reads the exit
// code to tell them apart. Both connections are made before start so that no early signal is lost.
// Creating the connector also makes isSecondPass true.
void TESKUpdate::loadBinaryFromLocalserver()
{
    setStatus(manifestVersion.isEmpty() ? tr("Downloading from local mirror...")
                                        : tr("Downloading %1 from local mirror...").arg(manifestVersion));
    logMessage(QStringLiteral("[DEBUG] Beginne download des Paketes %1 vom localen Server").arg(findPackage()));
    sftpDownload = std::make_unique<ScpConnector>(loginUser, loginPassword, loginServer, findPackage());
    connect(sftpDownload.get(), &QThread::finished, this, &TESKUpdate::unzipPackage);
    connect(sftpDownload.get(), &ScpConnector::bytesChanged, this, &TESKUpdate::updateProgressValue);
    sftpDownload->start();
}

void TESKUpdate::loadBinaryFromWebserver()
{
    // startWebDownload counts up by itself, so the first attempt logs as 1/4. Offset 0 truncates
    // whatever an earlier run left in the file.
    attempt = 0;
    startWebDownload(0);
}

void TESKUpdate::startWebDownload(qint64 offset)
{
    ++attempt;
    if (manifestVersion.isEmpty())
        setStatus(tr("Trying to download from remote mirror"));
    else if (offset < 1)
        setStatus(tr("Downloading %1 from remote mirror...").arg(manifestVersion));
    else
        setStatus(tr("Resuming download of %1 from remote mirror...").arg(manifestVersion));
    const QString package = findPackage();
    logMessage(QStringLiteral("[DEBUG] Beginne download des Paketes %1 vom Web Server (Versuch %2/%3, ab Byte %4)")
                   .arg(package)
                   .arg(attempt)
                   .arg(maxAttempts)
                   .arg(offset));

    if (!packageFile)
        packageFile = std::make_unique<QFile>(TESK::getTemplateDir() + QLatin1Char('/') + package);
    if (packageFile->isOpen())
        packageFile->close();
    // Unbuffered: a full disk shows at the first write that falls short.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered
                                     | (offset < 1 ? QIODevice::Truncate : QIODevice::Append);
    // A file that cannot be opened, like an address that is refused below, ends the run at once;
    // neither goes through the retry delay.
    if (!packageFile->open(mode)) {
        failWebDownload(QStringLiteral("cannot write to %1").arg(packageFile->fileName()));
        return;
    }
    // State of this attempt only: the size is unknown (-1) and the headers unchecked until the
    // first usable answer arrives, even when resuming.
    bytesOnDisk = offset;
    expectedSize = -1;
    responseChecked = false;

    QString refusal;
    const QUrl url = DownloadServer::fileUrl(package, &refusal);
    if (!url.isValid()) {
        failWebDownload(refusal);
        return;
    }
    if (!network)
        network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    // Redirects are followed only where the base address itself would be allowed.
    DownloadGuard::prepare(request);
    // With 400 bytes on disk this asks for "bytes=400-", everything from the 401st byte on. The
    // server may ignore it, which consumeResponse has to handle.
    if (offset > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
    webReply = network->get(request);
    DownloadGuard::watch(webReply);
    webReply->setReadBufferSize(replyBuffer);
    connect(webReply, &QNetworkReply::readyRead, this, &TESKUpdate::onWebReadyRead);
    connect(webReply, &QNetworkReply::finished, this, &TESKUpdate::onWebFinished);
}

void TESKUpdate::onWebReadyRead()
{
    // A signal that arrives after the attempt has closed its file is ignored.
    if (webReply && packageFile && packageFile->isOpen())
        consumeResponse(webReply);
}

// Takes what the reply holds into the package file; false leaves the run failed.
void TESKUpdate::consumeResponse(QNetworkReply *reply)
{
    const int status = statusOf(reply);
    if (!carriesBody(status))
        return;
    // The headers are judged once per attempt, before its first byte is written; later calls go
    // straight to the data.
    if (!responseChecked) {
        responseChecked = true;
        const QByteArray range = reply->rawHeader("Content-Range");
        // A partial answer must continue where the file ends: one from the start is taken
        // like an ignored range; any other would splice foreign bytes into the package, so
        // the attempt ends and the next one starts afresh.
        const qint64 start = status == 206 ? rangeStart(range) : 0;
        // A 206 without a readable Content-Range gives start -1 and is refused as well, since its
        // position in the package is unknown.
        if (status == 206 && start != bytesOnDisk && start != 0) {
            refuseResponse(QStringLiteral("range starts at byte %1, not at %2").arg(start).arg(bytesOnDisk));
            return;
        }
        // With 400 bytes on disk, a 200 answer carries the package from byte 0; appending it would
        // leave 400 bytes too many at the front. The file is emptied and bytesOnDisk reset before
        // the size is worked out below.
        if (bytesOnDisk > 0 && (status != 206 || start == 0)) {
            logMessage(QStringLiteral("[WARN] Resume nicht unterstuetzt (HTTP %1) - Download beginnt neu bei 0").arg(status));
            packageFile->close();
            if (!packageFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Truncate)) {
                failWebDownload(QStringLiteral("cannot rewrite %1").arg(packageFile->fileName()));
                return;
            }
            bytesOnDisk = 0;
        }
        const int slash = range.lastIndexOf('/');
        // The total after the slash is the full package size. Without it, Content-Length covers
        // only this answer: 400 bytes on disk plus 600 announced make 1000. A total of "*" leaves
        // the size unknown.
        if (slash >= 0) {
            const QByteArray total = range.mid(slash + 1).trimmed();
            if (total != "*")
                expectedSize = total.toLongLong();
        } else if (reply->header(QNetworkRequest::ContentLengthHeader).isValid()) {
            expectedSize = bytesOnDisk + reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        }
        logMessage(QStringLiteral("[DEBUG] HTTP %1, Groesse gesamt: %2, bereits auf Platte: %3")
                       .arg(status)
                       .arg(expectedSize)
                       .arg(bytesOnDisk));
    }
    const QByteArray data = reply->readAll();
    // Checked before writing, so surplus bytes never reach the file. An unknown size skips the
    // check.
    if (expectedSize > 0 && bytesOnDisk + data.size() > expectedSize) {
        refuseResponse(QStringLiteral("more than the announced %1 bytes").arg(expectedSize));
        return;
    }
    if (!data.isEmpty()) {
        if (packageFile->write(data) != data.size()) {
            failWebDownload(QStringLiteral("write error after %1 bytes (disk full?)").arg(bytesOnDisk));
            return;
        }
        bytesOnDisk += data.size();
    }
    updateDownloadProgress(bytesOnDisk, expectedSize);
}

void TESKUpdate::onWebFinished()
{
    QNetworkReply *reply = webReply;
    // Cleared first, so that detachWebReply finds nothing to abort if the run fails below, and a
    // retry can set its own reply. deleteLater keeps this one readable until control returns to
    // the event loop.
    webReply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    disconnect(reply, nullptr, this, nullptr);

    if (packageFile && packageFile->isOpen()) {
        // The last bytes may still sit in the reply without another readyRead, so they are taken
        // before the sizes are compared.
        if (carriesBody(statusOf(reply)))
            consumeResponse(reply);
        // consumeResponse may have ended the run already.
        if (!packageFile || !packageFile->isOpen())
            return;
        const bool flushed = packageFile->flush();
        const bool clean = packageFile->error() == QFileDevice::NoError;
        packageFile->close();
        if (!flushed || !clean) {
            failWebDownload(QStringLiteral("write error after %1 bytes (disk full?)").arg(bytesOnDisk));
            return;
        }
    }

    // The guard's refusal is asked for before the reply's own error, so the log names the refusal
    // when there is one.
    QString reason = DownloadGuard::refusal(reply);
    if (!reason.isEmpty()) {
        reason += QStringLiteral(" after %1 bytes").arg(bytesOnDisk);
    } else if (reply->error() != QNetworkReply::NoError) {
        reason = QStringLiteral("network error %1 (%2) after %3 bytes")
                     .arg(int(reply->error()))
                     .arg(reply->errorString())
                     .arg(bytesOnDisk);
    } else if (expectedSize < 1) {
        // With no announced size, a cut-off transfer cannot be noticed here; the checksum test in
        // unzipPackage decides.
        logMessage(QStringLiteral("[WARN] Server nennt keine Groesse - akzeptiere %1 Bytes ungeprueft").arg(bytesOnDisk));
        unzipPackage();
        return;
    } else if (expectedSize == bytesOnDisk) {
        logMessage(QStringLiteral("[DEBUG] Download vollstaendig: %1 Bytes").arg(bytesOnDisk));
        unzipPackage();
        return;
    } else {
        reason = QStringLiteral("incomplete: %1 of %2 bytes").arg(bytesOnDisk).arg(expectedSize);
    }
    retryOrFail(reason);
}

void TESKUpdate::refuseResponse(const QString &reason)
{
    // Detached first: abort emits finished, which would otherwise enter onWebFinished and count
    // this attempt twice.
    detachWebReply();
    if (packageFile && packageFile->isOpen())
        packageFile->close();
    // Nothing of what is on disk can be trusted to continue from.
    bytesOnDisk = 0;
    retryOrFail(reason);
}

void TESKUpdate::retryOrFail(const QString &reason)
{
    logMessage(QStringLiteral("[WARN] Download abgebrochen - %1").arg(reason));
    if (attempt < maxAttempts) {
        setStatus(tr("Download interrupted \u2014 retrying (%1/%2)...").arg(attempt + 1).arg(maxAttempts));
        // After a broken connection this is the length already written, so the next attempt
        // resumes there; after refuseResponse it is 0. Using this as the timer's context drops the
        // call if the window is destroyed during the delay.
        const qint64 offset = bytesOnDisk;
        QTimer::singleShot(retryDelayMs, this, [this, offset] { startWebDownload(offset); });
        return;
    }
    failWebDownload(reason);
}

// The final end of a download, reached without a retry for file errors, refused addresses and
// checksum mismatches, and from retryOrFail after the last attempt. It removes the package,
// records the incident and leaves the installed version in place.
void TESKUpdate::failWebDownload(const QString &reason)
{
    detachWebReply();
    const QString package = findPackage();
    logMessage(QStringLiteral("[ERROR] Download des Paketes %1 endgueltig fehlgeschlagen - %2").arg(package, reason));
    if (packageFile) {
        if (packageFile->isOpen())
            packageFile->close();
        // After a web download the removal by path below finds the file already gone; its result
        // is not used.
        packageFile->remove();
    }
    // A package fetched by SFTP that failed its check goes too: it is never unpacked.
    QFile::remove(TESK::getTemplateDir() + QLatin1Char('/') + package);
    TESK::writeIncident(QStringLiteral("updatefail"),
                        QStringLiteral("TESK5 UPDATE FAILURE\n"
                                       "stage  : package download (web)\n"
                                       "reason : could not download the package completely\n"
                                       "action : kept the current working version\n"
                                       "package: %1\n"
                                       "attempts: %2\n"
                                       "detail : %3\n"
                                       "client : %4\n")
                            .arg(package)
                            .arg(attempt)
                            .arg(reason, TESK::clientVersion()));
    keepCurrentVersion(tr("The update could not be downloaded completely."));
}

void TESKUpdate::detachWebReply()
{
    if (!webReply)
        return;
    QNetworkReply *reply = webReply;
    webReply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void TESKUpdate::updateProgressValue()
{
    if (!sftpDownload)
        return;
    // The size may not be known yet when the first signal arrives; the check on it also prevents a
    // division by zero.
    const qint64 size = sftpDownload->fileSize();
    if (size > 0)
        setProgress(int(sftpDownload->bytesReceived() * 100 / size));
}

void TESKUpdate::updateDownloadProgress(qint64 received, qint64 total)
{
    // Multiplied before dividing, or the integer result would stay 0 until the end: 50 of 200
    // bytes gives 25. The product is 64 bits wide, so packages of several gigabytes do not
    // overflow it.
    if (total > 0)
        setProgress(int(received * 100 / total));
}
