// 4GL menus on the current form: ring menus, dialog-style menus and pulldowns with their
// option buttons, HIDE/SHOW/NEXT OPTION, the action panel and SETKEYLABEL.
#include "ScreenHandler.h"

#include "Action.h"
#include "ActionMenu.h"
#include "Context.h"
#include "ContainerManager.h"
#include "Diagnostics.h"
#include "Dialog.h"
#include "FglForm.h"
#include "FglKeys.h"
#include "Trace.h"
#include "RingMenu.h"
#include "RingMenuPulldown.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QPushButton>
#include <QTime>

#include <cstdio>

namespace {

// The text is lowered to match the getAction lookups below. Button 3 labelled "Ende" gives id "3"
// and attribute "ende".
Fgl::Event optionEvent(int buttonId, const QString &text)
{
    Fgl::Event event;
    event.type = Fgl::MENUACTION;
    event.id = QString::number(buttonId);
    event.attribute = text.toLower();
    return event;
}

// "F5" from the first option key that names a function key, else empty.
QString functionKeyOf(const QStringList &keys)
{
    for (const QString &key : keys) {
        const QString name = Fgl::keyToString(key.trimmed());
        // A lone "f" is the letter key, hence the length check. For a name such as "f5" the rest
        // is read as the number 5 and the result is "F5".
        if (name.size() <= 1 || !name.startsWith(QLatin1Char('f')))
            continue;
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        if (ok && number > 0)
            return name.toUpper();
        return QString();
    }
    return QString();
}

QString traceTime()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

} // namespace

void ScreenHandler::createMenu(QString title, QString comment, QString style, QString image)
{
    // With no form shown there is no window for a ring menu to sit in, so a menu without a style
    // becomes a dialog. An explicit style is kept.
    if (m_window.i_formShown == 0 && style.isEmpty())
        style = QStringLiteral("dialog");
    if (style == QLatin1String("dialog")) {
        createDialog(title, comment, style, image);
        // Makes the next waitForEvent run the form's state and action checks again for the new
        // dialog.
        m_input.b_firstWaitDone = false;
        return;
    }
    if (style == QLatin1String("pulldown")) {
        createPulldown(title, comment, style, image);
        return;
    }
    // Only the ring menu needs a current form number as well. The dialog and pulldown branches
    // check the form pointer themselves.
    if (getCurrForm() < 0 || !m_window.p_fglform)
        return;
    m_window.p_fglform->setMenu(new RingMenu(title, m_window.p_fglform, style, nullptr));
}

void ScreenHandler::createDialog(QString title, QString comment, QString style, QString image)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    // The dialog stands for the window: the form must not wait in a window nobody shows.
    releaseParkedForm(form);
    // Embedding needs MDI and a real form in MDI mode. Otherwise the dialog becomes a window of
    // its own that stays on top.
    const bool embedded = ContainerManager::instance() && ContainerManager::instance()->isMdiEnabled()
                          && !form->isDummy() && form->mdiMode();
    auto *dialog = new Dialog(title, comment, style, image, form,
                              embedded ? Qt::FramelessWindowHint : Qt::WindowStaysOnTopHint, true);
    if (embedded) {
        // Reparenting with Qt::Widget drops the window flags and turns the dialog into a plain
        // child of the form. waitForEvent tells the two kinds apart with isWindow() and picks the
        // coordinates accordingly.
        dialog->setParent(form, Qt::Widget);
        dialog->fitIntoHost();
    }
    connect(dialog, &QObject::destroyed, this, &ScreenHandler::activeFocus);
    // The dialog is only stored here, not shown. The option calls that follow fill it, and
    // waitForEvent sizes and shows it at the next input wait.
    form->setDialog(dialog);
}

void ScreenHandler::createPulldown(QString title, QString comment, QString style, QString image)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    releaseParkedForm(form);
    // A pending style sheet is applied first, and then the form's intended sheet is handed to the
    // pulldown. As with a dialog, showing is left to waitForEvent.
    form->applyPendingStyleSheet();
    auto *pulldown = new RingMenuPulldown(title, comment, style, image, form);
    pulldown->setStyleSheet(form->intendedStyleSheet());
    connect(pulldown, &QObject::destroyed, this, &ScreenHandler::activeFocus);
    form->setRingMenuPulldown(pulldown);
}

