#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

class ProtocolHandler;

// Stand-in of one forwarded SSH channel as the feeder of its protocol session. The real
// tunnel reads and writes a libssh channel; here the channel is two seams: deliver() hands in
// what the channel read, writeChannel() takes what the tunnel writes (a subclass or a test
// overrides it). The feeding and writing rules are the real ones.
class SSHTunnel : public QThread
{
    Q_OBJECT

public:
    explicit SSHTunnel(QObject *parent = nullptr);
    ~SSHTunnel() override;

    ProtocolHandler *protocolHandler() const { return m_session; }

    // The one mutex of the SSH session, shared by all its tunnels.
    static QMutex *sshSessionMutex();

    // Data read from the channel; the tunnel thread feeds it to the session.
    void deliver(const QByteArray &data);
    // The channel closed: the tunnel thread closes the session's handlers and ends.
    void closeChannel();

    // One line as it goes on the channel: line feed appended, UTF-8 when the session's
    // encoding name contains "UTF8", Latin-1 otherwise.
    QByteArray encodeLine(const QString &line) const;

public slots:
    // Any thread, direct connection: queue one reply line for the channel.
    void sendData(QString line);

signals:
    void unBound();

protected:
    void run() override;
    // Writes the bytes on the channel; false when that failed. No channel in this stand-in.
    virtual bool writeChannel(const QByteArray &bytes);

private:
    void feedSession(const QByteArray &data);

    ProtocolHandler *m_session;
    QWaitCondition m_wake;
    QStringList m_outgoing;        // guarded by sshSessionMutex()
    QList<QByteArray> m_incoming;  // guarded by sshSessionMutex()
    bool m_closed = false;         // guarded by sshSessionMutex()
};
