/*
 * Defines the log category with warnings as its lowest enabled level, so qCDebug output needs a
 * logging rule.
 */
#include "StyleLogging.h"

Q_LOGGING_CATEGORY(lcStyle, "tesk.style", QtWarningMsg)
