/*
 * Fetches and unpacks a legacy patcher over the application directory when a setting enables it.
 * Each stage is started by the network reply to the one before: start() requests the identifier,
 * finish() compares it with update.ini and requests the package, extractPatcher() verifies and
 * unpacks it. remoteIdentifier carries the expected checksum from the second stage to the third.
 * Every path ends in done(), which schedules the object's deletion, so the object must live on the
 * heap.
 */
#include "MasterUpdate.h"
#include "UpdateLogging.h"

#include "DownloadServer.h"
#include "FileDigest.h"
#include "Settings.h"
#include "WorkingDirectory.h"
#include "ZipUnzip.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {
const QString identifierFile = QStringLiteral("patcherlin.xml");
const QString packageFile = QStringLiteral("masterlin.zip");
}

MasterUpdate::MasterUpdate(QObject *parent)
    : QThread(parent)
{
}

MasterUpdate::~MasterUpdate() = default;

void MasterUpdate::run()
{
    // This is the class's own start(), which hides QThread::start(), so the call begins the check
    // in the current thread and launches no other.
    start();
}

bool MasterUpdate::isLegacySelfUpdateEnabled() const
{
    return TESK::readSettingsFromLocalIni(QString(), QStringLiteral("enableLegacyMasterUpdate")) == QLatin1String("1");
}

void MasterUpdate::done()
{
    // The deletion is only queued, so the method that called done() can still return through a
    // live object.
    deleteLater();
}

void MasterUpdate::request(const QString &fileName, void (MasterUpdate::*slot)(QNetworkReply *))
{
    QString refusal;
    const QUrl url = DownloadServer::fileUrl(fileName, &refusal);
    if (!url.isValid()) {
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Network error:" << refusal;
        done();
        return;
    }
    // Each request gets its own manager, because finished fires for every reply of a manager and a
    // shared one would also call the slot of the other stage.
    auto *network = new QNetworkAccessManager(this);
    connect(network, &QNetworkAccessManager::finished, this, slot);
    network->get(QNetworkRequest(url));
}

void MasterUpdate::start()
{
    if (!isLegacySelfUpdateEnabled()) {
        qCDebug(lcUpdate).noquote()
            << "[MASTERUPDATE] Legacy patcher self-update disabled; using bundled patcher from normal TESK5 deployment.";
        done();
        return;
    }
    qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Legacy self-update enabled, downloading manifest" << identifierFile;
    request(identifierFile, &MasterUpdate::finish);
}

void MasterUpdate::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Checking legacy patcher hash";
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Network error:" << reply->errorString();
        done();
        return;
    }
    const QString remote = QString::fromUtf8(reply->readAll()).trimmed();
    QFile ini(TESK::applicationDir() + QStringLiteral("/update.ini"));
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcUpdate).noquote()
            << QStringLiteral("[MASTERUPDATE] update.ini not readable in: %1").arg(ini.fileName());
        done();
        return;
    }
    // The whole trimmed text of update.ini is the identifier, so a trailing newline does not count
    // as a difference, but upper and lower case do.
    const QString local = QString::fromUtf8(ini.readAll()).trimmed();
    if (local == remote) {
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Legacy patcher already up to date.";
        done();
        return;
    }
    qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Hash differs, downloading legacy patcher package.";
    remoteIdentifier = remote;
    request(packageFile, &MasterUpdate::extractPatcher);
}

void MasterUpdate::extractPatcher(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Legacy patcher package not found on web server:"
                                    << reply->errorString();
        done();
        return;
    }
    // Held as a member, so the directory and the package in it last until this object is destroyed
    // or the member is replaced.
    packageDir = std::make_unique<QTemporaryDir>();
    QSaveFile file(packageDir->filePath(packageFile));
    const QByteArray body = reply->readAll();
    // The order matters: nothing is opened in an invalid directory, and commit() must succeed
    // before the package exists under its final name for the unzip step.
    if (!packageDir->isValid() || !file.open(QIODevice::WriteOnly) || file.write(body) != body.size()
        || !file.commit()) {
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Cannot write temp patch package";
        done();
        return;
    }
    // Downloaded code is unpacked over the installation only when it is the package the
    // identifier names.
    const QString digest = QString::fromLatin1(FileDigest::sha256Hex(body));
    // Case is ignored because hex digits may be written either way: "AB12" and "ab12" name the
    // same sum.
    if (digest.compare(remoteIdentifier, Qt::CaseInsensitive) != 0) {
        qCDebug(lcUpdate).noquote() << QStringLiteral(
                                           "[MASTERUPDATE] Package checksum %1 does not match %2; not extracted")
                                           .arg(digest, identifierFile);
        done();
        return;
    }
    if (ZipUnzip().unzipBinarieArchiv(packageDir->path(), packageFile, TESK::applicationDir()))
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Legacy patcher package extracted successfully";
    else
        qCDebug(lcUpdate).noquote() << "[MASTERUPDATE] Archive could not be extracted";
    done();
}
