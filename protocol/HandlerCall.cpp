#include "HandlerCall.h"

#include "ArrayRowBatch.h"
#include "HandOverQueue.h"
#include "LogCategories.h"

#include <QAbstractEventDispatcher>
#include <QDomDocument>
#include <QHash>
#include <QPointer>
#include <QVarLengthArray>
#include <QUrl>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {
// Calls delivered and not yet returned on this thread: one delivered inside another (a modal's
// event loop) is not a command of its own.
thread_local int t_depth = 0;
// The call postWithNext() holds back on this thread.
thread_local HandlerCall::Held t_held;

// Calls one thread posted, run in order by one event on the GUI thread. A std::mutex, which
// ThreadSanitizer sees through, as it does not through Qt's own locking.
struct HandOver
{
    struct Call
    {
        std::function<void()> run;
        bool counted = true; // in the poster's count of calls not yet run
    };
    std::mutex mutex;
    std::deque<Call> calls; // guarded by mutex
    // Guarded by mutex. The GUI thread ends it when it finds no call left: a call posted after
    // that must wake it with a hand-over of its own.
    bool open = true;
    // The poster's count of calls not yet run (HandlerCall::caughtUp).
    std::shared_ptr<std::atomic<int>> unrun;
};

// A gathered hand-over is posted once it holds this many calls (or when it closes): the GUI
// thread then works beside a long batch, and a reply waits behind at most these many calls.
constexpr int handOverCalls = 64;

// Posting thread: whether calls gather (a GatherScope lives), the hand-over they join, whether
// it is posted yet, and how many calls it took.
thread_local bool t_gathering = false;
thread_local std::shared_ptr<HandOver> t_open;
thread_local bool t_openPosted = false;
thread_local int t_openCalls = 0;
thread_local bool t_atOnce = false; // GatherScope::postAtOnce
// Posting thread: its calls handed over and not yet run, counted down on the GUI thread; and
// whether another road to the GUI thread was taken after the last call handed over.
thread_local std::shared_ptr<std::atomic<int>> t_unrun;
thread_local bool t_otherRoad = false;
// GUI thread: the hand-overs being run, outermost first, and the event dispatcher watched for
// event loops run inside a call.
thread_local std::vector<std::shared_ptr<HandOver>> t_running;
thread_local QPointer<QAbstractEventDispatcher> t_watched;
// The index of each slot called, by class and signature (HandlerCall::invoke).
thread_local QHash<const QMetaObject *, QHash<QByteArray, int>> t_slotIndexes;

void runHandOver(const std::shared_ptr<HandOver> &handOver);

// A call that runs an event loop of its own (a modal box) held back the calls behind it in its
// hand-over, where one event per call let that loop run them, a program's close among them.
// The loop's every turn starts here: it runs them and ends their hand-overs, so that later calls
// wake the loop with hand-overs of their own, behind whatever else was posted meanwhile.
void runNested()
{
    if (t_running.empty())
        return;
    const std::vector<std::shared_ptr<HandOver>> running = t_running;
    for (const std::shared_ptr<HandOver> &handOver : running)
        runHandOver(handOver);
}

void watchNestedLoops()
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || dispatcher == t_watched)
        return;
    t_watched = dispatcher;
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, runNested,
                     Qt::DirectConnection);
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, runNested, Qt::DirectConnection);
}

void runHandOver(const std::shared_ptr<HandOver> &handOver)
{
    watchNestedLoops();
    t_running.push_back(handOver);
    for (;;) {
        HandOver::Call call;
        {
            const std::lock_guard<std::mutex> locker(handOver->mutex);
            if (handOver->calls.empty()) {
                handOver->open = false;
                break;
            }
            call = std::move(handOver->calls.front());
            handOver->calls.pop_front();
        }
        call.run();
        // After the call: a poster that reads the count down sees all the call did.
        if (call.counted)
            handOver->unrun->fetch_sub(1, std::memory_order_release);
    }
    t_running.pop_back();
}

