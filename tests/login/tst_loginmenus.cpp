// The login window's "&Options" and "&Help" menus in a real main window with a fresh HOME:
// the entries and their first ticks from settings-local.ini, what each handler stores, the
// display choices with their toast, the theme, the reset of the screen forms and the office
// window.
#include "TestMain.h"

#include "ContainerManager.h"
#include "Dialog.h"
#include "DisplaySettings.h"
#include "LoginForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ModalDialogs.h"
#include "NotificationManager.h"
#include "ScopedHome.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "StoreNames.h"
#include "SupportInformation.h"
#include "TestFiles.h"
#include "ThemeManager.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_loginmenus {

namespace {

// Stands for two formats: with a comma stored in setDBMONEY it means 1.234,56 and with a point
// 1,234.56. The mask alone therefore doesn't tell which entry is ticked.
const QString mask = QStringLiteral("##,###,###,###,##&.&&&&&&&&&&&&&&&&");

// Worked out at each call, because the home directory changes with every test; a constant would
// keep pointing at the first one.
QString localIni()
{
    return QDir::homePath() + QStringLiteral("/.tesk/settings-local.ini");
}

QString settingsIni()
{
    return QDir::homePath() + QStringLiteral("/.tesk/settings.ini");
}

// Visible texts of a menu's entries, separators left out.
QStringList entries(const QMenu *menu)
{
    // Leaving the separators out means that moving or adding one doesn't break the comparisons of
    // menu entries.
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

// Compares the full text with its ampersand, so a changed access key counts as a different entry.
// Null means there is no such entry.
QAction *entry(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// An entry by its path below the menu bar: "&Options/&Number Format/1234.56".
QAction *entryAt(LoginForm *form, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // Only the first part &Help selects the help menu; any other first part means the options
    // menu.
    const QMenu *menu = parts.first() == QLatin1String("&Help") ? form->helpMenu() : form->optionsMenu();
    QAction *action = nullptr;
    // Goes down one menu for each part. For &Options/&Number Format/1234.56 it finds the submenu's
    // entry, then the format inside it. A part that isn't found leaves action null and ends the
    // loop. A path must not go on past an entry without a submenu, since the loop stops there and
    // returns that entry.
    for (int i = 1; i < parts.size() && menu; ++i) {
        action = entry(menu, parts.at(i));
        menu = action ? action->menu() : nullptr;
    }
    return action;
}

// Settings given as "local:[group/]key=value", "display:key=value", "env:NAME=value" or
// "mdi:0|1".
void applySettings(const QStringList &settings)
{
    for (const QString &setting : settings) {
        // For local:Brisel AG/fieldSizeFactor=1.25 the kind is local, the name Brisel
        // AG/fieldSizeFactor and the value 1.25. Cutting at the first colon and the first equals
        // sign leaves later ones in the value.
        const QString kind = setting.section(QLatin1Char(':'), 0, 0);
        const QString rest = setting.section(QLatin1Char(':'), 1);
        const QString name = rest.section(QLatin1Char('='), 0, 0);
        const QString value = rest.section(QLatin1Char('='), 1);
        if (kind == QLatin1String("local")) {
            TESK::s_fieldSizeFactorStamp = -2;
            // A name without a slash, such as updateWithoutAsk, gets an empty group and so lands
            // at the top level of the file.
            const QString group = name.contains(QLatin1Char('/')) ? name.section(QLatin1Char('/'), 0, 0) : QString();
            QVERIFY(TESK::saveSettingsToLocalIni(group, name.section(QLatin1Char('/'), -1), value));
        } else if (kind == QLatin1String("display")) {
            QVERIFY(TESK::saveDisplaySetting(name, value));
        } else if (kind == QLatin1String("env")) {
            // The environment belongs to the whole process and outlives the row, which is why init
            // and cleanup both remove QT_SCALE_FACTOR.
            qputenv(name.toLatin1().constData(), value.toLatin1());
        } else if (kind == QLatin1String("mdi")) {
            ContainerManager::instance()->setMdiEnabled(rest == QLatin1String("1"));
        } else {
            // A misspelt kind fails the row instead of being passed over, which would leave a test
            // running without its setting.
            QFAIL(qPrintable(QStringLiteral("unknown setting ") + setting));
        }
    }
}

// A null action reads as unticked, so a missing entry shows up as 0 in the compared line and
// doesn't crash.
QString tick(const QAction *action)
{
    return action && action->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

// The ticks of the options menu in one line, so that a row shows all of them at once.
QString optionTicks(LoginForm *form)
{
    // One digit for each number format in menu order: 1000 is 1.234,56, 0100 is 1,234.56, 0010 is
    // 1234,56 and 0001 is 1234.56. More than one 1 would show that the formats don't exclude each
    // other.
    QString numbers;
    for (const QAction *action : form->numberFormatMenuActions())
        numbers += tick(action);
    // The mark (hidden) follows the remember digit directly and appears only when that entry is
    // invisible, so remember:1(hidden) means ticked but not shown.
    return QStringLiteral("update:%1 remember:%2%3 number:%4 tree:%5 menu:%6 container:%7 tabs:%8")
        .arg(tick(form->autoUpdateMenuAction()), tick(form->rememberMainMenuAction()),
             form->rememberMainMenuAction()->isVisible() ? QString() : QStringLiteral("(hidden)"), numbers,
             tick(form->treeStyleAction()), tick(form->menuBarStyleAction()), tick(form->containerMenuAction()),
             tick(form->tabsMenuAction()));
}

// The ticked entry of each display choice after the menu opened: "scale:1.00 field:1.10 ...".
QString displayChoiceTicks(LoginForm *form)
{
    // The menu isn't really popped up, so its signal is sent by hand. The ticks are read from the
    // settings at that moment, and without it they would be those of an earlier opening.
    emit form->displayMenu()->aboutToShow();
    QStringList parts;
    // The two lists belong together by index, so a new display choice needs an entry in both, at
    // the same place.
    const QStringList labels{"&Scale Factor", "&Field Width", "F&ont Size", "&Button Size", "&Window Animation"};
    const QStringList names{"scale", "field", "font", "button", "animation"};
    for (int i = 0; i < labels.size(); ++i) {
        const QAction *submenu = entry(form->displayMenu(), labels.at(i));
        QStringList ticked;
        for (const QAction *action : submenu->menu()->actions()) {
            if (action->isChecked())
                ticked << action->text();
        }
        // No tick gives a hyphen, and several ticks are joined with commas, so both a missing and
        // a doubled tick change the compared text.
        parts << names.at(i) + QLatin1Char(':') + (ticked.isEmpty() ? QStringLiteral("-") : ticked.join(QLatin1Char(',')))
                     + (submenu->isVisible() ? QString() : QStringLiteral("(hidden)"));
    }
    // Zebra rows are a single entry that is switched on and off, without a submenu, so they stand
    // outside the loop.
    parts << QStringLiteral("zebra:") + tick(form->zebraRowsMenuAction());
    return parts.join(QLatin1Char(' '));
}

// The rows of this file expect -1 for a key that isn't in the file, as after rememberMainMenu was
// removed.
QString local(const QString &group, const QString &key)
{
    return TESK::readSettingsFromLocalIni(group, key);
}

// "key=value" of the top level of settings-local.ini, for the keys named.
QStringList localValues(const QStringList &keys)
{
    // The result keeps the order of the keys, so it can be compared directly with a row's expected
    // list. A key with a slash is read from the group named before it.
    QStringList values;
    for (const QString &key : keys) {
        const QString group = key.contains(QLatin1Char('/')) ? key.section(QLatin1Char('/'), 0, 0) : QString();
        values << key + QLatin1Char('=') + local(group, key.section(QLatin1Char('/'), -1));
    }
    return values;
}

// Has to stay a single return expression, since QSettings can be neither copied nor moved.
QSettings installStore()
{
    return QSettings(TESK::storeOrganisation(TESK::SettingsStore::Install),
                     TESK::storeApplication(TESK::SettingsStore::Install));
}

// Finds a message by how one of its labels begins, so the rest of the text may change. Dialogs
// that are closed but not yet deleted are skipped. Null lets the callers repeat the search until
// the dialog appears.
Dialog *visibleDialog(const QString &textStart)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(top);
        if (!dialog || !dialog->isVisible())
            continue;
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text().startsWith(textStart))
                return dialog;
        }
    }
    return nullptr;
}

