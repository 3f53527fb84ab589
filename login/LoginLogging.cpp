/*
 * Defines the login log category, which passes warnings and above by default.
 */
#include "LoginLogging.h"

Q_LOGGING_CATEGORY(lcLogin, "tesk.login", QtWarningMsg)
