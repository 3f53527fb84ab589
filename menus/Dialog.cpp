/*
 * Shows a window-modal message with a picture, a wrapped text and a row of option buttons. Each
 * option is a button in buttonGroup, under the caller's id, that carries an Action; lookups by
 * label read that Action, not the button. Return and the arrow keys are handled in eventFilter,
 * which watches the dialog and the buttons of createButton. A close request passes through
 * closeEvent, which may hand it to the parent form as an event and keep the dialog open until the
 * program ends it.
 */
#include "Dialog.h"

#include "Action.h"
#include "ButtonStyle.h"
#include "ContainerManager.h"
#include "DialogKeyBlocker.h"
#include "FglForm.h"
#include "FglKeys.h"
#include "Trace.h"
#include "MenuButtons.h"
#include "SVGRenderer.h"
#include "ThemeColors.h"
#include "followTheme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Takes the label from the button's first Action, because the button's own text is set through
// setMnemonicText. Empty for a null button or one without an Action.
QString buttonName(const QAbstractButton *button)
{
    if (!button)
        return QString();
    for (QAction *candidate : button->actions()) {
        if (auto *action = qobject_cast<Action *>(candidate))
            return action->text().trimmed();
    }
    return QString();
}

Dialog::Dialog(QString title, QString text, QString style, QString image, QWidget *parent, Qt::WindowFlags flags,
               bool briselStyle)
    : QDialog(parent, flags)
{
    Q_UNUSED(style);
    TESK::trace("Dialog", "Dialog",
                         "QString title, QString text, QString style, QString image, QWidget *parent, "
                         "Qt::WindowFlags flags, bool briselStyle");
    setWindowModality(Qt::WindowModal);
    // An accepted close destroys the dialog, so a plain pointer to it must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);

    mainLayout = new QVBoxLayout;
    if (!briselStyle)
        mainLayout->addSpacing(24);
    buttonLayout = new QHBoxLayout;
    buttonLayout->setAlignment(Qt::AlignCenter);
    buttonGroup = new QButtonGroup;
    setLayout(mainLayout);
    mainLayout->setSizeConstraint(QLayout::SetMinimumSize);
    mainLayout->setAlignment(Qt::AlignTop);
    setWindowTitle(title);

    // Texts may arrive with a line break written as the two characters backslash and n.
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    textLabel = new QLabel(text);
    textLabel->setWordWrap(true);

    auto *iconLabel = new QLabel;
    const QString svg = QStringLiteral(":pics/svg/%1.svg").arg(image);
    if (QFile::exists(svg)) {
        // The bundled pictures are drawn in currentColor, which Qt paints black: they take the
        // text colour, so they read on the dark theme too, also after a theme change.
        followTheme(iconLabel, [iconLabel, svg] {
            SVGRenderer renderer(svg, QSize(48, 48));
            renderer.setBackground(QStringLiteral("transparent"));
            if (renderer.svgText().contains(QLatin1String("currentColor")))
                renderer.setColor(ThemeColors::textColor().name());
            iconLabel->setPixmap(renderer.getImage());
        });
    } else {
        // When this picture is missing too, the label stays empty and the text stands alone.
        const QPixmap pixmap(QStringLiteral(":pics/%1.png").arg(image));
        if (!pixmap.isNull())
            iconLabel->setPixmap(pixmap);
    }

    auto *row = new QHBoxLayout;
    row->addWidget(iconLabel);
    row->addWidget(textLabel);
    row->addStretch();
    mainLayout->addStretch();
    mainLayout->addLayout(row);
    mainLayout->addLayout(buttonLayout);
    mainLayout->addStretch();

    // A frameless window, or a dialog embedded in another widget, gets no frame from the window
    // system, so the style sheet draws a border.
    const bool framed = windowFlags().testFlag(Qt::FramelessWindowHint) || !isWindow();
    // Set before the callback below is registered, so the callback finds the flag however early it
    // runs.
    if (briselStyle)
        setProperty("teskBriselStyle", true);
    followTheme(this, [this, framed] {
        setStyleSheet(QStringLiteral("QDialog { background-color: %1; %3 } QLabel { color: %2; }")
                          .arg(ThemeColors::backgroundColor().name(), ThemeColors::textColor().name(),
                               framed ? QStringLiteral("border: 1px solid %1;").arg(ThemeColors::borderColor().name())
                                      : QString()));
        // The label has a sheet of its own because setBriselStyle replaces the dialog's sheet, and
        // the QLabel rule would go with it.
        textLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeColors::textColor().name()));
        // The themed frame of setBriselStyle, also when a caller asked for it after construction.
        if (property("teskBriselStyle").toBool())
            setBriselStyle();
    });
    wrapText();
    adjustSize();
    // The dialog filters its own events as well, so eventFilter sees a key sent to it before
    // keyPressEvent does.
    installEventFilter(this);
}

