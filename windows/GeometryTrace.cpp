#include "GeometryTrace.h"

#include "wmFrameMargins.h"

#include <QWidget>

namespace {
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}
} // namespace

QString geometryTrace(const char *label, const QWidget *widget)
{
    QString line = QStringLiteral("GEOMTRACE %1").arg(QString::fromUtf8(label ? label : ""));
    if (!widget)
        return line + QStringLiteral(" widget=null");
    const QMargins m = wmFrameMargins(widget);
    return line + QStringLiteral(" geom=%1 frame=%2 margins=%3,%4,%5,%6 maximized=%7 visible=%8")
                      .arg(rectText(widget->geometry()), rectText(widget->frameGeometry()))
                      .arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom())
                      .arg(widget->isMaximized() ? 1 : 0)
                      .arg(widget->isVisible() ? 1 : 0);
}
