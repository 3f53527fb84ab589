// The login window's "&Options" and "&Help" menus and the handlers of the local preferences
// behind them: updates, main menu, screen forms, number format, window grouping, display
// settings, theme and office programs.
#include "LoginForm.h"
#include "LoginLogging.h"

#include "ContainerManager.h"
#include "Dialog.h"
#include "DisplaySettings.h"
#include "LoginSettingValues.h"
#include "Trace.h"
#include "NotificationManager.h"
#include "OfficeProgramWindow.h"
#include "Settings.h"
#include "SupportInformation.h"
#include "ThemeManager.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QTimer>
#include <QVariant>

#include <cstdio>

namespace {

// Stored as "screenFormat" for both grouped formats; only the separator in "setDBMONEY" tells them
// apart. The mask holds no "|", which setFormat relies on when it splits its text.
const QString numberMask = QStringLiteral("##,###,###,###,##&.&&&&&&&&&&&&&&&&");
const QString tesk = QStringLiteral("TESK");

// Half away from zero, as the menu's ticks compare whole hundredths.
int roundHalfAway(double value)
{
    // The cast cuts toward zero, so half is added first: 1.15 * 100 comes out just below 115 and
    // would become 114 without it. For a negative value half is taken away: -1.5 gives -2.
    return int(value < 0 ? value - 0.5 : value + 0.5);
}

QString twoDecimals(int hundredths)
{
    return QString::number(hundredths / 100.0, 'f', 2);
}

// The scale in hundredths, taken from the first source that has one: the stored setting, then
// QT_SCALE_FACTOR, then 100. Text that is no number turns into 0, which matches no menu entry.
int scaleFactorNow()
{
    QString text = TESK::readDisplaySetting(QStringLiteral("Display/scaleFactor"), QString()).toString();
    // "auto" counts as nothing stored, so the environment decides.
    if (text.isEmpty() || text == QLatin1String("auto"))
        text = QString::fromLatin1(qgetenv("QT_SCALE_FACTOR"));
    if (text.isEmpty())
        return 100;
    return roundHalfAway(text.toDouble() * 100);
}

// In hundredths like the entries of the menu: a factor of 1.0 is 100.
int fieldWidthNow()
{
    return roundHalfAway(TESK::getFieldSizeFactor() * 100);
}

// Whole points, not hundredths, as the font menu counts from 6 to 16.
int fontSizeNow()
{
    return TESK::readDisplaySetting(QStringLiteral("Display/fontSize"), TESK::defaultFontSize()).toInt();
}

int buttonSizeNow()
{
    return roundHalfAway(TESK::readDisplaySetting(QStringLiteral("Display/buttonScale"), 1.0).toDouble() * 100);
}

// The index of an entry in the animation menu. A missing value, one that is no number and one
// outside 0 to 3 all fall back to 0, the first entry.
int windowAnimationNow()
{
    bool ok = false;
    const int value = TESK::readSettingsFromLocalIni(tesk, QStringLiteral("windowAnimation")).toInt(&ok);
    return ok && value >= 0 && value <= 3 ? value : 0;
}

// Nothing stored, read as empty or "-1", means the tree. Any other text is passed on as it is, so
// an unknown style ticks neither entry in updateMainMenuChecks.
QString mainMenuStyleNow()
{
    const QString style = LoginSettings::localValue(QStringLiteral("startMenuPosition"));
    return style.isEmpty() || style == QLatin1String("-1") ? QStringLiteral("tree") : style;
}

// The menu only shows the action; the owner keeps and deletes it. No action group is set, so where
// entries exclude each other the handlers must set the ticks of all of them.
QAction *addCheckable(QMenu *menu, const QString &text, QObject *owner)
{
    auto *action = new QAction(text, owner);
    action->setCheckable(true);
    menu->addAction(action);
    return action;
}

} // namespace