// Creates no text label, which is why wrapText, fitIntoHost and setText test for one.
Dialog::Dialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    TESK::trace("Dialog", "Dialog", "QWidget *parent, Qt::WindowFlags flags");
    buttonGroup = new QButtonGroup;
}

Dialog::~Dialog()
{
    // The group has no parent; the buttons are the dialog's children.
    delete buttonGroup;
}

QList<QPushButton *> Dialog::buttons() const
{
    return MenuButtons::pushButtons(buttonGroup);
}

// The property makes the theme callback apply this style again after a theme change. The object
// name ties the sheet to the dialog itself, so its children do not take the border or background
// rule.
void Dialog::setBriselStyle()
{
    TESK::trace("Dialog", "setBriselStyle", "");
    setProperty("teskBriselStyle", true);
    setObjectName(QStringLiteral("myObject"));
    if (ContainerManager::instance()->isMdiEnabled())
        setStyleSheet(QStringLiteral("#myObject { background-color: %1; padding-top: 10px; border: 1px solid %2; }")
                          .arg(ThemeColors::dialogBackground().name(), ThemeColors::borderColor().name()));
    else
        setStyleSheet(QStringLiteral("#myObject { background-color: %1; }").arg(ThemeColors::dialogBackground().name()));
}

void Dialog::wrapText()
{
    if (!textLabel)
        return;
    int w = maxTextWidth;
    if (isWindow()) {
        // On a screen with 1920 usable pixels the limit is 1280 - 108 = 1172, unless maxTextWidth
        // is smaller.
        if (QScreen *shown = screen())
            w = std::min(w, (2 * shown->availableGeometry().width()) / 3 - 108);
    }
    // Applied last, so it wins over the screen limit: 300 usable pixels would give 200 - 108 = 92,
    // and the text still gets 160.
    w = std::max(w, 160);
    // Style sheet fonts have to be in effect before the text is measured.
    textLabel->ensurePolished();
    // Lifts the fixed width and minimum height of an earlier call, so a shorter text can shrink
    // the label again.
    textLabel->setMinimumSize(0, 0);
    textLabel->setMaximumWidth(w);
    const int width = std::min(w, textLabel->sizeHint().width());
    textLabel->setFixedWidth(width);
    // Reserves the height of the wrapped lines, so the layout cannot squeeze them.
    textLabel->setMinimumHeight(textLabel->heightForWidth(width));
}

// For a dialog embedded in its parent; a real window is left alone. The text limit can shrink here
// but not grow: a host 800 wide lowers it to 692, and a wider host later does not raise it.
void Dialog::fitIntoHost()
{
    TESK::trace("Dialog", "fitIntoHost", "");
    QWidget *host = parentWidget();
    if (isWindow() || !host || !textLabel || host->width() <= 0)
        return;
    maxTextWidth = std::min(maxTextWidth, std::max(host->width() - 108, 160));
    wrapText();
    adjustSize();
    // Pulled back from the right and bottom edges first, then held at 0, so the top left corner
    // stays in view when the dialog is larger than its host. In a host 800 wide, a dialog 300 wide
    // at x = 600 moves to 500.
    move(std::max(0, std::min(x(), host->width() - width())), std::max(0, std::min(y(), host->height() - height())));
}

void Dialog::setText(QString text)
{
    if (!textLabel)
        return;
    textLabel->setText(text);
    wrapText();
    adjustSize();
}

