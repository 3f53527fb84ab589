#pragma once

#include <QDomDocument>
#include <QPixmap>
#include <QSize>
#include <QString>

// Stand-in of the SVG icon renderer: recolours and draws one SVG file.
class SVGRenderer
{
public:
    SVGRenderer(QString path, const QSize &size);

    void setBackground(QString colour);
    void setColor(QString colour);
    QPixmap getImage();

private:
    static void recolour(QDomElement element, const QString &colour);

    QDomDocument m_document;
    QPixmap m_pixmap;
    bool m_loaded = false;
};
