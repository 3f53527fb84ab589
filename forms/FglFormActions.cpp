// The form's named actions (enabling by dialog state, accelerator conflicts, triggering), its
// tool bar, and its menus: the ring-menu stack, the action panel and the attached menus.
#include "FglForm.h"

#include "Action.h"
#include "ActionMenu.h"
#include "Actions.h"
#include "ButtonStyle.h"
#include "Diagnostics.h"
#include "FatalDialog.h"
#include "Dialog.h"
#include "FglKeys.h"
#include "FormLifecycleManager.h"
#include "HostingWindow.h"
#include "Trace.h"
#include "MenuButtons.h"
#include "NotificationManager.h"
#include "Pulldown.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"
#include "ScreenHandler.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "WidgetHelper.h"

#include <QActionEvent>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCursor>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

#include <cstdio>

namespace {

// What an action definition brings; empty texts leave the action's own value.
struct ActionSettings
{
    QString text;
    QString comment;
    QString image;
    // The index is the accelerator slot: 0 is the action's first accelerator name and 3 its
    // fourth, the same order that takeOver and acceleratorOf use.
    QString accelerators[4];
    QString defaultView;
};

// Copies only the texts that are filled in, so a definition can replace a value of the action but
// not clear it. With an empty text and the image "ok.png", the action gets the new image and keeps
// its old text.
void takeOver(Action *action, const ActionSettings &settings)
{
    if (!settings.text.isEmpty())
        action->setText(settings.text);
    if (!settings.comment.isEmpty())
        action->setComment(settings.comment);
    if (!settings.image.isEmpty())
        action->setImage(settings.image);
    // The setter at index i belongs to accelerators[i], which lets one loop fill the four slots.
    // Keep this order in step with acceleratorOf.
    void (Action::*const setters[4])(QString) = {&Action::setAcceleratorName, &Action::setAcceleratorName2,
                                                 &Action::setAcceleratorName3, &Action::setAcceleratorName4};
    for (int slot = 0; slot < 4; ++slot) {
        if (!settings.accelerators[slot].isEmpty())
            (action->*setters[slot])(settings.accelerators[slot]);
    }
    if (!settings.defaultView.isEmpty())
        action->setDefaultView(settings.defaultView);
}

// Drops plain QActions and keeps the order of the input. For a widget's actions() that is the
// order in which they were added, and checkShortcuts relies on it to settle contested keys. The
// pointers are borrowed, not owned by the list.
QList<Action *> namedActions(const QList<QAction *> &actions)
{
    QList<Action *> named;
    for (QAction *action : actions) {
        if (auto *candidate = qobject_cast<Action *>(action))
            named.append(candidate);
    }
    return named;
}

// Reads a slot by number so that checkShortcuts can loop over the keys. A slot outside 0 to 2
// gives the fourth name.
QString acceleratorOf(const Action *action, int slot)
{
    switch (slot) {
    case 0: return action->acceleratorName();
    case 1: return action->acceleratorName2();
    case 2: return action->acceleratorName3();
    default: return action->acceleratorName4();
    }
}

// Fgl::MENU is not among these states, so in a ring menu checkActions skips both the matching
// against dialog handlers and the shortcut check.
bool isDialogState(Fgl::State state)
{
    return state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY;
}

} // namespace

// ---- actions ----

void FglForm::initActions()
{
    TESK::trace("FglForm", "initActions", "");
    // Without a screen handler the actions are still created; only the icon requests are left out.
    ScreenHandler *handler = m_screenHandler.data();
    auto *accept = new Action(QStringLiteral("accept"), tr("Accept"), this);
    // Set before adding, unlike "insert" and "delete" below: if the form already has an "accept",
    // addFormAction copies F12 into that action's second slot.
    accept->setAcceleratorName2(QStringLiteral("F12"));
    addFormAction(accept);
    if (handler)
        handler->setIconForCommand(QStringLiteral("accept"));
    auto *cancel = new Action(QStringLiteral("cancel"), tr("Cancel"), this);
    cancel->setAcceleratorName2(QStringLiteral("Escape"));
    addFormAction(cancel);
    if (handler)
        handler->setIconForCommand(QStringLiteral("cancel"));
    addFormAction(new Action(QStringLiteral("nextrow"), tr("Next Row"), this));
    addFormAction(new Action(QStringLiteral("prevrow"), tr("Previous Row"), this));
    addFormAction(new Action(QStringLiteral("nextfield"), tr("Next Field"), this));
    addFormAction(new Action(QStringLiteral("prevfield"), tr("Previous Field"), this));
    // Set after adding: an existing "insert" or "delete" keeps its own keys.
    auto *insert = new Action(QStringLiteral("insert"), tr("Insert"), this);
    addFormAction(insert);
    insert->setAcceleratorName2(QStringLiteral("F3"));
    if (handler)
        handler->setIconForCommand(QStringLiteral("insert"));
    auto *remove = new Action(QStringLiteral("delete"), tr("Delete"), this);
    addFormAction(remove);
    remove->setAcceleratorName2(QStringLiteral("F4"));
    if (handler)
        handler->setIconForCommand(QStringLiteral("delete"));
}

