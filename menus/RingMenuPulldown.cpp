/*
 * Runs a popup of option buttons and tracks whether the user has chosen one. createButton pairs
 * each button with an Action; mouse presses, digits, letters and Return meet in eventFilter, which
 * hands the button to choose, and its click triggers the Action. The shared state is exitPending:
 * it starts at 1, a choice or the exit option sets it to 0, and closeEvent sends the exit option
 * only while it is above 0. Buttons and anchor have to be in place before placeBesideAnchor,
 * because the position follows from the popup's size and its first button.
 */
#include "RingMenuPulldown.h"
#include "MenusLogging.h"

#include "Action.h"
#include "ButtonStyle.h"
#include "FglForm.h"
#include "Trace.h"
#include "MenuButtons.h"
#include "DisplaySettings.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

RingMenuPulldown::RingMenuPulldown(QString title, QString comment, QString style, QString image, QWidget *parent)
    : QWidget(parent)
{
    Q_UNUSED(comment);
    Q_UNUSED(style);
    Q_UNUSED(image);
    setWindowTitle(title.trimmed());
    initialise();
}

RingMenuPulldown::RingMenuPulldown(QWidget *parent)
    : QWidget(parent)
{
    TESK::trace("RingMenuPulldown", "RingMenuPulldown", "QWidget *parent");
    initialise();
}

