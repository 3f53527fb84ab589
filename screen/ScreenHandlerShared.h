#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>

// Small helpers of the screen handler's source files, in one place so those files can also be
// compiled together.

inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

inline QString listText(const QStringList &list)
{
    return list.join(QLatin1Char('|'));
}

// Protocol tests may run without a widget application; windows are then only numbered.
inline bool widgetsAvailable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
