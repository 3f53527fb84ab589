#pragma once

#include <QThread>

#include <memory>

class QNetworkReply;
class QTemporaryDir;

// The legacy refresh of the updater's files, off unless enableLegacyMasterUpdate is "1":
// compares the identifier "patcherlin.xml" of the download server with update.ini and, when
// they differ, unpacks "masterlin.zip" over the application directory. Runs on the calling
// thread (the thread object is never started) and deletes itself when done.
class MasterUpdate : public QThread
{
    Q_OBJECT

public:
    explicit MasterUpdate(QObject *parent = nullptr);
    ~MasterUpdate() override;

    // Calls start(); returns at once.
    void run() override;
    void start();
    bool isLegacySelfUpdateEnabled() const;

public slots:
    void finish(QNetworkReply *reply);
    void extractPatcher(QNetworkReply *reply);

private:
    void request(const QString &fileName, void (MasterUpdate::*slot)(QNetworkReply *));
    void done();

    QString remoteIdentifier;
    // The package waits here, private to this process, until its checksum is known.
    std::unique_ptr<QTemporaryDir> packageDir;
};
