#include "SVGRenderer.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

SVGRenderer::SVGRenderer(QString path, const QSize &size)
    : m_pixmap(size)
{
    m_pixmap.fill(Qt::transparent);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        m_loaded = static_cast<bool>(m_document.setContent(&file));
}

void SVGRenderer::setBackground(QString colour)
{
    m_pixmap.fill(QColor(colour));
}

void SVGRenderer::recolour(QDomElement element, const QString &colour)
{
    for (; !element.isNull(); element = element.nextSiblingElement()) {
        element.setAttribute(QStringLiteral("fill"), colour);
        if (element.hasAttribute(QStringLiteral("stroke")))
            element.setAttribute(QStringLiteral("stroke"), colour);
        recolour(element.firstChildElement(), colour);
    }
}

void SVGRenderer::setColor(QString colour)
{
    if (m_loaded)
        recolour(m_document.documentElement().firstChildElement(), colour);
}

QPixmap SVGRenderer::getImage()
{
    if (!m_loaded)
        return m_pixmap;
    QSvgRenderer renderer(m_document.toByteArray());
    if (!renderer.isValid())
        return m_pixmap;
    QSizeF drawn = renderer.defaultSize();
    drawn.scale(m_pixmap.size(), Qt::KeepAspectRatio);
    const QRectF target((m_pixmap.width() - drawn.width()) / 2, (m_pixmap.height() - drawn.height()) / 2,
                        drawn.width(), drawn.height());
    QPainter painter(&m_pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return m_pixmap;
}