// The options menu must come first: it creates m_debugAction, which createHelpMenu puts into its
// own menu.
void LoginForm::createMenu(QMenuBar *bar)
{
    createOptionsMenu(bar);
    createHelpMenu(bar);
}

// Builds each submenu and sets its ticks from the stored values. The handlers hang on triggered,
// which setChecked does not emit, so setting the first ticks writes nothing back.
void LoginForm::createOptionsMenu(QMenuBar *bar)
{
    m_optionsMenu = new QMenu(tr("&Options"), this);
    QMenu *options = m_optionsMenu;

    autoUpdateAction = addCheckable(options, tr("&Install Updates Automatically"), this);
    // Only a stored 2 unticks the entry; a setting never made counts as on. setAutoUpdate writes
    // the matching values.
    autoUpdateAction->setChecked(!LoginSettings::parsesAsOneOf(LoginSettings::localValue(QStringLiteral("updateWithoutAsk")), {2}));
    connect(autoUpdateAction, &QAction::triggered, this, &LoginForm::setAutoUpdate);
    options->addSeparator();

    rememberMenuAction = addCheckable(options, tr("&Remember Main Menu"), this);
    rememberMenuAction->setChecked(!LoginSettings::parsesAsOneOf(LoginSettings::localValue(QStringLiteral("rememberMainMenu")), {2}));
    connect(rememberMenuAction, &QAction::triggered, this, &LoginForm::setRememberMenu);
    options->addSeparator();

    auto *reset = new QAction(tr("Reset Screen &Forms"), this);
    reset->setStatusTip(tr("Reset the settings.ini from the TESK"));
    connect(reset, &QAction::triggered, this, &LoginForm::removeIni);
    options->addAction(reset);
    options->addSeparator();

    auto *office = new QAction(tr("&Change Default Office Software"), this);
    connect(office, &QAction::triggered, this, &LoginForm::setOfficeInstallation);
    options->addAction(office);
    options->addSeparator();

    // Never chosen: the grouped mask with a decimal comma, written at once so that every reader
    // of the two keys sees the same default.
    QString screenFormat = LoginSettings::localValue(QStringLiteral("screenFormat"));
    QString separator = LoginSettings::localValue(QStringLiteral("setDBMONEY"));
    // "-1" is what localValue gives for a key that was never stored.
    if (screenFormat == QLatin1String("-1")) {
        screenFormat = numberMask;
        separator = QStringLiteral(",");
        // The separator is written only if the mask was. The menu ticks the default either way, as
        // it uses the two local variables.
        reportWrite(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormat"), screenFormat)
                    && TESK::saveSettingsToLocalIni(QString(), QStringLiteral("setDBMONEY"), separator));
    }
    auto *numberMenu = new QMenu(tr("&Number Format"), this);
    numberMenu->setStatusTip(tr("Set the Format"));
    // Each value is "screenFormat|setDBMONEY", the form setFormat splits. The order is fixed:
    // applyNumberFormatTicks addresses the entries by their position here, 0 to 3.
    const QPair<QString, QString> formats[] = {
        {QStringLiteral("1.234,56"), numberMask + QStringLiteral("|,")},
        {QStringLiteral("1,234.56"), numberMask + QStringLiteral("|.")},
        {QStringLiteral("1234,56"), QStringLiteral("-|,")},
        {QStringLiteral("1234.56"), QStringLiteral("--|.")},
    };
    for (const auto &[text, value] : formats) {
        QAction *action = addCheckable(numberMenu, text, this);
        // The lambda needs its own copy of the value, as the array is gone once this method
        // returns.
        connect(action, &QAction::triggered, this, [this, value = value] { setFormat(value); });
        numberFormatActions.append(action);
    }
    // Needs the filled numberFormatActions, so it follows the loop.
    applyNumberFormatTicks(screenFormat, separator);
    options->addMenu(numberMenu);
    options->addSeparator();

    auto *groupingMenu = new QMenu(tr("&Window Grouping Mode"), this);
    groupingMenu->setStatusTip(tr("Select how windows are grouped"));
    containerModeAction = addCheckable(groupingMenu, tr("&Container"), this);
    m_tabsModeAction = addCheckable(groupingMenu, tr("&Tabs"), this);
    ContainerManager *manager = ContainerManager::instance();
    // Both actions must exist by now, as setContainerTicks checks only the first for null.
    setContainerTicks(manager->isMdiEnabled());
    // A click has already flipped the tick of the clicked entry, so choosing the active mode again
    // would untick it. Asking the manager afterwards puts both ticks right, even where the mode
    // did not change.
    connect(containerModeAction, &QAction::triggered, this, [this] {
        toggleMdiMode(true);
        setContainerTicks(ContainerManager::instance()->isMdiEnabled());
    });
    connect(m_tabsModeAction, &QAction::triggered, this, [this] {
        toggleMdiMode(false);
        setContainerTicks(ContainerManager::instance()->isMdiEnabled());
    });
    // Keeps the ticks right when the mode is changed from outside this menu.
    connect(manager, &ContainerManager::mdiEnabledChanged, this, &LoginForm::setContainerTicks);
    options->addMenu(groupingMenu);
    options->addSeparator();

    auto *styleMenu = new QMenu(tr("&Main Menu Style"), this);
    styleMenu->setStatusTip(tr("Select how the main menu is shown"));
    treeMenuAction = addCheckable(styleMenu, tr("&Explorer (Tree)"), this);
    menuBarMenuAction = addCheckable(styleMenu, tr("&Pulldown (Menu Bar)"), this);
    connect(treeMenuAction, &QAction::triggered, this, [this] { setMainMenuStyle(QStringLiteral("tree")); });
    connect(menuBarMenuAction, &QAction::triggered, this, [this] { setMainMenuStyle(QStringLiteral("menu")); });
    // Also shows or hides rememberMenuAction, which therefore has to be created further up.
    updateMainMenuChecks();
    options->addMenu(styleMenu);
    options->addSeparator();

    // Must be set before the addChoiceMenu calls, which hang their submenus into it. No ticks are
    // set here: refreshDisplayChoices does that each time the menu is about to open.
    m_displayMenu = new QMenu(tr("&Display Settings"), this);
    // Scale, field width and button size are counted in hundredths, so the loop steps through
    // whole numbers: 50 to 150 by 10 gives eleven entries, "0.50" to "1.50".
    addChoiceMenu(tr("&Scale Factor"), 50, 150, 10, twoDecimals, scaleFactorNow, &LoginForm::saveScaleFactor);
    addChoiceMenu(tr("&Field Width"), 50, 200, 10, twoDecimals, fieldWidthNow, &LoginForm::saveFieldWidth);
    addChoiceMenu(tr("F&ont Size"), 6, 16, 1, [](int value) { return QString::number(value); }, fontSizeNow,
                  &LoginForm::saveFontSize);
    addChoiceMenu(tr("&Button Size"), 50, 150, 10, [](int value) { return QString::number(value) + QLatin1Char('%'); },
                  buttonSizeNow, &LoginForm::saveButtonSize);
    // The position in this list is the number stored as "windowAnimation"; reordering the texts
    // would change the meaning of settings already saved.
    const QStringList animations{tr("From the &right"), tr("From the &top"), tr("From the &bottom"), tr("&No animation")};
    // Kept in a member so that refreshDisplayChoices can hide the submenu outside container mode.
    m_windowAnimationMenu = addChoiceMenu(tr("&Window Animation"), 0, 3, 1,
                                          [animations](int value) { return animations.value(value); },
                                          windowAnimationNow, &LoginForm::saveWindowAnimation);
    m_zebraRowsAction = addCheckable(m_displayMenu, tr("&Zebra Rows"), this);
    connect(m_zebraRowsAction, &QAction::triggered, this, &LoginForm::saveZebraRows);
    connect(m_displayMenu, &QMenu::aboutToShow, this, &LoginForm::refreshDisplayChoices);
    options->addMenu(m_displayMenu);
    options->addSeparator();

    // Shown in the help menu; the main window's debug window unticks it when it closes.
    m_debugAction = new QAction(tr("&Toggle Debug"), this);
    m_debugAction->setCheckable(true);
    // Uses toggled, not triggered, so that debugToggle also runs when code changes the tick.
    connect(m_debugAction, &QAction::toggled, this, &LoginForm::debugToggle);

    auto *themeMenu = new QMenu(tr("&Theme"), this);
    themeMenu->setStatusTip(tr("Select application theme"));
    themeAutomaticAction = addCheckable(themeMenu, tr("&Automatic (System)"), this);
    themeLightAction = addCheckable(themeMenu, tr("&Light"), this);
    themeDarkAction = addCheckable(themeMenu, tr("&Dark"), this);
    connect(themeAutomaticAction, &QAction::triggered, this, &LoginForm::setThemeAutomatic);
    connect(themeLightAction, &QAction::triggered, this, &LoginForm::setThemeLight);
    connect(themeDarkAction, &QAction::triggered, this, &LoginForm::setThemeDark);
    // Reads all three theme actions, so it runs after the last of them is made.
    updateThemeMenuChecks();
    options->addMenu(themeMenu);

    bar->addMenu(options);
}

