/*
 * Supplies the look of title row buttons: a style sheet, a hover colour for buttons that paint
 * themselves, and icons drawn in code. One desktop check picks between two sets of shapes and
 * sheet rules. Icons are drawn on first request and then served from a cache that lives as long as
 * the program.
 */
#include "TitleButtons.h"

#include "ThemeColors.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

bool breezeTitleButtons()
{
    // Read once per process, so the look cannot change midway. The variable may hold a list such
    // as "ubuntu:KDE", hence the search within it.
    static const bool kde = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive);
    return kde;
}

namespace {

// The grey under the mouse, in the sheets and on the buttons that draw themselves.
constexpr int hoverGrey = 128;
constexpr int hoverAlpha = 70;

} // namespace

QString titleRowStyleSheet()
{
    const QString hover = QStringLiteral("QToolButton:hover { background-color: rgba(%1, %1, %1, %2); }")
                              .arg(hoverGrey)
                              .arg(hoverAlpha);
    if (breezeTitleButtons()) {
        // The rule for closeButton names an object, which makes it more specific than the general
        // hover rule, so its red wins over the grey.
        return QStringLiteral("QToolButton { border: none; border-radius: 9px; margin: 3px; background: transparent; }")
               + hover + QStringLiteral("QToolButton#closeButton:hover { background-color: #da4453; }");
    }
    return QStringLiteral("QToolButton { border: none; background: transparent; }") + hover;
}

QColor titleButtonHover(bool close)
{
    return close ? QColor(0xc4, 0x2b, 0x1c) : QColor(hoverGrey, hoverGrey, hoverGrey, hoverAlpha);
}

QIcon titleButtonIcon(TitleGlyph glyph)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QColor ink = ThemeColors::textColor();
    // Every window's title row draws the same three: one icon for each glyph, colour and ratio
    // (a few themes, a few screens).
    static QHash<QString, QIcon> drawn;
    // Colour and ratio are part of the key, so a theme change or another ratio gets a fresh icon
    // instead of a stale one. The desktop look is left out because it is fixed for the process.
    const QString key = QString::number(int(glyph)) + QLatin1Char('|') + QString::number(ink.rgba()) + QLatin1Char('|')
                        + QString::number(ratio);
    if (const auto found = drawn.constFind(key); found != drawn.constEnd())
        return *found;
    // The glyph is laid out on a square of 10 logical units, whatever the ratio: 1.25 gives 12.5,
    // rounded to 13 real pixels, and the coordinates below stay the same.
    const int side = int(std::lround(10 * ratio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool breeze = breezeTitleButtons();
    painter.setPen(QPen(ink, breeze ? 1.2 : 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    if (breeze) {
        switch (glyph) {
        case Maximize:
            painter.drawPolyline(QPolygonF({QPointF(1, 6.5), QPointF(5, 2.5), QPointF(9, 6.5)}));
            break;
        case Restore:
            painter.drawPolygon(QPolygonF({QPointF(5, 1), QPointF(9, 5), QPointF(5, 9), QPointF(1, 5)}));
            break;
        case Close:
            painter.drawLine(QPointF(1.5, 1.5), QPointF(8.5, 8.5));
            painter.drawLine(QPointF(8.5, 1.5), QPointF(1.5, 8.5));
            break;
        case Minimize:
        default:
            painter.drawPolyline(QPolygonF({QPointF(1, 3.5), QPointF(5, 7.5), QPointF(9, 3.5)}));
            break;
        }
    } else {
        switch (glyph) {
        case Maximize:
            // Half coordinates centre the 1 wide pen on whole pixels at ratio 1: the outline
            // covers 0 to 10 and stays sharp.
            painter.drawRect(QRectF(0.5, 0.5, 9, 9));
            break;
        case Restore:
            painter.drawRect(QRectF(0.5, 2.5, 7, 7));
            painter.drawPolyline(QPolygonF({QPointF(2.5, 2.5), QPointF(2.5, 0.5), QPointF(9.5, 0.5), QPointF(9.5, 7.5),
                                            QPointF(7.5, 7.5)}));
            break;
        case Close:
            painter.drawLine(QPointF(0.5, 0.5), QPointF(9.5, 9.5));
            painter.drawLine(QPointF(9.5, 0.5), QPointF(0.5, 9.5));
            break;
        case Minimize:
        default:
            painter.drawLine(QPointF(0, 5.5), QPointF(10, 5.5));
            break;
        }
    }
    // Painting has to end before the pixmap is handed to the icon and shared with it.
    painter.end();
    const QIcon icon(pixmap);
    drawn.insert(key, icon);
    return icon;
}
