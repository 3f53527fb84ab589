#include "ClientTcp.h"

#include "ClientSocket.h"
#include "DebugWindow.h"
#include "Diagnostics.h"
#include "HandlerCall.h"
#include "HeapRelease.h"
#include "IDesktopServices.h"
#include "ISessionHost.h"
#include "TextHelpers.h"
#include "Trace.h"
#include "WebSocketTransport.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmapCache>
#include <QWidget>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>

ClientTcp::ClientTcp(QObject *parent)
    : QTcpServer(parent)
{
    TESK::trace("ClientTcp", "ClientTcp", "QObject *parent");
    m_releaseTimer.setSingleShot(true);
    m_releaseTimer.setInterval(2000);
    connect(&m_releaseTimer, &QTimer::timeout, this, &ClientTcp::releaseFreeMemory);
}

ClientTcp::~ClientTcp()
{
    TESK::trace("ClientTcp", "~ClientTcp", "");
    const QList<ClientSocket *> children = findChildren<ClientSocket *>(QString(), Qt::FindDirectChildrenOnly);
    for (ClientSocket *socket : children) {
        socket->setParent(nullptr);
        socket->shutdown();
        // Deletes it now when its session is idle; a running batch deletes it when it ends.
        QCoreApplication::sendPostedEvents(socket, QEvent::DeferredDelete);
    }
}

DebugWindow *ClientTcp::debugWindow() const
{
    return m_debugWindow.data();
}

ClientSocket *ClientTcp::currentSocket() const
{
    return m_currentSocket.data();
}

WebSocketTransport *ClientTcp::webSocketTransport() const
{
    return m_webSocketTransport.data();
}

void ClientTcp::setReleaseDelay(int milliseconds)
{
    m_releaseTimer.setInterval(milliseconds);
}

QList<ClientSocket *> ClientTcp::sockets() const
{
    QList<ClientSocket *> live;
    for (const QPointer<ClientSocket> &socket : m_sockets) {
        if (socket)
            live.append(socket.data());
    }
    return live;
}

void ClientTcp::forgetSocket(QObject *socket)
{
    m_sockets.removeIf([socket](const QPointer<ClientSocket> &entry) {
        return entry.isNull() || static_cast<QObject *>(entry.data()) == socket;
    });
    // Not put off by later closes or new connections: programs that come and go without a
    // pause would otherwise keep what the closed ones left until the client is idle.
    if (!m_releaseTimer.isActive())
        m_releaseTimer.start();
}

void ClientTcp::releaseFreeMemory()
{
    QPixmapCache::clear();
    if (IDesktopServices *desktop = IDesktopServices::installed())
        desktop->releaseCaches();
    TESK::releaseFreeHeap();
}

void ClientTcp::setDebugModus(bool debugModus, QWidget *parent)
{
    TESK::trace("ClientTcp", "setDebugModus", debugModus ? "true" : "false");
    // The window is built when debug mode first asks for it: most clients never show it, and
    // an idle client held it in memory all the same.
    if (!debugModus)
        return;
    if (!m_debugWindow) {
        m_debugWindow = new DebugWindow(parent);
        if (parent && parent->metaObject()->indexOfSlot("debugClose()") >= 0)
            connect(m_debugWindow, SIGNAL(debugClose()), parent, SLOT(debugClose()));
    }
    m_debugWindow->show();
}

void ClientTcp::incomingConnection(qintptr socketDescriptor)
{
    TESK::trace("ClientTcp", "incomingConnection", "qintptr socketDescriptor");
    auto *socket = new ClientSocket(this, QString(), QString(), QString());
    m_currentSocket = socket;
    socket->session.tunnel = nullptr;
    m_sockets.append(socket);
    connect(socket, &QObject::destroyed, this, &ClientTcp::forgetSocket);
    ++m_acceptedCount;

    if (ISessionHost *host = ISessionHost::installed())
        host->reportUsage(QStringLiteral("terminal"));

    if (m_debugWindow)
        connect(&socket->session, SIGNAL(debugtext(const QString &)), m_debugWindow, SLOT(debugOut(const QString &)));
    connect(socket, SIGNAL(makeResponse(QString)), this, SLOT(clientReturn(QString)));
    connect(socket, SIGNAL(disconnected()), this, SLOT(socketDisconnected()));
    connect(socket, &QAbstractSocket::errorOccurred, this, &ClientTcp::socketError);

    if (!socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                                  QStringLiteral("SESSION socket error=%1").arg(socket->errorString()));
        socket->shutdown();
        return;
    }

    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0) {
        // Notice a runtime host that vanished within about 90 s instead of hours.
        int idle = 60;
        int interval = 10;
        int probes = 3;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    }

    socket->session.setRecordReplayOptions(QCoreApplication::arguments());

    // The session writes the replies it needs no widget for itself, unless the gateway takes
    // every reply. Not this server's own state: a batch may outlive it.
    socket->openStraightRoad();
    socket->session.setStraightWriter([socket, straight = m_straight](const QString &reply) {
        if (straight->webSocket.load(std::memory_order_acquire))
            return false;
        const QString line = reply + QLatin1Char('\n');
        if (!socket->writeStraight(socket->session.repliesInUtf8() ? line.toUtf8() : line.toLatin1()))
            return false;
        straight->replies.fetch_add(1, std::memory_order_relaxed);
        return true;
    });
}

