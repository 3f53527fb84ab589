#include "TeskAppStyle.h"

#include "DisplaySettings.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleOption>
#include <QWidget>

#include <utility>

TeskAppStyle::TeskAppStyle(QStyle *base)
    : QProxyStyle(base)
{
}

TeskAppStyle::~TeskAppStyle() = default;

int TeskAppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_TextCursorWidth:
        return TESK::textCursorWidth();
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // By class name: the field widgets are built above this library.
        if (widget && widget->inherits("CheckBox"))
            return checkBoxIndicatorSize;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

template<typename Draw>
void TeskAppStyle::drawShared(const QStyleOption *option, Draw draw) const
{
    if (!option) {
        draw();
        return;
    }
    // The callers' options are their own locals, filled for this call; the base style and the
    // calls it makes back through this one see the shared palette, the caller its own afterwards.
    auto *drawn = const_cast<QStyleOption *>(option);
    QPalette own = drawn->palette;
    drawn->palette = m_palettes.shared(own);
    draw();
    drawn->palette = std::move(own);
}

void TeskAppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    drawShared(option, [&] { QProxyStyle::drawPrimitive(element, option, painter, widget); });
}

void TeskAppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    drawShared(option, [&] { QProxyStyle::drawControl(element, option, painter, widget); });
}

void TeskAppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                      const QWidget *widget) const
{
    drawShared(option, [&] { QProxyStyle::drawComplexControl(control, option, painter, widget); });
}

QIcon TeskAppStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    // An option may carry what the icon depends on; callers of the standard kinds pass none.
    if (option)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const Qt::LayoutDirection direction = widget ? widget->layoutDirection() : QGuiApplication::layoutDirection();
    const int key = int(standardIcon) * 2 + (direction == Qt::RightToLeft ? 1 : 0);
    const auto known = m_standardIcons.constFind(key);
    if (known != m_standardIcons.constEnd())
        return *known;
    const QIcon icon = QProxyStyle::standardIcon(standardIcon, option, widget);
    m_standardIcons.insert(key, icon);
    return icon;
}
