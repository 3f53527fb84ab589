#pragma once

#include <QString>

// The developer trace at the entry of an operation: one debug line "Class::function(arguments)",
// written only in debug mode ("-D", MainFrame::b_debugmodus). Every layer traces, so it lives
// here rather than in the main window.
namespace TESK {

// Debug mode. A plain flag, so a trace that is off costs one test.
extern bool traceEnabled;

void writeTrace(const char *className, const char *function, const char *arguments);
void writeTrace(const QString &className, const QString &function, const QString &arguments);

inline void trace(const char *className, const char *function, const char *arguments)
{
    if (traceEnabled)
        writeTrace(className, function, arguments);
}

inline void trace(const QString &className, const QString &function, const QString &arguments)
{
    if (traceEnabled)
        writeTrace(className, function, arguments);
}

} // namespace TESK
