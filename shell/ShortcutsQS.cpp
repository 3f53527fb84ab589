#include "ShortcutsQS.h"

#include <QSettings>

QString ShortcutRecord::indexPath()
{
    // Relative on purpose: the index lies in the process's working directory.
    return QStringLiteral("shortcuts.ini");
}

void ShortcutRecord::writeIndexGroup(const QString &fileName, const ShortcutsQS &record)
{
    QSettings index(indexPath(), QSettings::IniFormat);
    index.beginGroup(fileName);
    index.setValue(QStringLiteral("user"), record.user);
    // The password lives in the desktop's credential store only.
    index.setValue(QStringLiteral("passwd"), QString());
    index.setValue(QStringLiteral("application"), record.application);
    index.setValue(QStringLiteral("protocol"), record.protocol);
    index.setValue(QStringLiteral("ip-adress"), record.serverAddress);
    index.setValue(QStringLiteral("host-ip"), record.hostIp);
    index.endGroup();
    index.sync();
}
