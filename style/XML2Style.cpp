#include "XML2Style.h"

XML2Style::XML2Style() = default;

void XML2Style::readXML(const QDomDocument &document)
{
    outputTree(document.documentElement());
}

void XML2Style::outputTree(QDomNode const &node)
{
    for (QDomElement style = node.firstChildElement(QStringLiteral("Style")); !style.isNull();
         style = style.nextSiblingElement(QStringLiteral("Style"))) {
        QString rule = style.attribute(QStringLiteral("name")) + QStringLiteral(" {");
        for (QDomElement attribute = style.firstChildElement(QStringLiteral("StyleAttribute"));
             !attribute.isNull(); attribute = attribute.nextSiblingElement(QStringLiteral("StyleAttribute"))) {
            QString name = attribute.attribute(QStringLiteral("name"));
            if (name == QLatin1String("hideButtons"))
                name.prepend(QStringLiteral("qproperty-"));
            rule += QStringLiteral(" %1: %2;").arg(name, attribute.attribute(QStringLiteral("value")));
        }
        m_styleSheet += rule + QStringLiteral(" }\n");
    }
}
