#pragma once

#include <QPixmap>
#include <QSize>

class QSvgRenderer;

// How the client's windows draw an SVG picture: the whole picture stretched over a
// transparent pixmap of the size (message icons, the KI toggle, the branding header).
namespace SvgPixmap {

QPixmap render(QSvgRenderer &renderer, const QSize &size);

} // namespace SvgPixmap
