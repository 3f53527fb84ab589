#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QThread>

// Waits for a thread to end, then takes in the signals it queued before its end. Not a spy's
// wait: that counts only signals after the wait began, so a thread that ended before it looks
// as if it never did.
inline bool waitForThreadEnd(QThread *thread, int timeoutMs)
{
    if (!QTest::qWaitFor([thread] { return thread->isFinished(); }, timeoutMs))
        return false;
    QCoreApplication::processEvents();
    return true;
}
