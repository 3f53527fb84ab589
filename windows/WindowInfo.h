#pragma once

#include <QMdiSubWindow>
#include <QPointer>

// A module container's record of one sub-window: which program owns it, its RUN relation and
// the group it is raised with. The order of these records decides activation and raising.
struct WindowInfo
{
    // The user or the server can close the sub-window before its record is dropped.
    QPointer<QMdiSubWindow> window;
    int pid = 0;
    int parentPid = 0;
    bool isRelated = true;
    int groupId = 0;
    bool maximized = false;
};
