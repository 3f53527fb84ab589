/*
 * Defines the chart log category, which passes warnings and above by default.
 */
#include "ChartsLogging.h"

Q_LOGGING_CATEGORY(lcCharts, "tesk.charts", QtWarningMsg)
