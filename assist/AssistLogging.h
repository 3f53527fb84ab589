#pragma once

#include <QLoggingCategory>

// Diagnostics of help, search, autocomplete and toasts that carry what the user typed or what
// the server suggested; off by default.
Q_DECLARE_LOGGING_CATEGORY(lcAssist)
