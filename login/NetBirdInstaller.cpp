#include "NetBirdInstaller.h"

QString NetBirdInstaller::setup(QString managementUrl, QString setupKey)
{
    if (managementUrl.trimmed().isEmpty() || setupKey.trimmed().isEmpty())
        return QStringLiteral("error");
    return QStringLiteral("skipped");
}

int NetBirdInstaller::reconnectIfOffline(const QString &host)
{
    Q_UNUSED(host);
    return 0;
}
