#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    QString dir = qEnvironmentVariable("TESK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(dir))
        return {};
    const QString file = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    return widget->grab().save(file, "PNG") ? file : QString();
}
