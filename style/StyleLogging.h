#pragma once

#include <QLoggingCategory>

// Diagnostics of the look and feel ("tesk.style"), off by default.
Q_DECLARE_LOGGING_CATEGORY(lcStyle)
