#include "MdiLog.h"

#include "Diagnostics.h"

void appendMdiLog(const QString &text)
{
    TESK::appendDiagnosticLog(QStringLiteral("mdi.log"), text);
}

void appendSettingsLog(const QString &text)
{
    TESK::appendDiagnosticLog(QStringLiteral("settings.log"), text);
}
