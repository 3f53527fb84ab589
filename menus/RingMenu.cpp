/*
 * Shows the options of a menu as a box of push buttons, each carrying an action that its click
 * triggers. The button group holds the options in the order they were added, and lookups by name,
 * hiding, focus moves and the action list all go through it. Hiding means invisible or disabled,
 * depending on hideMode. An armed option is one still waiting for the focus: selectButton() queues
 * the focus for it, and the event filter on the buttons either disarms it on arrival or sends the
 * focus on to it again.
 */
#include "RingMenu.h"

#include "Action.h"
#include "ButtonStyle.h"
#include "Diagnostics.h"
#include "FglForm.h"
#include "Trace.h"
#include "MenuButtons.h"
#include "ScreenHandler.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void menuTrace(const QString &line)
{
    const QByteArray text = QStringLiteral("MENUTRACE %1 %2\n")
                                .arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), line)
                                .toLocal8Bit();
    std::fputs(text.constData(), stderr);
    // Flushed line by line, so the trace is complete up to the last event even if the program ends
    // abruptly.
    std::fflush(stderr);
}

QString withoutFirstAmpersand(QString text)
{
    // Only the first ampersand goes: "&Save && Exit" gives "Save && Exit". Places that remove all
    // of them get a different text for such an option.
    const int amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.remove(amp, 1);
    return text;
}

ScreenHandler *handlerOf(QWidget *form)
{
    // Null for a missing form and for one that is no FglForm, so callers have to check the result.
    auto *fglForm = qobject_cast<FglForm *>(form);
    return fglForm ? fglForm->screenHandler() : nullptr;
}

bool isAll(const QString &name)
{
    return name.compare(QLatin1String("_all_"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString menuTraceTag(QWidget *widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    QString tag = QString::fromLatin1(widget->metaObject()->className());
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // A disabled button with the text "&Ende" gives QPushButton['&Ende' disabled]. The three
        // values go in with one arg() call, so a percent sign followed by a digit in the button
        // text is not taken for a placeholder.
        tag += QStringLiteral("['%1'%2%3]")
                   .arg(button->text(), button->isVisible() ? QString() : QStringLiteral(" hidden"),
                        button->isEnabled() ? QString() : QStringLiteral(" disabled"));
    } else if (!widget->objectName().isEmpty()) {
        tag += QStringLiteral("[%1]").arg(widget->objectName());
    }
    return tag;
}

RingMenu::RingMenu(QString title, QWidget *form, QString menuStyle, QWidget *parent)
    : QGroupBox(title, parent)
    , form(form)
{
    installMenuTrace();
    if (!menuStyle.isEmpty())
        setProperty("menuStyle", menuStyle);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A button in a disabled or hidden box counts as disabled or invisible itself, so
    // selectButton() finds nothing to focus until the box has been enabled and shown.
    setEnabled(false);
    setVisible(false);
    auto *layout = new QVBoxLayout;
    layout->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->setSpacing(0);
    layout->setContentsMargins(4, 21, 11, 11);
    boxLayout = layout;
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("QGroupBox { border: 0px; margin-left: -5px; color: %1; }")
                          .arg(ThemeColors::textColor().name()));
    });
    buttonGroup = new QButtonGroup(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setLayout(boxLayout);
}

RingMenu::RingMenu(QWidget *parent)
    : QGroupBox(parent)
{
    TESK::trace("RingMenu", "RingMenu", "QWidget *parent");
    installMenuTrace();
    setAlignment(Qt::AlignTop);
    setEnabled(false);
    installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignTop);
    layout->setSpacing(0);
    boxLayout = layout;
    buttonGroup = new QButtonGroup(this);
    setLayout(boxLayout);
}

RingMenu::~RingMenu() = default;

