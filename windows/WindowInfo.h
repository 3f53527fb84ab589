#pragma once

class QMdiSubWindow;

// A module container's record of one sub-window: which program owns it, its RUN relation and
// the group it is raised with. The order of these records decides activation and raising.
struct WindowInfo
{
    QMdiSubWindow *window = nullptr;
    int pid = 0;
    int parentPid = 0;
    bool isRelated = true;
    int groupId = 0;
    bool maximized = false;
};
