/*
 * Turns an XML document of form styles into Qt style sheet text, appended to m_styleSheet rule by
 * rule. The walk is depth-first: a Style element sets the selector in m_selector, and the
 * StyleAttribute elements met after it build their rules from it, so document order decides what a
 * rule applies to. In dark mode the values are mapped while reading, so text already built does
 * not change with a later theme switch.
 */
#include "XML2Style.h"

#include "DisplaySettings.h"
#include "Trace.h"
#include "ThemeColors.h"

#include <QDomElement>
#include <QDomNode>
#include <QSet>

XML2Style::XML2Style()
{
    TESK::trace("XML2Style", "XML2Style", "FglForm *p_currForm");
}

XML2Style::~XML2Style() = default;

bool XML2Style::readXML(const QDomDocument &document)
{
    TESK::trace("XML2Style", "readXML", "const QDomDocument& doc");
    outputTree(document);
    return true;
}

// The lookup is case-sensitive. Names found here go out as qproperty- declarations, which set a
// Q_PROPERTY of the widget; a name missing from the set is written as a plain style property.
bool XML2Style::isPropertyName(const QString &name)
{
    // clang-format off
    static const QSet<QString> names = {
        // form window
        QStringLiteral("windowType"), QStringLiteral("windowState"), QStringLiteral("windowOptionClose"),
        QStringLiteral("windowOptionMinimize"), QStringLiteral("windowOptionMaximize"),
        QStringLiteral("windowSystemMenu"), QStringLiteral("sizable"), QStringLiteral("forceDefaultSettings"),
        // action panel
        QStringLiteral("actionPanelPosition"), QStringLiteral("actionPanelButtonSize"),
        QStringLiteral("actionPanelButtonSpace"), QStringLiteral("actionPanelDecoration"),
        QStringLiteral("actionPanelScroll"), QStringLiteral("actionPanelScrollStep"),
        QStringLiteral("actionPanelHAlign"),
        // ring menu
        QStringLiteral("ringMenuPosition"), QStringLiteral("ringMenuButtonSize"), QStringLiteral("ringMenuButtonSpace"),
        QStringLiteral("ringMenuDecoration"), QStringLiteral("ringMenuScroll"), QStringLiteral("ringMenuScrollStep"),
        QStringLiteral("ringMenuHAlign"),
        // form parts
        QStringLiteral("toolBarPosition"), QStringLiteral("commentPosition"), QStringLiteral("messagePosition"),
        QStringLiteral("errorMessagePosition"), QStringLiteral("statusBarType"), QStringLiteral("hideButtons"),
        // start menu
        QStringLiteral("startMenuPosition"), QStringLiteral("startMenuSize"), QStringLiteral("startMenuShortcut"),
        QStringLiteral("startMenuAccelerator"), QStringLiteral("startMenuExecShortcut2"),
        // tables
        QStringLiteral("highlightColor"), QStringLiteral("highlightTextColor"), QStringLiteral("highlightCurrentRow"),
        QStringLiteral("highlightCurrentCell"), QStringLiteral("showGrid"), QStringLiteral("headerHidden"),
        QStringLiteral("resizeFillsEmptySpace"), QStringLiteral("scrollTracking"), QStringLiteral("tableType"),
    };
    // clang-format on
    return names.contains(name);
}

void XML2Style::outputTree(const QDomNode &node)
{
    TESK::trace("XML2Style", "outputTree", "const QDomNode& domNode");
    const QString window = QStringLiteral("Window");
    const QString form = QStringLiteral("FglForm");
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            continue;
        const QDomElement element = child.toElement();
        if (element.tagName() == QLatin1String("Style")) {
            m_selector = element.attribute(QStringLiteral("name"));
            m_selector.replace(window, form);
            // A name such as Window.dialog is FglForm.dialog by now and becomes
            // FglForm[style="dialog"]. Without a dot indexOf gives -1, and a leading dot gives 0;
            // both selectors stay as they are.
            const qsizetype dot = m_selector.indexOf(QLatin1Char('.'));
            if (dot > 0)
                m_selector = QStringLiteral("%1[style=\"%2\"]").arg(m_selector.left(dot), m_selector.mid(dot + 1));
        } else if (element.tagName() == QLatin1String("StyleAttribute")) {
            QString property = element.attribute(QStringLiteral("name"));
            QString value = element.attribute(QStringLiteral("value"));
            // The match is case-sensitive, so windowType keeps its name and is still found in the
            // set below.
            property.replace(window, form);
            bool propertyRule = false;
            if (isPropertyName(property)) {
                property.prepend(QStringLiteral("qproperty-"));
                propertyRule = true;
            }
            if (property == QLatin1String("fontSize")) {
                property = QStringLiteral("font-size");
                // The number gets its unit here: 12 becomes 12px.
                value += QStringLiteral("px");
            } else if (property == QLatin1String("fontFamily")) {
                property = QStringLiteral("font-family");
            }
            if (property == QLatin1String("row-min-height")) {
                // Not a style: the array tables read their row height from the local settings.
                TESK::setTableViewRowHeight(value.toInt());
                // Leaves the whole element: no rule is written and its children are not visited.
                continue;
            }
            // Mapped after the renaming, so the colour mapping sees the final property, prefix
            // included, such as qproperty-highlightColor.
            if (ThemeColors::isDarkMode())
                value = ThemeColors::applyThemeColor(m_selector, property, value);
            // The arg overload with several strings replaces in one pass, so a %1 inside a value
            // is not filled in again.
            m_styleSheet += propertyRule ? QStringLiteral("%1 { %2: \"%3\" } \n").arg(m_selector, property, value)
                                         : QStringLiteral("%1 { %2: %3 } \n").arg(m_selector, property, value);
        }
        // Goes down only after the selector is set, so that attributes inside a Style find it.
        outputTree(element);
    }
}