// Makes the button without adding it to the menu; addOption() does that. The icon comes from the
// form's handler if it lists one for this command, else from a built-in picture named after the
// option text, else it is the blank one. The chosen file name goes back through iconName, which
// must not be null.
QPushButton *RingMenu::newOptionButton(const QString &text, QString *iconName)
{
    auto *button = new QPushButton;
    ButtonStyle::setMnemonicText(button, text);

    QString key = MenuButtons::textKey(text);
    QString icon;
    if (ScreenHandler *handler = handlerOf(form)) {
        const QString listed = handler->getIconForCommand(text.trimmed());
        if (!listed.isEmpty()) {
            icon = listed;
            key = listed;
            // The key also goes to the type and colour detection below, which get the listed name
            // without its file ending.
            if (key.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
                || key.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
                key.chop(4);
        }
    }
    if (icon.isEmpty()) {
        if (key == QLatin1String("ende"))
            key = QStringLiteral("abbrechen_rot");
        // Picture names use underscores: "Seite vor..." has the key "seite vor" and is looked up
        // as seite_vor.svg, then as seite_vor.png.
        key.replace(QLatin1Char('-'), QLatin1Char('_'));
        key.replace(QLatin1Char(' '), QLatin1Char('_'));
        if (QFile::exists(QStringLiteral(":pics/svg/%1.svg").arg(key)))
            icon = key + QStringLiteral(".svg");
        else if (QFile::exists(QStringLiteral(":pics/%1.png").arg(key)))
            icon = key + QStringLiteral(".png");
        else
            icon = QStringLiteral("blank.svg");
    }
    const ButtonStyle::Type type = ButtonStyle::detectType(text, key);
    const QColor moduleColor = ButtonStyle::detectModuleColor(text, key);
    const bool svg = icon.contains(QLatin1String("svg"));
    // A bitmap icon is set once here. The empty path passed on below tells styleOptionButton() to
    // leave the icon alone, also on a theme change.
    if (!svg)
        button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/") + icon));
    MenuButtons::styleOptionButton(button, type, svg ? QStringLiteral(":pics/svg/") + icon : QString(), moduleColor,
                                   120);
    *iconName = icon;
    return button;
}

QPushButton *RingMenu::createButton(int id, QString text, QString tooltip)
{
    TESK::trace("RingMenu", "createButton", "int id, QString text, QString tooltip");
    QString icon;
    QPushButton *button = newOptionButton(text, &icon);
    // The shortcut is added to a copy, as a second line, so the action's comment set in
    // addOption() stays the plain tooltip.
    QString tip = tooltip;
    if (ScreenHandler *handler = handlerOf(form)) {
        const QString shortcut = handler->getShortcutForText(text.trimmed());
        if (!shortcut.isEmpty())
            tip += QLatin1Char('\n') + shortcut;
    }
    button->setToolTip(tip);
    addOption(button, id, text, tooltip, icon);
    emit buttonsChanged();
    return button;
}

void RingMenu::createAction(int id, QString text)
{
    TESK::trace("RingMenu", "createAction", "int id, QString text");
    QString icon;
    QPushButton *button = newOptionButton(text, &icon);
    // Hidden before it enters the layout, because a layout shows a new child of a visible parent
    // unless that child was hidden explicitly. The option stays reachable through actions() and
    // getAction(), but clickButtonByName() passes over it while it is hidden.
    button->hide();
    addOption(button, id, text, QString(), icon);
    button->hide();
}

void RingMenu::addOption(QPushButton *button, int id, const QString &text, const QString &comment,
                         const QString &icon)
{
    // This filter is how the menu learns of focus, arrow keys and mouse releases on the button; an
    // option without it would take no part in the armed focus handling.
    button->installEventFilter(this);
    // The button owns its action, so both go together.
    auto *action = new Action(text.toLower(), text, button);
    action->setComment(comment);
    if (!icon.contains(QLatin1String("svg")))
        action->setImage(icon);
    button->addAction(action);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    if (qobject_cast<QHBoxLayout *>(boxLayout) || qobject_cast<QVBoxLayout *>(boxLayout))
        boxLayout->addWidget(button);
    // The id is stored in the group and is independent of the position used by hideButton(int).
    // QButtonGroup assigns an id of its own when given -1.
    buttonGroup->addButton(button, id);
}

QAction *RingMenu::getAction(QString name)
{
    TESK::trace("RingMenu", "getAction", "QString name");
    if (Action *action = Action::find(actions(), name))
        return action;
    // An unknown name gives an unconnected action owned by the menu instead of null, so callers
    // can use the result unchecked.
    return new QAction(this);
}

QList<QAction *> RingMenu::actions() const
{
    TESK::trace("RingMenu", "actions", "");
    QList<QAction *> all;
    for (QPushButton *button : buttons())
        all += button->actions();
    return all;
}

QList<QPushButton *> RingMenu::buttons() const
{
    return MenuButtons::pushButtons(buttonGroup);
}

// The one place that decides what hidden means: in hide mode the button disappears, otherwise it
// stays visible but disabled. The other property is not touched.
void RingMenu::setOptionHidden(QPushButton *button, bool hidden)
{
    if (hideMode)
        button->setVisible(!hidden);
    else
        button->setEnabled(!hidden);
}

void RingMenu::hideButton(QString name)
{
    TESK::trace("RingMenu", "hideButton", "QString name");
    const QList<QPushButton *> all = buttons();
    if (isAll(name)) {
        for (QPushButton *button : all)
            setOptionHidden(button, true);
    } else {
        for (QPushButton *button : all) {
            // The comparison is exact, including case: "Ende" finds the button "&Ende", "ende"
            // does not. Only the first match is hidden, while showButton() shows all buttons of
            // that name.
            if (withoutFirstAmpersand(button->text()) != name)
                continue;
            if (TESK::menuTraceEnabled())
                menuTrace(QStringLiteral("hideButton '%1' (armed='%2')").arg(name, armedOption));
            setOptionHidden(button, true);
            break;
        }
    }
    emit buttonsChanged();
}

void RingMenu::hideButton(int index)
{
    TESK::trace("RingMenu", "hideButton", "int index");
    const QList<QPushButton *> all = buttons();
    // An index outside the list changes nothing, though the signal below is still sent.
    if (index >= 0 && index < all.size())
        setOptionHidden(all.at(index), true);
    emit buttonsChanged();
}

// Brings options back and, if the armed option is among them, tries the focus again. With
// "Drucken" armed but hidden, showButton("Drucken") makes it reachable, selectButton() queues its
// focus, and the FocusIn that follows disarms it.
void RingMenu::showButton(QString name)
{
    TESK::trace("RingMenu", "showButton", "QString name");
    const QString armed = armedOption.trimmed();
    bool armedReachable = false;
    const bool all = isAll(name);
    for (QPushButton *button : buttons()) {
        const QString optionName = withoutFirstAmpersand(button->text());
        if (all) {
            // Showing all options leaves this one as it is; it comes back only when asked for by
            // its own name.
            if (optionName == QLatin1String("fgl_exit_menu"))
                continue;
            setOptionHidden(button, false);
            if (!armed.isEmpty() && QString(button->text()).remove(QLatin1Char('&')) == armed)
                armedReachable = true;
        } else if (optionName == name) {
            if (TESK::menuTraceEnabled())
                menuTrace(QStringLiteral("showButton '%1' (armed='%2')").arg(name, armedOption));
            setOptionHidden(button, false);
            if (!armed.isEmpty() && optionName == armed)
                armedReachable = true;
        }
    }
    emit buttonsChanged();
    // Done after the loop and the signal, so the options have their new state when selectButton()
    // checks whether the target can take the focus.
    if (armedReachable)
        selectButton(armedOption);
}

// Queues the focus for the option and tells whether one could take it. The button text must be
// exactly an ampersand plus the trimmed name, so "Ende" finds "&Ende" but not "E&nde". A match
// that is hidden or disabled is passed over, and a later button with the same text can still be
// taken.
bool RingMenu::selectButton(QString name)
{
    TESK::trace("RingMenu", "selectButton", "QString name");
    const QString target = QLatin1Char('&') + name.trimmed();
    for (QPushButton *button : buttons()) {
        if (button->text() != target)
            continue;
        const bool focusable = button->isVisible() && button->isEnabled();
        if (TESK::menuTraceEnabled())
            menuTrace(QStringLiteral("selectButton target %1 %2")
                          .arg(menuTraceTag(button),
                               focusable ? QStringLiteral("-> setFocus queued")
                                         : QStringLiteral("-> not focusable, no focus, stays armed")));
        if (focusable) {
            // Queued, because this also runs from inside the FocusIn handling of another button:
            // the focus moves only after the current change is finished. The queued call is
            // dropped if the button is destroyed first.
            QMetaObject::invokeMethod(button, "setFocus", Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

void RingMenu::clickButtonByName(QString const &name)
{
    TESK::trace("RingMenu", "clickButtonByName", "QString const& name");
    const QString target = QLatin1Char('&') + name;
    for (QPushButton *button : buttons()) {
        // Unlike selectButton() the name is not trimmed here. A visible but disabled match ends
        // the search too, and click() does nothing on it.
        if (button->isVisible() && button->text() == target) {
            button->click();
            return;
        }
    }
}

void RingMenu::setFocusName(QString name)
{
    focusName = name;
}

void RingMenu::setMenuStyle(QString const &style)
{
    TESK::trace("RingMenu", "setMenuStyle", "QString const& style");
    // Other styles leave the visibility as it is; this does not show a menu that was hidden
    // before.
    if (style == QLatin1String("none"))
        setVisible(false);
}

void RingMenu::setHideButtons(QString const &mode)
{
    TESK::trace("RingMenu", "setHideButtons", "QString const& mode");
    // Any value but "disable", an empty one included, means hiding. Options already hidden or
    // disabled are not converted; the mode counts from the next hide or show on.
    hideMode = mode != QLatin1String("disable");
}

void RingMenu::setOrientation(Qt::Orientation const &orientation)
{
    TESK::trace("RingMenu", "setOrientation", "Qt::Orientation const& orientation");
    if (!boxLayout)
        return;
    if (orientation == Qt::Horizontal)
        boxLayout->setDirection(QBoxLayout::TopToBottom);
    else if (orientation == Qt::Vertical)
        boxLayout->setDirection(QBoxLayout::LeftToRight);
}

bool RingMenu::isActionButton(QPushButton *button)
{
    Q_UNUSED(button);
    return false;
}

void RingMenu::buttonClicked(int id)
{
    TESK::trace("RingMenu", "buttonClicked", "int id");
    emit menuButtonPressed(QString::number(id));
}

void RingMenu::installMenuTrace()
{
    // Shared by all menus, so the application's focus signal is connected once and a focus change
    // gives one trace line. While tracing is off nothing is marked as connected, and a menu made
    // later tries again.
    static bool connected = false;
    if (connected || !TESK::menuTraceEnabled() || !qApp)
        return;
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return;
    QObject::connect(application, &QApplication::focusChanged, application, [](QWidget *old, QWidget *now) {
        if (TESK::menuTraceEnabled())
            menuTrace(QStringLiteral("focusChanged %1 -> %2").arg(menuTraceTag(old), menuTraceTag(now)));
    });
    connected = true;
}

// Moves the focus to the next visible option in the direction of step, going round at both ends.
void RingMenu::focusNeighbour(QPushButton *button, int step)
{
    const QList<QPushButton *> all = buttons();
    const int n = int(all.size());
    const int p = int(all.indexOf(button));
    if (p < 0 || n == 0)
        return;
    for (int i = 1; i <= n; ++i) {
        // The second addition keeps the index from going negative: with 4 buttons, p = 0 and step
        // = -1, the first try is -1 % 4 = -1, then -1 + 4 = 3, the last button. At i = n the
        // search is back at the starting button.
        QPushButton *candidate = all.at(((p + step * i) % n + n) % n);
        if (candidate->isVisible()) {
            QMetaObject::invokeMethod(candidate, "setFocus", Qt::QueuedConnection);
            return;
        }
    }
}

// Watches the option buttons without taking events away from them: the break paths end in the base
// class, so a button still handles its own clicks and keys.
bool RingMenu::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button)
        return QGroupBox::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        focusName = QString(button->text()).remove(QLatin1Char('&'));
        break;
    case QEvent::KeyPress: {
        focusName = QString(button->text()).remove(QLatin1Char('&'));
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The button gets the arrow key after this and may move the focus itself; the focus queued
        // by focusNeighbour() comes later and decides.
        if (key == Qt::Key_Down)
            focusNeighbour(button, 1);
        else if (key == Qt::Key_Up)
            focusNeighbour(button, -1);
        break;
    }
    case QEvent::FocusIn:
        lastFocusedButton = button;
        // While an option is armed, focus landing on another button is sent on to the armed one.
        // If that one cannot take it yet, selectButton() does nothing, the focus stays where it
        // landed and the option stays armed until showButton() makes it reachable.
        if (!armedOption.isEmpty()) {
            const bool reached = button->text() == QLatin1Char('&') + armedOption.trimmed();
            if (TESK::menuTraceEnabled())
                menuTrace(QStringLiteral("FocusIn %1 armed='%2' -> %3")
                              .arg(menuTraceTag(button), armedOption,
                                   reached ? QStringLiteral("TARGET reached, DISARM")
                                           : QStringLiteral("steal, redirect")));
            if (reached)
                armedOption.clear();
            else
                selectButton(armedOption);
        }
        break;
    default:
        break;
    }
    return QGroupBox::eventFilter(watched, event);
}

void RingMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter gets here when the focused button has not used it itself. The early return keeps
        // the event accepted, so it does not travel on to the parent and act there a second time.
        if (auto *button = qobject_cast<QPushButton *>(focusWidget())) {
            button->animateClick();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void RingMenu::focusInEvent(QFocusEvent *event)
{
    // Focus given to the box itself goes back to the option that had it last, with the same
    // reason. If that option is hidden or disabled by now, or none had the focus yet, QGroupBox
    // decides.
    if (lastFocusedButton && lastFocusedButton->isVisible() && lastFocusedButton->isEnabled()) {
        lastFocusedButton->setFocus(event->reason());
        return;
    }
    QGroupBox::focusInEvent(event);
}

void RingMenu::resizeEvent(QResizeEvent *event)
{
    QGroupBox::resizeEvent(event);
}
