#pragma once

#include <QRect>

// Geometry of a window as it is stored in a settings group.
struct WindowState
{
    QRect geometry;
    bool maximized = false;
    bool valid = false;
    bool skipSize = false;
    bool skipPosition = false;
};
