#pragma once

#include <QLoggingCategory>

// Diagnostics of the PDF views; debug lines off unless QT_LOGGING_RULES turns
// "tesk.pdfviews" on.
Q_DECLARE_LOGGING_CATEGORY(lcPdfViews)
