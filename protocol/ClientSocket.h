#pragma once

#include "ProtocolHandler.h"

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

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
};
