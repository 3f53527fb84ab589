/*
 * Hands out the shared report logger and passes admitted messages on as debug lines of the
 * documents category, which must itself be enabled for them.
 */
#include "Logger.h"
#include "GuiThreadSingleton.h"
#include "DocumentsLogging.h"

#include <QDebug>

Logger *Logger::instance()
{
    return GuiThreadSingleton::instance<Logger>([] { return new Logger; });
}

void Logger::log(int messageLevel, const QString &text)
{
    // Level 0 is silence, whatever level a message names.
    const int current = level();
    if (current != 0 && (current == 4 || messageLevel == current))
        qCDebug(lcDocuments) << "[LOG]: " << text;
}
