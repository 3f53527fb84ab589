// The context menus of the form and its fields.
#include "FglForm.h"

#include "Action.h"
#include "ActionMenu.h"
#include "ContextMenu.h"
#include "FormField.h"
#include "Label.h"
#include "LineEdit.h"
#include "MenuButtons.h"
#include "TableView.h"
#include "TextEdit.h"
#include "VisibilitySettings.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// ---- actions, menus and tool bar ----


















void FglForm::addDialogActions(QMenu *menu)
{
    // Mirrors the visible buttons of the action menu as entries of the given menu. An entry clicks
    // its button, so a choice here takes the same path as a press on the button itself. Without a
    // menu or a laid-out action menu nothing is added.
    if (!menu || !actionMenu() || !actionMenu()->layout())
        return;
    // Buttons that end or leave the dialog are no menu entries.
    static const QStringList leavingKeys = {QStringLiteral("f12"), QStringLiteral("escape"), QStringLiteral("esc")};
    // A button leaves the dialog if one of its actions has a leaving name or carries one of the
    // listed keys in any of its four accelerators. Names and keys are trimmed and lower-cased
    // first, so " F12 " matches "f12".
    auto leaves = [](const QPushButton *button) {
        for (QAction *candidate : button->actions()) {
            auto *action = qobject_cast<Action *>(candidate);
            if (!action)
                continue;
            const QString name = action->name().trimmed().toLower();
            if (name == QLatin1String("accept") || name == QLatin1String("interrupt")
                || MenuButtons::isLeavingActionName(name))
                return true;
            for (const QString &key : {action->acceleratorName(), action->acceleratorName2(),
                                       action->acceleratorName3(), action->acceleratorName4()}) {
                if (leavingKeys.contains(key.trimmed().toLower()))
                    return true;
            }
        }
        return false;
    };

    // The open menu keeps events running, in which a button may be deleted, so the buttons are
    // held by guarded pointers. The entries need no guard of that kind because the menu owns them
    // and is also the context of the refresh.
    QList<QPair<QAction *, QPointer<QPushButton>>> entries;
    QLayout *layout = actionMenu()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        // Spacers in the layout have no widget and drop out at the cast. isVisible() is also false
        // while the action menu itself is hidden, so a hidden action menu yields no entries.
        if (!button || !button->isVisible() || leaves(button))
            continue;
        QAction *entry = menu->addAction(button->text());
        connect(entry, &QAction::triggered, button, &QPushButton::click);
        entries.append({entry, QPointer<QPushButton>(button)});
    }
    if (entries.isEmpty())
        return;
    menu->addSeparator();
    // The program may arm the form while the menu is open.
    auto refresh = [this, entries] {
        // An entry is enabled only while m_input.b_getch_swin is set and its button still exists
        // and is enabled.
        for (const auto &entry : entries)
            entry.first->setEnabled(m_input.b_getch_swin && entry.second && entry.second->isEnabled());
    };
    // Called once by hand so the entries start in the right state; the timer's first tick comes
    // 100 ms after the menu opens.
    refresh();
    // The timer belongs to the menu and ticks only between its showing and its hiding.
    auto *timer = new QTimer(menu);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, menu, refresh);
    connect(menu, &QMenu::aboutToShow, timer, qOverload<>(&QTimer::start));
    connect(menu, &QMenu::aboutToHide, timer, &QTimer::stop);
}

// Builds the menu that switches fields on and off, or returns null if there is no field to offer.
// The menu has no parent, so the caller must dispose of it: contextMenuEvent() deletes it,
// showInputContextMenu() hands it to the menu that shows it.
QMenu *FglForm::createMenuHideShowFields(QObject *parent)
{
    Q_UNUSED(parent);
    auto *menu = new ContextMenu(QStringLiteral("Show/Hide Fields"));
    const QSet<QLabel *> headers = tableColumnHeaderLabels();
    for (FormField *descriptor : std::as_const(m_fields.m_fglFields)) {
        if (!descriptor)
            continue;
        auto *label = qobject_cast<Label *>(findFieldByName(descriptor->colName()));
        if (!label || label->hidden || label->nohidemenu || headers.contains(label))
            continue;
        // The default of -1 means that nothing is saved for this field.
        const int saved = VisibilitySettings::readFieldOverride(this, descriptor->colName(), -1);
        if (!label->text().isEmpty()) {
            QAction *entry = menu->addAction(label->text());
            entry->setObjectName(descriptor->colName());
            entry->setCheckable(true);
            // A saved choice outranks the form's own: 1 unchecks the entry, 0 checks it even if
            // the label is marked noshow, and -1 leaves the decision to noshow.
            entry->setChecked(!(saved > 0 || (saved < 0 && label->noshow)));
        } else {
            menu->addAction(descriptor->colName());
        }
    }
    // Tested before the separator and the reset entry go in, since those would count as actions
    // and the menu would never be empty.
    if (menu->actions().isEmpty()) {
        delete menu;
        return nullptr;
    }
    menu->addSeparator();
    QAction *reset = menu->addAction(QStringLiteral("Show Default Fields"));
    connect(reset, &QAction::triggered, this, &FglForm::resetFieldSettings);
    connect(menu, &QMenu::triggered, this, &FglForm::saveFieldSettings);
    return menu;
}

