#include "ConnectionFuzzer.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "DesktopProtocolAdapter.h"
#include "FileOpener.h"
#include "HandOverQueue.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"
#include "TestEnvironment.h"
#include "ToastWidget.h"
#include "WebSocketTransport.h"
#include "WorkingDirectory.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QMessageBox>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidget>

#include <cstddef>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

// The session's batch, run on this thread instead of its own.
class DirectSession : public ProtocolHandler
{
public:
    void runBatch(const QByteArray &bytes)
    {
        appendInput(bytes);
        run();
    }
};

// On the socket roads the engine's queued work for screen handlers (its hand-overs), and a front
// call's work for the application object, is dropped: it would make windows and dialogs.
class ScreenWorkFilter : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall
            && (watched == QCoreApplication::instance() || qobject_cast<HandOverQueue *>(watched)
                || qobject_cast<ScreenHandler *>(watched)))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

const QByteArray tcpRoad = "#tcp\n";
const QByteArray webSocketRoad = "#websocket\n";

// A session that has not gone idle after this long waits for the user (an editor, a form that
// never comes): its waits are cancelled.
constexpr int idleMs = 150;
constexpr int roadMs = 5000;

TestEnvironment *s_environment = nullptr;

// Every condition waited on below changes with an event (socket, queued signal, deletion); the
// tick only bounds the wait should one not.
constexpr int tickMs = 5;

// Sleeps in the event loop between checks instead of spinning: a spinning pump takes the CPU
// from the session threads it waits for, most of all with other workers beside it.
template<typename Done>
bool pumpUntil(Done done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(qMin(tickMs, milliseconds));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // A nested processEvents() leaves deleteLater() alone; the sockets' ends need it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits until the connection's session has nothing left to do; a session in a blocking wait
// has its waits cancelled (true then).
bool drain(ClientSocket *socket, const std::function<bool()> &sent)
{
    const QPointer<ClientSocket> guard(socket);
    // A line without its feed stays in the socket: idle means no whole line left to read.
    auto idle = [&guard, &sent]() {
        return !guard || (sent() && guard->isSessionIdle() && guard->pendingBytes().isEmpty() && !guard->canReadLine());
    };
    if (pumpUntil(idle, idleMs) || !guard)
        return false;
    guard->session.cancelBlockingWaits();
    pumpUntil(idle, roadMs);
    return true;
}

// Whether the listener's end took in every byte the runtime wrote and Qt read them out of the
// kernel: until then an idle session has only not got them yet. Closed, it gets no more.
bool deliveredTo(const QAbstractSocket *end, quint64 written)
{
    const int descriptor = int(end->socketDescriptor());
    if (descriptor < 0)
        return true;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return true;
    int unread = 0;
    return info.tcpi_bytes_received >= written && ioctl(descriptor, FIONREAD, &unread) == 0 && unread == 0;
}

} // namespace

void ConnectionFuzzer::prepareEnvironment()
{
    if (!s_environment) {
        s_environment = new TestEnvironment;
        // The client's logs and incidents go beside its program; this one's stay with its own
        // HOME, not shared with other workers or test programs of the build.
        const QString programDir = QDir::cleanPath(s_environment->home() + QStringLiteral("/../client/bin"));
        QDir().mkpath(programDir);
        TESK::setApplicationDir(programDir);
    }
    setClientApplicationNames();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // No statistics or incidents leave the machine.
    qputenv("TESK_INCIDENT_URLS", "");
}

void ConnectionFuzzer::removeEnvironment()
{
    delete s_environment;
    s_environment = nullptr;
}

ConnectionFuzzer::ConnectionFuzzer()
    : m_mainFrame(std::make_unique<MainFrame>())
    , m_dropScreenWork(std::make_unique<ScreenWorkFilter>())
{
    // Nothing the server sends may start a program here.
    FileOpener::setLauncher([](const QString &, const QStringList &) { return false; });
}