// Keeps one action per name on the form. If the name is already taken, the existing action
// receives the filled-in settings and the passed object is not added, so later changes to that
// object don't reach the form.
void FglForm::addFormAction(QAction *qaction)
{
    TESK::trace("FglForm", "addFormAction", "QAction *action");
    auto *action = qobject_cast<Action *>(qaction);
    if (!action)
        return;
    for (Action *existing : namedActions(actions())) {
        // Adding the same object again must change nothing; without this test it would be merged
        // into itself.
        if (existing == action)
            return;
        if (existing->name() != action->name())
            continue;
        // The action's tool tip takes the place of the comment, since the order here is that of
        // the ActionSettings fields.
        takeOver(existing, {action->text(), action->toolTip(), action->image(),
                            {action->acceleratorName(), action->acceleratorName2(), action->acceleratorName3(),
                             action->acceleratorName4()},
                            action->defaultView()});
        return;
    }
    // Starts disabled until checkActions finds a state, an option or a handler that wants it.
    // Doing this before addAction matters, because adding sends an action event and actionEvent
    // then looks for an enabled action on F1.
    action->setEnabled(false);
    addAction(action);
    // Qt::UniqueConnection keeps one click from arriving twice when the action was connected to
    // this slot before.
    connect(action, &QAction::triggered, this, &FglForm::actionTriggered, Qt::UniqueConnection);
}

void FglForm::addFormAction(QString name, QString text, QString comment, QString image, QString accName,
                            QString accName2, QString accName3, QString accName4, QString defaultView)
{
    TESK::trace("FglForm", "addFormAction", "QString name, ...");
    // Existing names are compared with the converted key, not with the name as passed in.
    const QString key = Fgl::stringToKey(name);
    bool found = false;
    for (Action *existing : namedActions(actions())) {
        if (existing->name() != key)
            continue;
        // The loop goes on after a hit, so each action with this name gets the settings; a new one
        // is made only if there was no hit.
        found = true;
        takeOver(existing, {text, comment, image, {accName, accName2, accName3, accName4}, defaultView});
    }
    if (found)
        return;
    auto *action = new Action(name, text, this);
    action->setComment(comment);
    action->setImage(image);
    takeOver(action, {QString(), QString(), QString(), {accName, accName2, accName3, accName4}, QString()});
    addAction(action);
    connect(action, &QAction::triggered, this, &FglForm::actionTriggered, Qt::UniqueConnection);
}

void FglForm::setActions(QDomDocument document)
{
    TESK::trace("FglForm", "setActions", "QDomDocument actionDefaults");
    // Created on the first call with the form as parent, then used again for later documents, as
    // is an object given through setActionDefaults.
    if (!m_menus.m_actionDefaults)
        m_menus.m_actionDefaults = new Actions(this);
    m_menus.m_actionDefaults->parseFile(document);
    // addFormAction skips objects the form already has and merges equal names, so calling this
    // again leaves no duplicates behind.
    for (Action *action : m_menus.m_actionDefaults->getActionList())
        addFormAction(action);
}