void LoginForm::createHelpMenu(QMenuBar *bar)
{
    m_helpMenu = new QMenu(QStringLiteral("&Help"), this);
    QMenu *help = m_helpMenu;
    connect(help->addAction(tr("&Documentation")), &QAction::triggered, this, &LoginForm::showDocumentation);
    help->addSeparator();
    // The action belongs to the login form and was made by createOptionsMenu; this menu only
    // displays it.
    help->addAction(m_debugAction);
    help->addSeparator();
    connect(help->addAction(tr("Send &Message to BRISEL")), &QAction::triggered, this, &LoginForm::sendMessageWidget);
    connect(help->addAction(tr("&QuickSupport")), &QAction::triggered, this, &LoginForm::openQuickSupport);
    help->addSeparator();
    connect(help->addAction(tr("&Collect Support Informations")), &QAction::triggered, this,
            &LoginForm::collectSupportInformations);
    help->addSeparator();
    // The previous generation is offered only where it is installed beside the client.
    if (QFileInfo::exists(SupportInformation::tesk3ProgramPath())) {
        connect(help->addAction(tr("&Start TESK3")), &QAction::triggered, this, &LoginForm::openTesk3);
        help->addSeparator();
    }
    QAction *update = help->addAction(tr("&Search for Update"));
    update->setStatusTip(tr("Checks for new TESK updates"));
    connect(update, &QAction::triggered, this, &LoginForm::checkForUpdate);
    help->addSeparator();
    connect(help->addAction(tr("&About TESK")), &QAction::triggered, this, [this] { aboutTESK(); });
    bar->addMenu(help);
}

