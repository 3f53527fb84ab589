/*
 * Builds a box of push buttons, ties each to the action it is given and keeps them sorted.
 * createButton derives label, tool tip and picture from the text, the id and the action's
 * accelerators, then enters the button in both the layout and the button group. The group is what
 * buttons() reads, so lookups, hiding, sorting and removal go by it, while the layout just places
 * the widgets. Creating or removing a single button ends in sortButtons and then buttonsChanged,
 * so listeners see the final order.
 */
#include "ActionMenu.h"
#include "MenusLogging.h"

#include "Action.h"
#include "ButtonStyle.h"
#include "Trace.h"
#include "MenuButtons.h"

#include <QButtonGroup>
#include <QDebug>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Plain QActions on the button are skipped; the result is null for a null button or one that
// carries no Action.
Action *firstAction(const QWidget *button)
{
    if (!button)
        return nullptr;
    for (QAction *candidate : button->actions()) {
        if (auto *action = qobject_cast<Action *>(candidate))
            return action;
    }
    return nullptr;
}

// Slot order matters to the callers: the first name they recognise decides the picture and the
// sort key.
QStringList acceleratorNames(const Action *action)
{
    return {action->acceleratorName(), action->acceleratorName2(), action->acceleratorName3(),
            action->acceleratorName4()};
}

// "f" followed by a decimal number: the number, else -1.
int functionKeyNumber(const QString &lowerName)
{
    if (!lowerName.startsWith(QLatin1Char('f')))
        return -1;
    // "f12" gives 12, while "f" alone and "find" fail to convert and give -1.
    bool ok = false;
    const int n = lowerName.mid(1).toInt(&ok);
    return ok ? n : -1;
}

} // namespace

