/*
 * Carries local TCP connections over channels of the login's SSH session, on a thread of its own.
 * run() sets up the relay, has its port announced and spins the event loop. Each accepted
 * connection becomes a link, and a timer that runs while links exist opens the link's channel and
 * then moves bytes both ways until one side closes. The session pointer and its mutex are shared
 * with the login, so each step takes the mutex and loads the pointer anew, as it may have become
 * null.
 */
#include "HilfeChatForward.h"

#include "Diagnostics.h"
#include "HilfeChatClient.h"
#include "SshDiagnostics.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>
#include <vector>

namespace {

// A pass reads at most 4 x 16384 bytes, 64 KiB, per link, so one busy link cannot hold the session
// mutex for long. The rest waits for the next tick.
constexpr int readsPerPass = 4;
constexpr int readSize = 16384;

} // namespace

// The state of one forward's event loop: listener, links, pump timer.
class HelpChatRelay
{
public:
    explicit HelpChatRelay(HilfeChatForward *forward)
        : m_forward(forward)
    {
    }

    ~HelpChatRelay()
    {
        // The session ends right after; its channels go with it. Local clients see a close.
        QMutexLocker locker(m_forward->sessionMutex.data());
        // Null after detachSession(). The channels belong to the session, which may be gone by
        // then, so they are freed only while it is still set.
        ssh_session current = m_forward->session.loadAcquire();
        for (Link &link : m_links) {
            if (link.socket)
                link.socket->abort();
            if (current && link.channel)
                ssh_channel_free(link.channel);
        }
    }

    bool listen()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                      QStringLiteral("LOGIN ssh help chat: no local port: %1").arg(m_server.errorString()));
            return false;
        }
        // The timer is only prepared here; accept() starts it with the first link.
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_timer.setInterval(HilfeChatForward::pumpIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_server, [this] { pump(); });
        return true;
    }

    quint16 port() const { return m_server.serverPort(); }