// Passes its argument through, so that a caller can report a failure and make its next step depend
// on success in one expression, as the display handlers do with their toasts.
bool LoginForm::reportWrite(bool written)
{
    if (!written) {
        qCWarning(lcLogin, "LoginForm: a local setting could not be written to %s",
                  qPrintable(TESK::getPathToSettingsIni()));
        fflush(stderr);
        NotificationManager::instance()->showWarning(
            tr("The setting could not be saved. Please check that the folder %1 is writable.")
                .arg(TESK::getPathToSettingsIni()),
            toastDurationMs);
    }
    return written;
}

// ---- display settings ----

QMenu *LoginForm::addChoiceMenu(const QString &label, int first, int last, int step, const ChoiceFormatter &formatter,
                                const ChoiceGetter &getter, ChoiceSetter setter)
{
    // The submenu belongs to m_displayMenu, and the group to the submenu. Both bounds are included
    // as long as the step meets the last value: 6 to 16 by 1 gives eleven entries.
    QMenu *menu = m_displayMenu->addMenu(label);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int n = first; n <= last; n += step) {
        QAction *action = menu->addAction(formatter(n));
        action->setCheckable(true);
        // The plain number stays with the action, because refreshDisplayChoices compares it with
        // the getter's result and cannot use the formatted text.
        action->setData(n);
        group->addAction(action);
        // The getter is asked at the moment of the click, so the comparison uses the setting as it
        // stands then and not as it was when the menu was built.
        connect(action, &QAction::triggered, this, [this, getter, setter, n] {
            // The current value again neither writes nor toasts.
            if (getter() != n)
                (this->*setter)(n);
        });
    }
    // Registers the pair for refreshDisplayChoices; a submenu left out of this list would never
    // get its tick from the stored value.
    choiceGroups.append({getter, group});
    return menu;
}

