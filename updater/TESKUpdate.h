#pragma once

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QFile;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class ScpConnector;

// The updater's one window. The whole update runs in its methods and slots on the GUI thread:
// manifest and decision, package download by SFTP or resumable HTTPS, installation of an update
// package or of a full bundle with backup, verification and rollback, failure bookkeeping and
// the restart of the client. Every run ends with the window open and a final status line.
class TESKUpdate : public QWidget
{
    Q_OBJECT

public:
    TESKUpdate(QString user, QString password, QString server);
    ~TESKUpdate() override;

    void initialiseWidget();
    void logMessage(QString text);
    void start();

    // The manifest the client fetched ("--manifest="); empty when none was given.
    void setGivenManifest(const QString &path) { givenManifest = path; }

    // Limits the flow uses; tests shorten them.
    void setRetryDelayMs(int ms) { retryDelayMs = ms; }
    void setCommandTimeoutMs(int ms) { commandTimeoutMs = ms; }
    void setCopyRetry(int attempts, int intervalMs)
    {
        copyAttempts = attempts;
        copyRetryMs = intervalMs;
    }
    // How message boxes are shown; tests answer them here.
    using MessageBoxSeam = std::function<void(QMessageBox::Icon, const QString &)>;
    void setMessageBoxSeam(MessageBoxSeam seam) { messageBoxSeam = std::move(seam); }

    // The steps of the flow.
    void loadXmlFileFromWeb();
    QHash<QString, QString> parseXmlFile(QString path);
    void checkXmlFile();
    QString findPackage() const;
    void loadBinarie();
    void loadBinaryFromLocalserver();
    void loadBinaryFromWebserver();
    void startWebDownload(qint64 offset);
    void failWebDownload(const QString &reason);
    void detachWebReply();
    void copyFilesToDestDir();
    void keepCurrentVersion(const QString &message);

    QString statusText() const;
    int progressValue() const;
    QString buttonText() const;
    bool buttonEnabled() const;
    bool isDarkLook() const { return darkMode; }

public slots:
    void updateDownloadProgress(qint64 received, qint64 total);
    void loadServerXmlFinished(QNetworkReply *reply);
    void onWebReadyRead();
    void onWebFinished();
    void unzipPackage();
    void abort();
    void setUpdateComplete();
    void refreshQuitButton();
    void updateProgressValue();

private:
    bool isSecondPass() const { return sftpDownload != nullptr; }
    int fetchManifestBySftp(const QString &fileName);
    void webManifestFailed(const QString &errorText);
    void consumeResponse(QNetworkReply *reply);
    // Ends the running attempt on an answer that cannot be used; the next one starts at 0.
    void refuseResponse(const QString &reason);
    // A failed attempt: the next one after the delay, or the final failure.
    void retryOrFail(const QString &reason);
    void installFullBundle();
    QString installationDirectory(bool *fromSetting = nullptr) const;
    bool packageMatchesChecksum(QString *reason) const;
    bool startClient(const QString &startFile, const QString &libraryPath);
    void showBox(QMessageBox::Icon icon, const QString &text);
    void setStatus(const QString &text);
    void setErrorStatus(const QString &text);
    // The window grows in height until the whole status text shows.
    void fitStatus();
    void setProgress(int value);
    void enableClose();
    void verifyLog(const QString &line);

    QString loginUser;
    QString loginPassword;
    QString loginServer;
    QLabel *statusLabel = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *actionButton = nullptr;
    bool darkMode = false;
    bool logOpened = false;
    bool fullBundle = false;
    bool useWebServer = false;
    QString manifestVersion;
    QString targetVersion;
    QString packageChecksum;
    std::unique_ptr<ScpConnector> sftpDownload;
    QNetworkAccessManager *network = nullptr;
    QPointer<QNetworkReply> webReply;
    std::unique_ptr<QFile> packageFile;
    qint64 bytesOnDisk = 0;
    qint64 expectedSize = -1;
    int attempt = 0;
    bool responseChecked = false;

    QString givenManifest;
    int retryDelayMs = 2000;
    int commandTimeoutMs = 300000;
    int copyAttempts = 60;
    int copyRetryMs = 250;
    int completeDelayMs = 5000;
    MessageBoxSeam messageBoxSeam;
};
