#include "Trace.h"

#include <QDebug>

bool TESK::traceEnabled = false;

namespace {

// One debug message without file, line or function context; the debug stream quotes and
// escapes the text, so a trace line cannot be mistaken for two.
void writeTraceLine(const QString &text)
{
    QMessageLogger(nullptr, 0, nullptr).debug() << text;
}

} // namespace

void TESK::writeTrace(const char *className, const char *function, const char *arguments)
{
    writeTraceLine(QString::fromUtf8(className) + QLatin1String("::") + QString::fromUtf8(function)
                   + QLatin1Char('(') + QString::fromUtf8(arguments) + QLatin1Char(')'));
}

void TESK::writeTrace(const QString &className, const QString &function, const QString &arguments)
{
    writeTraceLine(className + QLatin1String("::") + function + QLatin1Char('(') + arguments + QLatin1Char(')'));
}
