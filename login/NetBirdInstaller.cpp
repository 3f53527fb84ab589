#include "NetBirdInstaller.h"

QString NetBirdInstaller::setup(QString managementUrl, QString setupKey)
{
    if (managementUrl.trimmed().isEmpty() || setupKey.trimmed().isEmpty())
        return QStringLiteral("error");
    return QStringLiteral("skipped");
}
