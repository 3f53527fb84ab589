#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    QString dir = qEnvironmentVariable("TESK_SCREENSHOT_DIR");
    // Run by hand, outside CTest: still the build tree, never the sources.
    if (dir.isEmpty())
        dir = QStringLiteral(TESK_BUILD_SCREENSHOT_DIR);
    if (!QDir().mkpath(dir))
        return {};
    const QString file = QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
    return widget->grab().save(file, "PNG") ? file : QString();
}
