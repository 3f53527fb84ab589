/*
 * Decides at startup how large the program appears, either through Qt's own scale factor or
 * through the font size. choose only weighs the four sources; apply reads them, then changes the
 * environment and the font scale. It has to run before the application object is created, because
 * Qt reads QT_SCALE_FACTOR at that point.
 */
#include "StartupScale.h"

#include "DisplaySettings.h"

#include <QtGlobal>

namespace {

// A factor Qt would take as a whole-window scale. Below 1 it goes to the fonts instead.
StartupScale::Choice fromFactor(const QByteArray &text)
{
    StartupScale::Choice choice;
    bool ok = false;
    const double factor = text.trimmed().toDouble(&ok);
    // 0.8 becomes a font scale of 0.8 with Qt's factor removed; 1.5 is handed to Qt unchanged.
    if (ok && factor > 0 && factor < 1) {
        choice.clearQtScaleFactor = true;
        choice.fontScale = factor;
    } else {
        choice.qtScaleFactor = text;
    }
    return choice;
}

} // namespace

StartupScale::Choice StartupScale::choose(const QByteArray &teskScaleFactor, const QString &displaySetting,
                                          const QByteArray &gdkScale, const QByteArray &qtScaleFactor)
{
    // The first source that is set wins: the environment variable, then the stored setting unless
    // it is "auto".
    if (!teskScaleFactor.isEmpty())
        return fromFactor(teskScaleFactor);
    if (!displaySetting.isEmpty() && displaySetting != QLatin1String("auto"))
        return fromFactor(displaySetting.toLocal8Bit());
    if (gdkScale.isEmpty() && qtScaleFactor.isEmpty())
        return fromFactor(QByteArrayLiteral("0.9"));
    // A scale the desktop set; one below 1 would cut the windows off as well.
    Choice choice;
    if (!qtScaleFactor.isEmpty()) {
        choice = fromFactor(qtScaleFactor);
        // The variable already holds this value, so apply need not set it again.
        choice.qtScaleFactor.clear();
    }
    return choice;
}

StartupScale::Choice StartupScale::apply()
{
    const Choice choice = choose(qgetenv("TESK_SCALE_FACTOR"),
                                 TESK::readDisplaySetting(QStringLiteral("Display/scaleFactor"), QString()).toString(),
                                 qgetenv("GDK_SCALE"), qgetenv("QT_SCALE_FACTOR"));
    if (choice.clearQtScaleFactor)
        qunsetenv("QT_SCALE_FACTOR");
    else if (!choice.qtScaleFactor.isEmpty())
        qputenv("QT_SCALE_FACTOR", choice.qtScaleFactor);
    TESK::setApplicationFontScale(choice.fontScale);
    return choice;
}