// A shown office window other than `besides`.
QWidget *visibleOfficeWindow(const QWidget *besides = nullptr)
{
    // Passing the first window as besides lets officeWindow find the second one while both are
    // open.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("officeProgramWindow") && top->isVisible() && top != besides)
            return top;
    }
    return nullptr;
}

// The update check the Help menu starts, answered at once with "no update".
class FakeUpdateCheck : public QObject
{
    Q_OBJECT

public:
    explicit FakeUpdateCheck(bool interactive)
        : interactive(interactive)
    {
    }

    bool interactive;

public slots:
    // Answers during the call itself, so whoever starts the check must have connected to
    // checkFinished beforehand.
    void searchForUpdate() { emit checkFinished(false); }

signals:
    void checkFinished(bool updateStarted);
};

// Keys go to the active window: asked again until the window manager made it so.
bool activate(QWidget *window)
{
    return QTest::qWaitFor(
        [window] {
            // The request is repeated at each poll because a window manager may ignore or delay a
            // single one. After 10 seconds without success the result is false.
            if (QApplication::activeWindow() != window)
                window->activateWindow();
            return QApplication::activeWindow() == window;
        },
        10000);
}

} // namespace

// QtTest calls init and cleanup around each data row, so every row gets its own home and main
// window. Singletons, static values and the environment are shared by all rows and are put back in
// init.
class tst_LoginMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshSettings();
    void helpMenuEntries_data();
    void helpMenuEntries();
    void helpEntriesReachTheirServices();
    void ticksFromSettings_data();
    void ticksFromSettings();
    void handlersStore_data();
    void handlersStore();
    void groupingFollowsTheManager();
    void displayTicks_data();
    void displayTicks();
    void displaySetters_data();
    void displaySetters();
    void toastWaitsForTheLastPick();
    void fieldWidthSteps_data();
    void fieldWidthSteps();
    void theme_data();
    void theme();
    void resetScreenForms_data();
    void resetScreenForms();
    void officeWindow_data();
    void officeWindow();
    void failedWritesWarn_data();
    void failedWritesWarn();

private:
    LoginForm *openWindow();

    std::unique_ptr<ScopedHome> m_home;
    std::unique_ptr<MainFrame> m_mainFrame;
};

// Everything a row could inherit is put back before the window exists, because the menus take most
// of their ticks from the settings while they are built.
void tst_LoginMenus::init()
{
    m_home = std::make_unique<ScopedHome>();
    QVERIFY(m_home->isValid());
    // The marker of a client that started before: without it the main window empties
    // settings.ini as on the first start of an installation.
    QVERIFY(QDir().mkpath(QDir::homePath() + QStringLiteral("/.tesk")));
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("firstStartWithNewDesign"), QStringLiteral("1")));
    // The display settings and the older store they came from live outside HOME.
    QFile::remove(TESK::displaySettingsIniPath());
    installStore().clear();
    // A static value survives the change of home, so it is set back here and again in
    // applySettings whenever a local setting is written.
    TESK::s_fieldSizeFactorStamp = -2;
    qunsetenv("QT_SCALE_FACTOR");
    // The manager is a singleton; a row that chose tab mode would otherwise leave it on for the
    // next one.
    ContainerManager::instance()->setMdiEnabled(true);
    ThemeManager::instance()->setTheme(ThemeManager::Light);
    // helpMenuEntries puts either a file or a folder at this path. QFile::remove doesn't delete a
    // folder and removeRecursively doesn't delete a file, so both calls are made.
    QFile::remove(SupportInformation::tesk3ProgramPath());
    QDir(SupportInformation::tesk3ProgramPath()).removeRecursively();
}

// Dialogs are closed before the main frame is released, and the home goes last, so that the window
// is torn down while its own settings files still exist.
void tst_LoginMenus::cleanup()
{
    closeDialogs<Dialog>();
    releaseMainFrame(m_mainFrame);
    QFile::remove(SupportInformation::tesk3ProgramPath());
    QDir(SupportInformation::tesk3ProgramPath()).removeRecursively();
    qunsetenv("QT_SCALE_FACTOR");
    m_home.reset();
}

// The result of activate isn't checked, because tests that type keys activate their own window and
// verify that. Settings read while the menus are built have to be written before this call.
LoginForm *tst_LoginMenus::openWindow()
{
    m_mainFrame = std::make_unique<MainFrame>();
    m_mainFrame->show();
    activate(m_mainFrame.get());
    return m_mainFrame->loginForm();
}

