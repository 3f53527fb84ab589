#pragma once

// Header only: tesk_testsupport does not link the shell; the tests that use this do.
#include "MainFrame.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>

#include <memory>

// Ends a test's MainFrame and everything it left behind: handlers deleted later are gone
// afterwards, and a registry entry or debug mode left over would leak into the next case.
inline void releaseMainFrame(std::unique_ptr<MainFrame> &mainFrame)
{
    mainFrame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
    qDeleteAll(MainFrame::ql_screenhandler);
    MainFrame::ql_screenhandler.clear();
    MainFrame::b_debugmodus = false;
}
