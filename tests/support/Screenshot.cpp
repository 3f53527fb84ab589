/*
 * Writes widgets and images as PNG files into one directory, which screenshotPath() picks and
 * creates for both overloads. An empty path from it means failure and becomes their empty result.
 */
#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

QString screenshotPath(const QString &name)
{
    QString dir = qEnvironmentVariable("TESK_SCREENSHOT_DIR");
    // Run by hand, outside CTest: still the build tree (beside the test program), never the sources.
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    // mkpath() also succeeds when the directory already exists.
    if (!QDir().mkpath(dir))
        return {};
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
}

} // namespace

QString saveScreenshot(QWidget *widget, const QString &name)
{
    if (!widget)
        return {};
    const QString file = screenshotPath(name);
    // grab() renders the widget itself, so it need not be visible on a screen.
    return !file.isEmpty() && widget->grab().save(file, "PNG") ? file : QString();
}

QString saveScreenshot(const QImage &image, const QString &name)
{
    const QString file = screenshotPath(name);
    return !file.isEmpty() && image.save(file, "PNG") ? file : QString();
}