void ScreenHandler::createMenuButton(int buttonId, QString text, QString desc, QStringList keys)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    // A dialog comes before a pulldown, and a pulldown before the ring menu. The option keys are
    // used only for the ring menu and dropped for the other two.
    if (form->dialog()) {
        createDialogButton(buttonId, text, desc);
        return;
    }
    if (form->ringMenuPulldown()) {
        createPulldownButton(buttonId, text, desc);
        return;
    }
    RingMenu *ring = form->menu();
    if (getCurrForm() < 0 || !ring)
        return;
    QPushButton *button = ring->createButton(buttonId, text, desc);
    // The button carries its action in its own action list. Without one there is nothing to
    // connect, but the option event is still registered below.
    QAction *action = button && !button->actions().isEmpty() ? button->actions().first() : nullptr;
    if (action)
        connect(action, &QAction::triggered, form, &FglForm::actionTriggered);
    if (button && form->context())
        connect(button, &QPushButton::pressed, form->context(), &Context::focusChanged);
    // The function key goes into the third accelerator slot, which leaves the first two as they
    // are.
    if (auto *named = qobject_cast<Action *>(action)) {
        const QString functionKey = functionKeyOf(keys);
        if (!functionKey.isEmpty())
            named->setAcceleratorName3(functionKey);
    }
    const Fgl::Event event = optionEvent(buttonId, text);
    // The same event goes into the menu's option list and into the form's general handlers, so
    // both must get the same id and attribute.
    form->addMenuOptionEvent(event);
    form->addFormEvent(event);
}

void ScreenHandler::createMenuAction(int buttonId, QString text)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (form->dialog()) {
        createDialogAction(buttonId, text);
        return;
    }
    // A pulldown makes no difference between a button and a bare action, so the option becomes a
    // button without a description.
    if (form->ringMenuPulldown()) {
        createPulldownButton(buttonId, text, QString());
        return;
    }
    RingMenu *ring = form->menu();
    if (getCurrForm() < 0 || !ring)
        return;
    ring->createAction(buttonId, text);
    // Actions are looked up by the lowered option text, the same form optionEvent stores as the
    // attribute.
    if (QAction *action = ring->getAction(text.toLower()))
        connect(action, &QAction::triggered, form, &FglForm::actionTriggered);
    const Fgl::Event event = optionEvent(buttonId, text);
    form->addMenuOptionEvent(event);
    form->addFormEvent(event);
}

void ScreenHandler::createDialogButton(int buttonId, QString text, QString desc)
{
    // Checks form and dialog again, so that a call from elsewhere than createMenuButton does
    // nothing when no dialog is open.
    FglForm *form = m_window.p_fglform.data();
    Dialog *dialog = form ? form->dialog() : nullptr;
    if (!dialog)
        return;
    dialog->createButton(buttonId, text, desc, QString());
    if (QAction *action = dialog->getAction(text.toLower()))
        connect(action, &QAction::triggered, form, &FglForm::actionTriggered);
    const Fgl::Event event = optionEvent(buttonId, text);
    form->addDialogOptionEvent(event);
    form->addFormEvent(event);
}

void ScreenHandler::createDialogAction(int buttonId, QString text)
{
    FglForm *form = m_window.p_fglform.data();
    Dialog *dialog = form ? form->dialog() : nullptr;
    if (!dialog)
        return;
    dialog->createAction(buttonId, text);
    if (QAction *action = dialog->getAction(text.toLower()))
        connect(action, &QAction::triggered, form, &FglForm::actionTriggered);
    const Fgl::Event event = optionEvent(buttonId, text);
    // Dialog options have a list of their own, apart from those of ring menus and pulldowns, but
    // share the form's general handlers with them.
    form->addDialogOptionEvent(event);
    form->addFormEvent(event);
}

