#pragma once

// Header only: tesk_testsupport does not link the shell; the tests that use this do.
#include "ClientSocket.h"
#include "ClientTcp.h"
#include "MainFrame.h"
// Complete here: deleting a handler of an incomplete type skips its destructor, and the
// teardown's qDeleteAll is one instantiation shared by every test of a program.
#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QList>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>
#include <memory>

// Ends a test's MainFrame and everything it left behind: handlers deleted later are gone
// afterwards, and a registry entry or debug mode left over would leak into the next case.
// A connection whose session still runs a batch outlives its listener until the batch ends,
// and the batch uses the program's handler on the session's thread until then: the handlers
// go only once those connections are gone.
inline void releaseMainFrame(std::unique_ptr<MainFrame> &mainFrame)
{
    QList<QPointer<ClientSocket>> connections;
    if (mainFrame) {
        for (const ClientTcp *listener : mainFrame->findChildren<ClientTcp *>()) {
            for (ClientSocket *socket : listener->findChildren<ClientSocket *>())
                connections.append(socket);
        }
    }
    mainFrame.reset();
    const auto running = [&connections] {
        return std::any_of(connections.cbegin(), connections.cend(),
                           [](const QPointer<ClientSocket> &socket) { return !socket.isNull(); });
    };
    // The deadline only bounds a batch that never ends.
    QDeadlineTimer deadline(30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    while (running() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
    qDeleteAll(MainFrame::ql_screenhandler);
    MainFrame::ql_screenhandler.clear();
    MainFrame::b_debugmodus = false;
}
