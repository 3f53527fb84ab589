/*
 * Defines the log category; messages below warning level start disabled.
 */
#include "AssistLogging.h"

Q_LOGGING_CATEGORY(lcAssist, "tesk.assist", QtWarningMsg)
