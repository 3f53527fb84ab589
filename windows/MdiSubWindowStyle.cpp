#include "MdiSubWindowStyle.h"

#include <QApplication>
#include <QPointer>

MdiSubWindowStyle::MdiSubWindowStyle()
    : QProxyStyle()
{
}

MdiSubWindowStyle *MdiSubWindowStyle::instance()
{
    static QPointer<MdiSubWindowStyle> style;
    if (!style) {
        style = new MdiSubWindowStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}
