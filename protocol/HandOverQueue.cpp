/*
 * Lends each posting thread a queue object that lives in the application's thread. post() stores
 * an item and queues one runNext() event, which takes the oldest item and passes it to the runner.
 */
#include "HandOverQueue.h"

#include <QCoreApplication>
#include <QMetaMethod>

#include <vector>

namespace {

// Queues whose thread ended, for the next thread that posts.
std::mutex s_freeMutex;
std::vector<HandOverQueue *> s_free; // guarded by s_freeMutex

struct Owner
{
    HandOverQueue *queue = nullptr;
    // Runs as the thread ends. Items may still be waiting; their events stay pending, and the next
    // owner's items line up behind them.
    ~Owner()
    {
        if (!queue)
            return;
        const std::lock_guard<std::mutex> locker(s_freeMutex);
        s_free.push_back(queue);
    }
};

thread_local Owner t_owner;

} // namespace

HandOverQueue::HandOverQueue(Runner runner)
    : m_runner(runner)
{
}

HandOverQueue *HandOverQueue::ofThisThread(Runner runner)
{
    // The runner passed on a later call is ignored here.
    if (t_owner.queue)
        return t_owner.queue;
    {
        const std::lock_guard<std::mutex> locker(s_freeMutex);
        if (!s_free.empty()) {
            t_owner.queue = s_free.back();
            s_free.pop_back();
        }
    }
    if (!t_owner.queue) {
        t_owner.queue = new HandOverQueue(runner);
        // Queued calls run in the object's thread, which would otherwise be the posting one.
        t_owner.queue->moveToThread(QCoreApplication::instance()->thread());
    }
    {
        const std::lock_guard<std::mutex> locker(t_owner.queue->m_mutex);
        t_owner.queue->m_runner = runner;
    }
    return t_owner.queue;
}

void HandOverQueue::post(std::shared_ptr<void> item)
{
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        m_items.push_back(std::move(item));
    }
    static const QMetaMethod run = staticMetaObject.method(staticMetaObject.indexOfMethod("runNext()"));
    run.invoke(this, Qt::QueuedConnection);
}

void HandOverQueue::runNext()
{
    std::shared_ptr<void> next;
    Runner runner = nullptr;
    {
        const std::lock_guard<std::mutex> locker(m_mutex);
        if (m_items.empty())
            return;
        next = std::move(m_items.front());
        m_items.pop_front();
        runner = m_runner;
    }
    // Called unlocked, so posting can go on meanwhile, even from the runner itself.
    runner(next);
}
