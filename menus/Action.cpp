/*
 * Extends QAction with a key-normalised name, an image text, a default view and four accelerator
 * slots, and derives from them what Qt shows and reacts to. Names pass through Fgl::stringToKey
 * when stored and again when searched, so both sides have one form. The accelerator setters end in
 * checkAccelerators, which replaces the shortcut list with the active slots; code that changes
 * acceleratorActive itself has to call it afterwards.
 */
#include "Action.h"

#include "ButtonStyle.h"
#include "FglKeys.h"
#include "Trace.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QKeySequence>

Action::Action(QString name, QString text, QObject *parent)
    : QAction(text, parent)
    , m_defaultView(QStringLiteral("auto"))
{
    TESK::trace("Action", "Action", "QString name, QString text, QObject *parent");
    setName(name);
}

// Leaves the name empty and the action disabled and hidden, so the owner has to name, enable and
// show it before a user can trigger it.
Action::Action(QObject *parent)
    : QAction(parent)
    , m_defaultView(QStringLiteral("auto"))
{
    TESK::trace("Action", "Action", "QObject *parent");
    setEnabled(false);
    setVisible(false);
}

Action::~Action() = default;

void Action::setName(QString name)
{
    TESK::trace("Action", "setName", "QString name");
    m_name = Fgl::stringToKey(name);
    setObjectName(m_name);
}

// A leading ":pics/" is cut first, so full and bare names take one route: "ok.svg" and
// ":pics/ok.svg" both give ":pics/svg/ok.svg" when that file exists, else ":pics/ok.svg". Other
// paths starting with ':' or '/' return unchanged.
QString Action::imagePath(const QString &image)
{
    QString s = image;
    if (s.startsWith(QLatin1String(":pics/")))
        s = s.mid(6);
    if (s.startsWith(QLatin1Char(':')) || s.startsWith(QLatin1Char('/')))
        return s;
    const QString svg = QStringLiteral(":pics/svg/") + s;
    if (s.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) && QFile::exists(svg))
        return svg;
    return QStringLiteral(":pics/") + s;
}

Action *Action::find(const QList<QAction *> &actions, const QString &name)
{
    const QString wanted = Fgl::stringToKey(name);
    for (QAction *candidate : actions) {
        auto *action = qobject_cast<Action *>(candidate);
        if (action && action->name() == wanted)
            return action;
    }
    return nullptr;
}

void Action::setImage(QString image)
{
    TESK::trace("Action", "setImage", "QString image");
    setIcon(ButtonStyle::pictureIcon(imagePath(image)));
    m_image = image;
}

void Action::setComment(QString comment)
{
    TESK::trace("Action", "setComment", "QString comment");
    setToolTip(comment);
}

void Action::setDefaultView(QString view)
{
    TESK::trace("Action", "setDefaultView", "QString view");
    m_defaultView = view;
}

// Setting a name also switches on a slot the form had switched off.
void Action::setAcceleratorSlot(int slot, const QString &name)
{
    m_accelerators[slot] = name;
    acceleratorActive[slot] = true;
    checkAccelerators();
}

void Action::setAcceleratorName(QString name)
{
    TESK::trace("Action", "setAcceleratorName", "QString name");
    setAcceleratorSlot(0, name);
}

void Action::setAcceleratorName2(QString name)
{
    TESK::trace("Action", "setAcceleratorName2", "QString name");
    setAcceleratorSlot(1, name);
}

void Action::setAcceleratorName3(QString name)
{
    TESK::trace("Action", "setAcceleratorName3", "QString name");
    setAcceleratorSlot(2, name);
}

void Action::setAcceleratorName4(QString name)
{
    TESK::trace("Action", "setAcceleratorName4", "QString name");
    setAcceleratorSlot(3, name);
}

void Action::checkAccelerators()
{
    TESK::trace("Action", "checkAccelerators", "");
    QList<QKeySequence> shortcuts;
    for (int slot = 0; slot < 4; ++slot) {
        if (!acceleratorActive[slot])
            continue;
        QString text = m_accelerators[slot];
        // "Ctrl-F5" becomes "Ctrl+F5", the separator QKeySequence reads.
        text.replace(QLatin1Char('-'), QLatin1Char('+'));
        // Every window checks the same few names: each is read once (GUI thread only). The
        // server names them, so the list starts again beyond what any program uses.
        static QHash<QString, QKeySequence> parsed;
        // Cleared before the lookup, so the iterator below stays valid until it is read.
        if (parsed.size() >= 512)
            parsed.clear();
        auto known = parsed.constFind(text);
        if (known == parsed.constEnd())
            known = parsed.insert(text, QKeySequence(text, QKeySequence::NativeText));
        shortcuts.append(known.value());
    }
    setShortcuts(shortcuts);
}
