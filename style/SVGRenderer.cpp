/*
 * Recolours an SVG as text and paints it into a pixmap made in the constructor. The setters work
 * on separate members, setBackground on the pixmap and setColor on the text, and getImage brings
 * the two together by loading the text and rendering it over the background. If the file cannot be
 * opened, both members stay empty and the later calls do nothing.
 */
#include "SVGRenderer.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QPainter>
#include <QRectF>

SVGRenderer::SVGRenderer(QString path, const QSize &size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    m_svgText = QString::fromUtf8(file.readAll());
    m_pixmap = QPixmap(size);
    // A new QPixmap has undefined content, so it is cleared even when no background is set.
    m_pixmap.fill(Qt::transparent);
}

SVGRenderer::~SVGRenderer() = default;

void SVGRenderer::setBackground(QString colour)
{
    if (m_pixmap.isNull())
        return;
    // The fill replaces what the pixmap holds, so it has to come before getImage.
    m_pixmap.fill(QColor::fromString(colour));
}

void SVGRenderer::setColor(QString colour)
{
    if (m_svgText.isEmpty())
        return;
    QDomDocument document;
    // Text that does not parse is left as it was.
    if (!document.setContent(m_svgText, false))
        return;
    const QDomNodeList roots = document.elementsByTagName(QStringLiteral("svg"));
    for (int i = 0; i < roots.size(); ++i) {
        QDomElement root = roots.at(i).toElement();
        // Shapes without a fill of their own inherit this one. A stroke is replaced but not added,
        // which would outline filled shapes.
        root.setAttribute(QStringLiteral("fill"), colour);
        if (root.hasAttribute(QStringLiteral("stroke")))
            root.setAttribute(QStringLiteral("stroke"), colour);
        setColorRecursive(root, colour);
    }
    m_svgText = document.toString(1);
}

void SVGRenderer::setColorRecursive(QDomElement &element, const QString &colour)
{
    const QString fill = QStringLiteral("fill");
    const QString stroke = QStringLiteral("stroke");
    const QString current = QStringLiteral("currentColor");
    for (int i = 0; i < element.childNodes().size(); ++i) {
        QDomElement child = element.childNodes().at(i).toElement();
        if (child.isNull())
            continue;
        const QString fillValue = child.attribute(fill);
        // An explicit fill such as "none" or "#ff0000" is kept. A child with a stroke but no fill
        // gets no fill attribute.
        if (fillValue == current || (fillValue.isEmpty() && !child.hasAttribute(stroke)))
            child.setAttribute(fill, colour);
        if (child.attribute(stroke) == current)
            child.setAttribute(stroke, colour);
        setColorRecursive(child, colour);
    }
}

QPixmap SVGRenderer::getImage()
{
    if (!load(m_svgText.toUtf8()) || !isValid() || m_pixmap.isNull())
        return m_pixmap;
    QPainter painter(&m_pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QSize natural = defaultSize();
    if (natural.width() < 0 || natural.height() < 0) {
        render(&painter);
    } else {
        // A 24x12 picture in a 40x40 pixmap is drawn as 40x20 at (0, 10).
        QSizeF drawn(natural);
        drawn.scale(QSizeF(m_pixmap.size()), Qt::KeepAspectRatio);
        const QRectF target((m_pixmap.width() - drawn.width()) * 0.5, (m_pixmap.height() - drawn.height()) * 0.5,
                            drawn.width(), drawn.height());
        render(&painter, target);
    }
    // Ended by hand because the painter's destructor would run after the returned copy is made.
    painter.end();
    return m_pixmap;
}