void tst_LoginMenus::freshSettings()
{
    LoginForm *form = openWindow();
    const QList<QAction *> bar = m_mainFrame->menuBar()->actions();
    QCOMPARE(bar.size(), 2);
    QCOMPARE(bar.at(0)->text(), QStringLiteral("&Options"));
    QCOMPARE(bar.at(1)->text(), QStringLiteral("&Help"));
    // The comparison covers the order as well as the texts, so moving an entry fails here too.
    QCOMPARE(entries(form->optionsMenu()),
             (QStringList{"&Install Updates Automatically", "&Remember Main Menu", "Reset Screen &Forms",
                          "&Change Default Office Software", "&Number Format", "&Window Grouping Mode",
                          "&Main Menu Style", "&Display Settings", "&Theme"}));
    QCOMPARE(entries(entryAt(form, "&Options/&Number Format")->menu()),
             (QStringList{"1.234,56", "1,234.56", "1234,56", "1234.56"}));
    QCOMPARE(entries(form->displayMenu()),
             (QStringList{"&Scale Factor", "&Field Width", "F&ont Size", "&Button Size", "&Window Animation",
                          "&Zebra Rows"}));
    QCOMPARE(entries(entryAt(form, "&Options/&Theme")->menu()), (QStringList{"&Automatic (System)", "&Light", "&Dark"}));
    QCOMPARE(entryAt(form, "&Options/Reset Screen &Forms")->statusTip(), QStringLiteral("Reset the settings.ini from the TESK"));
    QCOMPARE(entryAt(form, "&Options/&Number Format")->menu()->statusTip(), QStringLiteral("Set the Format"));
    // Looks at the top level of the options menu; entries inside its submenus are not covered.
    for (const QAction *action : form->optionsMenu()->actions())
        QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));

    // With nothing stored, updates and remember are on, the format is 1.234,56, the menu style is
    // the tree and windows are grouped in containers.
    QCOMPARE(optionTicks(form),
             QStringLiteral("update:1 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0"));
    // The first-run number format is stored at once.
    QCOMPARE(local(QString(), "screenFormat"), mask);
    // Together with the mask from above this is what makes the first format, 1.234,56, the ticked
    // one.
    QCOMPARE(local(QString(), "setDBMONEY"), QStringLiteral(","));
    // The field width starts at 1.10, not at 1.00 like the scale factor.
    QCOMPARE(displayChoiceTicks(form),
             QStringLiteral("scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:0"));
    // Index 1 is the light theme, the one init sets.
    QCOMPARE(tick(form->themeMenuActions().at(1)), QStringLiteral("1"));
}

void tst_LoginMenus::helpMenuEntries_data()
{
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QStringList>("expected");
    const QStringList seven{"&Documentation", "&Toggle Debug", "Send &Message to BRISEL", "&QuickSupport",
                            "&Collect Support Informations", "&Search for Update", "&About TESK"};
    QStringList eight = seven;
    // Index 5 is the place of &Search for Update, so the additional entry comes right before it
    // and after the support information.
    eight.insert(5, QStringLiteral("&Start TESK3"));
    QTest::newRow("no previous generation") << "" << seven;
    QTest::newRow("a file TESK beside the program") << "file" << eight;
    // A folder counts like a file: what matters for the entry is that something with this name
    // exists.
    QTest::newRow("a folder TESK beside the program") << "folder" << eight;
}

void tst_LoginMenus::helpMenuEntries()
{
    QFETCH(QString, beside);
    QFETCH(QStringList, expected);
    // Has to happen before the window is opened, because the entry is added or left out while the
    // menu is built.
    if (beside == QLatin1String("file"))
        writeBytes(SupportInformation::tesk3ProgramPath(), "#!/bin/sh\n");
    else if (beside == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(SupportInformation::tesk3ProgramPath()));

    LoginForm *form = openWindow();
    QCOMPARE(entries(form->helpMenu()), expected);
    QAction *debug = entry(form->helpMenu(), "&Toggle Debug");
    // The action handed out by the form must be the menu's own, so that a tick set through one is
    // seen in the other.
    QCOMPARE(debug, form->debugAction());
    QVERIFY(debug->isCheckable());
    QCOMPARE(entry(form->helpMenu(), "&Search for Update")->statusTip(), QStringLiteral("Checks for new TESK updates"));
    // Decided once: a program that appears later adds nothing.
    if (beside.isEmpty()) {
        writeBytes(SupportInformation::tesk3ProgramPath(), "#!/bin/sh\n");
        QCOMPARE(entries(form->helpMenu()), expected);
    }
}

void tst_LoginMenus::helpEntriesReachTheirServices()
{
    QList<bool> checks;
    // The factory belongs to the class, not to one form, and its lambda refers to the local list.
    // It is therefore set before the window opens and taken out as soon as the check was counted.
    LoginForm::setUpdateCheckFactory([&checks](bool interactive, const QString &) {
        checks.append(interactive);
        return new FakeUpdateCheck(interactive);
    });
    LoginForm *form = openWindow();

    entryAt(form, "&Help/&Search for Update")->trigger();
    // Asked for by the user: the check may ask back.
    QTRY_COMPARE(checks, QList<bool>{true});
    LoginForm::setUpdateCheckFactory({});

    entryAt(form, "&Help/&About TESK")->trigger();
    QWidget *about = nullptr;
    // The macro repeats the expression until it is true, and the assignment keeps the window found
    // last. The cast on the final nullptr is needed because both returns of the lambda must have
    // the same type, QWidget pointer.
    QTRY_VERIFY((about = [] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("aboutDialog") && top->isVisible())
                return top;
        }
        return static_cast<QWidget *>(nullptr);
    }()));
    QCOMPARE(about->windowTitle(), QStringLiteral("About TESK5"));
    QVERIFY(!about->parentWidget());
    about->close();

    entryAt(form, "&Help/Send &Message to BRISEL")->trigger();
    // The message window is recognised by its address field, messageEmail, and not by a title.
    QTRY_VERIFY([] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->findChild<QLineEdit *>(QStringLiteral("messageEmail")))
                return true;
        }
        return false;
    }());
}

