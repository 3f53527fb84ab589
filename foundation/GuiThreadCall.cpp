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
    bool done = false; // the work ran, or its call went without running
    bool ran = false;
    bool abandoned = false;
    QThread *caller = nullptr;
};

// Qt's event queue orders a posted call after its posting, but ThreadSanitizer cannot see
// inside Debian's Qt, and the queue's wake-up it does see is skipped while the other thread is
// busy with events anyway. So the caller builds and posts the call holding this lock, and the
// call takes it once before it reads what the caller wrote: the order becomes a visible one.
QMutex s_handover;
thread_local bool t_posting = false;

void afterHandover()
{
    // A post that fails at once destroys the call on the posting thread, inside the lock.
    if (!t_posting) {
        QMutexLocker locker(&s_handover);
    }
}

// Goes with the last copy of the posted call. A call thrown away unrun (its context deleted
// first, its event removed or filtered out) would leave the caller polling until it is
// cancelled, for work that can no longer come.
std::shared_ptr<void> dropNotice(const std::shared_ptr<Pending> &pending)
{
    return std::shared_ptr<void>(nullptr, [pending](void *) {
        afterHandover();
        // A post that fails at once ends here on the caller's thread, which holds the lock.
        if (QThread::currentThread() == pending->caller) {
            pending->done = true;
            return;
        }
        QMutexLocker locker(&pending->mutex);
        pending->done = true;
        pending->finished.notify_all();
    });
}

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
    pending->caller = QThread::currentThread();
    // Held from before the post: the other side cannot start before this side waits.
    QMutexLocker locker(&pending->mutex);
    QMutexLocker handover(&s_handover);
    t_posting = true;
    QMetaObject::invokeMethod(
        context,
        [pending, work, notice = dropNotice(pending)]() {
            afterHandover();
            QMutexLocker locker(&pending->mutex);
            if (!pending->abandoned) {
                work();
                pending->ran = true;
            }
            pending->done = true;
            pending->finished.notify_all();
        },
        Qt::QueuedConnection);
    t_posting = false;
    handover.unlock();
    while (!pending->done) {
        if (cancelled && cancelled()) {
            pending->abandoned = true;
            return false;
        }
        pending->finished.wait_for(pending->mutex, std::chrono::milliseconds(20));
    }
    return pending->ran;
}
