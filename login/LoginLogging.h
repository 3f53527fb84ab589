#pragma once

#include <QLoggingCategory>

// Diagnostics of the login window and the server connection; debug lines off unless QT_LOGGING_RULES turns
// "tesk.login" on.
Q_DECLARE_LOGGING_CATEGORY(lcLogin)
