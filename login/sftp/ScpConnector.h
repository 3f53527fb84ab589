#pragma once

#include <QAtomicInteger>
#include <QString>
#include <QThread>

// Stand-in of the SFTP file fetcher: every fetch fails, so callers take their web roads.
class ScpConnector : public QThread
{
    Q_OBJECT

public:
    ScpConnector(QString user, QString password, QString host, QString remoteFileName);
    ~ScpConnector() override;

    qint64 bytesReceived() const { return m_bytesReceived.loadRelaxed(); }
    qint64 fileSize() const { return m_fileSize.loadRelaxed(); }
    int exitCode() const { return m_exitCode.loadAcquire(); }
    QString errorText() const { return m_errorText; }
    QString remoteFileName() const { return m_remoteFileName; }
    QString openedFileName() const { return QString(); }

signals:
    void bytesChanged();

protected:
    void run() override;

private:
    QAtomicInteger<qint64> m_bytesReceived{0};
    QAtomicInteger<qint64> m_fileSize{0};
    QString m_host;
    QString m_remoteFileName;
    QAtomicInt m_exitCode{0};
    QString m_errorText;
};
