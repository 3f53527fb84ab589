#pragma once

#include "WindowState.h"

#include <QString>

class QWidget;

// Reads and writes window geometry ("posX", "posY", "width", "height", "windowIsMaximized")
// in a group of settings.ini.
class WindowStateStore
{
public:
    static WindowState fromWidget(const QWidget *widget, bool maximized, const QRect &normalRect);
    static WindowState load(const QString &group);
    static void save(const QString &group, const WindowState &state);
    static QRect clampToHost(const QRect &rect, const QRect &host);
};