void ScreenHandler::createPulldownButton(int buttonId, QString text, QString desc)
{
    FglForm *form = m_window.p_fglform.data();
    RingMenuPulldown *pulldown = form ? form->ringMenuPulldown() : nullptr;
    if (!pulldown)
        return;
    pulldown->createButton(buttonId, text, desc);
    if (QAction *action = pulldown->getAction(text.toLower()))
        connect(action, &QAction::triggered, form, &FglForm::actionTriggered);
    const Fgl::Event event = optionEvent(buttonId, text);
    form->addPulldownOptionEvent(event);
    form->addFormEvent(event);
}

void ScreenHandler::hideOption(QString name)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    // Just one menu is changed, chosen in the same order as when the option was created.
    // showOption must keep this order, or it would look for a hidden option in another menu.
    if (Dialog *dialog = form->dialog())
        dialog->hideButton(name);
    else if (RingMenuPulldown *pulldown = form->ringMenuPulldown())
        pulldown->hideButton(name);
    else if (RingMenu *ring = form->menu())
        ring->hideButton(name);
}

void ScreenHandler::showOption(QString name)
{
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    if (Dialog *dialog = form->dialog())
        dialog->showButton(name);
    else if (RingMenuPulldown *pulldown = form->ringMenuPulldown())
        pulldown->showButton(name);
    else if (RingMenu *ring = form->menu())
        ring->showButton(name);
}

void ScreenHandler::nextOption(QString name, int context)
{
    Q_UNUSED(context)
    name = name.trimmed();
    FglForm *form = m_window.p_fglform.data();
    if (!form)
        return;
    RingMenu *ring = form->menu();
    // Only ring menus support a preselected option. A dialog or pulldown without a ring menu on
    // the form drops the request, with a line in the trace.
    if (!ring) {
        if (TESK::menuTraceEnabled()) {
            std::fprintf(stderr, "MENUTRACE %s nextOption '%s' -> NO ring menu, dropped\n",
                         qPrintable(traceTime()), qPrintable(name));
            std::fflush(stderr);
        }
        return;
    }
    if (TESK::menuTraceEnabled()) {
        QWidget *focus = QApplication::focusWidget();
        std::fprintf(stderr, "MENUTRACE %s nextOption '%s' ARM (form %s, focus %s)\n", qPrintable(traceTime()),
                     qPrintable(name), qPrintable(form->formName()),
                     focus ? focus->metaObject()->className() : "(none)");
        std::fflush(stderr);
    }
    // The name is stored before the button is selected and stays in armedOption after this call.
    ring->armedOption = name;
    ring->selectButton(name);
}

void ScreenHandler::createActionMenu()
{
    FglForm *form = m_window.p_fglform.data();
    if (getCurrForm() < 0 || !form)
        return;
    // Every dialog of a form asks for a new panel: one without buttons is what a new one would be,
    // and kept, the form is not laid out again for each INPUT.
    ActionMenu *panel = form->actionMenu();
    // An empty panel is reused only if it still sits in the widget a new one would go to. A
    // changed central widget therefore leads to a new panel.
    QWidget *host = form->centralWidget() ? form->centralWidget() : form;
    // The menu's state is read here before it is switched off below: with the menu enabled the
    // kept panel is disabled, and otherwise enabled.
    if (panel && panel->buttons().isEmpty() && panel->parentWidget() == host)
        form->setActionMenuEnabled(!form->isMenuEnabled());
    else
        form->setActionMenu(new ActionMenu(QString(), QString(), nullptr));
    form->setMenuEnabled(false);
}

void ScreenHandler::setMenuEnabled(bool enable)
{
    if (getCurrForm() < 0 || !m_window.p_fglform)
        return;
    // Menu and action panel exclude each other, so enabling one disables the other.
    m_window.p_fglform->setMenuEnabled(enable);
    m_window.p_fglform->setActionMenuEnabled(!enable);
}

