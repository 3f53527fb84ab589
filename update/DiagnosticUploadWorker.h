#pragma once

#include <QList>
#include <QString>
#include <QThread>

// One file of the diagnostic upload.
struct DiagnosticUploadTask
{
    QString localPath;
    QString remotePath;
    bool deleteAfterUpload = false; // removed locally once it was sent in full
};

// Sends the diagnostic files to the login server one after the other, one SSH session each,
// on a thread of its own; it works on copies of the login data and never touches the login
// window. Reports only on standard error.
class DiagnosticUploadWorker : public QThread
{
    Q_OBJECT

public:
    DiagnosticUploadWorker(QString host, QString user, QString password, QList<DiagnosticUploadTask> tasks);
    ~DiagnosticUploadWorker() override;

protected:
    void run() override;

private:
    QString host;
    QString user;
    QString password;
    QList<DiagnosticUploadTask> tasks;
};
