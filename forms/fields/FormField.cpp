#include "FormField.h"

FormField::FormField(QObject *parent)
    : QObject(parent)
{
}

QDomDocument FormField::toXML() const
{
    return QDomDocument();
}
