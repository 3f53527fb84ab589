/*
 * Runs a thread while a local event loop serves the caller's events, then joins it.
 */
#include "ThreadWait.h"

#include <QEventLoop>
#include <QThread>

void runServingEvents(QThread &thread)
{
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    // A finish after this test still ends the loop, as quit() arrives queued, inside exec().
    if (!thread.isFinished())
        loop.exec();
    thread.wait();
}