// Brings the display menu in line with the settings just before it opens. This also corrects a
// tick that moved with a click whose write failed.
void LoginForm::refreshDisplayChoices()
{
    // The animation entry is offered only while container mode is on.
    if (m_windowAnimationMenu)
        m_windowAnimationMenu->menuAction()->setVisible(ContainerManager::instance()->isMdiEnabled());
    for (const auto &[getter, group] : std::as_const(choiceGroups)) {
        // Read once per group. A value between the steps ticks nothing: a stored scale of "1.25"
        // gives 125, and the entries hold 120 and 130.
        const int current = getter();
        for (QAction *action : group->actions())
            action->setChecked(action->data().toInt() == current);
    }
    // Only a stored 1 ticks the entry, so zebra rows count as off until they are chosen.
    if (m_zebraRowsAction)
        m_zebraRowsAction->setChecked(
            LoginSettings::parsesAsOneOf(TESK::readSettingsFromLocalIni(tesk, QStringLiteral("zebraRows")), {1}));
}

// Stores the formatted text, so 110 is saved as "1.10" and scaleFactorNow turns it back into 110.
// The toast appears only if the write succeeded.
void LoginForm::saveScaleFactor(int value)
{
    const QString factor = twoDecimals(value);
    if (reportWrite(TESK::saveDisplaySetting(QStringLiteral("Display/scaleFactor"), factor)))
        sliderToast(tr("Scale factor changed to %1. Please restart TESK to apply.").arg(factor));
}

// Takes hundredths and stores a factor: 120 becomes 1.2.
void LoginForm::saveFieldWidth(int value)
{
    if (reportWrite(TESK::setFieldSizeFactor(value / 100.0)))
        sliderToast(tr("Field width factor set to %1. Please log in again to apply.").arg(twoDecimals(value)));
}

void LoginForm::saveFontSize(int value)
{
    // A new font size also resets the button size to match it.
    const double buttonScale = qBound(0.5, value / 10.0, 1.5);
    // Size 10 stands for a button scale of 1.0 and 6 for 0.6; 16 would give 1.6 and is held at
    // 1.5, the largest entry of the button menu. If the font size cannot be written, the button
    // scale is not tried and the fonts on screen stay as they are.
    const bool written = TESK::saveDisplaySetting(QStringLiteral("Display/fontSize"), value)
                         && TESK::saveDisplaySetting(QStringLiteral("Display/buttonScale"), buttonScale);
    if (!reportWrite(written))
        return;
    // The start-up font scale applies as it does at every start.
    QFont font = QApplication::font();
    // Only the live font is multiplied by the start-up scale. The setting keeps the chosen size,
    // so fontSizeNow still finds its entry.
    font.setPointSizeF(value * TESK::applicationFontScale());
    QApplication::setFont(font);
    setFont(font);
    // Set on every descendant one by one, because a widget with a font of its own would not take
    // over the size from the form.
    for (QWidget *widget : findChildren<QWidget *>())
        widget->setFont(font);
    updateGeometry();
    sliderToast(tr("Font size set to %1pt. Please log in again for it to take full effect.").arg(value));
}

