#pragma once

#include <QLoggingCategory>

// The updater's diagnostics beyond patchlog.log and update.log; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcUpdater)