QPushButton *Dialog::createButton(int id, QString text, QString tooltip, QString icon)
{
    TESK::trace("Dialog", "createButton", "int id, QString text, QString tooltip, QString icon");
    QPushButton *button = MenuButtons::newButtonIn(QString(), this);
    ButtonStyle::setMnemonicText(button, text.trimmed());
    const ButtonStyle::Type type = ButtonStyle::detectType(text, icon);
    const QString picture = type == ButtonStyle::Ok ? QStringLiteral("ja")
                            : type == ButtonStyle::Cancel ? QStringLiteral("nein")
                                                          : QStringLiteral("blank");
    MenuButtons::styleOptionButton(button, type, QStringLiteral(":pics/svg/%1.svg").arg(picture), QColor(), 100);
    // Lets eventFilter know, through its watched object, from which button an arrow key starts.
    button->installEventFilter(this);

    // Owned by the button, so it goes away with it.
    auto *action = new Action(text.toLower(), text, button);
    action->setComment(tooltip);
    action->setImage(icon.isEmpty() ? QStringLiteral(":pics/blank.png") : QStringLiteral(":pics/") + icon);
    button->addAction(action);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    buttonLayout->addWidget(button);
    buttonGroup->addButton(button, id);
    return button;
}

// Adds an option without showing a button. The hidden button is in the group, so getAction and
// actions() find its action, and showButton with its label makes it visible.
void Dialog::createAction(int id, QString text)
{
    TESK::trace("Dialog", "createAction", "int id, QString text");
    QPushButton *button = MenuButtons::newButtonIn(QString(), this);
    ButtonStyle::setMnemonicText(button, text.trimmed());
    button->hide();
    button->setIcon(ButtonStyle::pictureIcon(QStringLiteral(":pics/blank.png")));
    button->setIconSize(QSize(53, 37));
    auto *action = new Action(text.toLower(), text, button);
    action->setImage(QStringLiteral("blank.png"));
    button->addAction(action);
    buttonLayout->addWidget(button);
    buttonGroup->addButton(button, id);
}

// Searches from the last button back, so of two options with the same label the later one wins.
// Both the label and the action's name have to match. The result is never null: a miss returns a
// new, empty QAction owned by the dialog.
QAction *Dialog::getAction(QString name)
{
    TESK::trace("Dialog", "getAction", "QString name");
    const QString wanted = name.toLower();
    // Option names that are key names are held key-normalised ("help" as "2008").
    const QString wantedKey = Fgl::stringToKey(name).toLower();
    const QList<QPushButton *> all = buttons();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (buttonName(*it).toLower() != wanted)
            continue;
        for (QAction *candidate : (*it)->actions()) {
            auto *action = qobject_cast<Action *>(candidate);
            // For "Help" the action holds "2008", so it matches wantedKey and not the plain
            // "help".
            if (action && (action->name().toLower() == wanted || action->name().toLower() == wantedKey))
                return action;
        }
    }
    return new QAction(this);
}

QList<QAction *> Dialog::actions() const
{
    TESK::trace("Dialog", "actions", "");
    QList<QAction *> all;
    for (QPushButton *button : buttons()) {
        // Visibility is not asked for, so the hidden options of createAction are included.
        if (button->isEnabled())
            all += button->actions();
    }
    return all;
}

// Case counts here, unlike in getAction, and the first match ends the search, while showButton
// shows every match.
void Dialog::hideButton(QString name)
{
    TESK::trace("Dialog", "hideButton", "QString name");
    for (QPushButton *button : buttons()) {
        if (buttonName(button) == name) {
            button->hide();
            adjustSize();
            return;
        }
    }
}

void Dialog::showButton(QString name)
{
    TESK::trace("Dialog", "showButton", "QString name");
    for (QPushButton *button : buttons()) {
        if (buttonName(button) == name)
            button->show();
    }
    adjustSize();
}

void Dialog::setFocusOnButton()
{
    TESK::trace("Dialog", "setFocusOnButton", "");
    for (QPushButton *button : buttons()) {
        // False for each button until the dialog itself is on screen, so call this after showing
        // it.
        if (button->isVisible()) {
            // Queued, so the focus is set after the current event has been dealt with.
            QMetaObject::invokeMethod(button, "setFocus", Qt::QueuedConnection);
            return;
        }
    }
}

void Dialog::blockKeys(int milliseconds)
{
    TESK::trace("Dialog", "blockKeys", "int milliseconds");
    auto *blocker = new DialogKeyBlocker(this);
    // On the application object the filter gets events ahead of the widgets they are meant for.
    // Deleting the blocker also removes the filter, so the timer needs no other clean-up.
    QCoreApplication::instance()->installEventFilter(blocker);
    QTimer::singleShot(milliseconds, milliseconds < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer, blocker,
                       &QObject::deleteLater);
}

