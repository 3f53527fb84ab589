/*
 * Defines createFormWidget, which ignores both arguments and returns null.
 */
#include "WidgetHelper.h"

#include <QWidget>

QWidget *WidgetHelper::createFormWidget(const QDomElement &element, QWidget *parent)
{
    Q_UNUSED(element);
    Q_UNUSED(parent);
    return nullptr;
}
