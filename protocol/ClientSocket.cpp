#include "ClientSocket.h"
#include "ProtocolLogging.h"
#include "SecretText.h"

#include "Diagnostics.h"
#include "Incidents.h"
#include "Trace.h"
#include "HandlerCall.h"
#include "ScreenHandler.h"
#include "ScreenHandlerRegistry.h"
#include "TextHelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QMutexLocker>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

ClientSocket::ClientSocket(QObject *parent, QString name, QString pass, QString program)
    : QTcpSocket(parent)
{
    TESK::trace("ClientSocket", "ClientSocket", "QObject *parent, QString name, QString pass, QString program");
    session.setHandshakeAnswers(name, pass, program);

    ScreenHandler *last = nullptr;
    {
        QMutexLocker locker(&ScreenHandlerRegistry::mutex);
        if (!ScreenHandlerRegistry::handlers.isEmpty())
            last = ScreenHandlerRegistry::handlers.last();
    }
    if (last)
        HandlerCall::post(last, "stopProtocolTimer");

    limitReadAhead();
    connect(this, SIGNAL(readyRead()), this, SLOT(readClient()));
    connect(this, &QAbstractSocket::disconnected, this, &ClientSocket::shutdown);
    // The session's thread lives as long as the connection. Lines go to it as they come, also
    // while a batch runs; only a connection that waits for its session (read ahead full, closing)
    // hears of the end, so a front call costs the GUI thread one wake-up, not two.
    session.setKeepThread(true);
    connect(&session, &ProtocolHandler::idle, this, &ClientSocket::protocolFinished, Qt::QueuedConnection);
    connect(&session, &ProtocolHandler::makeResponse, this, &ClientSocket::makeResponse);
    if (!parent)
        connect(&session, &ProtocolHandler::makeResponse, this, &ClientSocket::makeOwnResponse);
    connect(&session, &ProtocolHandler::MsgBox, this, &ClientSocket::showSessionMessage);
}

ClientSocket::~ClientSocket()
{
    TESK::trace("ClientSocket", "~ClientSocket", "");
    shuttingDown = true;
    closeStraightRoad();
    session.cancelBlockingWaits();
    if (state() == QAbstractSocket::ConnectedState) {
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            waitForDisconnected(1000);
    }
    close();
    session.endThread();
    session.closeAllScreenHandler();
}

void ClientSocket::readClient()
{
    if (shuttingDown)
        return;
    // What the session has not taken yet counts against the read-ahead, as if it waited here.
    const qsizetype sessionBacklog = session.pendingInputSize();
    bool waitForSession = false;
    // A line without its line feed stays in the socket until the rest arrives, up to the
    // session's frame bound: a peer that never sends one must not grow memory without limit.
    for (;;) {
        if (discardingLine) {
            skipToLineEnd();
            if (discardingLine)
                break;
            continue;
        }
        // While the session is busy (or held) a few MiB wait here; the rest stays in the
        // socket's bounded buffer and the kernel, so a fast peer is slowed, not held twice.
        if (pendingInput.size() >= pendingReadAhead && held)
            break;
        if (pendingInput.size() + sessionBacklog >= pendingReadAhead && !held && session.batchBusy()) {
            waitForSession = true;
            break;
        }
        if (canReadLine()) {
            QByteArray line;
            if (partialLine.isEmpty()) {
                line = readLine();
            } else {
                readOntoPartialLine();
                line = std::exchange(partialLine, QByteArray());
            }
            // The bytes that take a line past the bound may come in the same read as its line
            // feed: it is dropped all the same, as it would have been had they come alone.
            const qint64 lineBytes = line.size() - 1;
            if (lineBytes > ProtocolHandler::s_maxUnframedBytes)
                reportDroppedLine(lineBytes);
            else
                pendingInput.append(line);
            continue;
        }
        const qint64 lineBytes = partialLine.size() + bytesAvailable();
        if (lineBytes > ProtocolHandler::s_maxUnframedBytes) {
            // Said at once: a peer that never sends the line feed must still show up.
            reportDroppedLine(lineBytes);
            partialLine.clear();
            discardingLine = true;
            continue;
        }
        // The start of a long line leaves the socket's buffer as it comes: kept there and read
        // out whole at its end, it would be held twice for a moment.
        if (bytesAvailable() > 0)
            readOntoPartialLine();
        break;
    }
    limitReadAhead();
    startProtocolHandler();
    // The rest is read once the session is through; it says so when asked.
    if (waitForSession && session.idleOrNotify())
        QMetaObject::invokeMethod(this, &ClientSocket::readClient, Qt::QueuedConnection);
}