void Dialog::buttonClicked(int id)
{
    TESK::trace("Dialog", "buttonClicked", "int id");
    emit dialogButtonPressed(QString::number(id));
}

bool Dialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (auto *focused = qobject_cast<QPushButton *>(focusWidget())) {
                focused->animateClick();
                // Consumed here, otherwise the key would go on to the button or to QDialog's own
                // default-button handling.
                return true;
            }
        } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
            if (auto *button = qobject_cast<QPushButton *>(watched)) {
                const QList<QPushButton *> all = buttons();
                const int n = int(all.size());
                const int p = int(all.indexOf(button));
                const int step = key == Qt::Key_Left ? -1 : 1;
                // Walks round the row and skips hidden buttons. With three buttons, Left from
                // index 0 gives ((-1 % 3) + 3) % 3 = 2; the added n is needed because the
                // remainder of a negative number is negative in C++. A button outside the group
                // has p = -1 and moves nothing.
                for (int i = 1; p >= 0 && i <= n; ++i) {
                    QPushButton *candidate = all.at(((p + step * i) % n + n) % n);
                    if (candidate->isVisible()) {
                        // The key still gets its normal handling below; being queued, this focus
                        // change comes after it.
                        QMetaObject::invokeMethod(candidate, "setFocus", Qt::QueuedConnection);
                        break;
                    }
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Dialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Goes through close(), so closeEvent decides what happens; QDialog would reject the
        // dialog instead.
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closes directly when the program asked for it or the parent is not an FglForm. Otherwise the
// form's current state, the last on its stack, decides which event stands for the close.
void Dialog::closeEvent(QCloseEvent *event)
{
    TESK::trace("Dialog", "closeEvent", "QCloseEvent *event");
    auto *form = qobject_cast<FglForm *>(parentWidget());
    if (closingByProgram || !form) {
        QDialog::closeEvent(event);
        return;
    }
    Fgl::Event exitMenu;
    exitMenu.type = Fgl::MENUACTION;
    exitMenu.attribute = QStringLiteral("fgl_exit_menu");
    const bool hasState = !form->stateStack().isEmpty();
    const Fgl::State state = hasState ? form->stateStack().last() : Fgl::State(0);
    if (hasState && state == Fgl::MENU) {
        static const QStringList cancelNames = {QStringLiteral("Ende"),    QStringLiteral("Cancel"),
                                                QStringLiteral("Abbrechen"), QStringLiteral("Abbruch"),
                                                QStringLiteral("Nein"),    QStringLiteral("Beenden")};
        bool clicked = false;
        // In a MENU, closing counts as choosing the first option with one of these labels, spelled
        // exactly so. Without one the form gets the exit event instead.
        for (QPushButton *button : buttons()) {
            if (cancelNames.contains(buttonName(button))) {
                button->animateClick();
                clicked = true;
                break;
            }
        }
        if (!clicked)
            form->fieldEvent(exitMenu, nullptr);
    } else if (hasState
               && (state == Fgl::INPUT || state == Fgl::CONSTRUCT || state == Fgl::DISPLAYARRAY
                   || state == Fgl::INPUTARRAY)) {
        // During input or an array display, closing is queued as an interrupt.
        Fgl::Event interrupt;
        interrupt.type = 0;
        interrupt.id = QStringLiteral("INTERRUPT");
        form->addToQueue(interrupt);
    } else if (form->dialog()) {
        form->fieldEvent(exitMenu, nullptr);
    } else {
        QDialog::closeEvent(event);
        return;
    }
    // Open until the program ends the MENU.
    event->ignore();
}

void Dialog::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself. The deletion is deferred because
    // the menu hides before the chosen entry runs.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->addAction(tr("&Save Hard Copy"), this, [this] { FglForm::saveHardCopy(this); });
    menu->addAction(tr("&Print Hard Copy"), this, [this] { FglForm::printHardCopy(this); });
    menu->addAction(tr("Copy Hard Copy to Clip&board"), this, [this] { FglForm::copyHardCopy(this); });
    menu->popup(event->globalPos());
    event->accept();
}