void dropped(const char *slot)
{
    qCDebug(lcProtocol, "HandlerCall: %s dropped, its screen handler is gone", slot);
}

QString joined(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}
} // namespace

namespace HandlerCall {

QString text(const QString &value)
{
    return value;
}

QString text(int value)
{
    return QString::number(value);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(const QStringList &value)
{
    return joined(value);
}

QString text(const QUrl &value)
{
    return value.toString();
}

QString text(const QDomDocument &value)
{
    return value.toString(-1);
}

int serialOf(ScreenHandler *handler, const char *slot)
{
    const int serial = ScreenHandler::liveSerial(handler);
    if (!serial)
        dropped(slot);
    return serial;
}

bool begin(ScreenHandler *handler, int serial, const char *slot, bool *recorded)
{
    if (ScreenHandler::liveSerial(handler) != serial) {
        dropped(slot);
        return false;
    }
    *recorded = t_depth == 0 && ScreenHandler::isRecording();
    ++t_depth;
    return true;
}

void end(ScreenHandler *handler, int serial, const char *slot, bool recorded)
{
    --t_depth;
    // The slot may have ended its own handler.
    if (recorded && ScreenHandler::liveSerial(handler) == serial)
        emit handler->invoked(QString::fromLatin1(slot));
}

void record(ScreenHandler *handler, const char *slot, const QStringList &arguments)
{
    handler->appendInvocation({QString::fromLatin1(slot), arguments});
}

void record(ScreenHandler *handler, const ArrayRowBatch &batch)
{
    const QString tabName = batch.tableName();
    for (int r = 0; r < batch.rowCount(); ++r) {
        QStringList arguments{QString::number(batch.rowIndex(r))};
        if (!tabName.isEmpty())
            arguments << tabName;
        arguments << joined(batch.values(r));
        handler->appendInvocation({QStringLiteral("setArrayBuffer"), arguments});
        if (const ArrayRowBatch::Colours *colours = batch.colours(r))
            handler->appendInvocation({QStringLiteral("setArrayColors"),
                                       {QString::number(batch.rowIndex(r)), tabName, joined(colours->cellBackgrounds),
                                        joined(colours->cellForegrounds), colours->rowBackground,
                                        colours->rowForeground}});
    }
}

void invoke(ScreenHandler *handler, const char *slot, const char *const *types, std::size_t count, void **arguments)
{
    // The signature as invokeMethod builds it, without a heap block for the usual short one.
    QVarLengthArray<char, 256> signature;
    signature.append(slot, qsizetype(qstrlen(slot)));
    signature.append('(');
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            signature.append(',');
        signature.append(types[i], qsizetype(qstrlen(types[i])));
    }
    signature.append(')');
    const QMetaObject *meta = handler->metaObject();
    QHash<QByteArray, int> &indexes = t_slotIndexes[meta];
    const QByteArray key = QByteArray::fromRawData(signature.constData(), signature.size());
    auto found = indexes.constFind(key);
    if (found == indexes.constEnd()) {
        signature.append('\0');
        int index = meta->indexOfMethod(signature.constData());
        if (index < 0)
            index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature.constData()).constData());
        if (index < 0) {
            // Qt's own road, for its warning that names the slot.
            QGenericArgument given[10];
            for (std::size_t i = 0; i < count && i < 10; ++i)
                given[i] = QGenericArgument(types[i], arguments[i + 1]);
            QMetaObject::invokeMethod(handler, slot, Qt::DirectConnection, given[0], given[1], given[2], given[3],
                                      given[4], given[5], given[6], given[7], given[8], given[9]);
            return;
        }
        found = indexes.insert(QByteArray(key.constData(), key.size()), index);
    }
    QMetaObject::metacall(handler, QMetaObject::InvokeMetaMethod, found.value(), arguments);
}

Held takeHeld()
{
    return std::exchange(t_held, Held());
}

void deliverHeld(const Held &held)
{
    if (held.slot)
        deliver(held.handler, held.serial, held.slot, std::array<const char *, 0>{}, std::tuple<>(), std::index_sequence<>{});
}

