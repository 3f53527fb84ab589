#include "domAttribute.h"

#include <QDomAttr>

QString domAttribute(const QDomElement &element, const QString &name)
{
    // attributeNode() is not const: a handle of the same element asks.
    const QDomAttr node = QDomElement(element).attributeNode(name);
    return node.isNull() ? QString() : node.value();
}

int domNumber(const QDomElement &element, const QString &name)
{
    bool ok = false;
    const int value = domAttribute(element, name).toInt(&ok, 10);
    return ok ? value : 0;
}

bool domFlag(const QDomElement &element, const QString &name)
{
    return domNumber(element, name) != 0;
}
