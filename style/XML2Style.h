#pragma once

#include <QDomDocument>
#include <QString>

// Stand-in of the style-file converter: one rule per Style element, one declaration per
// StyleAttribute, without the dark-theme colour rewriting.
class XML2Style
{
public:
    XML2Style();

    void readXML(const QDomDocument &document);
    void outputTree(QDomNode const &node);
    QString getStyleSheet() const { return m_styleSheet; }

private:
    QString m_styleSheet;
};