ConnectionFuzzer::~ConnectionFuzzer()
{
    // The listener's connections and their sessions go with the main window, before any
    // handler they could still ask for.
    m_mainFrame.reset();
    reset();
    FileOpener::setLauncher(nullptr);
}

bool ConnectionFuzzer::endsProgramByDesign(const QByteArray &bytes)
{
    static const QRegularExpression errAttribute(QStringLiteral("\\bERR\\s*="));
    return bytes.contains("ERR") && errAttribute.match(QString::fromLatin1(bytes)).hasMatch();
}

void ConnectionFuzzer::feed(const QByteArray &bytes)
{
    if (endsProgramByDesign(bytes))
        return;
    if (bytes.startsWith(tcpRoad)) {
        feedOverTcp(bytes.mid(tcpRoad.size()));
    } else if (bytes.startsWith(webSocketRoad)) {
        feedOverWebSocket(bytes.mid(webSocketRoad.size()));
    } else {
        feedDirect(bytes);
    }
    reset();
}

void ConnectionFuzzer::feedDirect(const QByteArray &bytes)
{
    DirectSession session;
    session.cancelBlockingWaits();
    session.runBatch(bytes);
    // The same bytes line by line, as a connection hands them over.
    DirectSession lines;
    lines.cancelBlockingWaits();
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        end = end < 0 ? bytes.size() : end + 1;
        lines.runBatch(bytes.mid(from, end - from));
        from = end;
    }
    // The parser's own stream entry, which frames and dispatches without a session.
    ProtocolParser stream;
    stream.setCallbacks(session.adapter.get());
    stream.processData(bytes);
    stream.setCallbacks(nullptr);
    session.closeAllScreenHandler();
    lines.closeAllScreenHandler();
}

ClientTcp *ConnectionFuzzer::listener()
{
    if (!m_mainFrame->clientTcp())
        m_mainFrame->listenToPort(0);
    return m_mainFrame->clientTcp();
}

void ConnectionFuzzer::feedOverTcp(const QByteArray &bytes)
{
    ClientTcp *tcp = listener();
    if (!tcp || !tcp->isListening())
        return;
    QCoreApplication::instance()->installEventFilter(m_dropScreenWork.get());
    const int accepted = tcp->acceptedCount();
    QTcpSocket runtime;
    runtime.connectToHost(QHostAddress::LocalHost, tcp->serverPort());
    if (pumpUntil([&]() { return runtime.state() == QAbstractSocket::ConnectedState && tcp->acceptedCount() > accepted
                                 && tcp->currentSocket(); },
                  roadMs)) {
        const QPointer<ClientSocket> socket = tcp->currentSocket();
        runtime.write(bytes);
        const auto sent = [&runtime, &socket, &bytes]() {
            // An empty readAll() still makes a buffer, on every turn of the wait.
            if (runtime.bytesAvailable() > 0)
                runtime.readAll();
            return runtime.bytesToWrite() == 0 && (!socket || deliveredTo(socket, quint64(bytes.size())));
        };
        if (drain(socket, sent))
            ++m_wokenSessions;
        runtime.disconnectFromHost();
        pumpUntil([&socket]() { return socket.isNull(); }, roadMs);
        if (socket) {
            socket->session.cancelBlockingWaits();
            pumpUntil([&socket]() { return socket.isNull(); }, roadMs);
        }
    }
    QCoreApplication::instance()->removeEventFilter(m_dropScreenWork.get());
}