// Works out the enabled state from scratch. After all actions are switched off, the dialog state,
// the menu and dialog options and the program's handlers can each switch some on; none of these
// later steps takes back what an earlier one allowed. Shortcuts and the tool bar come last because
// they read the finished state.
void FglForm::checkActions()
{
    TESK::trace("FglForm", "checkActions", "");
    ++m_actionChecks;
    const QList<Action *> formActions = namedActions(actions());
    // Without this reset, an action whose option or handler has gone would stay enabled from the
    // previous pass.
    for (Action *action : formActions)
        action->setEnabled(false);
    checkGuiActions();

    // Option buttons of the ring menu and of the dialog take the action's state and image;
    // only ring-menu buttons show SVG icons and the action's text.
    auto enableButtons = [&formActions](const QList<QAction *> &options, bool ringMenu) {
        for (QAction *option : options) {
            auto *optionAction = qobject_cast<Action *>(option);
            for (Action *action : formActions) {
                if (!optionAction || action->name() != optionAction->name())
                    continue;
                action->setEnabled(true);
                // An option finds its button through its parent. If the parent is not a
                // QPushButton, the form's action is still enabled but no look is changed.
                auto *button = qobject_cast<QPushButton *>(option->parent());
                if (!button || action->image().isEmpty())
                    continue;
                // Reached only when the action has an image, so an action without one also leaves
                // the button's text alone further down.
                optionAction->setImage(action->image());
                if (ringMenu && action->image().contains(QLatin1String("svg"))) {
                    button->setIcon(action->icon());
                    button->setStyleSheet(QStringLiteral("QPushButton { padding-left: 2px; }"));
                } else {
                    // The image name is looked up below the ":pics/" resource prefix: "ok.png"
                    // becomes ":pics/ok.png".
                    button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/%1").arg(action->image())));
                }
                if (ringMenu && RingMenu::isActionButton(button))
                    button->setText(action->text());
            }
        }
    };
    // Only the ring menu on top of the stack counts; options of the menus beneath it enable
    // nothing.
    if (RingMenu *ring = menu())
        enableButtons(ring->actions(), true);
    if (m_dialog)
        enableButtons(m_dialog->actions(), false);
    auto enableEntries = [&formActions](const QList<QAction *> &entries) {
        for (QAction *entry : entries) {
            auto *entryAction = qobject_cast<Action *>(entry);
            for (Action *action : formActions) {
                if (!entryAction || action->name() != entryAction->name())
                    continue;
                action->setEnabled(true);
                if (!action->image().isEmpty())
                    entry->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/%1").arg(action->image())));
            }
        }
    };
    if (m_pulldown) {
        enableEntries(m_pulldown->actions());
        m_pulldown->refresh();
    }
    if (m_ringMenuPulldown) {
        enableEntries(m_ringMenuPulldown->actions());
        m_ringMenuPulldown->update();
    }

    // Only the last entry of the event stack, the innermost context, is consulted. Handlers of
    // outer contexts don't enable actions while an inner one is running.
    if (isDialogState(currentState()) && !m_dialogInput.eventStack().isEmpty()) {
        const QList<Fgl::Event> handlers = m_dialogInput.eventStack().last();
        for (Action *action : formActions) {
            for (const Fgl::Event &handler : handlers) {
                // The handler's attribute must equal the action name exactly, including case. This
                // is stricter than the key lookup in actionTriggered.
                if ((handler.type != Fgl::ON_ACTION && handler.type != Fgl::ONKEY && handler.type != Fgl::ARRAY_ACTION)
                    || handler.attribute != action->name())
                    continue;
                action->setEnabled(true);
                if (!m_actionMenu)
                    continue;
                const QString view = action->defaultView();
                // "yes" asks for a panel button in any case. "auto" asks for one unless a visible
                // tool bar already shows an item of that name: with a visible "print" item, wanted
                // turns false and no button is made. Other values ask for none.
                bool wanted = view == QLatin1String("yes");
                if (view == QLatin1String("auto")) {
                    wanted = true;
                    if (m_toolBar && m_toolBar->isVisible()) {
                        for (QAction *item : m_toolBar->itemActions) {
                            auto *named = qobject_cast<Action *>(item);
                            if (named && named->name() == action->name() && item->isVisible())
                                wanted = false;
                        }
                    }
                }
                // checkActions runs repeatedly, so the panel is asked first whether it already
                // holds this very action; otherwise each pass would add another button.
                if (wanted && m_actionMenu->getAction(action->name()) != action)
                    m_actionMenu->createButton(action->name(), action->text(), action->toolTip(), action, -1);
            }
        }
        // Must follow the enabling above, because only enabled actions compete for a key.
        checkShortcuts();
    }
    if (m_toolBar)
        checkToolBar();
}

// Sets the actions the form can carry out itself, judging by the dialog state alone. Names not
// listed here are left as they are, which during checkActions means disabled until an option or
// handler claims them.
void FglForm::checkGuiActions()
{
    TESK::trace("FglForm", "checkGuiActions", "");
    const Fgl::State state = currentState();
    // DISPLAYARRAY counts as an array here, so the row and page actions work in it, while the
    // field actions below name their states one by one and leave it out.
    const bool array = state == Fgl::INPUTARRAY || state == Fgl::DISPLAYARRAY;
    const bool dialog = state == Fgl::INPUT || state == Fgl::CONSTRUCT || array;
    for (Action *action : namedActions(actions())) {
        const QString name = action->name();
        // In a ring menu this switches both off, but checkActions runs this method before it looks
        // at the options, so a menu option named "accept" can still enable the action.
        if (name == QLatin1String("accept") || name == QLatin1String("cancel"))
            action->setEnabled(dialog);
        else if (name == QLatin1String("insert") || name == QLatin1String("append") || name == QLatin1String("delete"))
            action->setEnabled(state == Fgl::INPUTARRAY);
        else if (name == QLatin1String("editcopy") || name == QLatin1String("editcut")
                 || name == QLatin1String("editpaste"))
            action->setEnabled(dialog || m_dialog);
        else if (name == QLatin1String("nextfield") || name == QLatin1String("prevfield"))
            action->setEnabled(state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY);
        else if (QStringList{QStringLiteral("nextrow"), QStringLiteral("prevrow"), QStringLiteral("firstrow"),
                             QStringLiteral("lastrow"), QStringLiteral("nextpage"), QStringLiteral("prevpage")}
                     .contains(name))
            action->setEnabled(array);
        else if (name == QLatin1String("nexttab") || name == QLatin1String("prevtab"))
            action->setEnabled(state != Fgl::State(0));
    }
}

