#include "WidgetHelper.h"

#include "FormField.h"

#include <QWidget>

bool WidgetHelper::isFieldWidget(QObject *object)
{
    Q_UNUSED(object);
    return false;
}

QString WidgetHelper::fieldText(QObject *field)
{
    Q_UNUSED(field);
    return QString();
}

void WidgetHelper::setFieldText(QObject *field, QString value)
{
    Q_UNUSED(field);
    Q_UNUSED(value);
}

void WidgetHelper::setTextUncut(QLineEdit *edit, const QString &text)
{
    Q_UNUSED(edit);
    Q_UNUSED(text);
}

void WidgetHelper::copy(QObject *field)
{
    Q_UNUSED(field);
}

QString WidgetHelper::getWidgetTabName(QObject *widget)
{
    Q_UNUSED(widget);
    return QString();
}

QString WidgetHelper::getWidgetColName(QObject *widget)
{
    Q_UNUSED(widget);
    return QString();
}

void WidgetHelper::setDisplayAttributes(int attr, QWidget *widget)
{
    Q_UNUSED(attr);
    Q_UNUSED(widget);
}

QString WidgetHelper::fitBytes(const QString &text, int limit)
{
    Q_UNUSED(limit);
    return text;
}