// Writes the same key that saveFontSize resets, so the later of the two choices counts.
void LoginForm::saveButtonSize(int value)
{
    if (reportWrite(TESK::saveDisplaySetting(QStringLiteral("Display/buttonScale"), value / 100.0)))
        sliderToast(tr("Button size set to %1%. Please log in again to apply.").arg(value));
}

void LoginForm::saveWindowAnimation(int index)
{
    reportWrite(TESK::saveSettingsToLocalIni(tesk, QStringLiteral("windowAnimation"), QString::number(index)));
}

// Off is stored as "0" and the key is not removed; the menu reads both as unticked.
void LoginForm::saveZebraRows(bool on)
{
    reportWrite(TESK::saveSettingsToLocalIni(tesk, QStringLiteral("zebraRows"), on ? QStringLiteral("1") : QStringLiteral("0")));
}

// Shows a notice after a delay, and each further call starts the delay again. Several quick
// changes thus end in one toast with the last text, as the lambda reads toastText only when the
// timer fires.
void LoginForm::sliderToast(const QString &text)
{
    toastText = text;
    // Made on first use and then kept, so the timeout is connected just once and one change cannot
    // show several toasts.
    if (!toastTimer) {
        toastTimer = new QTimer(this);
        toastTimer->setSingleShot(true);
        connect(toastTimer, &QTimer::timeout, this,
                [this] { NotificationManager::instance()->showInfo(toastText, toastDurationMs); });
    }
    toastTimer->start(sliderToastDelayMs);
}

// 1.0 is the entry "1.00" of the field width menu.
void LoginForm::resetFactor()
{
    reportWrite(TESK::setFieldSizeFactor(1.0));
    TESK::trace("LoginForm", "resetFactor", "reset Factor to default: 1.0");
}

// The text is a change to the current factor, not a new factor: from 1.0, "0.1" leads to 1.1 and
// "-0.1" to 0.9. Text that is no number counts as 0 and writes the old factor again.
void LoginForm::setFactorWidth(QString text)
{
    const double factor = TESK::getFieldSizeFactor();
    double changed = factor;
    // The sign is cut out and the rest subtracted. remove changes the string in place, which is
    // why the parameter is taken by value.
    if (text.contains(QLatin1Char('-')))
        changed = factor - text.remove(QLatin1Char('-')).toDouble();
    else
        changed = factor + text.toDouble();
    reportWrite(TESK::setFieldSizeFactor(changed));
    TESK::trace(QStringLiteral("LoginForm"), QStringLiteral("setFactorWidth"),
                         QStringLiteral("New Fieldwidth factor: ") + QString::number(changed));
}

// ---- theme ----

void LoginForm::setThemeAutomatic()
{
    // Set before the ticks are refreshed, as updateThemeMenuChecks asks the manager for the
    // preference. The refresh also restores the tick when the active theme is clicked again. The
    // light and dark handlers follow the same order.
    ThemeManager::instance()->setTheme(ThemeManager::System);
    updateThemeMenuChecks();
    showThemeRestartMessage();
}

void LoginForm::setThemeLight()
{
    ThemeManager::instance()->setTheme(ThemeManager::Light);
    updateThemeMenuChecks();
    showThemeRestartMessage();
}

void LoginForm::setThemeDark()
{
    ThemeManager::instance()->setTheme(ThemeManager::Dark);
    updateThemeMenuChecks();
    showThemeRestartMessage();
}

void LoginForm::updateThemeMenuChecks()
{
    // Without the menu there is nothing to tick. The three actions are created together, so
    // testing one is enough.
    if (!themeAutomaticAction)
        return;
    const ThemeManager::Theme preference = ThemeManager::instance()->userPreference();
    // At most one of the three comparisons can be true, which makes the entries exclude each other
    // without an action group.
    themeAutomaticAction->setChecked(preference == ThemeManager::System);
    themeLightAction->setChecked(preference == ThemeManager::Light);
    themeDarkAction->setChecked(preference == ThemeManager::Dark);
}