// Settles which action answers a key that several enabled actions ask for. Going from the newest
// action to the oldest, each one still in the running claims its keys, and the others lose the
// slot that holds the same key. The enabled flags must be final before this runs.
void FglForm::checkShortcuts()
{
    TESK::trace("FglForm", "checkShortcuts", "");
    const QList<Action *> formActions = namedActions(actions());
    for (Action *action : formActions) {
        action->acceleratorActive[0] = true;
        action->checkAccelerators();
    }
    // The action added last keeps a contested key.
    for (int i = formActions.size() - 1; i >= 0; --i) {
        Action *winner = formActions.at(i);
        for (int k = 0; k < 3; ++k) {
            // An action that is disabled or has lost its first key claims nothing more. Example: A
            // and then B are added, both enabled with F5 as first key. B is visited first and
            // switches off slot 0 of A; when the loop reaches A, it stops here and B keeps F5.
            if (!winner->isEnabled() || !winner->acceleratorActive[0])
                break;
            const QString name = acceleratorOf(winner, k);
            if (name.isEmpty())
                continue;
            // Both names go through stringToKey, so the comparison is made on converted keys and
            // not on the spelling in the definition.
            const QString key = Fgl::stringToKey(name);
            for (Action *other : formActions) {
                if (other == winner || !other->isEnabled())
                    continue;
                for (int j = k; j < 4; ++j) {
                    const QString otherName = acceleratorOf(other, j);
                    if (otherName.isEmpty() || Fgl::stringToKey(otherName) != key)
                        continue;
                    // Only the slot with the contested key is switched off; the action's other
                    // slots are untouched by this step. checkAccelerators is called after each
                    // change of the flags.
                    other->acceleratorActive[j] = false;
                    other->checkAccelerators();
                }
            }
        }
    }
}

// Returns the first match in the order of adding, or null. The whole sequence must be equal, and
// since empty shortcuts are skipped, an empty sequence finds nothing.
QAction *FglForm::enabledActionForShortcut(const QKeySequence &sequence) const
{
    for (Action *action : namedActions(actions())) {
        if (!action->isEnabled())
            continue;
        for (const QKeySequence &shortcut : action->shortcuts()) {
            if (!shortcut.isEmpty() && shortcut == sequence)
                return action;
        }
    }
    return nullptr;
}

namespace {

// Made when an F1 action is first enabled: most forms have none, and each would style it.
QToolButton *makeHelpButton(FglForm *form)
{
    // Without a status bar of this type there is no button. The caller then still holds null and
    // tries again at the next action event that finds an enabled F1 action.
    auto *bar = qobject_cast<StatusBar *>(form->statusBar());
    if (!bar)
        return nullptr;
    auto *button = new QToolButton(bar);
    button->setText(QStringLiteral("?"));
    QFont bold = button->font();
    bold.setWeight(QFont::Bold);
    button->setFont(bold);
    // As wide as the bold question mark plus 8 px: a glyph of 7 px gives a button of 15 px.
    button->setFixedWidth(QFontMetrics(bold).horizontalAdvance(QStringLiteral("?")) + 8);
    button->setToolTip(FglForm::tr("Hilfe (F1)"));
    button->setAutoRaise(true);
    // A click must not take the keyboard focus away from the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->hide();
    bar->addPermanentWidget(button);
    // The action is looked up at the click and not stored, because the action that holds F1 can
    // change while the button lives. With the form as context object, the connection ends when the
    // form does.
    QObject::connect(button, &QToolButton::clicked, form, [form] {
        if (QAction *action = form->enabledActionForShortcut(QKeySequence(Qt::Key_F1)))
            action->activate(QAction::Trigger);
    });
    return button;
}

} // namespace

// Qt calls this whenever an action is added to the form, changed or removed. Enabling or disabling
// an action counts as a change, so the help button follows checkActions without being called from
// there.
void FglForm::actionEvent(QActionEvent *event)
{
    QMainWindow::actionEvent(event);
    // Action events can still arrive while the form is being taken down; the actions and the
    // status bar must not be used then.
    if (m_life.m_destroying)
        return;
    const bool help = enabledActionForShortcut(QKeySequence(Qt::Key_F1)) != nullptr;
    if (help && !m_chrome.m_helpButton)
        m_chrome.m_helpButton = makeHelpButton(this);
    if (m_chrome.m_helpButton)
        m_chrome.m_helpButton->setVisible(help);
}

