#pragma once

#include "ProtocolHandler.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <mutex>

// One connection of a 4GL runtime: reads whole lines, hands them to its protocol session in
// batches (one session thread for the connection's life) and relays the session's replies.
class ClientSocket : public QTcpSocket
{
    Q_OBJECT

public:
    ClientSocket(QObject *parent, QString name, QString pass, QString program);
    ~ClientSocket() override;

    void startProtocolHandler();
    void hold();
    void release();
    void enqueueRequest(const QByteArray &data);

    ProtocolHandler session;

    // The reply line's two roads to the connection, kept in one order. The GUI thread's road
    // (ClientTcp): with `gather` the bytes wait in the socket's buffer for the replies behind.
    void writeReply(const QByteArray &bytes, bool gather);
    // Any thread (the session's): the bytes go to the connection at once, unless bytes of the
    // other road still wait in the socket's buffer or the connection is closing; false: not
    // written. What the kernel does not take at once follows through the socket's buffer.
    bool writeStraight(const QByteArray &bytes);
    // GUI thread, once the descriptor is set: opens the straight road.
    void openStraightRoad();

    bool isShuttingDown() const { return shuttingDown; }
    bool isHeld() const { return held; }
    bool isSessionIdle() const { return !session.batchBusy(); }
    QByteArray pendingBytes() const { return pendingInput; }
    qsizetype partialLineBytes() const { return partialLine.size(); }

public slots:
    void readClient();
    void protocolFinished();
    void shutdown();
    void makeOwnResponse(QString reply);
    // The runtime's handshake failures ("TIMEOUT", "FAILED TO START", "AUTHFAILED").
    void showSessionMessage(QString title, QString text, QString logo, QString buttons,
                            QString defButton, int reply);

signals:
    void makeResponse(QString reply);

private:
    void closeStraightRoad();
    // GUI thread: what the straight road left goes into the socket's buffer.
    void queueStraightTail();
    void noteBufferDrained();
    void limitReadAhead();
    void readOntoPartialLine();
    void skipToLineEnd();
    void reportDroppedLine(qint64 held);

    QByteArray pendingInput;
    QByteArray partialLine; // the start of a line whose line feed has not come yet
    static constexpr qsizetype pendingReadAhead = 4 * 1024 * 1024;
    bool shuttingDown = false;
    bool held = false;
    bool discardingLine = false; // dropping a line longer than the session's frame bound

    // A std::mutex, which ThreadSanitizer sees through. The straight road writes through a
    // descriptor of its own, a copy of the socket's: Qt closes the socket's own on the GUI
    // thread whenever it sees fit, and its number may then name another file.
    std::mutex m_roadMutex;
    int m_straightFd = -1;      // guarded by m_roadMutex
    bool m_bufferBehind = false; // guarded: bytes wait in the socket's buffer or in m_straightTail
    QByteArray m_straightTail;  // guarded: what the kernel did not take of a straight write
};
