#pragma once

#include <QApplication>

// Small helpers of the screen handler's source files, in one place so those files can also be
// compiled together.

// Protocol tests may run without a widget application; windows are then only numbered.
inline bool widgetsAvailable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