void tst_LoginMenus::ticksFromSettings_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("ticks");
    // The line of a window with nothing stored. Rows that use it show that their value changes
    // nothing.
    const QString fresh = QStringLiteral("update:1 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0");
    // 2 is the value that unticks. 0, 1 and a text that is no number leave the entry ticked, as
    // the next three rows show.
    QTest::newRow("updateWithoutAsk 2 unticks") << QStringList{"local:updateWithoutAsk=2"}
                                                << "update:0 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("updateWithoutAsk 0 ticks") << QStringList{"local:updateWithoutAsk=0"} << fresh;
    QTest::newRow("updateWithoutAsk 1 ticks") << QStringList{"local:updateWithoutAsk=1"} << fresh;
    QTest::newRow("updateWithoutAsk abc ticks") << QStringList{"local:updateWithoutAsk=abc"} << fresh;
    QTest::newRow("rememberMainMenu 2 unticks") << QStringList{"local:rememberMainMenu=2"}
                                                << "update:1 remember:0 number:1000 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("rememberMainMenu abc ticks") << QStringList{"local:rememberMainMenu=abc"} << fresh;
    // Remembering the main menu belongs to the tree style, so the entry is hidden here, but it
    // keeps its tick.
    QTest::newRow("startMenuPosition menu hides remember")
        << QStringList{"local:startMenuPosition=menu"}
        << "update:1 remember:1(hidden) number:1000 tree:0 menu:1 container:1 tabs:0";
    // An unknown position ticks neither style. It also hides the remember entry, so that one
    // depends on the tree style and not on the absence of the menu style.
    QTest::newRow("startMenuPosition of no entry ticks no style")
        << QStringList{"local:startMenuPosition=side"}
        << "update:1 remember:1(hidden) number:1000 tree:0 menu:0 container:1 tabs:0";
    // The mask is none of the known ones, so all four digits stay 0 although the separator is a
    // valid one.
    QTest::newRow("a mask typed by hand ticks no format")
        << QStringList{"local:screenFormat=###,##&.&&", "local:setDBMONEY=,"}
        << "update:1 remember:1 number:0000 tree:1 menu:0 container:1 tabs:0";
    // The same mask as on a first start. The point alone moves the tick from the first format to
    // the second.
    QTest::newRow("grouped mask with a point") << QStringList{"local:screenFormat=" + mask, "local:setDBMONEY=."}
                                               << "update:1 remember:1 number:0100 tree:1 menu:0 container:1 tabs:0";
    // For the ungrouped formats the hyphens decide alone: one stands for the comma and two for the
    // point, and the stored separator isn't asked.
    QTest::newRow("- ticks 1234,56 whatever the separator")
        << QStringList{"local:screenFormat=-", "local:setDBMONEY=."}
        << "update:1 remember:1 number:0010 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("-- ticks 1234.56") << QStringList{"local:screenFormat=--"}
                                      << "update:1 remember:1 number:0001 tree:1 menu:0 container:1 tabs:0";
    // The grouping comes from the container manager and not from the local settings file, hence
    // the kind mdi.
    QTest::newRow("tab mode ticks Tabs") << QStringList{"mdi:0"}
                                         << "update:1 remember:1 number:1000 tree:1 menu:0 container:0 tabs:1";
}

void tst_LoginMenus::ticksFromSettings()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, ticks);
    // Applied before the window is opened, unlike in displayTicks, because these ticks are set
    // while the menus are built.
    applySettings(settings);
    LoginForm *form = openWindow();
    QCOMPARE(optionTicks(form), ticks);
}

void tst_LoginMenus::handlersStore_data()
{
    // Entries triggered in order (a path below the menu bar, or "setFormat:<text>"), then the
    // local keys and the ticks afterwards.
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("ticks");

    // Off is stored as 2 and not as 0, because 0 is read back as ticked.
    QTest::newRow("unticking updates writes 2")
        << QStringList{} << QStringList{"&Options/&Install Updates Automatically"} << QStringList{"updateWithoutAsk=2"}
        << "update:0 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("ticking updates again writes 1")
        << QStringList{"local:updateWithoutAsk=2"} << QStringList{"&Options/&Install Updates Automatically"}
        << QStringList{"updateWithoutAsk=1"} << "update:1 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("unticking remember writes 2")
        << QStringList{} << QStringList{"&Options/&Remember Main Menu"} << QStringList{"rememberMainMenu=2"}
        << "update:1 remember:0 number:1000 tree:1 menu:0 container:1 tabs:0";
    // Ticking the entry again doesn't write a 1. The key goes away, and an absent key is read as
    // -1.
    QTest::newRow("ticking remember again removes the key")
        << QStringList{"local:rememberMainMenu=2"} << QStringList{"&Options/&Remember Main Menu"}
        << QStringList{"rememberMainMenu=-1"} << "update:1 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0";
    // Picking the ticked format a second time must not untick it.
    QTest::newRow("1234.56 writes -- and a point, twice stays ticked")
        << QStringList{} << QStringList{"&Options/&Number Format/1234.56", "&Options/&Number Format/1234.56"}
        << QStringList{"screenFormat=--", "setDBMONEY=."} << "update:1 remember:1 number:0001 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("1,234.56 writes the mask and a point")
        << QStringList{} << QStringList{"&Options/&Number Format/1,234.56"}
        << QStringList{"screenFormat=" + mask, "setDBMONEY=."} << "update:1 remember:1 number:0100 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("1234,56 after 1234.56")
        << QStringList{} << QStringList{"&Options/&Number Format/1234.56", "&Options/&Number Format/1234,56"}
        << QStringList{"screenFormat=-", "setDBMONEY=,"} << "update:1 remember:1 number:0010 tree:1 menu:0 container:1 tabs:0";
    // Calls setFormat directly with a text that isn't in the menu. The separator and the tick of
    // the earlier format stay as they were.
    QTest::newRow("a format without | writes only screenFormat, the ticks stay")
        << QStringList{"local:screenFormat=--", "local:setDBMONEY=."} << QStringList{"setFormat:##&.&&"}
        << QStringList{"screenFormat=##&.&&", "setDBMONEY=."} << "update:1 remember:1 number:0001 tree:1 menu:0 container:1 tabs:0";
    QTest::newRow("pulldown style writes menu and hides remember")
        << QStringList{} << QStringList{"&Options/&Main Menu Style/&Pulldown (Menu Bar)"}
        << QStringList{"startMenuPosition=menu"} << "update:1 remember:1(hidden) number:1000 tree:0 menu:1 container:1 tabs:0";
    // The way back also shows the remember entry again, so its visibility follows the style while
    // the window is open.
    QTest::newRow("explorer style after pulldown")
        << QStringList{"local:startMenuPosition=menu"} << QStringList{"&Options/&Main Menu Style/&Explorer (Tree)"}
        << QStringList{"startMenuPosition=tree"} << "update:1 remember:1 number:1000 tree:1 menu:0 container:1 tabs:0";
}

void tst_LoginMenus::handlersStore()
{
    QFETCH(QStringList, settings);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, stored);
    QFETCH(QString, ticks);
    applySettings(settings);
    LoginForm *form = openWindow();
    for (const QString &step : steps) {
        // Steps with this prefix go straight to the handler, for texts that no menu entry would
        // send; the text is whatever follows the first colon.
        if (step.startsWith(QLatin1String("setFormat:"))) {
            form->setFormat(step.section(QLatin1Char(':'), 1));
            continue;
        }
        // Looked up anew for each step, since an earlier step may have changed the menu.
        QAction *action = entryAt(form, step);
        QVERIFY2(action, qPrintable(step));
        action->trigger();
    }
    QStringList keys;
    // The keys to read come from the expected pairs, so a row checks the settings it names and
    // says nothing about others.
    for (const QString &pair : stored)
        keys << pair.section(QLatin1Char('='), 0, 0);
    QCOMPARE(localValues(keys), stored);
    QCOMPARE(optionTicks(form), ticks);
}

