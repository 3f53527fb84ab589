#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class UpdateCheckHost;
class QNetworkAccessManager;
class QNetworkReply;

// One update check before a session: reads the offered manifest (fetched by the login
// session, by SFTP or over HTTPS), decides by version, checksum and markers, asks or installs,
// and hands over to the updater program. Its end is always announced by checkFinished, once.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    // Created without parent; the callers delete it after checkFinished.
    explicit DownloadManager(bool interactive, QObject *parent = nullptr);
    ~DownloadManager() override;

    bool isInteractive() const { return interactive; }

    // The login window the check runs for (LoginUpdateHost): its credentials, the questions to
    // the user and the client's end before the updater runs. Without one the check has nobody
    // to log in as and ends at once.
    void setHost(std::unique_ptr<UpdateCheckHost> newHost);

    // "sftp:<server>:<file>" when the login session already stored tesk.xml, else empty.
    void setPrefetchedSource(const QString &source) { prefetchedSource = source; }
    QString prefetchedSourceText() const { return prefetchedSource; }

    void searchForUpdate();
    bool checkClientVersion();
    QHash<QString, QString> parseXmlFile(QString path);
    void finishCheck(bool updateAvailable);
    void logTiming(const QString &label);
    void updateLog(const char *text);
    void updateLog(const QString &text);

    // The diagnostic upload to the login server at the end of every check.
    void uploadLogToServer();
    void startAsyncDiagnosticUpload();
    QString makeServerLogPath(const QString &kind, const QString &user, const QString &stamp) const;
    bool uploadFileToServer(const QString &localPath, const QString &remotePath, bool deleteAfterUpload);

    // How long the HTTPS manifest request may take before it is aborted.
    void setHttpTimeoutMs(int ms) { httpTimeoutMs = ms; }

signals:
    void checkFinished(bool updateAvailable);

public slots:
    void readVersionXml(QNetworkReply *reply = nullptr);
    void openPatcher();

private:
    bool hasLogin() const;
    void setSplashStatus(const QString &text);
    // One SFTP fetch in the fetcher's thread while this thread keeps serving its events; the
    // fetcher's exit code, or -1 when this checker was deleted meanwhile.
    int fetchBySftp(const QString &fileName, const QString &timingLabel);
    void manifestDownloadFailed(const QString &errorText, int errorCode, const QString &httpStatus);
    void askUser();
    void install();
    void showMessage(const QString &text, const QString &picture);
    void recordFailedVersion();

    bool autoInstall = true;
    bool interactive = false;
    bool updateRequired = false;
    std::unique_ptr<UpdateCheckHost> host;
    std::unique_ptr<QFile> logFile;
    QString logPath;
    QString updateSource;
    QString prefetchedSource;
    QString offeredVersion;
    QString startedIncidentText;
    QElapsedTimer checkTimer;
    qint64 lastElapsedMs = 0;
    bool finished = false;

    int httpTimeoutMs = 120000;
    QNetworkAccessManager *network = nullptr;
};
