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

#include <cerrno>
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

void ClientTcp::clientReturn(QString reply)
{
    replyWith(reply);
    ++m_replyCount;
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
    if (socket->session.repliesMayFollow() || HandlerCall::callsWaiting()) {
        socket->write(bytes);
        return;
    }
    // Straight to the connection while nothing waits in the socket's buffer: through the buffer,
    // every reply switched the write notifier on and off, and each switch woke the event loop
    // once more. What the kernel does not take at once, and every error, takes Qt's road.
    qsizetype sent = 0;
    const qintptr fd = socket->socketDescriptor();
    if (fd >= 0 && socket->bytesToWrite() == 0) {
        while (sent < bytes.size()) {
            const ssize_t n = ::send(int(fd), bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += n;
        }
    }
    if (sent < bytes.size()) {
        socket->write(bytes.constData() + sent, bytes.size() - sent);
        socket->flush();
    }
}

void ClientTcp::setWebSocketTransport(WebSocketTransport *transport)
{
    TESK::trace("ClientTcp", "setWebSocketTransport", "WebSocketTransport *transport");
    m_webSocketTransport = transport;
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