void FglForm::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepted up front, also for the early return below, so the event does not travel on to the
    // form's parent.
    event->accept();
    QWidget *child = childAt(event->pos());
    if (child && child != this) {
        // Line fields, text fields and tables bring their own menus.
        for (QWidget *widget = child; widget && widget != this; widget = widget->parentWidget()) {
            // The widget under the mouse is often an inner one, such as the viewport of a table or
            // text field, hence the walk up through its parents.
            if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
                || qobject_cast<QTableView *>(widget))
                return;
        }
    }
    QMenu menu(this);
    QMenu *fields = createMenuHideShowFields(this);
    if (fields) {
        menu.addMenu(fields);
        menu.addSeparator();
    }
    menu.addAction(QCoreApplication::translate("QMainWindow", "&Save Hard Copy"), this, &FglForm::saveScreenshot);
    menu.addAction(QCoreApplication::translate("QMainWindow", "&Print Hard Copy"), this, &FglForm::printScreenshot);
    menu.addAction(QCoreApplication::translate("QMainWindow", "Copy Hard Copy to Clip&board"), this,
                   &FglForm::copyScreenshot);
    addHelpActions(&menu, nullptr);
    menu.exec(event->globalPos());
    // addMenu() does not take ownership of the submenu. exec() has returned by now, so it is no
    // longer in use; without fields this deletes null, which does nothing.
    delete fields;
}

// Puts up a menu for a table, for a field during a dialog, or for a disabled field outside a
// dialog, and returns true. In other cases it returns false and shows nothing.
bool FglForm::showInputContextMenu(QObject *watched, QMouseEvent *event)
{
    const Fgl::State state = currentState();
    const bool dialogWithFields = state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::INPUTARRAY
                                  || state == Fgl::DISPLAYARRAY;
    // Mouse events of a table or text field arrive at its viewport, so the parent of the watched
    // object is examined as well.
    auto *tableParent = watched->parent() ? qobject_cast<TableView *>(watched->parent()) : nullptr;
    auto *line = qobject_cast<LineEdit *>(watched);
    auto *text = watched->parent() ? qobject_cast<TextEdit *>(watched->parent()) : nullptr;
    if (!text)
        text = qobject_cast<TextEdit *>(watched);
    QWidget *field = line ? static_cast<QWidget *>(line) : static_cast<QWidget *>(text);

    // Allocated on the heap because popup() returns at once, while the menu is still open.
    auto *menu = new QMenu(this);
    // Gone once closed, whether by a chosen entry or a click elsewhere.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    auto addHardCopyEntries = [this, menu] {
        menu->addAction(tr("&Save Hard Copy"), this, &FglForm::saveScreenshot);
        menu->addAction(tr("&Print Hard Copy"), this, &FglForm::printScreenshot);
        menu->addAction(tr("Copy Hard Copy to Clip&board"), this, &FglForm::copyScreenshot);
    };
    // The form's field choice as a submenu, handed over to the menu that shows it.
    auto addFieldChoice = [this, menu] {
        if (QMenu *fields = createMenuHideShowFields(menu)) {
            // The window flags are passed along because setParent() without them would turn the
            // popup into a plain child widget.
            fields->setParent(menu, fields->windowFlags());
            menu->addMenu(fields);
            menu->addSeparator();
        }
    };
    if (tableParent) {
        // The dialog's actions apply to the table the dialog runs on, so a click on another table
        // does not offer them.
        if (state == Fgl::DISPLAYARRAY && tableParent == m_input.m_currentWidget.data())
            addDialogActions(menu);
        addTableMenuEntries(menu, tableParent, event->position().toPoint());
    } else if (dialogWithFields && field) {
        if (line) {
            menu->addAction(tr("Copy"), line, &LineEdit::copyText);
            if (line->isEnabled())
                menu->addAction(tr("Paste"), line, &QLineEdit::paste);
        } else {
            menu->addAction(tr("Copy"), text, &TextEdit::copyText);
            if (text->isEnabled())
                menu->addAction(tr("Paste"), text, &QTextEdit::paste);
        }
        menu->addSeparator();
        addFieldChoice();
        addHardCopyEntries();
        addHelpActions(menu, field);
    } else if (!dialogWithFields && field && !field->isEnabled()) {
        if (line)
            menu->addAction(tr("&Copy"), line, &LineEdit::copyText);
        else
            menu->addAction(tr("&Copy"), text, &TextEdit::copyText);
        menu->addSeparator();
        addFieldChoice();
        addHardCopyEntries();
        addHelpActions(menu, field);
    } else {
        // This menu was never shown, so the aboutToHide signal that would dispose of it never
        // comes.
        delete menu;
        return false;
    }
    menu->popup(QCursor::pos());
    return true;
}
