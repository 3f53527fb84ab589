/*
 * Compares Qt's platform plugin name with the two that show nothing.
 */
#include "HeadlessPlatform.h"

#include <QGuiApplication>

bool isHeadlessPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
