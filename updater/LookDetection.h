#pragma once

// Whether the updater window takes its dark look: GTK_THEME, then KDE's colour scheme, then
// the GNOME colour scheme (gsettings, at most 500 ms), then the palette. Each finding is
// printed to standard error as a "[PATCHER]" line.
bool detectDarkLook();
