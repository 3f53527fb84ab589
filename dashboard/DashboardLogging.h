#pragma once

#include <QLoggingCategory>

// Diagnostics of the dashboards and the background channel that carry request parameters or
// answer data; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcDashboard)
