#include "domAttribute.h"

#include <QDomAttr>

QString domAttribute(const QDomElement &element, const QString &name)
{
    // attributeNode() is not const: a handle of the same element asks.
    const QDomAttr node = QDomElement(element).attributeNode(name);
    return node.isNull() ? QString() : node.value();
}