void tst_LoginMenus::groupingFollowsTheManager()
{
    LoginForm *form = openWindow();
    ContainerManager *manager = ContainerManager::instance();
    // Created before the first switch, so the counts below include it: one change from the direct
    // call and one from the menu entry give 2.
    QSignalSpy changes(manager, &ContainerManager::mdiEnabledChanged);

    // Switched off elsewhere: the ticks follow without the menu.
    manager->setMdiEnabled(false);
    QVERIFY(!form->containerMenuAction()->isChecked());
    QVERIFY(form->tabsMenuAction()->isChecked());

    entryAt(form, "&Options/&Window Grouping Mode/&Container")->trigger();
    QVERIFY(manager->isMdiEnabled());
    // The mode is kept in the application's default QSettings and not in the two ini files of the
    // home directory.
    QCOMPARE(QSettings().value(QStringLiteral("ui/mdiEnabled")).toBool(), true);
    QCOMPARE(changes.size(), 2);
    QVERIFY(form->containerMenuAction()->isChecked());
    QVERIFY(!form->tabsMenuAction()->isChecked());

    // The current mode again: no change, and Qt's own untick of the entry is undone.
    entryAt(form, "&Options/&Window Grouping Mode/&Container")->trigger();
    // The count is still 2, so choosing the mode already in use sends no signal that would
    // rearrange windows.
    QCOMPARE(changes.size(), 2);
    QVERIFY(form->containerMenuAction()->isChecked());
    QVERIFY(!form->tabsMenuAction()->isChecked());

    entryAt(form, "&Options/&Window Grouping Mode/&Tabs")->trigger();
    QVERIFY(!manager->isMdiEnabled());
    QCOMPARE(optionTicks(form), QStringLiteral("update:1 remember:1 number:1000 tree:1 menu:0 container:0 tabs:1"));
}

void tst_LoginMenus::displayTicks_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("ticks");
    // With no stored factor the one from the environment is ticked, written with two decimals as
    // in the menu: 1.3 becomes 1.30.
    QTest::newRow("QT_SCALE_FACTOR 1.3, nothing stored")
        << QStringList{"env:QT_SCALE_FACTOR=1.3"}
        << "scale:1.30 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("start-up scale 0.9") << QStringList{"env:QT_SCALE_FACTOR=0.9"}
                                        << "scale:0.90 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("stored auto reads the environment")
        << QStringList{"display:Display/scaleFactor=auto", "env:QT_SCALE_FACTOR=1.3"}
        << "scale:1.30 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    // The order is the stored number first, then the environment. Only the stored word auto, or
    // nothing stored, lets the environment decide.
    QTest::newRow("stored scale wins over the environment")
        << QStringList{"display:Display/scaleFactor=0.70", "env:QT_SCALE_FACTOR=1.3"}
        << "scale:0.70 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    // A value between the entries is not rounded to a neighbour; none is ticked, which the line
    // shows as a hyphen.
    QTest::newRow("a scale of no entry ticks none")
        << QStringList{"display:Display/scaleFactor=1.25"}
        << "scale:- field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("field width typed by hand") << QStringList{"local:Brisel AG/fieldSizeFactor=1.25"}
                                               << "scale:1.00 field:- font:10 button:100% animation:From the &right zebra:0";
    // Zero is treated as not set and falls back to the default of 1.1, unlike 1.25 in the row
    // above, which is kept but matches no entry.
    QTest::newRow("field width 0 reads as 1.1") << QStringList{"local:Brisel AG/fieldSizeFactor=0"}
                                                << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("field width 1.5") << QStringList{"local:Brisel AG/fieldSizeFactor=1.5"}
                                     << "scale:1.00 field:1.50 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("font 18 ticks none") << QStringList{"display:Display/fontSize=18"}
                                        << "scale:1.00 field:1.10 font:- button:100% animation:From the &right zebra:0";
    // The factor is stored as a fraction and shown as a percentage, so 0.8 ticks 80%.
    QTest::newRow("button scale 0.8") << QStringList{"display:Display/buttonScale=0.8"}
                                      << "scale:1.00 field:1.10 font:10 button:80% animation:From the &right zebra:0";
    // Numbers without an entry and texts that are no number both fall back to the animation from
    // the right, so this choice has a tick in each of these rows.
    QTest::newRow("animation 7 reads as from the right") << QStringList{"local:TESK/windowAnimation=7"}
                                                         << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("animation abc reads as from the right") << QStringList{"local:TESK/windowAnimation=abc"}
                                                           << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    QTest::newRow("animation 3") << QStringList{"local:TESK/windowAnimation=3"}
                                 << "scale:1.00 field:1.10 font:10 button:100% animation:&No animation zebra:0";
    QTest::newRow("zebra rows 1") << QStringList{"local:TESK/zebraRows=1"}
                                  << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:1";
    // Only 1 switches the stripes on; another number is read as off.
    QTest::newRow("zebra rows 2 is off") << QStringList{"local:TESK/zebraRows=2"}
                                         << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right zebra:0";
    // The submenu is hidden in tab mode but keeps its tick, so the choice is still there when
    // containers come back.
    QTest::newRow("tab mode hides the animation") << QStringList{"mdi:0"}
                                                  << "scale:1.00 field:1.10 font:10 button:100% animation:From the &right(hidden) zebra:0";
}

void tst_LoginMenus::displayTicks()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, ticks);
    LoginForm *form = openWindow();
    // Read at each opening, not when the menu was built.
    applySettings(settings);
    QCOMPARE(displayChoiceTicks(form), ticks);
    // Back in container mode the animation shows again at the next opening.
    ContainerManager::instance()->setMdiEnabled(true);
    QVERIFY(!displayChoiceTicks(form).contains(QLatin1String("(hidden)")));
}

