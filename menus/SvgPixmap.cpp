/*
 * Paints an SVG into a new pixmap, cleared first because QPixmap starts with undefined content.
 */
#include "SvgPixmap.h"

#include <QPainter>
#include <QSvgRenderer>

namespace SvgPixmap {

QPixmap render(QSvgRenderer &renderer, const QSize &size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    return pixmap;
}

} // namespace SvgPixmap
