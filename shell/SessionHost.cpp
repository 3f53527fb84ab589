/*
 * Passes the calls of protocol sessions on to the current main window, looked up anew each time
 * through MainFrame::lastmainframe. The calls differ in their threading: some run directly in the
 * caller's thread, some are posted to the window's thread, and one waits there for the result.
 */
#include "SessionHost.h"

#include "MainFrame.h"
#include "UserStatistic.h"

#include <QMetaObject>
#include <QThread>

SessionHost *SessionHost::instance()
{
    static SessionHost host;
    return &host;
}

// Runs in the caller's thread, unlike the deletions below, and returns null while there is no main
// window.
ScreenHandler *SessionHost::requestScreenHandler(int envelopeId, int programId, QObject *session)
{
    MainFrame *mainFrame = MainFrame::lastmainframe;
    return mainFrame ? mainFrame->requestScreenHandler(envelopeId, programId, session) : nullptr;
}

void SessionHost::deleteScreenHandler(int envelopeId, int programId, QObject *handler)
{
    // The posted call goes with the window, should it close first.
    if (MainFrame *mainFrame = MainFrame::lastmainframe)
        QMetaObject::invokeMethod(
            mainFrame, [mainFrame, envelopeId, programId, handler]() {
                mainFrame->deleteScreenHandler(envelopeId, programId, handler);
            },
            Qt::QueuedConnection);
}

void SessionHost::deleteScreenHandlerNow(int envelopeId, int programId, QObject *handler)
{
    MainFrame *mainFrame = MainFrame::lastmainframe;
    if (!mainFrame)
        return;
    // A blocking queued call to the caller's own thread would deadlock, so that case is called
    // directly. From another thread the call returns only after the handler is deleted.
    if (QThread::currentThread() == mainFrame->thread())
        mainFrame->deleteScreenHandler(envelopeId, programId, handler);
    else
        QMetaObject::invokeMethod(
            mainFrame, [mainFrame, envelopeId, programId, handler]() {
                mainFrame->deleteScreenHandler(envelopeId, programId, handler);
            },
            Qt::BlockingQueuedConnection);
}

void SessionHost::checkNewPids()
{
    MainFrame::check_new_pids();
}

bool SessionHost::showsDebugText()
{
    return MainFrame::b_debugmodus && MainFrame::lastmainframe;
}

void SessionHost::debugText(const QString &text)
{
    // Direct in the window's thread, queued from others; the lambda keeps its own copy of the text
    // until then.
    if (MainFrame *mainFrame = MainFrame::lastmainframe)
        QMetaObject::invokeMethod(
            mainFrame, [mainFrame, text]() { mainFrame->debugText(text); }, Qt::AutoConnection);
}

void SessionHost::reportUsage(const QString &connectionType)
{
    // Without a main window the report still goes out, with an empty user name.
    auto *statistic = new UserStatistic(connectionType,
                                        MainFrame::lastmainframe ? MainFrame::lastmainframe->userName() : QString());
    statistic->initialise();
}
