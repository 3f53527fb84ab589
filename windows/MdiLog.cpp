#include "MdiLog.h"

#include "Diagnostics.h"

void appendMdiLog(const QString &text)
{
    TESK::appendDiagnosticLog(QStringLiteral("mdi.log"), text);
}
