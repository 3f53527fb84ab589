#pragma once

#include <QByteArray>
#include <QString>

// The scale the client starts at. The first rule that applies chooses the factor: the
// environment's TESK_SCALE_FACTOR, the display setting Display/scaleFactor (unless empty or
// "auto"), and 0.9 when neither GDK_SCALE nor QT_SCALE_FACTOR is set. A factor of 1 or more
// becomes QT_SCALE_FACTOR. Below 1 Qt on X11 paints the window's content unscaled into the
// smaller window and maps the mouse scaled, so such a factor scales the fonts instead and
// QT_SCALE_FACTOR stays unset: an explicit QT_SCALE_FACTOR below 1 is treated the same way.
class StartupScale
{
public:
    struct Choice
    {
        // The value QT_SCALE_FACTOR gets; empty: it is left as it is (unless cleared).
        QByteArray qtScaleFactor;
        bool clearQtScaleFactor = false;
        double fontScale = 1.0;
    };

    static Choice choose(const QByteArray &teskScaleFactor, const QString &displaySetting,
                         const QByteArray &gdkScale, const QByteArray &qtScaleFactor);
    // Reads the environment and the display setting, sets the environment and the font scale.
    // Before the application object exists.
    static Choice apply();
};