ActionMenu::ActionMenu(QString title, QString style, QWidget *parent)
    : QGroupBox(title, parent)
{
    Q_UNUSED(style);
    TESK::trace("ActionMenu", "ActionMenu", "QString title, QString style, QWidget *parent");
    setAlignment(Qt::AlignTop | Qt::AlignRight);
    setEnabled(false);
    setVisible(false);
    auto *layout = new QVBoxLayout;
    layout->setAlignment(Qt::AlignTop | Qt::AlignRight);
    layout->setContentsMargins(4, 21, 11, 11);
    layout->setSpacing(0);
    // Held as a QBoxLayout, which offers both insertWidget for createButton and setDirection for
    // setOrientation.
    boxLayout = layout;
    setStyleSheet(QStringLiteral("QGroupBox {border: 0px; }"));
    buttonGroup = new QButtonGroup(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    setLayout(boxLayout);
}

ActionMenu::~ActionMenu() = default;

QPushButton *ActionMenu::createButton(QString id, QString text, QString shortcut, QAction *action, int position)
{
    TESK::trace("ActionMenu", "createButton",
                         "QString id, QString text, QString shortcut, QAction *action, int position");
    qCDebug(lcMenus) << "ActionMenu::createButton called: text=" << text << "id=" << id << "action=" << action;
    // An empty text still makes a button: it stays hidden, but getAction and buttonForAction find
    // its action.
    const bool visible = !text.isEmpty();
    const QString iconName = MenuButtons::textKey(text);

    // Qt takes a single ampersand in a label as a mnemonic mark, so "Save & Exit" is set as "Save
    // && Exit". removeButton doubles the ampersands in the same way to find the button again.
    QPushButton *button = MenuButtons::newButtonIn(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
    button->setFocusPolicy(Qt::NoFocus);
    const ButtonStyle::Type type = ButtonStyle::detectType(text, iconName);

    QString tip = shortcut.isEmpty() ? text.trimmed() : shortcut;
    QString svgName;
    if (auto *named = qobject_cast<Action *>(action)) {
        qCDebug(lcMenus) << "ActionMenu: accelerators=" << acceleratorNames(named);
        QStringList shown;
        for (const QString &raw : acceleratorNames(named)) {
            const QString t = raw.trimmed();
            if (t.isEmpty())
                continue;
            const QString lower = t.toLower();
            // At most three characters, so "F5" and "f12" count as function keys, while "F100" is
            // listed as written and picks no picture.
            const bool shortFunctionKey = t.size() <= 3 && functionKeyNumber(lower) >= 0
                                          && !lower.mid(1).isEmpty();
            if (shortFunctionKey)
                shown.append(QLatin1Char('F') + t.mid(1));
            else if (lower == QLatin1String("escape"))
                shown.append(QStringLiteral("ESC"));
            else
                shown.append(t);
            // The first function key or escape picks the picture; later accelerators just extend
            // the tool tip. "Return", "F5" and "Escape" give the line "Return, F5, ESC" and the
            // picture name "f5".
            if (svgName.isEmpty()) {
                if (shortFunctionKey)
                    svgName = lower;
                else if (lower == QLatin1String("escape") || lower == QLatin1String("esc"))
                    svgName = QStringLiteral("escape");
            }
        }
        qCDebug(lcMenus) << "ActionMenu: found svgName=" << svgName;
        if (!shown.isEmpty())
            tip += QLatin1Char('\n') + shown.join(QStringLiteral(", "));
        qCDebug(lcMenus) << "ActionMenu: tooltip set to:" << tip;
    } else {
        qCDebug(lcMenus) << "ActionMenu: action is NULL or not Action type";
    }
    button->setToolTip(tip);

    if (svgName.isEmpty()) {
        svgName = id.toLower();
        qCDebug(lcMenus) << "ActionMenu: svgName empty, using id:" << svgName;
    }
    // This concerns ids, since accelerators leave nothing but a function key or "escape" in
    // svgName.
    if (svgName == QLatin1String("accept") || svgName == QLatin1String("return"))
        svgName = QStringLiteral("f12");
    else if (svgName == QLatin1String("cancel"))
        svgName = QStringLiteral("escape");

    const QString svgPath = QStringLiteral(":pics/svg/%1.svg").arg(svgName);
    const bool svgExists = MenuButtons::pictureExists(svgPath);
    qCDebug(lcMenus) << "ActionMenu: trying SVG:" << svgPath << "exists:" << (svgExists ? "true" : "false");
    // Without an SVG for the key or id, the picture comes from a PNG named after the label, and
    // failing that from the blank one.
    if (!svgExists && MenuButtons::pictureExists(QStringLiteral(":pics/%1.png").arg(iconName)))
        button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/%1.png").arg(iconName)));
    else if (!svgExists)
        button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/blank.png")));
    MenuButtons::styleOptionButton(button, type, svgExists ? svgPath : QString(), QColor(), 120, false);
    button->setVisible(visible);

    if (action) {
        // The action's own icon replaces the PNG or blank picture, but gives way to an SVG.
        if (!svgExists && !action->icon().isNull())
            button->setIcon(action->icon());
        button->addAction(action);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    if (position >= 0 && position < boxLayout->count())
        boxLayout->insertWidget(position, button);
    else
        boxLayout->addWidget(button);
    buttonGroup->addButton(button);
    // The button has to be in the group by now, because sortButtons takes its list from there.
    sortButtons();
    emit buttonsChanged();
    return button;
}

// Looks through hidden and disabled buttons too, unlike actions().
Action *ActionMenu::getAction(QString name) const
{
    TESK::trace("ActionMenu", "getAction", "QString name");
    for (QPushButton *button : buttons()) {
        if (Action *action = Action::find(button->actions(), name))
            return action;
    }
    return nullptr;
}

QPushButton *ActionMenu::buttonForAction(QString actionName) const
{
    TESK::trace("ActionMenu", "buttonForAction", "QString actionName");
    for (QPushButton *button : buttons()) {
        if (Action::find(button->actions(), actionName))
            return button;
    }
    return nullptr;
}

void ActionMenu::takeOut(QPushButton *button)
{
    // Out of the group first, so that a following sortButtons or lookup no longer meets the
    // button. deleteLater keeps the object alive until control is back in the event loop, which
    // matters when the removal was started by the button's own click.
    buttonGroup->removeButton(button);
    boxLayout->removeWidget(button);
    button->hide();
    button->deleteLater();
}

void ActionMenu::removeButtonForAction(QString actionName)
{
    TESK::trace("ActionMenu", "removeButtonForAction", "QString actionName");
    QPushButton *button = buttonForAction(actionName);
    if (!button)
        return;
    takeOut(button);
    sortButtons();
    emit buttonsChanged();
}

void ActionMenu::removeButton(QString name)
{
    TESK::trace("ActionMenu", "removeButton", "QString name");
    const QString shown = QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
    for (QPushButton *button : buttons()) {
        if (button->text() == shown) {
            takeOut(button);
            sortButtons();
            emit buttonsChanged();
            return;
        }
    }
}

QList<QPushButton *> ActionMenu::buttons() const
{
    return MenuButtons::pushButtons(buttonGroup);
}

QList<QAction *> ActionMenu::actions() const
{
    TESK::trace("ActionMenu", "actions", "");
    QList<QAction *> all;
    for (QPushButton *button : buttons()) {
        // isVisible() is also false while the panel or one of its parents is hidden, so a hidden
        // panel yields an empty list.
        if (button->isVisible() && button->isEnabled())
            all += button->actions();
    }
    return all;
}

// Lower keys come first, and the name is judged before the accelerators. "accept" gives 0 and a
// leaving name 1, whatever keys they have. Otherwise the first recognised accelerator counts: F12
// gives 0, escape 1, and F5 gives 100 + 5 = 105, so "Return" followed by "F5" sorts as 105. An
// action without such a key gets 1000, a button without an Action 9999.
int ActionMenu::buttonSortKey(QPushButton *button) const
{
    const Action *action = firstAction(button);
    if (!action)
        return 9999;
    const QString name = action->name().trimmed().toLower();
    if (name == QLatin1String("accept"))
        return 0;
    if (MenuButtons::isLeavingActionName(name))
        return 1;
    for (const QString &raw : acceleratorNames(action)) {
        const QString t = raw.trimmed().toLower();
        if (t.isEmpty())
            continue;
        if (t == QLatin1String("f12"))
            return 0;
        if (t == QLatin1String("escape") || t == QLatin1String("esc"))
            return 1;
        const int n = functionKeyNumber(t);
        if (n >= 0 && !t.mid(1).isEmpty())
            return 100 + n;
    }
    return 1000;
}

void ActionMenu::sortButtons()
{
    TESK::trace("ActionMenu", "sortButtons", "");
    if (!boxLayout)
        return;
    QList<QPushButton *> sorted = buttons();
    // Stable, so buttons with equal keys, such as those at 1000, keep the order buttons() gives
    // them.
    std::stable_sort(sorted.begin(), sorted.end(), [this](QPushButton *a, QPushButton *b) {
        return buttonSortKey(a) < buttonSortKey(b);
    });
    // Every button leaves the layout before the first is appended again, so the layout ends in
    // sorted order. The buttons stay children of the panel meanwhile.
    for (QPushButton *button : sorted)
        boxLayout->removeWidget(button);
    for (QPushButton *button : sorted)
        boxLayout->addWidget(button);
}

void ActionMenu::hideButton(QString name)
{
    TESK::trace("ActionMenu", "hideButton", "QString name");
    for (QPushButton *button : buttons()) {
        if (button->text() == name) {
            button->hide();
            break;
        }
    }
    // Emitted even when no label matched.
    emit buttonsChanged();
}

void ActionMenu::hideButtons(bool hide)
{
    TESK::trace("ActionMenu", "hideButtons", "bool hide");
    for (QPushButton *button : buttons())
        button->setVisible(!hide);
    emit buttonsChanged();
}

void ActionMenu::removeButtons()
{
    TESK::trace("ActionMenu", "removeButtons", "");
    for (QPushButton *button : buttons())
        takeOut(button);
    emit buttonsChanged();
}

void ActionMenu::setAction(QString name, QAction *action)
{
    TESK::trace("ActionMenu", "setAction", "QString name, QAction *action");
    for (QPushButton *button : buttons()) {
        // The label is lowered but the name is not, so callers have to pass it in lower case.
        if (button->text().toLower() == name) {
            button->addAction(action);
            return;
        }
    }
}

void ActionMenu::setOrientation(Qt::Orientation const &orientation)
{
    TESK::trace("ActionMenu", "setOrientation", "Qt::Orientation const& orientation");
    if (orientation == Qt::Horizontal)
        boxLayout->setDirection(QBoxLayout::TopToBottom);
    else if (orientation == Qt::Vertical)
        boxLayout->setDirection(QBoxLayout::LeftToRight);
}

void ActionMenu::buttonClicked(int id)
{
    TESK::trace("ActionMenu", "buttonClicked", "int id");
    emit menuButtonPressed(QString::number(id));
}

void ActionMenu::buttonClicked(QAbstractButton *button)
{
    TESK::trace("ActionMenu", "buttonClicked", "QAbstractButton *button");
    if (!button)
        return;
    const QString text = button->text();
    if (text == QLatin1String("INTERRUPT") || text == QLatin1String("ACCEPT") || text == QLatin1String("CANCEL")) {
        emit menuButtonPressed(text);
        return;
    }
    bool ok = false;
    // The object name is one character and a number. "f5" gives 5 + 2999 = 3004, the key number
    // under which actions hold F5; a name without a number emits nothing.
    const int n = button->objectName().mid(1).toInt(&ok);
    if (ok)
        emit menuButtonPressed(QString::number(n + 2999));
}

void ActionMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
            button->animateClick();
    }
    // Passed on after a click as well; QWidget ignores the key, so the parent gets to see it.
    QWidget::keyPressEvent(event);
}

void ActionMenu::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
}
