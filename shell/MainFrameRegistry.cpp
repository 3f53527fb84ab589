/*
 * Keeps the list of screen handlers in step with the running programs and records which program
 * started which. A request from another thread is carried to the GUI thread, where the handler is
 * created, registered and tied to the program that launched it, taken from a pending run or from
 * the keyboard focus. check_new_pids later finds child processes by program name, and setFocusOn
 * follows the stored child ids to the program that should get the keyboard. Removal takes a
 * handler off the list under the mutex and closes its windows after the lock is released.
 */
#include "MainFrame.h"

#include "FglForm.h"
#include "GuiThreadCall.h"
#include "ModalScope.h"
#include "Prompt.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {

QString address(const void *pointer)
{
    return QString::number(quintptr(pointer), 16);
}

// A handler's current form while it still exists.
FglForm *formOf(const ScreenHandler *handler)
{
    return handler ? handler->currForm() : nullptr;
}

bool isPlaceholder(const FglForm *form)
{
    return form->windowName() == QLatin1String("dummy_brisel");
}

// Without an application object there is no other thread to hand work to, so the current one
// counts as the GUI thread.
bool onGuiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The session ends (its connection closed) or the application goes down: stop waiting.
bool requestCancelled(QObject *session)
{
    if (QCoreApplication::closingDown() || QThread::currentThread()->isInterruptionRequested())
        return true;
    // A null session, or one that is no ProtocolHandler, gives null here and is no reason to stop
    // waiting.
    if (const auto *handler = qobject_cast<ProtocolHandler *>(session))
        return handler->blockingWaitsCancelled();
    return false;
}

} // namespace

void MainFrame::requestScreenHandler(int pid, int p_pid)
{
    requestScreenHandler(pid, p_pid, nullptr);
}

ScreenHandler *MainFrame::requestScreenHandler(int pid, int p_pid, QObject *session)
{
    teskdebug("MainFrame", "requestScreenHandler", "int pid, int p_pid");
    // The handler's timers and event filters must belong to the GUI thread from the start,
    // and the registry and the focus state may only be touched there. A caller that gives up
    // never leaves a handler half made.
    ScreenHandler *handler = nullptr;
    // `handler` is written by reference into this stack frame, which works because the caller
    // waits for the call; it stays null when the creation did not run. The wait also ends once
    // lastmainframe points to something other than this window.
    GuiThreadCall::run([this, &handler, pid, p_pid, session]() { handler = createScreenHandler(pid, p_pid, session); },
                       [this, session]() { return requestCancelled(session) || lastmainframe != this; }, this);
    return handler;
}

ScreenHandler *MainFrame::createScreenHandler(int pid, int p_pid, QObject *session)
{
    auto *handler = new ScreenHandler();
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        // Ids, list entry and session are set under one lock, so a lookup by the pair of ids does
        // not meet the entry appended below without them.
        handler->setEnvelopeIds(pid, p_pid);
        // The handler's own constructor may have registered it already.
        if (!ql_screenhandler.contains(handler))
            ql_screenhandler.append(handler);
        ScreenHandlerRegistry::sessions.insert(handler, session);
    }
    linkRunParent(handler);
    return handler;
}

