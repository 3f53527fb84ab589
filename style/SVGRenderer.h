#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QSvgRenderer>

class QDomElement;

// One SVG file (a path or a resource) rendered once into a pixmap of a fixed size, optionally
// on a background and recoloured in one colour: how the client gives its monochrome icons the
// theme's colours. Order of use: constructor, setBackground, setColor, getImage, destruction.
// GUI thread only.
class SVGRenderer : public QSvgRenderer
{
public:
    SVGRenderer(QString path, const QSize &size);
    ~SVGRenderer() override;

    // Fills the whole pixmap; getImage paints over it.
    void setBackground(QString colour);
    // Rewrites the fill and stroke attributes of the SVG text to the colour.
    void setColor(QString colour);
    void setColorRecursive(QDomElement &element, const QString &colour);
    // Renders the SVG text, centred with its aspect ratio kept; the unrendered pixmap when it
    // does not load, and a null pixmap when the file could not be read.
    QPixmap getImage();

    // The SVG text as getImage will render it.
    const QString &svgText() const { return m_svgText; }

private:
    QPixmap m_pixmap;
    QString m_svgText;
};
