/*
 * Defines the logging category that the editors share.
 */
#include "EditorsLogging.h"

// QtWarningMsg keeps debug and info output off by default; warnings still print.
Q_LOGGING_CATEGORY(lcEditors, "tesk.editors", QtWarningMsg)