void tst_LoginMenus::displaySetters_data()
{
    // Entries of "&Display Settings" picked in order; then "store:key=value" expected
    // ("display" or "local[:group]") and the text of the toast, empty for none.
    QTest::addColumn<QStringList>("picks");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("toast");

    // The button scale follows the font. The rows fit a tenth of the size with an upper limit of
    // 1.5: 6 gives 0.6, 15 gives 1.5, and 16 gives 1.5 instead of 1.6.
    QTest::newRow("font 16 sets button scale 1.5")
        << QStringList{"F&ont Size/16"} << QStringList{"display:Display/fontSize=16", "display:Display/buttonScale=1.5"}
        << "Font size set to 16pt. Please log in again for it to take full effect.";
    // The later pick replaces the 0.6 that the font had set. One toast appears, and it is the text
    // of the last pick.
    QTest::newRow("font 6 sets 0.6, then 80% sets 0.8")
        << QStringList{"F&ont Size/6", "&Button Size/80%"}
        << QStringList{"display:Display/fontSize=6", "display:Display/buttonScale=0.8"}
        << "Button size set to 80%. Please log in again to apply.";
    QTest::newRow("font 15 sets 1.5") << QStringList{"F&ont Size/15"} << QStringList{"display:Display/buttonScale=1.5"}
                                      << "Font size set to 15pt. Please log in again for it to take full effect.";
    // Nothing after the equals sign means that the key must not exist. Picking the size in use
    // therefore stores neither the font nor a button scale.
    QTest::newRow("the current font writes nothing")
        << QStringList{"F&ont Size/10"} << QStringList{"display:Display/fontSize=", "display:Display/buttonScale="} << "";
    QTest::newRow("scale 0.70") << QStringList{"&Scale Factor/0.70"} << QStringList{"display:Display/scaleFactor=0.70"}
                                << "Scale factor changed to 0.70. Please restart TESK to apply.";
    // Stored as a number without the trailing zero, while the toast shows the entry's two
    // decimals. The group is set off with a colon here, not with a slash as in applySettings.
    QTest::newRow("field width 1.30") << QStringList{"&Field Width/1.30"} << QStringList{"local:Brisel AG:fieldSizeFactor=1.3"}
                                      << "Field width factor set to 1.30. Please log in again to apply.";
    QTest::newRow("animation from the top, no toast")
        << QStringList{"&Window Animation/From the &top"} << QStringList{"local:TESK:windowAnimation=1"} << "";
    QTest::newRow("zebra rows on, no toast") << QStringList{"&Zebra Rows"} << QStringList{"local:TESK:zebraRows=1"} << "";
    // Switching off writes a 0 and doesn't remove the key.
    QTest::newRow("zebra rows on and off") << QStringList{"&Zebra Rows", "&Zebra Rows"} << QStringList{"local:TESK:zebraRows=0"}
                                           << "";
}

void tst_LoginMenus::displaySetters()
{
    QFETCH(QStringList, picks);
    QFETCH(QStringList, expected);
    QFETCH(QString, toast);
    LoginForm *form = openWindow();
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    for (const QString &pick : picks) {
        // Sent before each pick as a real opening would do, so the ticks are fresh when the entry
        // is triggered.
        emit form->displayMenu()->aboutToShow();
        QAction *action = entryAt(form, QStringLiteral("&Options/&Display Settings/") + pick);
        QVERIFY2(action, qPrintable(pick));
        action->trigger();
    }
    for (const QString &line : expected) {
        // For local:TESK:windowAnimation=1 the first part is the store, the last the assignment
        // and the middle one the group. For display:Display/fontSize=16 the group stays part of
        // the key.
        const QString store = line.section(QLatin1Char(':'), 0, 0);
        const QString assignment = line.section(QLatin1Char(':'), -1);
        const QString key = assignment.section(QLatin1Char('='), 0, 0);
        const QString value = assignment.section(QLatin1Char('='), 1);
        if (store == QLatin1String("display")) {
            // The invalid default tells a missing key from a stored value. A missing one becomes
            // an empty string, which equals the empty expectation of the row.
            const QVariant stored = TESK::readDisplaySetting(key, QVariant());
            QCOMPARE(stored.isValid() ? stored.toString() : QString(), value);
        } else {
            QCOMPARE(local(line.section(QLatin1Char(':'), 1, 1), key), value);
        }
    }
    QTimer *timer = form->sliderToastTimer();
    if (toast.isEmpty()) {
        // The timer may not exist before the first toast is planned, so both a null and an idle
        // timer count as no toast.
        QVERIFY(!timer || !timer->isActive());
        QCOMPARE(toasts.size(), 0);
        return;
    }
    QVERIFY(timer && timer->isActive());
    // Stopped and then fired by hand, which spares the wait and keeps the timer from firing a
    // second time. The signal is called by name because QTimer's timeout is private and can't be
    // emitted from outside.
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().at(0).toString(), toast);
    QCOMPARE(toasts.first().at(1).toInt(), int(NotificationManager::Info));
    QCOMPARE(toasts.first().at(2).toInt(), 5000);
    // Runs when the first pick was a font size. In the row that goes on to 80% it also shows that
    // the button size leaves the font at 6.
    if (picks.first().startsWith(QLatin1String("F&ont Size"))) {
        const int size = picks.first().section(QLatin1Char('/'), 1).toInt();
        // The chosen size takes effect at once in the application font and the user name field,
        // multiplied by the application's font scale.
        QCOMPARE(QApplication::font().pointSizeF(), size * TESK::applicationFontScale());
        QCOMPARE(form->userEdit()->font().pointSizeF(), size * TESK::applicationFontScale());
    }
}

void tst_LoginMenus::toastWaitsForTheLastPick()
{
    LoginForm *form = openWindow();
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    // Three picks in a row share one toast. A text for each of them would pile up while the user
    // tries out the values.
    for (const char *pick : {"0.80", "1.20", "0.60"}) {
        emit form->displayMenu()->aboutToShow();
        entryAt(form, QStringLiteral("&Options/&Display Settings/&Scale Factor/") + QLatin1String(pick))->trigger();
        QTimer *timer = form->sliderToastTimer();
        QVERIFY(timer);
        // Each pick starts the half second again.
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        QCOMPARE(timer->interval(), 500);
        QCOMPARE(toasts.size(), 0);
    }
    // The settings don't wait for the timer: the last factor is already stored before the toast
    // appears.
    QCOMPARE(TESK::readDisplaySetting(QStringLiteral("Display/scaleFactor"), QVariant()).toString(), QStringLiteral("0.60"));
    QTimer *timer = form->sliderToastTimer();
    timer->stop();
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().at(0).toString(), QStringLiteral("Scale factor changed to 0.60. Please restart TESK to apply."));
    // Gives a queued second toast the chance to arrive before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(toasts.size(), 1);
    QVERIFY(!timer->isActive());

    // The rendering box toasts at once.
    form->softwareRenderingBox()->click();
    QCOMPARE(TESK::getGraphicSettings(), 0);
    QCOMPARE(toasts.size(), 2);
    QCOMPARE(toasts.last().at(0).toString(), QStringLiteral("Rendering setting changed. Please restart TESK to apply."));
}

