/*
 * Lets dashboard warnings through while debug lines stay off by default.
 */
#include "DashboardLogging.h"

Q_LOGGING_CATEGORY(lcDashboard, "tesk.dashboard", QtWarningMsg)
