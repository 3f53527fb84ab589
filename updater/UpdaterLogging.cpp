/*
 * Defines the updater's logging category, which lets warnings and worse through by default.
 */
#include "UpdaterLogging.h"

Q_LOGGING_CATEGORY(lcUpdater, "tesk.updater", QtWarningMsg)
