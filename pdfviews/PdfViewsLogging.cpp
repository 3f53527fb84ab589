/*
 * Defines the logging category with warnings as its default threshold.
 */
#include "PdfViewsLogging.h"

Q_LOGGING_CATEGORY(lcPdfViews, "tesk.pdfviews", QtWarningMsg)