void tst_LoginMenus::fieldWidthSteps_data()
{
    // The stored factor, the texts given to setFactorWidth in order ("reset" for resetFactor),
    // and the factor stored afterwards.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("after");
    // The step is added to the stored factor. The result is compared as text, so it has to be
    // stored rounded: 1.1 plus 0.3 is not exactly 1.4 in binary floating point.
    QTest::newRow("wider") << "1.1" << QStringList{"0.3"} << "1.4";
    QTest::newRow("narrower") << "1.1" << QStringList{"-0.2"} << "0.9";
    // Two minus signs still take 0.5 away one time, so 1.5 becomes 1. If they cancelled each other
    // the result would be 2.
    QTest::newRow("every minus counts once") << "1.5" << QStringList{"--0.5"} << "1";
    // With nothing stored the sum starts from the default 1.1, so 0.1 gives 1.2.
    QTest::newRow("from the default") << "" << QStringList{"0.1"} << "1.2";
    // Reset stores the neutral factor 1, which differs from the default of 1.1 used when nothing
    // is stored.
    QTest::newRow("reset") << "1.7" << QStringList{"reset"} << "1";
}

void tst_LoginMenus::fieldWidthSteps()
{
    QFETCH(QString, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, after);
    // An empty text stores nothing, so that the form has to use its default.
    if (!before.isEmpty())
        applySettings({QStringLiteral("local:Brisel AG/fieldSizeFactor=") + before});
    LoginForm *form = openWindow();
    for (const QString &step : steps) {
        if (step == QLatin1String("reset"))
            form->resetFactor();
        else
            form->setFactorWidth(step);
    }
    QCOMPARE(local(QStringLiteral("Brisel AG"), "fieldSizeFactor"), after);
}

void tst_LoginMenus::theme_data()
{
    QTest::addColumn<QString>("entryText");
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("ticks");
    // The ticks have one digit per theme in menu order, so 100 is automatic, 010 light and 001
    // dark.
    QTest::newRow("automatic") << "&Automatic (System)" << int(ThemeManager::System) << "100";
    // Picks the theme that init has set already; the message about the restart is expected all the
    // same.
    QTest::newRow("light again") << "&Light" << int(ThemeManager::Light) << "010";
    QTest::newRow("dark") << "&Dark" << int(ThemeManager::Dark) << "001";
}

void tst_LoginMenus::theme()
{
    QFETCH(QString, entryText);
    QFETCH(int, theme);
    QFETCH(QString, ticks);
    LoginForm *form = openWindow();
    QCOMPARE(tick(form->themeMenuActions().at(1)), QStringLiteral("1"));
    entryAt(form, QStringLiteral("&Options/&Theme/") + entryText)->trigger();
    // Compared with the user's choice, so the automatic row must read back as System and not as
    // the light or dark theme that results from it.
    QCOMPARE(int(ThemeManager::instance()->userPreference()), theme);
    QString now;
    for (const QAction *action : form->themeMenuActions())
        now += tick(action);
    QCOMPARE(now, ticks);

    Dialog *message = nullptr;
    // The double brackets mark the assignment as intended; the pointer found in the last round is
    // used below.
    QTRY_VERIFY((message = visibleDialog(QStringLiteral("Please restart TESK for the theme change to take full effect."))));
    QCOMPARE(message->windowTitle(), QStringLiteral("Theme Changed"));
    QVERIFY(message->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Has to come before the key, which would otherwise be typed into a window without keyboard
    // focus.
    QVERIFY(activate(message));
    QPointer<Dialog> guard(message);
    QTest::keyClick(message, Qt::Key_F12);
    QTRY_VERIFY(!guard);
    ThemeManager::instance()->setTheme(ThemeManager::Light);
}

void tst_LoginMenus::resetScreenForms_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("reset");
    QTest::newRow("Yes") << "Yes" << true;
    // F12 confirms like Yes, while Escape in the last row declines like No.
    QTest::newRow("F12") << "F12" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void tst_LoginMenus::resetScreenForms()
{
    QFETCH(QString, answer);
    QFETCH(bool, reset);
    LoginForm *form = openWindow();
    // Two keys of one form are stored after the window was opened; they are the 2 that the log
    // line further down reports.
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("w_cust"), QStringLiteral("posX"), QStringLiteral("120")));
    QVERIFY(TESK::saveSettingsToIni(QStringLiteral("w_cust"), QStringLiteral("posY"), QStringLiteral("80")));
    // The file's raw bytes are kept, so the declined rows can show that nothing was rewritten, not
    // even in another order.
    const QByteArray before = readBytes(settingsIni());
    // Makes sure that the values have reached the file; otherwise the later check for their
    // absence would prove nothing.
    QVERIFY(before.contains("posX"));

    StderrCapture errors;
    entryAt(form, "&Options/Reset Screen &Forms")->trigger();
    Dialog *question = nullptr;
    QTRY_VERIFY((question = visibleDialog(QStringLiteral("Do you really want to reset all screen forms?"))));
    QCOMPARE(question->windowTitle(), QStringLiteral(" "));
    QPointer<Dialog> guard(question);
    if (answer == QLatin1String("Yes") || answer == QLatin1String("No")) {
        QPushButton *button = nullptr;
        for (QPushButton *candidate : question->findChildren<QPushButton *>()) {
            // Searches for the word inside the button's text, so an access key or other decoration
            // around it doesn't matter.
            if (candidate->text().contains(answer))
                button = candidate;
        }
        QVERIFY(button);
        button->click();
    } else {
        QVERIFY(activate(question));
        QTest::keyClick(question, answer == QLatin1String("F12") ? Qt::Key_F12 : Qt::Key_Escape);
    }
    QTRY_VERIFY(!guard);
    // Read once the dialog is gone, since the reset runs when the question is answered.
    const QStringList lines = errors.lines();
    if (reset) {
        QVERIFY(TESK::readSettingsGroupFromIni(QStringLiteral("w_cust")).isEmpty());
        QVERIFY(!readBytes(settingsIni()).contains("posX"));
        // A reset leaves a mark in the local settings. In the declined rows the key is absent and
        // reads as -1.
        QCOMPARE(local(QString(), "screenFormsReset"), QStringLiteral("1"));
        QVERIFY2(lines.contains(QStringLiteral("LoginForm::clearIniFile: reset 2 screen form settings")), qPrintable(lines.join('\n')));
    } else {
        QCOMPARE(readBytes(settingsIni()), before);
        QCOMPARE(local(QString(), "screenFormsReset"), QStringLiteral("-1"));
        QVERIFY(!lines.join('\n').contains(QLatin1String("clearIniFile")));
    }
}

void tst_LoginMenus::officeWindow_data()
{
    // Stored before ("table,document", empty for nothing), the text-document choice, how the
    // window is left, and stored afterwards.
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("documentChoice");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<QString>("after");
    // Apply without a choice stores 0, the index of the prompt Bitte wählen. That differs from
    // Escape below, where both keys stay absent and read as -1. A document choice of -1 means that
    // the box isn't touched.
    QTest::newRow("nothing stored, Apply stores 0 and 0") << "" << -1 << "Apply" << "0,0";
    // The stored table program 1 must come through unchanged while the document program changes
    // from 0 to 2.
    QTest::newRow("Libre Office for text documents, Enter") << "1,0" << 2 << "Enter" << "1,2";
    QTest::newRow("F12") << "" << 1 << "F12" << "0,1";
    QTest::newRow("Escape stores nothing") << "" << 2 << "Escape" << "-1,-1";
    QTest::newRow("Cancel stores nothing") << "2,2" << 0 << "Cancel" << "2,2";
    // 7 is beyond the three items and abc is no number. Both boxes fall back to the prompt, and
    // Apply then replaces the unusable values with 0.
    QTest::newRow("a value of no item shows Bitte wählen") << "7,abc" << -1 << "Apply" << "0,0";
    QTest::newRow("the older window stores its own boxes") << "" << 2 << "older" << "0,2";
}

