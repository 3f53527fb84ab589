#include "ThreadSanitizerQt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define TESK_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESK_THREAD_SANITIZER 1
#endif
#endif

#ifdef TESK_THREAD_SANITIZER

#include <dlfcn.h>

extern "C" {
void __tsan_acquire(void *address);
void __tsan_release(void *address);
void AnnotateIgnoreReadsBegin(const char *file, int line);
void AnnotateIgnoreReadsEnd(const char *file, int line);
}

// Qt's own hook for signal spies (what "-vs" of a test uses); its layout is Qt's.
struct QSignalSpyCallbackSet
{
    using BeginCallback = void (*)(QObject *caller, int signalIndex, void **argv);
    using EndCallback = void (*)(QObject *caller, int signalIndex);
    BeginCallback signalBegin;
    BeginCallback slotBegin;
    EndCallback signalEnd;
    EndCallback slotEnd;
};
Q_CORE_EXPORT void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet *callbacks);

namespace {

// One token for every loop: the queue is one per thread, and only the GUI thread and a few
// test threads have one.
char s_postedToken;

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool acquireOnDelivery(void **data)
{
    // The event was written by the poster; its type is read before the order is known.
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    const auto *event = static_cast<const QEvent *>(data[1]);
    const bool queued = event && (event->type() == QEvent::MetaCall || event->type() == QEvent::DeferredDelete);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    if (queued)
        __tsan_acquire(&s_postedToken);
    return false;
}

void releaseOnThreadSignal(QObject *caller, int, void **)
{
    // Only started and finished are emitted by a thread about itself.
    if (qobject_cast<QThread *>(caller))
        __tsan_release(caller);
}

} // namespace

// Qt's glib event dispatcher wakes the receiving loop through this after every post; the
// definition in the test program comes before glib's.
extern "C" void g_main_context_wakeup(void *context)
{
    static const auto wakeup = next<void (*)(void *)>("g_main_context_wakeup");
    __tsan_release(&s_postedToken);
    wakeup(context);
}

// The test program's own calls reach these before Qt's.
bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto wait = next<bool (*)(QThread *, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = wait(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::isFinished() const
{
    static const auto finished = next<bool (*)(const QThread *)>("_ZNK7QThread10isFinishedEv");
    const bool ended = finished(this);
    if (ended)
        __tsan_acquire(const_cast<QThread *>(this));
    return ended;
}

void modelQtOrderingForThreadSanitizer()
{
    static QSignalSpyCallbackSet callbacks{releaseOnThreadSignal, nullptr, nullptr, nullptr};
    static const bool registered = [] {
        qt_register_signal_spy_callbacks(&callbacks);
        return QInternal::registerCallback(QInternal::EventNotifyCallback, acquireOnDelivery);
    }();
    Q_UNUSED(registered)
}

#else

void modelQtOrderingForThreadSanitizer()
{
}

#endif