// Looks for the parent in two steps. An announced run with a real form wins; otherwise the program
// with the keyboard is taken, provided it is not the master menu and has a run recorded. When
// neither fits, the handler stays without a parent and the log says so.
void MainFrame::linkRunParent(ScreenHandler *handler)
{
    auto link = [handler](ScreenHandler *parent, bool viaActiveOrigin, int mode, const char *how) {
        handler->linkRunParent(parent, viaActiveOrigin, mode);
        appendMdiLog(QStringLiteral("REQUEST captured runParent %1 handler=%2 pid=%3 processPid=%4 parent=%5 "
                                    "parentProcessPid=%6 mode=%7")
                         .arg(QLatin1String(how), address(handler))
                         .arg(handler->envelopeId())
                         .arg(handler->processId())
                         .arg(address(parent))
                         .arg(parent->processId())
                         .arg(mode));
    };

    ScreenHandler *pending = ScreenHandler::pendingRunParent();
    FglForm *pendingForm = formOf(pending);
    if (pendingForm && !isPlaceholder(pendingForm)) {
        link(pending, false, ScreenHandler::pendingRunMode(), "at construction");
        // In mode 2 the parent keeps running and may start more children.
        if (ScreenHandler::pendingRunMode() != 2) {
            // The announcement is used up; left in place, it would make the next requested handler
            // a child of the same parent.
            ScreenHandler::clearPendingRun();
        }
        return;
    }

    ScreenHandler *origin = findFocusedScreenHandler();
    if (!origin || !formOf(origin)) {
        appendMdiLog(QStringLiteral("REQUEST active origin -> none"));
    } else if (isMasterLikeHandler(origin)) {
        appendMdiLog(QStringLiteral("REQUEST active origin skipped master handler=%1 processPid=%2 program=%3")
                         .arg(address(origin))
                         .arg(origin->processId())
                         .arg(origin->guiThreadProgramName()));
    } else if (origin->runInfo()) {
        appendMdiLog(QStringLiteral("REQUEST active origin handler=%1 processPid=%2 program=%3 window=%4")
                         .arg(address(origin))
                         .arg(origin->processId())
                         .arg(origin->guiThreadProgramName(), formOf(origin)->windowName()));
        link(origin, true, origin->runMode(), "via active-origin");
        return;
    } else {
        appendMdiLog(QStringLiteral("REQUEST active origin skipped non-run handler=%1 processPid=%2 program=%3 window=%4")
                         .arg(address(origin))
                         .arg(origin->processId())
                         .arg(origin->guiThreadProgramName(), formOf(origin)->windowName()));
    }
    appendMdiLog(QStringLiteral("REQUEST new handler=%1 pid=%2 processPid=%3 fallbackContainerParent=none")
                     .arg(address(handler))
                     .arg(handler->envelopeId())
                     .arg(handler->processId()));
}

ScreenHandler *MainFrame::findFocusedScreenHandler()
{
    const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
    if (QWidget *focus = QApplication::focusWidget()) {
        for (ScreenHandler *handler : handlers) {
            // isAncestorOf is false for the widget itself, hence the separate comparison. It also
            // stops at window borders, so focus inside a separate dialog is not found by this
            // loop.
            FglForm *form = formOf(handler);
            if (form && (form == focus || form->isAncestorOf(focus)))
                return handler;
        }
    }
    QWidget *active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    // Later entries overwrite earlier ones, so the latest registered handler wins, and a hidden
    // form counts just when no form in that window is visible. With A visible, B visible and C
    // hidden, in this order, the result is B.
    ScreenHandler *lastActive = nullptr;
    ScreenHandler *lastVisible = nullptr;
    for (ScreenHandler *handler : handlers) {
        FglForm *form = formOf(handler);
        if (!form || form->window() != active)
            continue;
        lastActive = handler;
        if (form->isVisible())
            lastVisible = handler;
    }
    return lastVisible ? lastVisible : lastActive;
}

bool MainFrame::isMasterLikeHandler(ScreenHandler *handler)
{
    if (!handler)
        return false;
    if (handler->guiThreadProgramName().contains(QLatin1String("master"), Qt::CaseInsensitive))
        return true;
    const FglForm *form = formOf(handler);
    return form && form->windowName().startsWith(QLatin1String("w_master"), Qt::CaseInsensitive);
}

// Goes by the program name alone, unlike isMasterLikeHandler: a program recognised there by its
// "w_master" window is not found here.
ScreenHandler *MainFrame::masterMenuHandler()
{
    const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
    for (ScreenHandler *handler : handlers) {
        if (formOf(handler) && handler->guiThreadProgramName().contains(QLatin1String("master"), Qt::CaseInsensitive))
            return handler;
    }
    return nullptr;
}