// Opens with show(), so the handler returns at once and the login window goes on while the notice
// is open. F12 triggers the same action as the button.
void LoginForm::showThemeRestartMessage()
{
    auto *dialog = new Dialog(tr("Theme Changed"), tr("Please restart TESK for the theme change to take full effect."),
                              QString(), QStringLiteral("information"), this, Qt::WindowStaysOnTopHint, true);
    dialog->setBriselStyle();
    dialog->createButton(1, QStringLiteral("Ok"), QStringLiteral("Ok"), QStringLiteral("ok_gruen.png"));
    QAction *ok = dialog->getAction(QStringLiteral("OK"));
    ok->setShortcut(QKeySequence(Qt::Key_F12));
    connect(ok, &QAction::triggered, dialog, &QWidget::close);
    dialog->show();
}

// ---- updates, main menu, number format, window grouping ----

void LoginForm::setAutoUpdate()
{
    // The tick has already changed when triggered arrives, so isChecked gives the new state. "2"
    // is the value createOptionsMenu reads as off.
    reportWrite(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("updateWithoutAsk"),
                                             autoUpdateAction->isChecked() ? QStringLiteral("1") : QStringLiteral("2")));
}

void LoginForm::setRememberMenu()
{
    // On is the default, so ticking removes the key and only off is stored, as "2".
    if (rememberMenuAction->isChecked())
        reportWrite(TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("rememberMainMenu")));
    else
        reportWrite(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("rememberMainMenu"), QStringLiteral("2")));
}

void LoginForm::setMainMenuStyle(const QString &menuType)
{
    reportWrite(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), menuType));
    // Reads the style back from the settings and ignores menuType, so the ticks show what is
    // stored. It also restores the tick of an active entry that was clicked again.
    updateMainMenuChecks();
}

void LoginForm::updateMainMenuChecks()
{
    if (!treeMenuAction)
        return;
    const QString style = mainMenuStyleNow();
    treeMenuAction->setChecked(style == QLatin1String("tree"));
    menuBarMenuAction->setChecked(style == QLatin1String("menu"));
    // Remembering the main menu is offered only with the tree style.
    rememberMenuAction->setVisible(style == QLatin1String("tree"));
}

// Takes "screenFormat|setDBMONEY": "-|," stores "-" and ",". Text without "|" changes the mask
// alone and leaves the stored separator untouched.
void LoginForm::setFormat(QString text)
{
    TESK::trace(QStringLiteral("LoginForm"), QStringLiteral("setFormat"), QStringLiteral("format: ") + text);
    const QStringList parts = text.split(QLatin1Char('|'));
    bool written = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("screenFormat"), parts.at(0));
    // The save stands before "&& written" so that the separator is stored even if the mask failed,
    // while one failure is enough for the warning.
    if (parts.size() > 1)
        written = TESK::saveSettingsToLocalIni(QString(), QStringLiteral("setDBMONEY"), parts.at(1)) && written;
    reportWrite(written);
    // value(1) gives an empty string where there is no second part; at(1) would not be allowed
    // there.
    applyNumberFormatTicks(parts.at(0), parts.value(1));
}

void LoginForm::applyNumberFormatTicks(const QString &screenFormat, const QString &separator)
{
    // The index follows the order of the formats in createOptionsMenu. The grouped mask needs the
    // separator to decide between 0 and 1, while "-" and "--" are clear without it.
    int ticked = -1;
    if (screenFormat == numberMask && separator == QLatin1String(","))
        ticked = 0;
    else if (screenFormat == numberMask && separator == QLatin1String("."))
        ticked = 1;
    else if (screenFormat == QLatin1String("-"))
        ticked = 2;
    else if (screenFormat == QLatin1String("--"))
        ticked = 3;
    // A value of no entry (a mask typed by hand) leaves the ticks as they are.
    if (ticked < 0)
        return;
    for (int i = 0; i < numberFormatActions.size(); ++i)
        numberFormatActions.at(i)->setChecked(i == ticked);
}

