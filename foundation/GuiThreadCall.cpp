#include "GuiThreadCall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>

namespace {

// std::condition_variable_any over a QMutex instead of QWaitCondition: its unlock and relock
// are QMutex's inline calls, which ThreadSanitizer sees; QWaitCondition relocks inside Qt.
struct Pending
{
    QMutex mutex;
    std::condition_variable_any finished;
    bool done = false;
    bool abandoned = false;
};

} // namespace

bool GuiThreadCall::run(const std::function<void()> &work, const std::function<bool()> &cancelled,
                        QObject *context)
{
    if (!context)
        context = QCoreApplication::instance();
    if (!context)
        return false;
    if (QThread::currentThread() == context->thread()) {
        work();
        return true;
    }
    auto pending = std::make_shared<Pending>();
    // Held from before the post: the other side cannot start before this side waits.
    QMutexLocker locker(&pending->mutex);
    QMetaObject::invokeMethod(
        context,
        [pending, work]() {
            QMutexLocker locker(&pending->mutex);
            if (!pending->abandoned)
                work();
            pending->done = true;
            pending->finished.notify_all();
        },
        Qt::QueuedConnection);
    while (!pending->done) {
        if (cancelled && cancelled()) {
            pending->abandoned = true;
            return false;
        }
        pending->finished.wait_for(pending->mutex, std::chrono::milliseconds(20));
    }
    return true;
}
