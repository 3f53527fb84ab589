/*
 * Builds a tool bar from XML and enables its items to suit what the program currently offers.
 * parseFile passes the root element to parseElement, which sets the button style and records an
 * Action for each item in itemActions. checkActions works on that list, so it needs parsing to
 * have run first.
 */
#include "ToolBar.h"

#include "Action.h"
#include "Trace.h"

#include <QDomElement>

namespace {

bool flag(const QDomElement &element, const char *name)
{
    return element.attribute(QLatin1String(name)).toInt() != 0;
}

} // namespace

ToolBar::ToolBar(QWidget *parent)
    : QToolBar(parent)
{
    TESK::trace("ToolBar", "ToolBar", "QWidget *parent");
    setObjectName(QStringLiteral("ToolBar"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setIconSize(QSize(15, 15));
}

ToolBar::~ToolBar() = default;

void ToolBar::parseFile(QDomDocument document)
{
    TESK::trace("ToolBar", "parseFile", "QDomDocument document");
    parseElement(document.documentElement());
}

void ToolBar::parseElement(QDomNode node)
{
    TESK::trace("ToolBar", "parseElement", "QDomNode node");
    const QDomElement root = node.toElement();
    if (root.tagName() == QLatin1String("ToolBar")) {
        const QString position = root.attribute(QStringLiteral("buttonTextPosition"));
        if (position == QLatin1String("beside"))
            setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        else if (position == QLatin1String("under"))
            setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        // Later settings override earlier ones: iconHidden beats the text position, and with
        // buttonTextHidden set as well only the icon remains.
        if (flag(root, "iconHidden"))
            setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (flag(root, "buttonTextHidden"))
            setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (flag(root, "hidden"))
            hide();
    }
    // Only direct children are read, and a second call adds its items to those already there.
    for (QDomElement element = node.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        if (element.tagName() == QLatin1String("ToolBarSeparator")) {
            addSeparator();
        } else if (element.tagName() == QLatin1String("ToolBarItem")) {
            // Owned by the tool bar, so the items go with it.
            auto *action = new Action(element.attribute(QStringLiteral("name")),
                                      element.attribute(QStringLiteral("text")), this);
            action->setImage(element.attribute(QStringLiteral("image")));
            action->setComment(element.attribute(QStringLiteral("comment")));
            // Items start disabled and stay so until checkActions finds them on offer.
            action->setEnabled(false);
            addAction(action);
            itemActions.append(action);
        }
    }
}

void ToolBar::checkActions(QList<QString> menuActions, bool input)
{
    TESK::trace("ToolBar", "checkActions", "QList<QString> menuActions, bool input");
    for (QAction *action : itemActions) {
        // Menu options are matched by the item's text, case included, while accept and cancel go
        // by object name and count only during input. Items that do not match are disabled again.
        const bool offered = menuActions.contains(action->text())
                             || (input && (action->objectName() == QLatin1String("accept")
                                           || action->objectName() == QLatin1String("cancel")));
        action->setEnabled(offered);
    }
}