void MainFrame::check_new_pids()
{
    // The run records are written on the GUI thread; linking reads them there too.
    if (!onGuiThread()) {
        // The call is queued, so a caller on another thread goes on before the links are made and
        // must not rely on them yet.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { check_new_pids(); }, Qt::QueuedConnection);
        return;
    }
    const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
    if (handlers.size() < 2)
        return;
    for (qsizetype a = handlers.size() - 1; a >= 0; --a) {
        ScreenHandler *parent = handlers.at(a);
        // A parent whose child is already known is skipped, so repeated calls neither replace that
        // link nor connect the destroyed signal a second time.
        if (parent->runChildPid() != 0 || !parent->runInfo() || parent->runProgramName().isEmpty())
            continue;
        // The dot ends the name, which keeps longer names out: a run of "order" looks for
        // "order.", found in "order.42r" but not in "orders.42r".
        const QString runName = parent->runProgramName() + QLatin1Char('.');
        for (qsizetype b = handlers.size() - 1; b >= 0; --b) {
            ScreenHandler *child = handlers.at(b);
            // The parent itself is in the list too; comparing process ids leaves it out, along
            // with other handlers of the same process.
            if (child->processId() == parent->processId() || !child->guiThreadProgramName().contains(runName))
                continue;
            parent->setRunChildPid(child->processId());
            // The child takes the focus back when its parent's handler goes away.
            connect(parent, SIGNAL(destroyed()), child, SLOT(activeFocus()));
        }
    }
}

bool MainFrame::setFocusOn(int p_pid)
{
    if (p_pid < 0)
        return false;
    const QList<ScreenHandler *> handlers = screenHandlerSnapshot();
    auto find = [&handlers](int processId) -> ScreenHandler * {
        for (ScreenHandler *handler : handlers) {
            if (handler->processId() == processId)
                return handler;
        }
        return nullptr;
    };
    // The stored child ids could form a ring, such as 100 to 200 and back to 100. Remembering the
    // visited handlers ends the walk with false instead of looping forever.
    QList<ScreenHandler *> seen;
    ScreenHandler *handler = find(p_pid);
    while (handler) {
        if (seen.contains(handler))
            return false;
        seen.append(handler);
        // The walk stops at a program that is not waiting for a child: it has no run, runs in mode
        // 2, where the parent keeps going, or has no child linked yet. If 10 started 20 and 20
        // started 30, setFocusOn(10) activates 30.
        if (!handler->runInfo() || handler->runMode() == 2 || handler->runChildPid() <= 0) {
            handler->activeFocus();
            return true;
        }
        // When the child has no registered handler, this gives null and the method returns false
        // without moving the focus.
        handler = find(handler->runChildPid());
    }
    return false;
}

// Unregisters first, so that a snapshot taken while the windows close no longer contains the
// handler. The lock ends before the closing starts, since that can run other code and would keep
// threads waiting for the registry.
void MainFrame::removeScreenHandler(ScreenHandler *handler)
{
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        ql_screenhandler.removeAll(handler);
        ScreenHandlerRegistry::sessions.remove(handler);
    }
    handler->discardPrompt();
    handler->closeAllWindows();
    // A modal of the program's own may still run its loop: it is cancelled, the handler goes after it.
    ModalScope::retire(handler);
}

void MainFrame::deleteScreenHandler(int pid, int p_pid)
{
    teskdebug("MainFrame", "deleteScreenHandler", "int pid, int p_pid");
    // Matches are collected first because removeScreenHandler changes the list, which must not
    // happen while a loop runs over it. Two sessions may use the same pair of ids; this overload
    // then removes the handlers of both.
    QList<ScreenHandler *> matching;
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        for (ScreenHandler *handler : std::as_const(ql_screenhandler)) {
            if (handler->envelopeId() == pid && handler->processId() == p_pid)
                matching.append(handler);
        }
    }
    for (ScreenHandler *handler : std::as_const(matching))
        removeScreenHandler(handler);
}

void MainFrame::deleteScreenHandler(int pid, int p_pid, QObject *handler)
{
    teskdebug("MainFrame", "deleteScreenHandler", "int pid, int p_pid, QObject *handler");
    ScreenHandler *target = nullptr;
    {
        QMutexLocker locker(&ql_screenhandlerMutex);
        // Compared as an address only: the object may be gone, then it is not registered.
        for (ScreenHandler *candidate : std::as_const(ql_screenhandler)) {
            // The ids are compared as well because a new handler can be allocated at the address
            // of a deleted one; the address alone could then pick the wrong program.
            if (static_cast<QObject *>(candidate) == handler && candidate->envelopeId() == pid && candidate->processId() == p_pid) {
                target = candidate;
                break;
            }
        }
    }
    // A handler that is already off the list is not found, so a repeated request for it does
    // nothing.
    if (target)
        removeScreenHandler(target);
}