// Common slot for the form's actions and the tool bar items. The form first tries to deal with the
// action itself; if it doesn't, the action becomes an event for the program, typed as a key or an
// action depending on how the current context declared it.
void FglForm::actionTriggered()
{
    TESK::trace("FglForm", "actionTriggered", "");
    QObject *origin = sender();
    auto *action = qobject_cast<Action *>(origin);
    if (!action) {
        TESK::fatalWithDialog(
            QStringLiteral("Action error"),
            QStringLiteral("Form:           %1\nSender class:   %2\nSender object:  %3\n\n"
                           "FglForm::actionTriggered was invoked by a signal whose sender is not an Action. "
                           "Likely cause: a stale signal/slot connection from another widget type was wired "
                           "into this slot.")
                .arg(m_windowName, origin ? QString::fromLatin1(origin->metaObject()->className()) : QStringLiteral("(null)"),
                     origin && !origin->objectName().isEmpty() ? origin->objectName() : QStringLiteral("(unnamed)")),
            this);
    }
    if (handleGuiAction(action))
        return;
    m_input.m_menuCommandSent = true;
    if (ScreenHandler *handler = m_screenHandler.data())
        handler->setLastTriggeredButton(RingMenuPulldown::buttonForAction(action));
    Fgl::Event event;
    // Sent as ON_ACTION unless the innermost context has a matching ONKEY handler.
    event.type = Fgl::ON_ACTION;
    if (!m_dialogInput.eventStack().isEmpty()) {
        for (const Fgl::Event &handler : m_dialogInput.eventStack().last()) {
            if (handler.type != Fgl::ONKEY)
                continue;
            // The handler's attribute may hold the key's name or a form that keyToString turns
            // into the name. Case is ignored, so a handler "F5" matches an action "f5".
            if (handler.attribute.compare(action->name(), Qt::CaseInsensitive) == 0
                || Fgl::keyToString(handler.attribute).compare(action->name(), Qt::CaseInsensitive) == 0) {
                event.type = Fgl::ONKEY;
                break;
            }
        }
    }
    event.attribute = action->name();
    const Fgl::State state = currentState();
    // The event names a field only in the states where one is being edited; in DISPLAYARRAY
    // inField keeps its default.
    if ((state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY) && m_input.m_currentWidget)
        event.inField = WidgetHelper::getWidgetColName(m_input.m_currentWidget);
    fieldEvent(event, nullptr);
}

// Returns true when nothing more is to be done, false when actionTriggered shall send the event to
// the program. The order decides who wins: first the block on leaving the master menu, then the
// program's own handlers, then closing the form, and last the built-in editing and navigation.
bool FglForm::handleGuiAction(Action *action)
{
    TESK::trace("FglForm", "handleGuiAction", "Action *action");
    if (!action)
        return false;
    const QString name = action->name();
    const bool leaving = MenuButtons::isLeavingActionName(name);
    FormLifecycleManager *lifecycle = FormLifecycleManager::instance();
    // Comes before the handler lookup, so the program gets no event for leaving the master menu as
    // long as the lifecycle manager does not allow it, even if it has a handler for it.
    if (leaving && lifecycle && lifecycle->isMasterMenuForm(this) && !lifecycle->isEndeAllowed(this)) {
        if (NotificationManager *toasts = NotificationManager::instance()) {
            toasts->setParentWidget(this);
            toasts->showWarning(tr("Bitte schließen Sie zuerst alle Module"), 3000);
        }
        return true;
    }
    // A handler in the innermost context overrides the built-in behaviour: with ON_ACTION
    // "nextrow" declared, the event goes out and nextrow() is not called here.
    if (!m_dialogInput.eventStack().isEmpty()) {
        for (const Fgl::Event &handler : m_dialogInput.eventStack().last()) {
            if ((handler.type == Fgl::MENUACTION || handler.type == Fgl::ON_ACTION || handler.type == Fgl::ONKEY)
                && handler.attribute == name)
                return false;
        }
    }
    if (leaving) {
        // For handlersInContext, -1 means there is no context at all, while 0 means a context
        // without handlers.
        std::fprintf(stderr, "%s FglForm::handleGuiAction no 4GL handler for '%s' on %s contextDepth=%d handlersInContext=%d state=%d\n",
                     TESK::logStamp(), qPrintable(name), qPrintable(m_windowName), int(m_dialogInput.eventStack().size()),
                     m_dialogInput.eventStack().isEmpty() ? -1 : int(m_dialogInput.eventStack().last().size()), int(currentState()));
        // Kept in a local variable so that the pointer from constData() stays valid during
        // requestClose.
        const QByteArray origin = QStringLiteral("FglForm::handleGuiAction/%1").arg(name).toLocal8Bit();
        if (lifecycle)
            lifecycle->requestClose(this, FormLifecycleManager::UserRequestedMenuButton, origin.constData());
        // Counts as handled even without a lifecycle manager, so no event is sent in that case
        // either.
        return true;
    }
    // Reached only if the program has no handler for the name. A name missing from this chain
    // gives false and goes out as an event.
    if (name == QLatin1String("accept"))
        accept();
    else if (name == QLatin1String("insert") || name == QLatin1String("append"))
        insert();
    else if (name == QLatin1String("remove") || name == QLatin1String("delete"))
        remove();
    else if (name == QLatin1String("editcopy"))
        editcopy();
    else if (name == QLatin1String("editcut"))
        editcut();
    else if (name == QLatin1String("editpaste"))
        editpaste();
    else if (name == QLatin1String("nextfield"))
        nextfield(true);
    else if (name == QLatin1String("prevfield"))
        prevfield(true);
    else if (name == QLatin1String("nextrow"))
        nextrow(true);
    else if (name == QLatin1String("prevrow"))
        prevrow(true);
    else if (name == QLatin1String("firstrow"))
        firstrow();
    else if (name == QLatin1String("lastrow"))
        lastrow();
    else if (name == QLatin1String("nextpage"))
        nextpage();
    else if (name == QLatin1String("prevpage"))
        prevpage();
    else if (name == QLatin1String("nexttab"))
        nexttab();
    else if (name == QLatin1String("prevtab"))
        prevtab();
    else
        return false;
    return true;
}