void ClientSocket::limitReadAhead()
{
    // Qt reads ahead without limit; a peer that never ends its line would be held twice over
    // by the time it is noticed. What the socket may take is what the line still may grow by
    // and a little more to notice that it went beyond: the rest waits in the kernel.
    setReadBufferSize(qint64(ProtocolHandler::s_maxUnframedBytes) - partialLine.size() + 64 * 1024);
}

void ClientSocket::readOntoPartialLine()
{
    // Read straight into the line's own block, which grows by reallocation: a large block is
    // remapped, not copied. Appended, each growth would build the line anew beside the old one,
    // and a read of its own would hold the socket's bytes twice.
    const qsizetype held = partialLine.size();
    const qint64 incoming = bytesAvailable();
    const qsizetype needed = held + qsizetype(incoming);
    if (needed > partialLine.capacity())
        partialLine.reserve(qMax(needed, 2 * partialLine.capacity()));
    partialLine.resize(needed);
    char *end = partialLine.data() + held;
    // Up to and including the line feed when there is one; the room left for readLine()'s
    // terminating null is the one a QByteArray keeps behind its bytes.
    const qint64 got = canReadLine() ? readLine(end, incoming + 1) : read(end, incoming);
    partialLine.resize(held + qsizetype(qMax<qint64>(0, got)));
}

void ClientSocket::skipToLineEnd()
{
    // Drops what the socket holds up to and including the next line feed; the line ends
    // the discarding once its feed is found.
    char chunk[65536];
    while (bytesAvailable() > 0) {
        const qint64 peeked = peek(chunk, sizeof chunk);
        if (peeked <= 0)
            break;
        const char *feed = static_cast<const char *>(memchr(chunk, '\n', size_t(peeked)));
        const qint64 take = feed ? qint64(feed - chunk) + 1 : peeked;
        skip(take);
        if (feed) {
            discardingLine = false;
            break;
        }
    }
}

void ClientSocket::reportDroppedLine(qint64 held)
{
    const QString line = QStringLiteral("ClientSocket: %1 bytes without a line feed dropped, and the rest of "
                                        "the line (limit %2)")
                             .arg(held)
                             .arg(ProtocolHandler::s_maxUnframedBytes);
    qCWarning(lcProtocol, "%s", line.toUtf8().constData());
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"), QStringLiteral("SESSION ") + line);
    TESK::writeIncident(QStringLiteral("linelimit"),
                        QStringLiteral("TESK5 PROTOCOL LINE WITHOUT LINE FEED\nbytes   : %1\nlimit   : %2\n")
                            .arg(QString::number(held), QString::number(ProtocolHandler::s_maxUnframedBytes)));
}

void ClientSocket::startProtocolHandler()
{
    if (pendingInput.isEmpty() || held)
        return;
    session.appendInput(pendingInput);
    pendingInput.clear();
    session.startBatch();
}

void ClientSocket::protocolFinished()
{
    if (shuttingDown) {
        if (session.idleOrNotify())
            deleteLater();
        return;
    }
    readClient();
}

void ClientSocket::hold()
{
    held = true;
}

void ClientSocket::release()
{
    held = false;
    readClient();
}

void ClientSocket::enqueueRequest(const QByteArray &data)
{
    if (shuttingDown)
        return;
    pendingInput.append(data);
    startProtocolHandler();
}

void ClientSocket::shutdown()
{
    if (shuttingDown)
        return;
    TESK::trace("ClientSocket", "shutdown", "");
    shuttingDown = true;
    // First: while the copy is open, Qt's close of its descriptor would not end the connection.
    closeStraightRoad();
    // A front call that holds the session waits for the user; nobody is left to answer.
    session.cancelBlockingWaits();
    disconnect(this, &QAbstractSocket::errorOccurred, nullptr, nullptr);
    if (state() == QAbstractSocket::ConnectedState) {
        disconnectFromHost();
        if (state() != QAbstractSocket::UnconnectedState)
            waitForDisconnected(1000);
    }
    abort();
    pendingInput.clear();
    partialLine.clear();
    // A running batch deletes the connection when it ends.
    if (session.idleOrNotify())
        deleteLater();
}