void ConnectionFuzzer::feedOverWebSocket(const QByteArray &bytes)
{
    ClientTcp *tcp = listener();
    if (!tcp)
        return;
    QWebSocketServer gateway(QStringLiteral("fuzz"), QWebSocketServer::NonSecureMode);
    if (!gateway.listen(QHostAddress::LocalHost))
        return;
    QCoreApplication::instance()->installEventFilter(m_dropScreenWork.get());
    auto transport = std::make_unique<WebSocketTransport>();
    tcp->setWebSocketTransport(transport.get());
    QObject::connect(transport.get(), &WebSocketTransport::messageReceived, m_mainFrame.get(),
                     &MainFrame::processWebSocketMessage);
    transport->connectToServer(QStringLiteral("127.0.0.1"), gateway.serverPort(), false);
    QWebSocket *peer = nullptr;
    if (pumpUntil([&]() {
            if (!peer && gateway.hasPendingConnections())
                peer = gateway.nextPendingConnection();
            return peer && transport->isConnected();
        },
                  roadMs)) {
        // Counted after the transport's own handlers, which pass a message on before this hears it.
        int received = 0;
        QWebSocket *client = transport->socket();
        const QMetaObject::Connection texts =
            QObject::connect(client, &QWebSocket::textMessageReceived, [&received]() { ++received; });
        const QMetaObject::Connection binaries =
            QObject::connect(client, &QWebSocket::binaryMessageReceived, [&received]() { ++received; });
        transport->sendGatewayLogin(QStringLiteral("fuzz"), QStringLiteral("secret"), QStringLiteral("app"));
        // One message per line, as a gateway relays them; "#binary " sends one as binary,
        // "#abort" drops the gateway's side without a close.
        bool aborted = false;
        int sent = 0;
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.startsWith("#binary "))
                peer->sendBinaryMessage(line.mid(8));
            else if (line == "#abort") {
                peer->abort();
                aborted = true;
                break;
            } else
                peer->sendTextMessage(QString::fromUtf8(line));
            ++sent;
        }
        if (!aborted)
            peer->flush();
        // The gateway's messages are all in once the transport has passed every one on.
        pumpUntil([&]() { return received >= sent || !transport->isConnected(); }, roadMs);
        QObject::disconnect(texts);
        QObject::disconnect(binaries);
        for (ClientSocket *holder : tcp->sockets()) {
            if (holder->state() == QAbstractSocket::UnconnectedState && drain(holder, []() { return true; }))
                ++m_wokenSessions;
        }
        if (!aborted)
            peer->close();
        pumpUntil([&]() { return !transport->isConnected(); }, roadMs);
    }
    tcp->setWebSocketTransport(nullptr);
    transport.reset();
    delete peer;
    // The gateway's session holder lives as long as the listener; it goes with this input.
    for (ClientSocket *holder : tcp->sockets()) {
        if (holder->state() != QAbstractSocket::UnconnectedState)
            continue;
        const QPointer<ClientSocket> guard(holder);
        holder->session.cancelBlockingWaits();
        holder->shutdown();
        pumpUntil([&guard]() { return guard.isNull(); }, roadMs);
    }
    QCoreApplication::instance()->removeEventFilter(m_dropScreenWork.get());
}

void ConnectionFuzzer::reset()
{
    // What the engine queued for the screen handlers and the main window is theirs, not the
    // engine's: drop it, and every handler left over.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    // Through the main window while there is one: deleted behind its back, a handler stays in
    // its record of which session asked for it, one entry per input for the rest of the run.
    if (m_mainFrame) {
        for (ScreenHandler *handler : MainFrame::screenHandlerSnapshot())
            m_mainFrame->deleteScreenHandler(handler->envelopeId(), handler->processId(), handler);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    {
        QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
        const QList<ScreenHandler *> left = MainFrame::ql_screenhandler;
        MainFrame::ql_screenhandler.clear();
        locker.unlock();
        qDeleteAll(left);
    }
    // The listener's own message boxes (a failed handshake, a file that could not be saved) are
    // no screen work, and toasts go only once their fade has run, which takes longer than an
    // input: closed as a user would, or they pile up input after input.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        const bool listenerBox = qobject_cast<QMessageBox *>(window) && window->isVisible()
                                 && !window->parentWidget() && window->testAttribute(Qt::WA_DeleteOnClose);
        if (listenerBox || qobject_cast<ToastWidget *>(window))
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