private:
    struct Link
    {
        QPointer<QTcpSocket> socket;
        ssh_channel channel = nullptr;
        bool opened = false;
    };

    // One signal can stand for several connections, so all pending ones are taken. The channel is
    // only allocated here and opened later by pass(), which keeps this step short. Without a
    // session or channel the local client is cut off at once.
    void accept()
    {
        QMutexLocker locker(m_forward->sessionMutex.data());
        ssh_session current = m_forward->session.loadAcquire();
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ssh_channel channel = current ? ssh_channel_new(current) : nullptr;
            if (channel) {
                m_links.push_back(Link{socket, channel, false});
            } else {
                socket->abort();
                socket->deleteLater();
            }
        }
        if (!m_links.empty() && !m_timer.isActive())
            m_timer.start();
    }

    // Bytes already written to the socket still go out, so it is deleted only once disconnected.
    // The signal is connected first because disconnectFromHost() may emit it at once. An
    // unconnected socket would never emit it and is handed to deleteLater() directly.
    static void closeSocket(Link &link)
    {
        QTcpSocket *socket = link.socket.data();
        link.socket = nullptr;
        if (!socket)
            return;
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        } else {
            socket->deleteLater();
        }
    }

    static void closeChannel(Link &link)
    {
        if (ssh_channel_is_open(link.channel))
            ssh_channel_close(link.channel);
        ssh_channel_free(link.channel);
        link.channel = nullptr;
    }

    // One link's pass; false when the link is to be removed.
    bool pass(ssh_session current, Link &link)
    {
        if (!link.opened) {
            // Non-blocking, so a slow answer of the service does not hold the session mutex.
            ssh_set_blocking(current, 0);
            const int result = ssh_channel_open_forward(link.channel, "127.0.0.1", HilfeChatForward::servicePort,
                                                        "127.0.0.1", port());
            ssh_set_blocking(current, 1);
            // The open request is still under way and must be repeated with the same channel on
            // the next tick. If the local client has left meanwhile, only its socket goes. The
            // link stays until the answer comes, and then the missing socket ends it.
            if (result == SSH_AGAIN) {
                if (link.socket && link.socket->state() != QAbstractSocket::ConnectedState)
                    closeSocket(link);
                return true;
            }
            if (result != SSH_OK) {
                if (!m_refusalLogged) {
                    m_refusalLogged = true;
                    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                              QStringLiteral("LOGIN ssh help chat: channel to 127.0.0.1:%1 refused: %2")
                                                  .arg(HilfeChatForward::servicePort)
                                                  .arg(SshDiagnostics::errorText(current)));
                }
                closeSocket(link);
                ssh_channel_free(link.channel);
                link.channel = nullptr;
                return false;
            }
            link.opened = true;
        }
        if (!link.socket) {
            closeChannel(link);
            return false;
        }
        bool closing = false;
        // Done before the connection state is looked at, so the last bytes of a client that has
        // already hung up are still forwarded. An error returns a negative number, which the
        // comparison catches like a short write.
        if (link.socket->bytesAvailable() > 0) {
            const QByteArray data = link.socket->readAll();
            if (ssh_channel_write(link.channel, data.constData(), uint32_t(data.size())) < int(data.size()))
                closing = true;
        }
        char buffer[readSize];
        for (int i = 0; i < readsPerPass && !closing; ++i) {
            const int n = ssh_channel_read_nonblocking(link.channel, buffer, sizeof buffer, 0);
            if (n > 0) {
                link.socket->write(buffer, n);
                continue;
            }
            // Zero bytes on an open channel without end of file just means nothing has arrived
            // yet. Every other result that is not data ends the link.
            if (n == 0 && ssh_channel_is_open(link.channel) && !ssh_channel_is_eof(link.channel))
                break;
            closing = true;
        }
        if (closing || link.socket->state() != QAbstractSocket::ConnectedState) {
            closeSocket(link);
            closeChannel(link);
            return false;
        }
        return true;
    }

    void pump()
    {
        QMutexLocker locker(m_forward->sessionMutex.data());
        ssh_session current = m_forward->session.loadAcquire();
        if (!current) {
            m_timer.stop();
            return;
        }
        // Runs from back to front, so an erase moves only links already visited: removing index 2
        // of 4 shifts index 3, which has had its pass.
        for (std::size_t i = m_links.size(); i-- > 0;) {
            if (!pass(current, m_links[i]))
                m_links.erase(m_links.begin() + std::ptrdiff_t(i));
        }
        if (m_links.empty())
            m_timer.stop();
    }

    HilfeChatForward *m_forward;
    // Owns the accepted sockets as their parent, which is why the links hold them through
    // QPointer.
    QTcpServer m_server;
    QTimer m_timer;
    std::vector<Link> m_links;
    bool m_refusalLogged = false;
};

HilfeChatForward::HilfeChatForward(ssh_session session, QSharedPointer<QMutex> mutex)
    : session(session)
    , sessionMutex(std::move(mutex))
{
}

void HilfeChatForward::run()
{
    quint16 port = 0;
    {
        // Created inside run(), so the server, timer and sockets belong to the thread whose event
        // loop serves them. The block ends before the port is withdrawn below.
        HelpChatRelay relay(this);
        if (!relay.listen())
            return;
        port = relay.port();
        setHelpChatPort(port, 0);
        exec();
    }
    setHelpChatPort(0, port);
}

void setHelpChatPort(quint16 port, quint16 expected)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Queued, so the test and the change both run on the application's thread and no other
    // publication can slip in between. If 40001 was published here and a later session set 40002,
    // the call with port 0 and expected 40001 leaves 40002 in place.
    QMetaObject::invokeMethod(
        application,
        [port, expected] {
            if (expected != 0 && HilfeChatClient::localPort() != expected)
                return;
            HilfeChatClient::setLocalPort(port);
        },
        Qt::QueuedConnection);
}
