#pragma once

#include "ScreenHandler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <array>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

class ArrayRowBatch;
class QDomDocument;
class QUrl;

// The one road from the engine into a screen handler: a slot called by name, queued to the GUI
// thread. The call goes to the posting thread's HandOverQueue, not to the handler: the GUI thread
// may delete the handler while the session thread still holds its address. The call carries the
// number of the handler live at that address when it was made and runs, on the GUI thread where
// handlers are deleted, only if that handler still lives; a call for a gone one is dropped. The
// GUI thread runs the queues' events in the order they were posted, so all calls run in the
// order they were posted.
// With recording on, the outermost call is logged with its arguments, and announced once the
// slot has run.
namespace HandlerCall {

// An argument as the log shows it.
QString text(const QString &value);
QString text(int value);
QString text(bool value);
QString text(const QStringList &value);
QString text(const QUrl &value);
QString text(const QDomDocument &value);

// The number of the live handler at that address when the call is made, 0 (with a debug line)
// when there is none.
int serialOf(ScreenHandler *handler, const char *slot);
// On the GUI thread, around a delivered call. begin is false (with a debug line) when the
// handler the call was made for is gone; `recorded` says whether the call is logged, then end
// announces it.
bool begin(ScreenHandler *handler, int serial, const char *slot, bool *recorded);
void end(ScreenHandler *handler, int serial, const char *slot, bool recorded);
void record(ScreenHandler *handler, const char *slot, const QStringList &arguments);
// A batch stands for the row writes it carries, as the rows sent one by one would show.
void record(ScreenHandler *handler, const ArrayRowBatch &batch);

// Calls `slot` as QMetaObject::invokeMethod(handler, slot, Qt::DirectConnection, ...) does with
// the arguments of those type names (arguments[0] is the unused return value). The slot's index
// is looked up once for each class and signature: found by name, it cost the GUI thread more than
// a short command's own work, twice for every front call.
void invoke(ScreenHandler *handler, const char *slot, const char *const *types, std::size_t count, void **arguments);

// A call without arguments held back on the posting thread (see postWithNext).
struct Held
{
    ScreenHandler *handler = nullptr;
    int serial = 0;
    const char *slot = nullptr;
};
// Takes the call this thread holds back, if any; delivers one taken (GUI thread).
Held takeHeld();
void deliverHeld(const Held &held);

template <typename... T, std::size_t... I>
void deliver(ScreenHandler *handler, int serial, const char *slot, const std::array<const char *, sizeof...(T)> &types,
             const std::tuple<T...> &values, std::index_sequence<I...>)
{
    bool recorded = false;
    if (!begin(handler, serial, slot, &recorded))
        return;
    if (recorded) {
        if constexpr (sizeof...(T) == 1 && std::conjunction_v<std::is_same<T, ArrayRowBatch>...>)
            record(handler, std::get<0>(values));
        else
            record(handler, slot, QStringList{text(std::get<I>(values))...});
    }
    void *arguments[] = {nullptr, const_cast<void *>(static_cast<const void *>(&std::get<I>(values)))...};
    invoke(handler, slot, types.data(), sizeof...(T), arguments);
    end(handler, serial, slot, recorded);
}

// Queues `call` to the GUI thread. Inside a GatherScope it joins the hand-over this thread
// opened, if the GUI thread has not run dry of it yet; else it opens a new one, posted as one
// event once it is full or closed. Every wake-up of the GUI thread costs a write and a task
// switch, one per call was most of a short envelope's cost.
void handOver(std::function<void()> call);

// Called like QMetaObject::invokeMethod(handler, slot, Qt::QueuedConnection, Q_ARG...): the
// arguments are copied before this returns. `slot` must outlive the call (a literal).
template <typename... T>
void post(ScreenHandler *handler, const char *slot, const QArgument<T> &...arguments)
{
    if (!handler || !QCoreApplication::instance())
        return;
    const int serial = serialOf(handler, slot);
    if (!serial)
        return;
    handOver([held = takeHeld(), handler, serial, slot,
              types = std::array<const char *, sizeof...(T)>{arguments.name()...},
              values = std::make_tuple(*static_cast<const T *>(arguments.data())...)] {
        deliverHeld(held);
        deliver(handler, serial, slot, types, values, std::index_sequence_for<T...>{});
    });
}

// Posts the hand-over this thread is gathering, if not yet (after flush()), and goes on adding
// to it: before work that may take long, so that the GUI thread need not wait for it.
void handOverNow();
// Ends the hand-over this thread is gathering (after handOverNow()): what this thread sends to
// the GUI thread afterwards, by this road or any other (a queued signal, a reply, a posted
// lambda, a blocking call), runs after every call posted before. Call it before any such other
// road inside a GatherScope, and before reading state that the calls posted before change.
void closeHandOver();
// On the GUI thread, inside a call of a hand-over: whether more calls wait behind it, so that
// a reply may wait for the ones they send.
bool callsWaiting();
// On the posting thread: whether the GUI thread has run every call this thread handed over,
// and no other road to it was taken since (closeHandOver() says one follows). Work this thread
// then does in place of a call comes in order after all it sent before; when false, the work
// must take this road, behind the rest. Calls held back (postWithNext) do not count.
bool caughtUp();

// While one lives on this thread, posted calls gather into hand-overs; the scope closes its
// hand-over when it ends. Only where every other road to the GUI thread calls closeHandOver()
// first: a call gathered behind such a road would overtake it.
class GatherScope
{
public:
    GatherScope();
    ~GatherScope();
    // A hand-over this thread opens from now on is posted with its first call, and still takes
    // the calls behind it while the GUI thread has not run dry of it: for the last work of a
    // batch, which nothing follows that could share the wake-up.
    void postAtOnce(bool atOnce);
    GatherScope(const GatherScope &) = delete;
    GatherScope &operator=(const GatherScope &) = delete;

private:
    bool m_outer;
};

// Inside a GatherScope, for work whose roads to the GUI thread are not all known: closes the
// hand-over, and every call posted meanwhile is an event of its own, as outside any scope.
class SeparateScope
{
public:
    SeparateScope();
    ~SeparateScope();
    SeparateScope(const SeparateScope &) = delete;
    SeparateScope &operator=(const SeparateScope &) = delete;

private:
    bool m_outer = false;
};

// Like post(handler, slot) without arguments, but the call waits on this thread and goes with
// the next call posted from it, as one hand-over that runs both in order: a front call's answer
// then wakes the GUI thread once, not once for the envelope and once more for its reply. The
// caller ends the wait with flush() before anything that may take long, and before any other
// road to the GUI thread that must see the call done. One call waits at most: a second one
// sends the first. Only for a call that sends no reply: caughtUp() does not wait for it.
void postWithNext(ScreenHandler *handler, const char *slot);
// Hands the call this thread holds back over, if any.
void flush();

// The same at once, on the GUI thread: for the engine's work that already runs there.
template <typename... T>
void run(ScreenHandler *handler, const char *slot, const QArgument<T> &...arguments)
{
    if (const int serial = handler ? serialOf(handler, slot) : 0)
        deliver(handler, serial, slot, std::array<const char *, sizeof...(T)>{arguments.name()...},
                std::make_tuple(*static_cast<const T *>(arguments.data())...), std::index_sequence_for<T...>{});
}

} // namespace HandlerCall