// ---- tool bar ----

void FglForm::setToolBar(QDomDocument document)
{
    TESK::trace("FglForm", "setToolBar", "QDomDocument toolBar");
    auto *bar = new ToolBar(this);
    m_toolBar = bar;
    bar->parseFile(document);
    // The items share the slot of the form's actions, so a tool bar click takes the same path as a
    // shortcut. They have to be Action objects, since actionTriggered reports any other sender as
    // an error.
    for (QAction *item : bar->itemActions)
        connect(item, &QAction::triggered, this, &FglForm::actionTriggered, Qt::UniqueConnection);
    setToolBar(bar);
}

// Remembers the bar and docks it at the configured position. setToolBarPosition calls it again
// with the same bar to move it; null just forgets the bar.
void FglForm::setToolBar(ToolBar *bar)
{
    TESK::trace("FglForm", "setToolBar", "ToolBar *toolBar");
    m_toolBar = bar;
    if (!bar)
        return;
    const Qt::ToolBarArea area = toolBarArea();
    // With position "none" the bar is hidden but stays in m_toolBar, so a later position can show
    // it again. While it is hidden, checkActions gives "auto" actions a panel button.
    if (area == Qt::NoToolBarArea) {
        bar->hide();
        return;
    }
    // For a bar that the window already manages, addToolBar moves it to the new area and does not
    // add it twice.
    addToolBar(area, bar);
    bar->show();
}

void FglForm::setToolBarPosition(const QString &value)
{
    TESK::trace("FglForm", "setToolBarPosition", "const QString &position");
    // Stored even when there is no bar yet; setToolBar reads it once one arrives.
    m_toolBarPosition = value;
    if (m_toolBar)
        setToolBar(m_toolBar);
}

Qt::ToolBarArea FglForm::toolBarArea() const
{
    TESK::trace("FglForm", "toolBarPosition", "");
    if (m_toolBarPosition == QLatin1String("left"))
        return Qt::LeftToolBarArea;
    if (m_toolBarPosition == QLatin1String("right"))
        return Qt::RightToolBarArea;
    if (m_toolBarPosition == QLatin1String("bottom"))
        return Qt::BottomToolBarArea;
    if (m_toolBarPosition == QLatin1String("none"))
        return Qt::NoToolBarArea;
    // An empty or unknown position means the top. The comparisons above are case-sensitive, so
    // "Left" ends up here too.
    return Qt::TopToolBarArea;
}

// Switches all items off and then enables those the current state supports. Outside a ring menu it
// copies the enabled flags of the form's actions, so it has to run after they have been worked
// out.
void FglForm::checkToolBar()
{
    TESK::trace("FglForm", "checkToolBar", "");
    if (!m_toolBar)
        return;
    for (QAction *item : m_toolBar->itemActions)
        item->setEnabled(false);
    const Fgl::State state = currentState();
    // In state 0 every item stays disabled.
    if (state == Fgl::State(0))
        return;
    const QList<Action *> formActions = namedActions(actions());
    RingMenu *ring = menu();
    for (QAction *item : m_toolBar->itemActions) {
        auto *named = qobject_cast<Action *>(item);
        if (!named)
            continue;
        bool enable = false;
        // In a ring menu the options of the top menu decide, not the form's actions: an item
        // "print" is enabled only if that menu has an option named "print".
        if (state == Fgl::MENU) {
            if (ring)
                enable = Action::find(ring->actions(), named->name()) != nullptr;
        } else {
            // Any enabled form action with the same name is enough.
            for (Action *action : formActions)
                enable = enable || (action->isEnabled() && action->name() == named->name());
        }
        item->setEnabled(enable);
    }
}

// Turns a tool bar click into the choice of a ring-menu button with the same label. Only without
// an enabled ring menu does it fall back to accepting or closing the form.
void FglForm::toolBarActionTriggered()
{
    TESK::trace("FglForm", "toolBarActionTriggered", "");
    auto *origin = qobject_cast<QAction *>(sender());
    if (!origin)
        return;
    RingMenu *ring = menu();
    if (ring && ring->isEnabled()) {
        const QList<QPushButton *> buttons = ring->buttons();
        for (QPushButton *button : buttons) {
            QString text = button->text();
            // A leading '&' only marks the shortcut letter, so the button "&Print" has to match
            // the item "Print".
            if (text.startsWith(QLatin1Char('&')))
                text.remove(0, 1);
            if (text != origin->text() && text != origin->objectName())
                continue;
            auto *group = button->group();
            Fgl::Event event;
            event.type = 0;
            // The id is the button's number in its group, or its position among the ring's buttons
            // if it belongs to no group.
            event.id = QString::number(group ? group->id(button) : buttons.indexOf(button));
            addToQueue(event);
            return;
        }
        // An enabled ring menu without a matching button ends the click here; the fallback below
        // must not accept or close the form behind the menu.
        return;
    }
    if (origin->objectName() == QLatin1String("accept"))
        accept();
    else if (origin->objectName() == QLatin1String("cancel") && FormLifecycleManager::instance())
        FormLifecycleManager::instance()->requestClose(this, FormLifecycleManager::UserRequestedMenuButton,
                                                       "FglForm::toolBarActionTriggered");
}

