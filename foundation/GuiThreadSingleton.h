#pragma once

#include <QPointer>

class QObject;

// One object of a class for the whole client, made on first use by whichever thread asks
// first. It moves to the GUI thread, so that queued calls and its timers run there, and the
// application object becomes its parent, so that it goes with the application. Without an
// application object it stays where it was made, unparented.
namespace GuiThreadSingleton {

// Moves and parents object as above; returns it.
QObject *adopt(QObject *object);

// The object create made on the first call (thread-safe); null once the application deleted it.
template <typename T, typename Create>
T *instance(Create create)
{
    static const QPointer<T> object(static_cast<T *>(adopt(create())));
    return object.data();
}

} // namespace GuiThreadSingleton