void runPosted(const std::shared_ptr<void> &handOver)
{
    runHandOver(std::static_pointer_cast<HandOver>(handOver));
}

void postHandOver(const std::shared_ptr<HandOver> &handOver)
{
    if (!QCoreApplication::instance())
        return;
    // Each thread's own queue, its lock taken for the push alone: the n-th event a thread posts
    // runs the n-th hand-over it queued.
    HandOverQueue::ofThisThread(runPosted)->post(handOver);
}

namespace {

void handOverCall(std::function<void()> run, bool counted)
{
    if (!QCoreApplication::instance())
        return;
    if (!t_unrun)
        t_unrun = std::make_shared<std::atomic<int>>(0);
    if (counted) {
        t_unrun->fetch_add(1, std::memory_order_relaxed);
        // This call runs behind whatever other road was taken before it, and the count covers it.
        t_otherRoad = false;
    }
    HandOver::Call call{std::move(run), counted};
    if (t_gathering && t_open && t_openCalls < handOverCalls) {
        std::unique_lock<std::mutex> locker(t_open->mutex);
        if (t_open->open) {
            t_open->calls.push_back(std::move(call));
            locker.unlock();
            if (++t_openCalls == handOverCalls && !t_openPosted) {
                t_openPosted = true;
                postHandOver(t_open);
            }
            return;
        }
    }
    auto next = std::make_shared<HandOver>();
    next->unrun = t_unrun;
    {
        // Under the lock as well: the GUI thread's lock then orders the call's copies before it.
        const std::lock_guard<std::mutex> locker(next->mutex);
        next->calls.push_back(std::move(call));
    }
    if (!t_gathering) {
        postHandOver(next);
        return;
    }
    // Posted when full or closed, so that the GUI thread wakes once for many calls.
    if (t_open && !t_openPosted)
        postHandOver(t_open);
    t_open = std::move(next);
    t_openPosted = t_atOnce;
    t_openCalls = 1;
    if (t_atOnce)
        postHandOver(t_open);
}

} // namespace

void handOver(std::function<void()> call)
{
    handOverCall(std::move(call), true);
}

void handOverNow()
{
    flush();
    if (t_open && !t_openPosted) {
        t_openPosted = true;
        postHandOver(t_open);
    }
}

namespace {

void endHandOver()
{
    HandlerCall::handOverNow();
    // The GUI thread ends it once run dry; this thread only stops adding to it.
    t_open.reset();
}

} // namespace

void closeHandOver()
{
    endHandOver();
    t_otherRoad = true;
}

bool caughtUp()
{
    return !t_otherRoad && (!t_unrun || t_unrun->load(std::memory_order_acquire) == 0);
}

bool callsWaiting()
{
    if (t_running.empty())
        return false;
    HandOver *running = t_running.back().get();
    const std::lock_guard<std::mutex> locker(running->mutex);
    return !running->calls.empty();
}

GatherScope::GatherScope()
    : m_outer(std::exchange(t_gathering, true))
{
}

GatherScope::~GatherScope()
{
    endHandOver();
    t_gathering = m_outer;
    t_atOnce = false;
}

void GatherScope::postAtOnce(bool atOnce)
{
    t_atOnce = atOnce;
}

SeparateScope::SeparateScope()
{
    closeHandOver();
    m_outer = std::exchange(t_gathering, false);
}

SeparateScope::~SeparateScope()
{
    t_gathering = m_outer;
    // Its roads were not all known: one may have followed the last call handed over.
    t_otherRoad = true;
}

void postWithNext(ScreenHandler *handler, const char *slot)
{
    if (!handler || !QCoreApplication::instance())
        return;
    flush();
    if (const int serial = serialOf(handler, slot))
        t_held = Held{handler, serial, slot};
}

void flush()
{
    // Not counted (caughtUp): a call held back stops the protocol timer and sends no reply.
    const Held held = takeHeld();
    if (held.slot)
        handOverCall([held] { deliverHeld(held); }, false);
}

} // namespace HandlerCall
