/*
 * Writes a page's JavaScript console messages to stderr, one line each with level, source and line
 * number.
 */
#include "OlapPage.h"

#include <cstdio>

OlapPage::OlapPage(QObject *parent)
    : QWebEnginePage(parent)
{
}

void OlapPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                        int lineNumber, const QString &sourceID)
{
    // Info messages, the remaining level, are tagged LOG.
    const char *tag = level == ErrorMessageLevel ? "ERR" : level == WarningMessageLevel ? "WRN" : "LOG";
    fprintf(stderr, ">>> OlapJS[%s] %s (%s:%d)\n", tag, qPrintable(message), qPrintable(sourceID), lineNumber);
}
