/*
 * Makes an object a child of the application, directly on the GUI thread, otherwise by moving it
 * there and queueing the parenting.
 */
#include "GuiThreadSingleton.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace GuiThreadSingleton {

QObject *adopt(QObject *object)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!object || !app)
        return object;
    if (QThread::currentThread() == app->thread()) {
        object->setParent(app);
        return object;
    }
    // Only the thread an object lives in may push it elsewhere, and an object with a parent cannot
    // move, so this precedes setParent().
    object->moveToThread(app->thread());
    // The application's list of children belongs to the GUI thread.
    QPointer<QObject> guarded(object);
    QMetaObject::invokeMethod(
        app,
        [guarded, app] {
            if (guarded)
                guarded->setParent(app);
        },
        Qt::QueuedConnection);
    return object;
}

} // namespace GuiThreadSingleton
