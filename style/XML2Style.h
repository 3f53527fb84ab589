#pragma once

#include <QDomDocument>
#include <QString>
#include <QWidget>

// Converts a style file (.4st: StyleList, Style, StyleAttribute) into one style sheet: window
// selectors become the form class, "Class.style" becomes a property selector, form and table
// settings become qproperty- declarations, font sizes pixels, and in the dark theme colour
// values are remapped. The array row height is a setting and is stored instead of written.
// A widget only so that it fits the form code; it is never shown. GUI thread only.
class XML2Style : public QWidget
{
    Q_OBJECT

public:
    XML2Style();
    ~XML2Style() override;

    bool readXML(const QDomDocument &document);
    void outputTree(const QDomNode &node);
    QString getStyleSheet() const { return m_styleSheet; }

    // The property names that become qproperty- declarations.
    static bool isPropertyName(const QString &name);

private:
    QString m_selector;
    QString m_styleSheet;
};
