/*
 * Defines the shared handler list and session map; each function takes the recursive mutex itself,
 * so a thread already holding it may call them.
 */
#include "ScreenHandlerRegistry.h"

QList<ScreenHandler *> ScreenHandlerRegistry::handlers;
std::recursive_mutex ScreenHandlerRegistry::mutex;
QHash<const ScreenHandler *, QObject *> ScreenHandlerRegistry::sessions;

QList<ScreenHandler *> ScreenHandlerRegistry::snapshot()
{
    std::lock_guard<std::recursive_mutex> locker(mutex);
    // The copied list stays stable after unlocking, but its pointers keep no handler alive.
    return handlers;
}

QObject *ScreenHandlerRegistry::session(const ScreenHandler *handler)
{
    std::lock_guard<std::recursive_mutex> locker(mutex);
    return sessions.value(handler, nullptr);
}

void ScreenHandlerRegistry::forgetSession(QObject *session)
{
    std::lock_guard<std::recursive_mutex> locker(mutex);
    // Runs to the end because several handlers may share one session; a nulled entry reads like an
    // absent one in session().
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it.value() == session)
            it.value() = nullptr;
    }
}
