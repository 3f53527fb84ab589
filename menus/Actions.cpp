/*
 * Turns the child elements of an XML node into Action objects and appends them to actionList in
 * document order. ActionDefault elements bring up to four accelerators, an image and a view, Icon
 * elements a picture for one or several texts, and Shortcut elements a single accelerator. Other
 * tags are passed over and nested elements are not entered. Repeated parsing adds to the list
 * without looking for duplicates, so one name can occur several times.
 */
#include "Actions.h"
#include "MenusLogging.h"

#include "Action.h"
#include "Trace.h"

#include <QDebug>
#include <QDomElement>
#include <QKeySequence>

// With a null parent the actions are created without an owner.
Actions::Actions(QObject *parent)
    : QObject(parent)
    , form(parent)
{
    TESK::trace("Actions", "Actions", "QObject *parent");
}

Actions::~Actions() = default;

void Actions::parseFile(QDomDocument document)
{
    TESK::trace("Actions", "parseFile", "QDomDocument document");
    parseElement(document.documentElement());
}

void Actions::parseElement(QDomNode node)
{
    TESK::trace("Actions", "parseElement", "QDomNode node");
    // Text and comment nodes are skipped, and a null node has no child element, so an empty
    // document adds nothing.
    for (QDomElement element = node.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString tag = element.tagName();
        if (tag == QLatin1String("ActionDefault")) {
            auto *action = new Action(element.attribute(QStringLiteral("name")),
                                      element.attribute(QStringLiteral("text")), form);
            static const char *const attributes[4] = {"acceleratorName", "acceleratorName2", "acceleratorName3",
                                                 "acceleratorName4"};
            QList<QKeySequence> shortcuts;
            for (int slot = 0; slot < 4; ++slot) {
                const QKeySequence sequence(element.attribute(QLatin1String(attributes[slot])),
                                            QKeySequence::NativeText);
                // Text QKeySequence cannot read gives an unknown key with no text: no accelerator.
                const QString portable = sequence.toString(QKeySequence::PortableText);
                // A skipped slot stays inactive in the action, and the later slots keep their
                // numbers.
                if (sequence.isEmpty() || portable.isEmpty())
                    continue;
                switch (slot) {
                case 0: action->setAcceleratorName(portable); break;
                case 1: action->setAcceleratorName2(portable); break;
                case 2: action->setAcceleratorName3(portable); break;
                default: action->setAcceleratorName4(portable); break;
                }
                shortcuts.append(sequence);
            }
            // The setters have already built a list from the portable texts; this one replaces it
            // with the sequences as read, in slot order.
            action->setShortcuts(shortcuts);
            const QString image = element.attribute(QStringLiteral("image"));
            if (!image.isEmpty())
                action->setImage(image);
            const QString view = element.attribute(QStringLiteral("defaultView"));
            // Without the attribute the "auto" of the Action constructor stays.
            if (!view.isEmpty())
                action->setDefaultView(view);
            actionList.append(action);
        } else if (tag == QLatin1String("Icon")) {
            const QString text = element.attribute(QStringLiteral("text"));
            const QString icon = element.attribute(QStringLiteral("icon"));
            if (!text.contains(QLatin1Char(','))) {
                const QString name = element.attribute(QStringLiteral("name"));
                auto *action = new Action(name.isEmpty() ? text.toLower() : name.toLower(), text, form);
                if (!icon.isEmpty())
                    action->setImage(icon);
                actionList.append(action);
            } else {
                // "Ok,Cancel" makes two actions, "ok" and "cancel", which share the icon; the name
                // attribute is not read here.
                const QStringList parts = text.split(QLatin1Char(','));
                for (const QString &part : parts) {
                    auto *action = new Action(part.toLower(), part, form);
                    if (!icon.isEmpty())
                        action->setImage(icon);
                    qCDebug(lcMenus) << "action" << action;
                    actionList.append(action);
                }
            }
        } else if (tag == QLatin1String("Shortcut")) {
            const QString name = element.attribute(QStringLiteral("name"));
            const QString text = element.attribute(QStringLiteral("text"));
            const QString shortcut = element.attribute(QStringLiteral("shortcut"));
            // A named entry puts its key into the second slot and leaves acceleratorName() empty;
            // an unnamed one is called after its text and uses the first slot.
            if (!name.isEmpty()) {
                auto *action = new Action(name, text, form);
                action->setAcceleratorName2(shortcut);
                actionList.append(action);
            } else {
                auto *action = new Action(text.toLower(), text, form);
                action->setAcceleratorName(shortcut);
                action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
                actionList.append(action);
            }
        }
    }
}
