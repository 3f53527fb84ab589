#pragma once

#include <QAtomicInteger>
#include <QString>
#include <QThread>

#include <libssh/libssh.h>
#include <libssh/sftp.h>

// Fetches one file from the login server's update directory into the client's template
// directory over SFTP, up to 16 reads in flight. As a thread (run()) it opens a connection of
// its own: the server's key must already be in the user's known hosts, then password login.
// On an existing connected and authenticated session, receive_file() fetches alone.
// The counters are written by the fetching thread and may be read from any thread meanwhile;
// the other results are read after the fetch ended.
class ScpConnector : public QThread
{
    Q_OBJECT

public:
    ScpConnector(QString user, QString password, QString host, QString remoteFileName);
    ~ScpConnector() override;

    static constexpr int blockSize = 261120;     // what OpenSSH's server answers at most per read
    static constexpr int maxRequests = 16;
    static constexpr int minimumBlockSize = 32768;

    // The whole fetch on a connection of its own; sets exitCode() and errorText().
    void initialise();
    bool connect(ssh_session &session);
    bool auth(ssh_session &session);
    // Fetches remoteFileName(), or `fallbackName` when that cannot be opened, over a connected and
    // authenticated session. The local file is replaced only by a complete copy.
    bool receive_file(ssh_session &session, const QString &fallbackName);

    qint64 bytesReceived() const { return m_bytesReceived.loadRelaxed(); }
    qint64 fileSize() const { return m_fileSize.loadRelaxed(); }
    int exitCode() const { return m_exitCode.loadAcquire(); }
    QString errorText() const { return m_errorText; }
    QString remoteFileName() const { return m_remoteFileName; }
    QString openedFileName() const { return m_openedFileName; }
    QString templateDirectory() const { return m_templateDirectory; }
    QString serverDirectory() const { return m_serverDirectory; }

    // "tesk.xml" for an update description ("tesk5update..."), else the name itself.
    static QString localName(const QString &remoteName);
    // A name of one path element: not empty, not "." or "..", no "/".
    static bool isPlainName(const QString &name);

signals:
    void bytesChanged();

protected:
    void run() override;
    // The two halves of one pipelined read, as libssh does them; tests replace them to watch the
    // requests and to shorten answers. beginRead: the request id, negative on an error.
    // readAnswer: the answer to request `id` in `buffer`, its byte count, 0 at the end of the
    // file, negative on an error.
    virtual int beginRead(sftp_file file, quint32 length);
    virtual int readAnswer(sftp_file file, char *buffer, quint32 length, quint32 id);

private:
    struct Request
    {
        int id;
        qint64 offset;
        int length;
    };

    QAtomicInteger<qint64> m_bytesReceived{0};
    QAtomicInteger<qint64> m_fileSize{0};
    QString m_user;
    QString m_password;
    QString m_host;
    QString m_templateDirectory;
    QString m_remoteFileName;
    QString m_openedFileName;
    QString m_serverDirectory;
    QAtomicInt m_exitCode{0};
    QString m_errorText;
};
