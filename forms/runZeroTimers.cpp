#include "runZeroTimers.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTimerEvent>

namespace {

void runZeroTimersOf(QObject *object)
{
    QAbstractEventDispatcher *dispatcher = object ? QAbstractEventDispatcher::instance(object->thread()) : nullptr;
    if (!dispatcher)
        return;
    // Each of these timers is stopped by the handler it runs; a timer with an interval waits
    // for a reason and is left alone.
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(object)) {
        if (timer.interval != 0)
            continue;
        QTimerEvent event(timer.timerId);
        QCoreApplication::sendEvent(object, &event);
    }
}

} // namespace

void runZeroTimers(QAbstractItemView *view)
{
    if (!view)
        return;
    // The headers first: their section resizes start the view's redraw timers.
    if (auto *table = qobject_cast<QTableView *>(view)) {
        runZeroTimersOf(table->horizontalHeader());
        runZeroTimersOf(table->verticalHeader());
    }
    runZeroTimersOf(view);
}
