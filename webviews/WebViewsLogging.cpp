/*
 * Defines the category so that warnings and above pass by default.
 */
#include "WebViewsLogging.h"

Q_LOGGING_CATEGORY(lcWebViews, "tesk.webviews", QtWarningMsg)