namespace {

// What the kernel takes of `bytes` at once; the count sent before an error or a full buffer.
qsizetype sendWithoutWaiting(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

} // namespace

void ClientSocket::openStraightRoad()
{
    const qintptr fd = socketDescriptor();
    if (fd < 0)
        return;
    connect(this, &QIODevice::bytesWritten, this, &ClientSocket::noteBufferDrained, Qt::UniqueConnection);
    const std::lock_guard<std::mutex> locker(m_roadMutex);
    if (m_straightFd < 0 && !shuttingDown)
        m_straightFd = ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
}

void ClientSocket::closeStraightRoad()
{
    const std::lock_guard<std::mutex> locker(m_roadMutex);
    if (m_straightFd >= 0)
        ::close(m_straightFd);
    m_straightFd = -1;
}

bool ClientSocket::writeStraight(const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> locker(m_roadMutex);
    if (m_straightFd < 0 || m_bufferBehind)
        return false;
    const qsizetype sent = sendWithoutWaiting(m_straightFd, bytes);
    // Nothing taken: the GUI thread's road writes it, and reports what went wrong.
    if (sent == 0)
        return false;
    if (sent < bytes.size()) {
        m_straightTail = bytes.mid(sent);
        m_bufferBehind = true;
        QMetaObject::invokeMethod(this, &ClientSocket::queueStraightTail, Qt::QueuedConnection);
    }
    return true;
}

void ClientSocket::queueStraightTail()
{
    QByteArray tail;
    {
        const std::lock_guard<std::mutex> locker(m_roadMutex);
        tail = std::exchange(m_straightTail, QByteArray());
    }
    // Outside the lock: the socket may tell of bytes written at once, and that takes it.
    if (!tail.isEmpty() && state() == QAbstractSocket::ConnectedState) {
        write(tail);
        flush();
    }
    noteBufferDrained();
}

void ClientSocket::noteBufferDrained()
{
    const std::lock_guard<std::mutex> locker(m_roadMutex);
    if (bytesToWrite() == 0 && m_straightTail.isEmpty())
        m_bufferBehind = false;
}

void ClientSocket::writeReply(const QByteArray &bytes, bool gather)
{
    QByteArray tail;
    qsizetype sent = 0;
    {
        const std::lock_guard<std::mutex> locker(m_roadMutex);
        tail = std::exchange(m_straightTail, QByteArray());
        // Straight to the connection while nothing waits in the socket's buffer: through the
        // buffer, every reply switched the write notifier on and off, and each switch woke the
        // event loop once more. What the kernel does not take at once, and every error, takes
        // Qt's road.
        const qintptr fd = socketDescriptor();
        if (!gather && tail.isEmpty() && fd >= 0 && bytesToWrite() == 0)
            sent = sendWithoutWaiting(int(fd), bytes);
        if (sent < bytes.size() || !tail.isEmpty())
            m_bufferBehind = true;
    }
    if (!tail.isEmpty())
        write(tail);
    if (sent < bytes.size()) {
        write(bytes.constData() + sent, bytes.size() - sent);
        if (!gather)
            flush();
    }
    noteBufferDrained();
}

void ClientSocket::makeOwnResponse(QString reply)
{
    TESK::trace("ClientSocket", "makeOwnResponse", "QString reply");
    // The proxy road takes a reply without any line feed.
    reply.append(QLatin1Char('\n'));
    reply.remove(QLatin1Char('\n'));
    QByteArray bytes = isUtf8Locale(session.encodingName()) ? reply.toUtf8() : reply.toLatin1();
    // The reply line's own road: the session's straight road then waits while any of it is
    // still in the socket's buffer.
    writeReply(bytes, false);
    // The handshake's password answer comes this way: the copies made here are wiped.
    SecretText::wipe(bytes);
    SecretText::wipe(reply);
}

void ClientSocket::showSessionMessage(QString title, QString text, QString logo, QString buttons,
                                      QString defButton, int reply)
{
    Q_UNUSED(buttons)
    Q_UNUSED(defButton)
    Q_UNUSED(reply)
    TESK::appendDiagnosticLog(QStringLiteral("startup.log"),
                              QStringLiteral("SESSION runtime reported: %1 - %2").arg(title, text));
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // Not modal: the GUI thread must go on serving the other connections.
    auto *box = new QMessageBox(logo.compare(QLatin1String("Warning"), Qt::CaseInsensitive) == 0
                                    ? QMessageBox::Warning : QMessageBox::Critical,
                                title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}
