#pragma once

#include <QLoggingCategory>

// Diagnostics of the web views, the browser window and their pages; debug lines off unless QT_LOGGING_RULES turns
// "tesk.webviews" on.
Q_DECLARE_LOGGING_CATEGORY(lcWebViews)
