#pragma once

#include <QLoggingCategory>

// Diagnostics of the update check, the hand-over and the installation check beyond the lines
// of the update log; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
