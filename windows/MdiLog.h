#pragma once

#include <QString>

// One line of the window-placement log "mdi.log" in the client's temporary directory.
void appendMdiLog(const QString &text);
// One line of the settings log "settings.log" there.
void appendSettingsLog(const QString &text);
