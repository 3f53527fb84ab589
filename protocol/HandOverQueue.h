#pragma once

#include <QObject>

#include <deque>
#include <memory>
#include <mutex>

// The hand-overs one posting thread queued for the GUI thread, each run by an event that thread
// posts to this object after queueing it: the k-th event runs the k-th hand-over, so a thread's
// hand-overs keep their place among its other roads to the GUI thread, and no lock is held
// while the GUI thread is woken. Under one lock for every thread, held while posting, the GUI
// thread woke to find the poster still holding it about one call in eight, and slept once more.
// Lives in the GUI thread and is never deleted: a thread that ends leaves it to the next one.
class HandOverQueue : public QObject
{
    Q_OBJECT

public:
    using Runner = void (*)(const std::shared_ptr<void> &item);

    // The queue of the calling thread, made (or taken over) at its first use.
    static HandOverQueue *ofThisThread(Runner runner);
    // Queues `item` and posts the event that hands it to the runner on the GUI thread.
    void post(std::shared_ptr<void> item);

private slots:
    void runNext();

private:
    explicit HandOverQueue(Runner runner);

    std::mutex m_mutex;
    Runner m_runner;                           // guarded by m_mutex
    std::deque<std::shared_ptr<void>> m_items; // guarded by m_mutex
};
