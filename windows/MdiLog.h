#pragma once

#include "Diagnostics.h"

#include <QString>

// One line of the window-placement log "mdi.log" in the client's temporary directory.
void appendMdiLog(const QString &text);