// ---- menus ----

RingMenu *FglForm::menu() const
{
    // The ring on top of the stack. Null if the stack is empty or if that ring has already been
    // destroyed, so callers have to check.
    return m_ringMenus.isEmpty() ? nullptr : m_ringMenus.last().data();
}

// Ordered from the oldest menu to the top one. A destroyed ring leaves a null entry, so the size
// equals the stack depth but the entries need a check.
QList<RingMenu *> FglForm::ringMenus() const
{
    QList<RingMenu *> menus;
    for (const QPointer<RingMenu> &ring : m_ringMenus)
        menus << ring.data();
    return menus;
}

Dialog *FglForm::dialog() const
{
    return m_dialog.data();
}

RingMenuPulldown *FglForm::ringMenuPulldown() const
{
    return m_ringMenuPulldown.data();
}

Pulldown *FglForm::pulldown() const
{
    return m_pulldown.data();
}

ActionMenu *FglForm::actionMenu() const
{
    return m_actionMenu.data();
}

ToolBar *FglForm::toolBar() const
{
    return m_toolBar.data();
}

// Puts a ring on top of the stack and into the form's main row. Passing the ring that is already
// on top only places it again, which is how removeMenu brings back the previous menu.
void FglForm::setMenu(RingMenu *ring)
{
    TESK::trace("FglForm", "setMenu", "RingMenu *menu");
    if (!ring)
        return;
    RingMenu *top = menu();
    // The covered ring loses its parent, which also hides it, but it stays in the stack and is not
    // deleted, because it returns when the new one ends.
    if (top && top != ring)
        top->setParent(nullptr);
    if (top != ring)
        m_ringMenus.append(ring);
    addToMainRow(ring);
    setRingMenuPosition(m_ringMenuPosition);
    // A ring can pass through here again after a menu above it was removed; the unique connection
    // keeps it from reporting each change twice.
    connect(ring, &RingMenu::buttonsChanged, this, &FglForm::onRingMenuChanged, Qt::UniqueConnection);
}

// Places a ring menu or an action panel beside the form's content. It can be called repeatedly for
// the same widget, because both paths check whether the layout already contains it.
void FglForm::addToMainRow(QWidget *widget)
{
    if (!widget)
        return;
    // The main row is used only while m_frame is the central widget. Otherwise the widget goes
    // into whatever central widget there is, or into the form itself.
    if (m_chrome.m_mainRowLayout && centralWidget() == m_frame) {
        if (m_chrome.m_mainRowLayout->indexOf(widget) < 0)
            m_chrome.m_mainRowLayout->addWidget(widget);
        return;
    }
    QWidget *host = centralWidget() ? centralWidget() : this;
    if (widget->parentWidget() != host)
        widget->setParent(host);
    // A host without a layout only becomes the parent; the widget is then not positioned here.
    if (host->layout() && host->layout()->indexOf(widget) < 0)
        host->layout()->addWidget(widget);
}

void FglForm::removeMenu()
{
    TESK::trace("FglForm", "removeMenu", "");
    // Called when a ring MENU ends: its options are no longer answered.
    m_menus.m_menuOptionEvents.clear();
    // The last ring stays on the form, so this method never empties the stack. Its option events
    // have been cleared all the same.
    if (m_ringMenus.size() <= 1)
        return;
    // Taken off the stack first, so that menu() below returns the ring beneath and setMenu sees it
    // as the current top.
    RingMenu *top = m_ringMenus.takeLast();
    top->setParent(nullptr);
    // Deleted later from the event loop, so a removal started by one of the ring's own signals can
    // still return into it.
    top->deleteLater();
    setMenu(menu());
}

// Switches between the ring menu and the action panel: showing one hides the other. Without a ring
// menu nothing changes, not even m_menuEnabled.
void FglForm::setMenuEnabled(bool enable)
{
    TESK::trace("FglForm", "setMenuEnabled", "bool enable");
    RingMenu *ring = menu();
    if (!ring)
        return;
    setActionMenuEnabled(!enable);
    ring->setVisible(enable);
    ring->setEnabled(enable);
    if (enable) {
        // If an armed option can be selected, that is enough. Otherwise the ring gets the focus
        // through a queued call, which runs after the events now being handled.
        if (ring->armedOption.isEmpty() || !ring->selectButton(ring->armedOption))
            QMetaObject::invokeMethod(ring, "setFocus", Qt::QueuedConnection);
        onRingMenuChanged();
    }
    // setActionMenu reads this to decide whether a new panel starts out visible.
    m_menus.m_menuEnabled = enable;
}

void FglForm::setDialog(Dialog *dialog)
{
    TESK::trace("FglForm", "setDialog", "Dialog *dialog");
    // Once the dialog is gone its options can't be chosen any more, so the events kept for them
    // are dropped. Setting another dialog leaves them in place.
    if (!dialog)
        m_menus.m_dialogOptionEvents.clear();
    m_dialog = dialog;
}

