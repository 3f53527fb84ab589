#pragma once

#include <QLoggingCategory>

// Diagnostics of the documents and reports code beyond the report logger: off by default.
Q_DECLARE_LOGGING_CATEGORY(lcDocuments)
