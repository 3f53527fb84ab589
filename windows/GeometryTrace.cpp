/*
 * Compares a widget's client rectangle with its frame rectangle and with the margins its native
 * window reports, and puts the result into one line of text. The helpers only format numbers;
 * geometryTrace() reads the widget and changes nothing on it.
 */
#include "GeometryTrace.h"

#include "wmFrameMargins.h"

#include <QMargins>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace {

// QString::number() writes no plus sign, so both signs are set here: 20 gives +20, 0 gives +0, -8
// gives -8.
QString signedText(int value)
{
    return (value >= 0 ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(std::abs(value));
}

// 640x480-8+20: size, then the position with its signs.
QString rectText(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4").arg(r.width()).arg(r.height()).arg(signedText(r.x()), signedText(r.y()));
}

QString marginsText(const QMargins &m)
{
    return QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom());
}

} // namespace

QString geometryTrace(const char *label, const QWidget *widget)
{
    const QString name = QString::fromLatin1(label ? label : "");
    if (name.isEmpty())
        return QString();
    if (!widget)
        return QStringLiteral("GEOMTRACE %1 widget=null").arg(name);
    const QRect geometry = widget->geometry();
    const QRect frame = wmFrameGeometry(widget);
    // QRect::right() and bottom() are one less than left plus width and top plus height, on both
    // rectangles, so the differences are exact: 800x600+100+130 in a frame of 808x634+96+100 gives
    // 4,30,4,4.
    const QMargins derived(geometry.left() - frame.left(), geometry.top() - frame.top(),
                           frame.right() - geometry.right(), frame.bottom() - geometry.bottom());
    QString platformText = QStringLiteral("(no-handle)");
    QString fallbackNote;
    QMargins used = derived;
    if (const QWindow *handle = widget->windowHandle()) {
        const QMargins platform = handle->frameMargins();
        platformText = marginsText(platform);
        // Four zero margins count as no answer from the platform: the derived ones stay in use.
        if (platform.isNull())
            fallbackNote = QStringLiteral(" [null->fallback]");
        else
            used = platform;
    }
    return QStringLiteral("GEOMTRACE %1 geom=%2 frame=%3 margins_used=%4 margins_platform=%5%6 margins_derived=%7 "
                          "maximized=%8 visible=%9")
        .arg(name, rectText(geometry), rectText(frame), marginsText(used), platformText, fallbackNote,
             marginsText(derived), widget->isMaximized() ? QStringLiteral("1") : QStringLiteral("0"),
             widget->isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
}
