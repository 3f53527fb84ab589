#include "Logger.h"
#include "DocumentsLogging.h"

#include <QDebug>

Logger *Logger::instance()
{
    static Logger *const logger = new Logger;
    return logger;
}

void Logger::log(int messageLevel, const QString &text)
{
    // Level 0 is silence, whatever level a message names.
    const int current = level();
    if (current != 0 && (current == 4 || messageLevel == current))
        qCDebug(lcDocuments) << "[LOG]: " << text;
}
