/*
 * Sets the category's threshold: warnings pass, debug lines need a logging rule.
 */
#include "DocumentsLogging.h"

Q_LOGGING_CATEGORY(lcDocuments, "tesk.documents", QtWarningMsg)