void ScreenHandler::setKeyLabel(QString key, QString text)
{
    FglForm *form = m_window.p_fglform.data();
    if (getCurrForm() < 0 || !form)
        return;
    if (!form->actionMenu())
        createActionMenu();
    const QString code = Fgl::stringToKey(key);
    const QString shown = text.trimmed();
    // An empty or blank label withdraws the key: its action is hidden and disabled, and its panel
    // button removed.
    const bool set = !shown.isEmpty();

    Action *found = nullptr;
    int foundIndex = -1;
    const QList<QAction *> formActions = form->actions();
    // The loop does not stop at a match, so all actions with this key code get the label. The last
    // one is kept as the source for the button.
    for (int i = 0; i < formActions.size(); ++i) {
        auto *action = qobject_cast<Action *>(formActions.at(i));
        if (!action || action->name() != code)
            continue;
        action->setDefaultView(set ? QStringLiteral("yes") : QStringLiteral("no"));
        action->setVisible(set);
        action->setEnabled(set);
        if (set) {
            action->setText(shown);
            action->setComment(key);
        }
        found = action;
        foundIndex = i;
    }
    ActionMenu *panel = form->actionMenu();
    QPushButton *button = panel ? panel->buttonForAction(code) : nullptr;
    // No action knows this key yet. A leftover button is removed, and a new action is made only if
    // there is a label to show.
    if (!found) {
        if (button)
            panel->removeButtonForAction(code);
        if (set)
            createActionMenuButton(shown, key);
        return;
    }
    if (!set) {
        if (button)
            panel->removeButtonForAction(code);
        return;
    }
    if (button) {
        // Qt reads a single & in button text as a shortcut mark, so it is doubled: "Save & Exit"
        // is set as "Save && Exit" and shows one &.
        button->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->show();
        button->setEnabled(true);
        button->setToolTip(found->toolTip().isEmpty() ? shown : found->toolTip());
        return;
    }
    if (!panel)
        return;
    // Counts the actions before this one that have a panel button, which keeps the buttons in the
    // order of the form's actions. For the action at index 3, with buttons for those at 0 and 2,
    // the position is 2.
    int position = 0;
    for (int i = 0; i < foundIndex; ++i) {
        auto *action = qobject_cast<Action *>(formActions.at(i));
        if (action && panel->buttonForAction(action->name()))
            ++position;
    }
    panel->createButton(found->name(), found->text(), found->toolTip(), found, position);
}

void ScreenHandler::createActionMenuButton(QString text, QString desc)
{
    FglForm *form = m_window.p_fglform.data();
    if (getCurrForm() < 0 || !form || !form->actionMenu())
        return;
    // Created without a parent, because it is deleted again if the icon table has no entry for the
    // key. The form becomes its parent only after that check.
    auto *action = new Action(Fgl::stringToKey(desc), text, nullptr);
    action->setAcceleratorName(desc);
    const QHash<QString, QString> shortcuts = shortcutTable();
    // The two tables have different keys: shortcuts are found by the visible label, icons by the
    // key name in desc.
    if (shortcuts.contains(text))
        action->setAcceleratorName2(shortcuts.value(text));
    action->setDefaultView(QStringLiteral("yes"));
    action->setVisible(false);
    const QHash<QString, IconEntry> icons = iconTable();
    if (!icons.contains(desc)) {
        // A key without an icon entry gets no panel button.
        delete action;
        return;
    }
    const QString icon = icons.value(desc).icon;
    // An entry with an empty icon name still counts as an entry, so the action is kept, just
    // without an image.
    if (!icon.isEmpty())
        action->setImage(resolveIcon(icon));
    action->setParent(form);
    form->addFormAction(action);
}

QString ScreenHandler::getTextForShortcut(const QKeySequence &sequence) const
{
    const QHash<QString, QString> shortcuts = shortcutTable();
    for (auto it = shortcuts.cbegin(); it != shortcuts.cend(); ++it) {
        QString written = it.value();
        // The table may write a shortcut with dashes, while QKeySequence expects plus signs:
        // "Ctrl-F5" becomes "Ctrl+F5" before the comparison.
        written.replace(QLatin1Char('-'), QLatin1Char('+'));
        // A reverse search through the table. QHash has no fixed order, so if two labels share a
        // shortcut, either may be returned. No match gives an empty string.
        if (QKeySequence(written, QKeySequence::NativeText) == sequence)
            return it.key();
    }
    return QString();
}
