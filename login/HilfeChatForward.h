#pragma once

#include <QAtomicPointer>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>

#include <libssh/libssh.h>

// The help-chat service listens on the server's loopback only (port 8771). This thread listens
// on the client's loopback at a free port, publishes that port to the help-chat client and
// relays every connection made to it through a direct channel of the login session to
// 127.0.0.1:8771 on the server. Every libssh call is made under the session mutex.
class HilfeChatForward : public QThread
{
    Q_OBJECT

public:
    HilfeChatForward(ssh_session session, QSharedPointer<QMutex> mutex);

    // Forgets the login session; the caller holds the session mutex and then ends the event loop.
    void detachSession() { session.storeRelease(nullptr); }

    static constexpr quint16 servicePort = 8771;
    static constexpr int pumpIntervalMs = 10;

protected:
    void run() override;

private:
    friend class HelpChatRelay;

    QAtomicPointer<ssh_session_struct> session; // written under sessionMutex
    QSharedPointer<QMutex> sessionMutex;
};

// Publishes the help-chat port on the GUI thread: with `expected` 0 always, otherwise only while
// `expected` is still the published port (a later session may have published its own).
void setHelpChatPort(quint16 port, quint16 expected);
