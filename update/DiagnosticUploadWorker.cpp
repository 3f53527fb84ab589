/*
 * Sends a list of local files over SFTP on a background thread. run() passes each task with the
 * stored login to uploadFileViaSftp(), which reads the file whole, uploads it and turns the
 * resulting stage into a message. A failed task is only reported and the next one still runs. The
 * members are filled before the thread starts and only read by run(), so they need no lock.
 */
#include "DiagnosticUploadWorker.h"
#include "UpdateLogging.h"

#include "SecretText.h"
#include "SftpUploader.h"

#include <QFile>

#include <cstdio>

namespace {

void say(const QString &line)
{
    // The temporary byte array lives until the end of this statement, so the pointer stays valid
    // for fputs.
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

void uploadFileViaSftp(const QString &host, const QString &user, const QString &password,
                       const DiagnosticUploadTask &task)
{
    QFile file(task.localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("[UPDATE][ASYNC] Cannot open local file: %1\n").arg(task.localPath));
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    if (content.isEmpty()) {
        say(QStringLiteral("[UPDATE][ASYNC] Local file empty, skipping: %1\n").arg(task.localPath));
        return;
    }

    const SftpUploader::Outcome outcome = SftpUploader::upload(host, user, password, task.remotePath, content);
    // There is no default branch, so the compiler can warn when a new stage has no message.
    switch (outcome.stage) {
    case SftpUploader::Stage::Uploaded:
        // At the other stages the local file stays, so a later check can queue it again.
        if (task.deleteAfterUpload)
            QFile::remove(task.localPath);
        say(QStringLiteral("[UPDATE][ASYNC] Uploaded %1 -> %2\n").arg(task.localPath, task.remotePath));
        break;
    case SftpUploader::Stage::NoSession:
        say(QStringLiteral("[UPDATE][ASYNC] ssh_new() failed for %1\n").arg(task.localPath));
        break;
    case SftpUploader::Stage::Connect:
        say(QStringLiteral("[UPDATE][ASYNC] ssh_connect failed: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::HostKey:
        qCWarning(lcUpdate, "[UPDATE][ASYNC] host key check failed for %s (%s), nothing sent", qPrintable(host),
                  qPrintable(outcome.error));
        break;
    case SftpUploader::Stage::NoPasswordMethod:
    case SftpUploader::Stage::PasswordRefused:
        say(QStringLiteral("[UPDATE][ASYNC] password auth failed: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::SftpInit:
        say(QStringLiteral("[UPDATE][ASYNC] sftp init failed: %1\n").arg(outcome.error));
        break;
    case SftpUploader::Stage::RemoteOpen:
        say(QStringLiteral("[UPDATE][ASYNC] sftp_open failed: %1\n").arg(task.remotePath));
        break;
    case SftpUploader::Stage::Incomplete:
        say(QStringLiteral("[UPDATE][ASYNC] sftp_write incomplete for %1 (%2/%3)\n")
                .arg(task.localPath)
                .arg(outcome.written)
                .arg(content.size()));
        break;
    }
}

} // namespace

DiagnosticUploadWorker::DiagnosticUploadWorker(QString host, QString user, QString password,
                                               QList<DiagnosticUploadTask> tasks)
    : host(std::move(host))
    , user(std::move(user))
    , password(std::move(password))
    , tasks(std::move(tasks))
{
}

DiagnosticUploadWorker::~DiagnosticUploadWorker()
{
    // Destroying a QThread that still runs aborts the program, and run() still reads the members.
    wait();
    // Only after wait(), since each task needs the password.
    SecretText::wipe(password);
}

void DiagnosticUploadWorker::run()
{
    // qAsConst keeps the loop from detaching the implicitly shared list.
    for (const DiagnosticUploadTask &task : qAsConst(tasks))
        uploadFileViaSftp(host, user, password, task);
}