void FglForm::setRingMenuPulldown(RingMenuPulldown *pulldown)
{
    if (!pulldown)
        m_menus.m_pulldownOptionEvents.clear();
    m_ringMenuPulldown = pulldown;
}

void FglForm::setPulldown(Pulldown *pulldown)
{
    m_pulldown = pulldown;
}

void FglForm::reopenPulldown()
{
    if (m_pulldown)
        m_pulldown->popup(QCursor::pos());
}

void FglForm::checkMenu()
{
    TESK::trace("FglForm", "checkMenu", "");
}

// Replaces the action panel. Null and the current panel are ignored, so the panel can't be removed
// this way and doesn't delete itself when set twice.
void FglForm::setActionMenu(ActionMenu *panel)
{
    TESK::trace("FglForm", "setActionMenu", "ActionMenu *menu");
    if (!panel || panel == m_actionMenu)
        return;
    if (m_actionMenu)
        m_actionMenu->deleteLater();
    m_actionMenu = panel;
    addToMainRow(panel);
    connect(panel, &ActionMenu::buttonsChanged, this, &FglForm::onActionMenuChanged, Qt::UniqueConnection);
    // The new panel starts hidden and disabled while the ring menu is active.
    setActionMenuEnabled(!m_menus.m_menuEnabled);
}

void FglForm::setActionMenuEnabled(bool enable)
{
    TESK::trace("FglForm", "setActionMenuEnabled", "bool enable");
    if (!m_actionMenu)
        return;
    m_actionMenu->setVisible(enable);
    m_actionMenu->setEnabled(enable);
}

namespace {

// The minimum height that shows every visible button: 75 px frame plus 36 px a button.
template<typename Buttons>
int panelHeight(QWidget *panel, const Buttons &buttons)
{
    int visible = 0;
    for (QWidget *button : buttons) {
        // Uses isHidden and not isVisible, which would also be false for each button while the
        // panel itself is hidden and would give a count of zero.
        if (button && !button->isHidden())
            ++visible;
    }
    // Five visible buttons need 75 + 5 * 36 = 255 px; if the panel's size hint is 300 px, the
    // result is 300.
    return std::max(75 + 36 * visible, panel->sizeHint().height());
}

} // namespace

// Grows the enclosing window so that the form gets at least that height.
static void fitFormHeight(FglForm *form, int height)
{
    // In a tab the hosting window grows by exactly the missing height: a form of 400 px that needs
    // 460 adds 60. A form that is high enough changes nothing.
    if (form->isTabHosted()) {
        if (HostingWindow *hosting = HostingWindow::hosting(form)) {
            if (form->height() < height)
                hosting->growBy(QSize(0, height - form->height()));
        }
        return;
    }
    // Looks for the nearest enclosing MDI subwindow. If there is none, the loop ends without any
    // change.
    for (QWidget *ancestor = form->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *sub = qobject_cast<QMdiSubWindow *>(ancestor);
        if (!sub)
            continue;
        // The height that title bar and borders take up: a subwindow of 430 px around a widget of
        // 400 px gives 30.
        int frame = sub->height() - (sub->widget() ? sub->widget()->height() : sub->contentsRect().height());
        // The difference can be zero or negative, for instance when the widget has not yet been
        // laid out to its subwindow; 30 px is then assumed.
        if (frame <= 0)
            frame = 30;
        // The minimum is set anew each time and can also fall when fewer buttons are visible,
        // while the actual size is only ever raised here.
        sub->setMinimumHeight(height + frame);
        if (sub->height() < height + frame)
            sub->resize(sub->width(), height + frame);
        return;
    }
}

void FglForm::onActionMenuChanged()
{
    // Only forms in an MDI area or a tab are adjusted; a form in a window of its own is left
    // alone.
    if ((!m_window.mdiMode && !m_window.m_tabHosted) || !m_actionMenu)
        return;
    const int height = panelHeight(m_actionMenu, m_actionMenu->buttons());
    m_actionMenu->setMinimumHeight(height);
    fitFormHeight(this, height);
}

void FglForm::onRingMenuChanged()
{
    RingMenu *ring = menu();
    if ((!m_window.mdiMode && !m_window.m_tabHosted) || !ring)
        return;
    const int height = panelHeight(ring, ring->buttons());
    ring->setMinimumHeight(height);
    // The form is asked for 20 px more than the ring: five visible buttons and a smaller size hint
    // give 255 px for the ring and 275 px for the form.
    fitFormHeight(this, height + 20);
}

void FglForm::applyActionMenuMinimumHeight()
{
    if (!m_window.mdiMode)
        return;
    onActionMenuChanged();
    // A hidden ring must not stretch the window. setMenuEnabled updates its height when it is
    // shown again.
    if (RingMenu *ring = menu(); ring && !ring->isHidden())
        onRingMenuChanged();
}

Actions *FglForm::actionDefaults() const
{
    return m_menus.m_actionDefaults.data();
}

void FglForm::setActionDefaults(Actions *defaults)
{
    // Only stores the object; its actions are not added to the form here. setActions does that
    // after it has parsed a document into it.
    m_menus.m_actionDefaults = defaults;
}
