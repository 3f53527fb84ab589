#pragma once

#include "ProtocolHandler.h"

#include <QAtomicInt>
#include <QAtomicPointer>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>

// One connection of the 4GL runtime through the login session's reverse forward: the thread
// accepts the next forwarded channel, feeds what the runtime sends to a protocol session of its
// own and writes that session's replies back into the channel (those it needs no widget for
// the session writes itself, under the same mutex). Every libssh call is made under
// the login session's mutex, shared with the session thread, the other tunnels and the help-chat
// forward; the session pointer is taken away (under that mutex) when the login session ends.
class SSHTunnel : public QThread
{
    Q_OBJECT

public:
    SSHTunnel(ssh_session session, QSharedPointer<QMutex> sessionMutex);
    ~SSHTunnel() override;

    ProtocolHandler *protocolHandler() { return &protocolSession; }
    // Reads of the channel that found nothing: a tunnel that sleeps until its data comes makes a
    // few per call, one that polls makes hundreds.
    int emptyReads() const { return m_emptyReads.loadRelaxed(); }
    // Forgets the login session and takes this tunnel's callbacks off its channel, which the
    // session frees later; the caller holds the session mutex.
    void detachSession();
    // Deletes the tunnel once its thread and its protocol session's thread have both ended,
    // without waiting for either (they may be waiting for the GUI thread). GUI thread.
    void deleteWhenFinished();

public slots:
    // Any thread: queues one reply for the channel; the tunnel thread writes it.
    void sendData(QString reply);

signals:
    void bound();
    void unBound();

protected:
    void run() override;

private:
    bool acceptChannel();
    // The session thread's road for a reply: into the channel at once, under the session mutex,
    // unless replies queued for this thread are still unwritten; false: not written.
    bool writeStraight(const QString &reply);
    // Tunnel thread: writes the replies queued for it, if any (without taking the mutex if none).
    void writeQueuedReplies();
    // One reply line into the channel, an ERROR line where it cannot go; under the session mutex.
    void writeLine(const QByteArray &bytes);
    void tearDown();
    // Under the session mutex, before the channel is let go: libssh keeps a channel freed
    // before the peer's close and runs its callbacks on that close, for whichever thread reads
    // the session then, when this tunnel may be deleted.
    void dropChannelCallbacks();
    void waitForIdleSession();
    void endProtocolThread();
    // Sleeps up to `ms`, woken early by data on the session's socket (with `watchSocket`) or by
    // a queued reply; unless only a reply or a batch's end woke it, the channel counts as not
    // drained.
    void waitForActivity(int ms, bool watchSocket = true);
    void wake();
    // libssh's channel callbacks, run by whichever thread reads the session.
    static int channelDataArrived(ssh_session, ssh_channel, void *, uint32_t, int, void *tunnel);
    static void channelEnded(ssh_session, ssh_channel, void *tunnel);

    ssh_channel channel = nullptr;               // written by the tunnel thread under sessionMutex
    QAtomicPointer<ssh_session_struct> session;  // written under sessionMutex
    ProtocolHandler protocolSession;
    QSharedPointer<QMutex> sessionMutex;
    QStringList replyQueue;                      // guarded by sessionMutex
    std::atomic<bool> repliesQueued{false};      // written under sessionMutex, read without it
    // Wakes this thread when whichever thread reads the session's socket finds data for the
    // channel: then the socket itself has nothing left to wait for.
    ssh_channel_callbacks_struct channelCallbacks{};
    QAtomicInt m_emptyReads;
    std::atomic<bool> batchRunning{false};       // a batch was handed over and has not finished
    std::atomic<bool> waitingForBatchEnd{false}; // the tunnel thread waits for the batch to end
    int sessionSocket = -1;                      // the login session's socket, for waiting only
    int wakeEvent = -1;                          // eventfd: a reply was queued, a batch finished
    // Another reader of the session put data into the channel (set before its wake-up).
    std::atomic<bool> fedElsewhere{false};
    // Tunnel thread only: the last read emptied the channel and nothing was put into it since
    // (data read by this thread's own libssh calls, a write among them, clears it in the
    // channel callback). A drained channel is not read again before the thread sleeps: each
    // read of it polls the session's socket under the session mutex.
    bool channelDrained = false;
};