void LoginForm::toggleMdiMode(bool enabled)
{
    ContainerManager::instance()->setMdiEnabled(enabled);
    TESK::trace("LoginForm", "toggleMdiMode", enabled ? "TESK5: MDI mode enabled" : "TESK5: MDI mode disabled");
}

void LoginForm::setContainerTicks(bool containerMode)
{
    // Also connected to mdiEnabledChanged, and does nothing as long as the menu has not been
    // built.
    if (!containerModeAction)
        return;
    containerModeAction->setChecked(containerMode);
    m_tabsModeAction->setChecked(!containerMode);
}

// ---- screen forms ----

void LoginForm::removeIni()
{
    // Only asks; nothing is reset until "Yes" runs clearIniFile. F12 confirms and Escape declines.
    auto *dialog = new Dialog(tr(" "), tr("Do you really want to reset all screen forms?"), QString(),
                              QStringLiteral("critical"), this, Qt::WindowStaysOnTopHint, true);
    QPalette palette = dialog->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white));
    dialog->setPalette(palette);
    dialog->createButton(1, QStringLiteral("Yes"), QStringLiteral("YES"), QStringLiteral("ok_gruen.png"));
    dialog->createButton(2, QStringLiteral("No"), QStringLiteral("NO"), QStringLiteral("abbrechen_rot.png"));
    QAction *yes = dialog->getAction(QStringLiteral("YES"));
    yes->setShortcut(QKeySequence(Qt::Key_F12));
    // Slots run in the order they were connected, so the reset is done before the dialog closes.
    connect(yes, &QAction::triggered, this, &LoginForm::clearIniFile);
    connect(yes, &QAction::triggered, dialog, &QWidget::close);
    QAction *no = dialog->getAction(QStringLiteral("NO"));
    no->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(no, &QAction::triggered, dialog, &QWidget::close);
    dialog->show();
}

void LoginForm::clearIniFile()
{
    const int dropped = TESK::resetSettingsIni();
    // A negative count means failure. 0 is a success with nothing to drop and is logged like any
    // other count.
    if (!reportWrite(dropped >= 0))
        return;
    fprintf(stderr, "LoginForm::clearIniFile: reset %d screen form settings\n", dropped);
    fflush(stderr);
}

void LoginForm::saveSettingsOnServer()
{
}

void LoginForm::convertTextToIso()
{
    // The login window offers no convert-text toggle, so there is no tick to store.
}

void LoginForm::welcomeBar()
{
    showMessage(QStringLiteral("Welcome!"));
    TESK::trace("LoginForm", "welcomeBar", "");
}

// ---- office programs ----

void LoginForm::setOfficeInstallation()
{
    auto *window = new OfficeProgramWindow();
    keepWindow(window);
    QComboBox *tableBox = window->tableProgramBox();
    QComboBox *documentBox = window->documentProgramBox();
    // The members point to the boxes of the window opened last, which are the ones
    // saveOfficeInstallation stores. The lambda below captures its own pair instead.
    tableProgramBox = tableBox;
    documentProgramBox = documentBox;
    // Each window stores its own boxes, also when a newer office window is open beside it.
    connect(window, &OfficeProgramWindow::applyRequested, this,
            [this, tableBox, documentBox] { storeOfficeChoice(tableBox, documentBox); });
    window->show();
}

void LoginForm::saveOfficeInstallation()
{
    // Stores nothing while there are no boxes to read from.
    if (tableProgramBox && documentProgramBox)
        storeOfficeChoice(tableProgramBox, documentProgramBox);
}

// Both ways of saving, a window's own apply and saveOfficeInstallation, end here, so a failed
// write gives the same warning.
void LoginForm::storeOfficeChoice(QComboBox *tableBox, QComboBox *documentBox)
{
    reportWrite(OfficeProgramWindow::storeChoice(tableBox, documentBox));
}
