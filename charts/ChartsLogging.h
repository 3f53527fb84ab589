#pragma once

#include <QLoggingCategory>

// Diagnostics of the chart views; debug lines off unless QT_LOGGING_RULES turns
// "tesk.charts" on.
Q_DECLARE_LOGGING_CATEGORY(lcCharts)