void RingMenuPulldown::initialise()
{
    // The popup filters its own events as well as those of its buttons, so digits, letters and
    // Escape also work when no button has the focus.
    installEventFilter(this);
    setWindowFlags(Qt::Popup);
    boxLayout = new QVBoxLayout;
    boxLayout->setAlignment(Qt::AlignTop);
    boxLayout->setSpacing(0);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    buttonGroup = new QButtonGroup(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setContentsMargins(0, 0, 0, 0);
    setLayout(boxLayout);
    // The colour is read inside the function, so each run takes the current theme's value.
    followTheme(this, [this] {
        setStyleSheet(QStringLiteral("QWidget { background-color: %1; }").arg(ThemeColors::backgroundColor().name()));
    });
    adjustSize();
}

RingMenuPulldown::~RingMenuPulldown() = default;

QList<QPushButton *> RingMenuPulldown::buttons() const
{
    return MenuButtons::pushButtons(buttonGroup);
}

void RingMenuPulldown::createButton(int id, QString text, QString tooltip)
{
    TESK::trace("RingMenu", "createButton", "int id, QString text, QString tooltip");
    const QString key = MenuButtons::textKey(text);
    const int n = int(buttonGroup->buttons().size());
    // n counts the buttons before this one joins: 0 gives "1", 8 gives "9", and 9 gives character
    // 97, "a". eventFilter turns the same keys back into list positions, so the two calculations
    // must change together.
    const QString number = n < 9 ? QString::number(n + 1) : QString(QChar(n + 88));
    const QString label = text.trimmed().remove(QLatin1Char('&'));

    auto *button = new QPushButton(label);
    button->setToolTip(tooltip);
    button->installEventFilter(this);
    const ButtonStyle::Type type = ButtonStyle::detectType(text, key);
    MenuButtons::styleOptionButton(button, type, QStringLiteral(":pics/svg/%1.svg").arg(number), QColor(), 140);
    // Must follow the setting of the text, because QAbstractButton::setText replaces the shortcut.
    button->setShortcut(QKeySequence(number));

    auto *action = new Action(text.toLower(), text, button);
    action->setComment(tooltip);
    button->addAction(action);
    // Every click is a choice, also one through the button's own digit shortcut: closing the
    // popup afterwards must not send the exit option as well.
    connect(button, &QPushButton::clicked, this, [this] { exitPending = 0; });
    // Qt calls slots in the order of connection, so exitPending is already 0 if the triggered
    // action closes the popup.
    connect(button, &QPushButton::clicked, action, &QAction::trigger);

    // The hidden exit button still joins the group, where closeWindowAndTrigger finds its action,
    // and it uses up a number.
    if (text.toLower().trimmed() == QLatin1String("fgl_exit_menu"))
        button->hide();
    boxLayout->addWidget(button);
    buttonGroup->addButton(button, id);

    // An average character of 8 pixels, a label of 10 characters and a factor of 1.5 give at least
    // 120 pixels.
    const double width = button->fontMetrics().averageCharWidth() * label.size() * TESK::getFieldSizeFactor();
    button->setMinimumWidth(int(width));
    button->adjustSize();
    adjustSize();
}

QAction *RingMenuPulldown::getAction(QString name)
{
    TESK::trace("RingMenu", "getAction", "QString name");
    if (Action *action = Action::find(actions(), name))
        return action;
    // Each miss creates another action, which lives as long as the popup.
    return new QAction(this);
}

// Hides the non-virtual QWidget::actions(), so a call through a QWidget pointer gives the popup's
// own actions instead.
QList<QAction *> RingMenuPulldown::actions() const
{
    TESK::trace("RingMenu", "actions", "");
    QList<QAction *> all;
    for (QPushButton *button : buttons())
        all += button->actions();
    return all;
}

void RingMenuPulldown::hideButton(QString name)
{
    TESK::trace("RingMenu", "hideButton", "QString name");
    for (QPushButton *button : buttons()) {
        // The match is exact, including case, and only the first button with this text is hidden.
        if (button->text() == name) {
            button->hide();
            return;
        }
    }
}

void RingMenuPulldown::showButton(QString name)
{
    TESK::trace("RingMenu", "showButton", "QString name");
    for (QPushButton *button : buttons()) {
        if (button->text() != name)
            continue;
        button->show();
        // The picture follows the order of showing: the third entry in this list gets :pics/3.png.
        shownButtons.append(button);
        button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/%1.png").arg(shownButtons.size())));
    }
}

void RingMenuPulldown::setFocusOnButton()
{
    TESK::trace("RingMenuPulldown", "selectButton", "QString name");
    for (QPushButton *button : buttons()) {
        // isHidden also works before the popup is shown, when isVisible is still false for every
        // button. The focus call is queued and runs once control is back in the event loop.
        if (!button->isHidden()) {
            QMetaObject::invokeMethod(button, "setFocus", Qt::QueuedConnection);
            return;
        }
    }
}

QAbstractButton *RingMenuPulldown::buttonForAction(QAction *action)
{
    if (!action)
        return nullptr;
    // Actions made by createButton have their button as parent; others are looked up through the
    // widgets they were added to, where only a visible button counts.
    if (auto *button = qobject_cast<QAbstractButton *>(action->parent()))
        return button;
    for (QObject *object : action->associatedObjects()) {
        auto *button = qobject_cast<QAbstractButton *>(object);
        if (button && button->isVisible())
            return button;
    }
    return nullptr;
}

QRect RingMenuPulldown::allowedArea(QPoint const &point) const
{
    auto *form = qobject_cast<FglForm *>(parentWidget());
    // In MDI mode the popup stays within the part of the form's window that is on the screen; if
    // they do not overlap, the whole screen area is used.
    if (form && form->mdiMode() && form->window()) {
        QWidget *top = form->window();
        QScreen *screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
        QRect area = screen ? screen->availableGeometry() : QRect();
        const QRect global(top->mapToGlobal(QPoint(0, 0)), top->size());
        if (global.intersects(area))
            area = area.intersected(global);
        return area;
    }
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void RingMenuPulldown::moveInside(QPoint const &point)
{
    adjustSize();
    const QRect area = allowedArea(point);
    // With an area from 0 to 1000 and a width of 200, x = 900 becomes 800. The outer max lets the
    // left edge win when the popup is wider than the area.
    const int x = std::max(area.left(), std::min(point.x(), area.left() + area.width() - width()));
    const int y = std::max(area.top(), std::min(point.y(), area.top() + area.height() - height()));
    move(x, y);
}

void RingMenuPulldown::moveToPos(QPoint point)
{
    move(point);
}

void RingMenuPulldown::showWindow()
{
    show();
}

void RingMenuPulldown::closeWindow()
{
    close();
}

bool RingMenuPulldown::placeBesideAnchor()
{
    if (!anchor || !anchor->isVisible())
        return false;
    adjustSize();
    // Lays the buttons out now, since their geometry is read below and the popup may not have been
    // shown yet.
    boxLayout->setGeometry(rect());

    // The band is the first button that is not hidden, or the whole popup if there is none.
    int bandTop = 0;
    int bandBottom = height() - 1;
    for (QPushButton *button : buttons()) {
        if (!button->isHidden()) {
            bandTop = button->geometry().top();
            bandBottom = button->geometry().bottom();
            break;
        }
    }

    const QPoint g = anchor->mapToGlobal(QPoint(0, 0));
    const int aw = anchor->width();
    const int ah = anchor->height();
    const QRect area = allowedArea(QPoint((g.x() + g.x() + aw - 1) / 2, (g.y() + g.y() + ah - 1) / 2));
    const int pw = width();
    const int ph = height();
    const int areaRight = area.left() + area.width();
    const int areaBottom = area.top() + area.height();

    int x;
    const int left = g.x() - 5 - pw;
    const int right = g.x() + aw + 5;
    // The left side is preferred, with a gap of 5, then the right. For a width of 200 and an area
    // starting at 0, an anchor at x = 300 gives 95; at x = 100 the left side would give -105, so
    // the right is tried.
    if (left >= area.left())
        x = std::max(area.left(), std::min(left, areaRight - pw));
    else if (right + pw <= areaRight)
        x = std::max(area.left(), std::min(right, areaRight - pw));
    else if (g.x() - 5 < areaRight)
        x = area.left();
    else
        x = std::max(area.left(), areaRight - pw);

    // Centres the band on the anchor: with the anchor at y = 400, 30 high, and a band from 0 to
    // 39, y is 400 + (29 - 39) / 2 = 395.
    int y = g.y() + ((ah - 1) + bandTop - bandBottom) / 2 - bandTop;
    y = std::max(area.top(), std::min(y, areaBottom - ph));
    move(x, y);
    return true;
}

void RingMenuPulldown::choose(QPushButton *button)
{
    exitPending = 0;
    button->click();
}

bool RingMenuPulldown::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QPushButton *>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        // The choice falls on the press, and swallowing the event keeps the button from clicking
        // again on release.
        if (button && button->isVisible()) {
            choose(button);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const QList<QPushButton *> all = buttons();
        if (button && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            const int n = int(all.size());
            const int p = int(all.indexOf(button));
            const int step = key == Qt::Key_Down ? 1 : -1;
            for (int i = 1; p >= 0 && i <= n; ++i) {
                // Adding n before the second % keeps the index positive: Up from position 0 of 4
                // gives 3. Buttons that are not visible are passed over.
                QPushButton *candidate = all.at(((p + step * i) % n + n) % n);
                if (candidate->isVisible()) {
                    QMetaObject::invokeMethod(candidate, "setFocus", Qt::QueuedConnection);
                    break;
                }
            }
            return false;
        }
        // Key 49 is "1" and gives index 0. Lower keys, such as Space, give a negative index and
        // are swallowed without a choice.
        if (key <= 57) {
            const int index = key - 49;
            qCDebug(lcMenus) << "tastatur: " << key;
            qCDebug(lcMenus) << "shortcut: " << index;
            if (index >= 0 && index < all.size() && all.at(index)->isVisible())
                choose(all.at(index));
            return true;
        }
        if (key >= 65 && key <= 91) {
            // A is 65 and gives 9, the tenth button, labelled "a" by createButton. Qt reports the
            // same key code with or without Shift.
            const int index = key - 56;
            if (index < all.size() && all.at(index)->isVisible())
                choose(all.at(index));
            return true;
        }
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            choose(button);
            return true;
        }
        if (key == Qt::Key_Escape) {
            closeWindowAndTrigger();
            // The event goes on so that QWidget can close the popup on Escape; exitPending is 0 by
            // then, so closeEvent does not send the exit again.
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RingMenuPulldown::closeEvent(QCloseEvent *event)
{
    if (exitPending > 0)
        closeWindowAndTrigger();
    QWidget::closeEvent(event);
}

void RingMenuPulldown::closeWindowAndTrigger()
{
    if (exitPending <= 0)
        return;
    // Cleared before anything is triggered, so a close caused by the exit option cannot send it
    // twice.
    exitPending = 0;
    const QList<QPushButton *> all = buttons();
    static const QStringList exitNames = {QStringLiteral("ende"), QStringLiteral("abbruch"), QStringLiteral("quit"),
                                          QStringLiteral("cancel"), QStringLiteral("abbrechen")};
    // Searches from the end, so with both "Quit" and "Cancel" the later button wins. The
    // fgl_exit_menu action is used only if no name matches.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        const QString name = QString((*it)->text()).remove(QLatin1Char('&')).trimmed().toLower();
        if (exitNames.contains(name)) {
            (*it)->animateClick();
            return;
        }
    }
    for (QPushButton *button : all) {
        for (QAction *action : button->actions()) {
            if (action->text().toLower() == QLatin1String("fgl_exit_menu")) {
                action->activate(QAction::Trigger);
                return;
            }
        }
    }
}