void ClientTcp::newSocket()
{
    setMaxPendingConnections(16);
}

void ClientTcp::socketDisconnected()
{
    TESK::trace("ClientTcp", "socketDisconnected", "");
    m_currentSocket = nullptr;
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"), QStringLiteral("SESSION socket disconnected"));
}

QString ClientTcp::socketErrorText(QAbstractSocket::SocketError error, bool *showBox)
{
    bool box = true;
    QString text;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        text = QStringLiteral("Connection refused");
        break;
    case QAbstractSocket::RemoteHostClosedError:
        text = QStringLiteral("Remote host closed connection");
        box = false;
        break;
    case QAbstractSocket::HostNotFoundError:
        text = QStringLiteral("Host not found");
        break;
    case QAbstractSocket::SocketTimeoutError:
        text = QStringLiteral("Connection timed out");
        break;
    case QAbstractSocket::NetworkError:
        text = QStringLiteral("Network error (connection lost?)");
        break;
    default:
        text = QStringLiteral("Socket error %1").arg(int(error));
        box = false;
        break;
    }
    if (showBox)
        *showBox = box;
    return text;
}

void ClientTcp::socketError(QAbstractSocket::SocketError error)
{
    bool showBox = false;
    const QString text = socketErrorText(error, &showBox);
    TESK::trace(QStringLiteral("ClientTcp"), QStringLiteral("socketError"), text);
    // A runtime that ends its program closes its connection: that is the normal end, no error.
    if (error == QAbstractSocket::RemoteHostClosedError) {
        TESK::appendDiagnosticLog(QStringLiteral("startup.log"), QStringLiteral("SESSION closed by the runtime"));
        return;
    }
    fprintf(stderr, "ClientTcp::socketError: %s\n", text.toLocal8Bit().constData());
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"), QStringLiteral("SESSION socket error=%1").arg(text));
    if (!showBox)
        return;
    // Not modal: the GUI thread keeps serving the other connections while the box is open.
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Connection Error"),
                                text + QStringLiteral("\n\nThe connection to the server may have been lost.\n"
                                                      "Please restart TESK if the application is unresponsive."),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

int ClientTcp::replyCount() const
{
    return m_straight->replies.load(std::memory_order_relaxed);
}

void ClientTcp::clientReturn(QString reply)
{
    replyWith(reply);
    m_straight->replies.fetch_add(1, std::memory_order_relaxed);
}

void ClientTcp::replyWith(QString reply)
{
    TESK::trace("ClientTcp", "replyWith", "QString reply");
    if (m_webSocketTransport && m_webSocketTransport->isConnected()) {
        m_webSocketTransport->sendMessage(reply);
        return;
    }
    auto *socket = qobject_cast<ClientSocket *>(sender());
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    reply.append(QLatin1Char('\n'));
    const QByteArray bytes = socket->session.repliesInUtf8() ? reply.toUtf8() : reply.toLatin1();
    // More replies of the same batch or hand-over on their way: the socket's buffer gathers them, and its
    // write notifier sends them together, not a segment and a wake-up of the runtime each.
    socket->writeReply(bytes, socket->session.repliesMayFollow() || HandlerCall::callsWaiting());
}

void ClientTcp::setWebSocketTransport(WebSocketTransport *transport)
{
    TESK::trace("ClientTcp", "setWebSocketTransport", "WebSocketTransport *transport");
    m_webSocketTransport = transport;
    m_straight->webSocket.store(transport != nullptr, std::memory_order_release);
}

ClientSocket *ClientTcp::webSocketHolder()
{
    // The gateway's session has a holder of its own, never the session of a TCP connection.
    if (!m_webSocketHolder) {
        auto *holder = new ClientSocket(this, QString(), QString(), QString());
        m_sockets.append(holder);
        connect(holder, &QObject::destroyed, this, &ClientTcp::forgetSocket);
        connect(&holder->session, SIGNAL(makeResponse(QString)), this, SLOT(clientReturn(QString)));
        m_webSocketHolder = holder;
    }
    return m_webSocketHolder;
}

void ClientTcp::processWebSocketData(const QString &message)
{
    TESK::trace(QStringLiteral("ClientTcp"), QStringLiteral("processWebSocketData"), message.left(100));
    webSocketHolder()->enqueueRequest(message.toUtf8());
}
