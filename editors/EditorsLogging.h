#pragma once

#include <QLoggingCategory>

// Trace lines of the editors and viewers; off unless QT_LOGGING_RULES turns "tesk.editors" on.
Q_DECLARE_LOGGING_CATEGORY(lcEditors)
