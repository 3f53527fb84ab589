/*
 * Defines the logging category "tesk.update", with warnings and above enabled by default.
 */
#include "UpdateLogging.h"

Q_LOGGING_CATEGORY(lcUpdate, "tesk.update", QtWarningMsg)
