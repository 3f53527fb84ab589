#pragma once

#include "WindowState.h"

#include <QString>

class QWidget;

// Window geometry from one run to the next: one group of settings.ini per window, with the keys
// "posX", "posY", "width", "height" and "windowIsMaximized".
class WindowStateStore
{
public:
    // The window's group: its object name (its class name when that is empty or all digits),
    // then "--" and the suffix when one is given and usable as a settings key.
    static QString keyFor(const QWidget *widget, const QString &suffix);
    static WindowState load(const QString &group);
    static void save(const QString &group, const WindowState &state);
    // The state to save for a window: the normal geometry the caller passes, and its maximized flag.
    static WindowState fromWidget(const QWidget *widget, bool maximized, const QRect &normalGeometry);
    // The rectangle moved and shrunk into the host, keeping its place as far as it can.
    static QRect clampToHost(const QRect &rect, const QRect &host);
};
