/*
 * Paints the title bars of MDI sub-windows in theme colours and passes other complex controls to
 * the base style. The bar is filled first, then the buttons with their glyphs, and the centred
 * title last. Rectangles come from subControlRect(), which this class does not override, so the
 * layout stays that of the base style. Colours are fetched from ThemeColors on each paint, so a
 * repaint is enough to pick up new ones.
 */
#include "MdiSubWindowStyle.h"
#include "GuiThreadSingleton.h"

#include "ThemeColors.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionTitleBar>

#include <algorithm>

namespace {

bool isValidRect(const QRect &r)
{
    // QRect's right edge is left + width - 1, so a width of 0 gives right < left and fails, while
    // a single pixel passes.
    return r.left() <= r.right() && r.top() <= r.bottom();
}

void drawGlyph(QPainter *painter, QStyle::SubControl button, const QRect &r, const QColor &background)
{
    // Two fifths of the shorter side, but at least 6: a 20 x 18 button gives 36 / 5 = 7, a 12 x 12
    // one would give 4 and is raised to 6.
    const int s = std::max(6, (2 * std::min(r.width(), r.height())) / 5);
    const int half = s / 2;
    const int cx = (r.left() + r.right()) / 2;
    const int cy = (r.top() + r.bottom()) / 2;
    const int L = cx - half;
    const int T = cy - half;
    const int R = L + s - 1;
    const int B = T + s - 1;
    switch (button) {
    case QStyle::SC_TitleBarMinButton:
        painter->drawLine(QPoint(L, B), QPoint(R, B));
        break;
    case QStyle::SC_TitleBarMaxButton:
        painter->drawRect(QRect(QPoint(L, T), QPoint(R, B)));
        break;
    case QStyle::SC_TitleBarNormalButton: {
        // Both frames are s - o wide and high, the back one shifted up and right: s = 9 gives an
        // offset of 3.
        const int o = s / 3;
        painter->drawRect(QRect(QPoint(L + o, T), QPoint(R, B - o)));
        // The front window hides the back one's corner, also while pressed.
        const QRect front(QPoint(L, T + o), QPoint(R - o, B));
        painter->fillRect(front, background);
        painter->drawRect(front);
        break;
    }
    case QStyle::SC_TitleBarCloseButton:
        painter->drawLine(QPoint(L, T), QPoint(R, B));
        painter->drawLine(QPoint(R, T), QPoint(L, B));
        break;
    default:
        break;
    }
}

} // namespace

MdiSubWindowStyle::MdiSubWindowStyle()
    : QProxyStyle()
{
}

MdiSubWindowStyle::~MdiSubWindowStyle() = default;

MdiSubWindowStyle *MdiSubWindowStyle::instance()
{
    return GuiThreadSingleton::instance<MdiSubWindowStyle>([] { return new MdiSubWindowStyle; });
}

void MdiSubWindowStyle::drawComplexControl(QStyle::ComplexControl control, const QStyleOptionComplex *option,
                                           QPainter *painter, const QWidget *widget) const
{
    if (control != CC_TitleBar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const auto *bar = qstyleoption_cast<const QStyleOptionTitleBar *>(option);
    if (!bar)
        return;
    // Pen, brush and render hint change below and must not leak into the caller's painter. The
    // early returns come before this save, so it is matched by the restore at the end.
    painter->save();
    const bool active = bar->state & State_Active;
    const QColor background = active ? ThemeColors::mdiTitleBackground() : ThemeColors::mdiTitleBackgroundInactive();
    const QColor text = active ? ThemeColors::mdiTitleTextActive() : ThemeColors::mdiTitleTextInactive();
    painter->fillRect(bar->rect, background);
    if (bar->subControls & SC_TitleBarSysMenu) {
        const QRect icon = subControlRect(CC_TitleBar, bar, SC_TitleBarSysMenu, widget);
        if (isValidRect(icon))
            painter->fillRect(icon, background);
    }
    for (const SubControl button :
         {SC_TitleBarMinButton, SC_TitleBarMaxButton, SC_TitleBarNormalButton, SC_TitleBarCloseButton}) {
        if (!(bar->subControls & button))
            continue;
        const QRect r = subControlRect(CC_TitleBar, bar, button, widget);
        if (!isValidRect(r))
            continue;
        painter->fillRect(r, background);
        QColor glyph = text;
        if (bar->activeSubControls & button) {
            // Pressed: the glyph in the bar's colour on the darker text colour.
            painter->fillRect(r, text.darker(150));
            glyph = background;
        }
        painter->setPen(QPen(QBrush(glyph), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        // Without a brush, drawRect() in drawGlyph() draws outlines and leaves the button's fill
        // visible.
        painter->setBrush(Qt::NoBrush);
        painter->setRenderHint(QPainter::Antialiasing, true);
        drawGlyph(painter, button, r, background);
    }
    const QRect label = subControlRect(CC_TitleBar, bar, SC_TitleBarLabel, widget);
    if (!bar->text.isEmpty()) {
        painter->setPen(text);
        painter->drawText(label, Qt::AlignCenter | Qt::TextSingleLine, bar->text);
    }
    painter->restore();
}
