#pragma once

// Stand-in of the hosting windows. None exist yet, so there is no geometry to save.
class HostingWindow
{
public:
    // Saves the geometry of every hosting window into settings.ini; from another thread it
    // runs blocking on the GUI thread, so the file holds the geometry when it returns.
    static void saveAllGeometrySettings();
};
