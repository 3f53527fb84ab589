#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <atomic>
#include <memory>

class ClientSocket;
class DebugWindow;
class WebSocketTransport;
class QWidget;

// The client's listening port for 4GL runtimes. Every accepted connection becomes a
// ClientSocket with its own protocol session; replies are written back on the GUI thread to
// the connection they came from, or through the WebSocket gateway once one is set. A reply
// that needs no widget the session writes itself (ProtocolHandler::replyStraight).
class ClientTcp : public QTcpServer
{
    Q_OBJECT

public:
    explicit ClientTcp(QObject *parent);
    ~ClientTcp() override;

    // In debug mode shows the debug window, built under parent at the first call that needs it.
    void setDebugModus(bool debugModus, QWidget *parent);

    // The debug window once debug mode has shown it; null before.
    DebugWindow *debugWindow() const;
    ClientSocket *currentSocket() const;
    // Live sockets in order of creation; a deleted socket is never handed out.
    QList<ClientSocket *> sockets() const;
    int acceptedCount() const { return m_acceptedCount; }
    int replyCount() const;
    WebSocketTransport *webSocketTransport() const;
    // How long after a connection's close its memory is given back (2 s; tests shorten it).
    void setReleaseDelay(int milliseconds);

    // Text of a socket error as the user sees it, and whether it deserves a message box.
    static QString socketErrorText(QAbstractSocket::SocketError error, bool *showBox = nullptr);

public slots:
    void newSocket();
    void socketDisconnected();
    void socketError(QAbstractSocket::SocketError error);
    void clientReturn(QString reply);
    void replyWith(QString reply);
    void setWebSocketTransport(WebSocketTransport *transport);
    void processWebSocketData(const QString &message);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    ClientSocket *webSocketHolder();
    void forgetSocket(QObject *socket);
    // Once a connection is gone, the heap's free pages go back to the system: every session
    // thread allocated in an arena of its own, which the allocator keeps after the thread ends,
    // and a long-lived program (a menu) keeps its connection open while others come and go.
    // The shared pixmap cache goes first, whether or not a connection is left: it filled up to
    // its limit with the closed forms' button icons and style pixmaps, each under a key no
    // later form asks for again; the forms still open paint theirs anew. So do the style sheet
    // caches, which keep entries of the closed forms' combo boxes and viewports.
    void releaseFreeMemory();

    QPointer<ClientSocket> m_currentSocket;
    QList<QPointer<ClientSocket>> m_sockets;
    int m_acceptedCount = 0;
    QPointer<DebugWindow> m_debugWindow;
    QPointer<WebSocketTransport> m_webSocketTransport;
    QPointer<ClientSocket> m_webSocketHolder;
    // Shared with the sessions' straight writers, which may outlive this server.
    struct StraightState
    {
        std::atomic<int> replies{0};
        std::atomic<bool> webSocket{false}; // every reply goes through the gateway
    };
    std::shared_ptr<StraightState> m_straight = std::make_shared<StraightState>();
    // Waits for the closed programs' windows and handlers, deleted later, before the release;
    // started by the first close after a release.
    QTimer m_releaseTimer;
};
