#include "TeskAppStyle.h"

#include "DisplaySettings.h"

#include <QWidget>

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
