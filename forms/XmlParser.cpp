#include "XmlParser.h"

XmlParser::XmlParser(QWidget *parent)
    : QWidget(parent)
{
}

void XmlParser::parseForm(QDomDocument form)
{
    Q_UNUSED(form);
}

void XmlParser::handleRecordView(const QDomElement &element)
{
    Q_UNUSED(element);
}

void XmlParser::handleTableColumn(const QDomElement &element)
{
    Q_UNUSED(element);
}

void XmlParser::followPaneWidth(const QDomElement &element)
{
    Q_UNUSED(element);
}

QWidget *XmlParser::makeSplitter(const QDomElement &element)
{
    Q_UNUSED(element);
    return nullptr;
}
