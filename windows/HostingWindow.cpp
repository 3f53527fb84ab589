#include "HostingWindow.h"

void HostingWindow::saveAllGeometrySettings()
{
    // No hosting window exists in this build: nothing to save.
}
