#include "DownloadManager.h"

#include "LoginForm.h"
#include "MainFrame.h"

#include <QNetworkReply>

DownloadManager::DownloadManager(bool interactive, QObject *parent)
    : QObject(parent)
    , interactive(interactive)
{
}

DownloadManager::~DownloadManager() = default;

LoginForm *DownloadManager::loginForm() const
{
    return MainFrame::lastmainframe ? qobject_cast<LoginForm *>(MainFrame::lastmainframe->centralWidget()) : nullptr;
}

void DownloadManager::searchForUpdate()
{
    finishCheck(false);
}

bool DownloadManager::checkClientVersion()
{
    return false;
}

QHash<QString, QString> DownloadManager::parseXmlFile(QString path)
{
    Q_UNUSED(path);
    return {};
}

void DownloadManager::finishCheck(bool updateAvailable)
{
    if (finished)
        return;
    finished = true;
    emit checkFinished(updateAvailable);
}

void DownloadManager::logTiming(const QString &label)
{
    Q_UNUSED(label);
}

void DownloadManager::updateLog(const char *text)
{
    updateLog(QString::fromUtf8(text));
}

void DownloadManager::updateLog(const QString &text)
{
    Q_UNUSED(text);
}

void DownloadManager::uploadLogToServer()
{
}

void DownloadManager::startAsyncDiagnosticUpload()
{
}

QString DownloadManager::makeServerLogPath(const QString &kind, const QString &user, const QString &stamp) const
{
    return QStringLiteral("/var/brisel/log/tesk5_%1_%2_%3.log").arg(kind, user, stamp);
}

bool DownloadManager::uploadFileToServer(const QString &localPath, const QString &remotePath, bool deleteAfterUpload)
{
    Q_UNUSED(localPath);
    Q_UNUSED(remotePath);
    Q_UNUSED(deleteAfterUpload);
    return false;
}

void DownloadManager::readVersionXml(QNetworkReply *reply)
{
    Q_UNUSED(reply);
}

void DownloadManager::openPatcher()
{
}