void tst_LoginMenus::officeWindow()
{
    QFETCH(QString, before);
    QFETCH(int, documentChoice);
    QFETCH(QString, leave);
    QFETCH(QString, after);
    // The two parts go into separate keys: 1,0 stores 1 for tables and 0 for text documents.
    if (!before.isEmpty())
        applySettings({QStringLiteral("local:stdTableProg=") + before.section(QLatin1Char(','), 0, 0),
                       QStringLiteral("local:stdDocumentProg=") + before.section(QLatin1Char(','), 1, 1)});
    LoginForm *form = openWindow();
    entryAt(form, "&Options/&Change Default Office Software")->trigger();
    QWidget *window = nullptr;
    QTRY_VERIFY((window = visibleOfficeWindow()));
    auto *tableBox = window->findChild<QComboBox *>(QStringLiteral("tableProgramBox"));
    auto *documentBox = window->findChild<QComboBox *>(QStringLiteral("documentProgramBox"));
    QVERIFY(tableBox && documentBox);
    // Item indexes are what gets stored, so the order of the items has to stay as it is; a new
    // program can only be added at the end.
    QCOMPARE(tableBox->count(), 3);
    QCOMPARE(tableBox->itemText(0), QStringLiteral("Bitte wählen"));
    QCOMPARE(documentBox->itemText(2), QStringLiteral("Open/Libre Office"));
    if (before.isEmpty() || before == QLatin1String("7,abc")) {
        QCOMPARE(tableBox->currentText(), QStringLiteral("Bitte wählen"));
        QCOMPARE(documentBox->currentText(), QStringLiteral("Bitte wählen"));
    }
    if (documentChoice >= 0)
        documentBox->setCurrentIndex(documentChoice);

    QPointer<QWidget> guard(window);
    if (leave == QLatin1String("older")) {
        // A second window, left with other choices, does not take the first one's Apply.
        entryAt(form, "&Options/&Change Default Office Software")->trigger();
        QWidget *newer = nullptr;
        QTRY_VERIFY((newer = visibleOfficeWindow(window)));
        // Both boxes of the second window are set to 1 without applying it. If the first window's
        // Apply read the wrong boxes, 1,1 would be stored instead of 0,2.
        newer->findChild<QComboBox *>(QStringLiteral("documentProgramBox"))->setCurrentIndex(1);
        newer->findChild<QComboBox *>(QStringLiteral("tableProgramBox"))->setCurrentIndex(1);
        window->findChild<QPushButton *>(QStringLiteral("officeApplyButton"))->click();
    } else if (leave == QLatin1String("Apply") || leave == QLatin1String("Cancel")) {
        // The button's name is put together from the row's word: Apply gives officeApplyButton.
        window->findChild<QPushButton *>(QStringLiteral("office") + leave + QStringLiteral("Button"))->click();
    } else {
        QVERIFY(activate(window));
        const Qt::Key key = leave == QLatin1String("Enter") ? Qt::Key_Return
                            : leave == QLatin1String("F12") ? Qt::Key_F12
                                                            : Qt::Key_Escape;
        // Goes to the focused widget, often one of the boxes, to show that the window gets the key
        // even then.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
    }
    // Each way of leaving must destroy the window and not just hide it. The stored values are read
    // after that, when the handler has finished.
    QTRY_VERIFY(!guard);
    QCOMPARE(local(QString(), "stdTableProg") + QLatin1Char(',') + local(QString(), "stdDocumentProg"), after);
}

void tst_LoginMenus::failedWritesWarn_data()
{
    // Names the file that can't be written: local for settings-local.ini, display for the file
    // with the display settings.
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QString>("step");
    QTest::newRow("number format") << "local" << "&Options/&Number Format/1234.56";
    QTest::newRow("updates") << "local" << "&Options/&Install Updates Automatically";
    QTest::newRow("zebra rows") << "local" << "&Options/&Display Settings/&Zebra Rows";
    QTest::newRow("scale factor") << "display" << "&Options/&Display Settings/&Scale Factor/0.70";
    // Not a path but a direct call of clearIniFile, which leaves out the question that the menu
    // entry asks first.
    QTest::newRow("reset of the screen forms") << "local" << "clearIniFile";
}

void tst_LoginMenus::failedWritesWarn()
{
    QFETCH(QString, blocked);
    QFETCH(QString, step);
    LoginForm *form = openWindow();
    QSignalSpy toasts(NotificationManager::instance(), &NotificationManager::toastShown);
    // Set up after the window was opened, because the first start itself writes the number format
    // into the local file.
    WriteBlocker blocker(blocked == QLatin1String("local") ? localIni() : TESK::displaySettingsIniPath());
    StderrCapture errors;
    if (step == QLatin1String("clearIniFile")) {
        form->clearIniFile();
    } else {
        // Needed for the display entries, whose ticks are read at this signal; it is sent for the
        // other entries as well.
        emit form->displayMenu()->aboutToShow();
        QAction *action = entryAt(form, step);
        QVERIFY2(action, qPrintable(step));
        action->trigger();
    }
    const QStringList lines = errors.lines();
    // Released before the checks, since a failed check leaves the function at once. The captured
    // lines are taken first.
    blocker.release();
    // Exactly one toast is allowed, so a step that writes several keys must not warn once for
    // each.
    QCOMPARE(toasts.size(), 1);
    QCOMPARE(toasts.first().at(1).toInt(), int(NotificationManager::Warning));
    QVERIFY(toasts.first().at(0).toString().startsWith(QLatin1String("The setting could not be saved.")));
    // No success text follows.
    QVERIFY(!form->sliderToastTimer() || !form->sliderToastTimer()->isActive());
    // The reset must not report success in the log when its mark could not be stored.
    QVERIFY(!lines.join('\n').contains(QLatin1String("LoginForm::clearIniFile: reset")));
}

// Stands inside the namespace because the class is named without a prefix here. The moc output is
// included after it, since this file defines its Q_OBJECT classes itself.
TESK_TEST_MAIN(tst_LoginMenus)
} // namespace tst_loginmenus

#include "tst_loginmenus.moc"
