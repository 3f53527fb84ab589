/*
 * Fills ActionMenu panels with buttons for actions and checks their order, tool tips, lookup,
 * removal, clicks and style. A button finds its name and accelerators through the action attached
 * to it, and sorting, tips and lookups build on that. Where a test has a panel, the object owning
 * the actions is declared before it, so the panel is destroyed while its actions still exist. The
 * theme colours are shared by the whole process, so the test that switches them puts them back.
 */
#include "TestMain.h"

#include "Action.h"
#include "ActionMenu.h"
#include "MenuButtons.h"
#include "ThemeColors.h"
#include "ThemeManager.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QPushButton>
#include <QLayout>

namespace {

// Makes an action with up to two accelerators; further names in the list are ignored. The owner
// deletes it.
Action *withAccelerators(const QString &name, const QStringList &accelerators, QObject *owner)
{
    auto *action = new Action(name, name, owner);
    if (accelerators.size() > 0)
        action->setAcceleratorName(accelerators.at(0));
    if (accelerators.size() > 1)
        action->setAcceleratorName2(accelerators.at(1));
    return action;
}

// Works only for panels whose layout holds nothing but buttons made with an Action: a spacer or a
// plain QAction would give a null pointer here.
QStringList order(const ActionMenu &panel)
{
    QStringList names;
    // Layout order is what the user sees.
    auto *layout = panel.layout();
    for (int i = 0; i < layout->count(); ++i) {
        auto *button = qobject_cast<QPushButton *>(layout->itemAt(i)->widget());
        // The name is read back from the action, so it is the form the action keeps, which can
        // differ from the one given: "help" comes back as "2008".
        names << qobject_cast<Action *>(button->actions().value(0))->name();
    }
    return names;
}

} // namespace

class TestActionMenu : public QObject
{
    Q_OBJECT

private slots:
    void sortOrder();
    void sortKey_data();
    void sortKey();
    void toolTips_data();
    void toolTips();
    void lookupsAndRemoval();
    void clickTriggersTheAction();
    void pictureLookups();
    void panelButtonsLeaveOutFocusRules();
};

// Actions are added out of order on purpose. By their keys accept and save (F12) share 0, cancel
// has 1, help (F1) 101, find (F5) 105 and plain 1000. On a tie the one added first stays in front,
// so accept comes before save.
void TestActionMenu::sortOrder()
{
    QObject form;
    ActionMenu panel{QString(), QString()};
    QSignalSpy changed(&panel, &ActionMenu::buttonsChanged);
    const QList<Action *> added = {
        withAccelerators(QStringLiteral("find"), {QStringLiteral("F5")}, &form),
        withAccelerators(QStringLiteral("accept"), {}, &form),
        withAccelerators(QStringLiteral("plain"), {}, &form),
        withAccelerators(QStringLiteral("cancel"), {}, &form),
        withAccelerators(QStringLiteral("help"), {QStringLiteral("F1")}, &form),
        withAccelerators(QStringLiteral("save"), {QStringLiteral("F12")}, &form),
    };
    for (Action *action : added)
        panel.createButton(action->name(), action->text(), QString(), action, -1);
    // One signal for each button added.
    QCOMPARE(changed.count(), added.size());
    QCOMPARE(order(panel), (QStringList{"accept", "save", "cancel", "2008", "find", "plain"}));
}

// Keys rise from left to right on the panel: 0 for accept, 1 for cancel, 100 plus the number for a
// function key, 1000 for the rest. F11 gives 111 and F123 gives 223.
void TestActionMenu::sortKey_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("accelerators");
    QTest::addColumn<int>("key");

    QTest::newRow("accept") << "accept" << QStringList{} << 0;
    QTest::newRow("F12 shares accept's key") << "x" << QStringList{"F12"} << 0;
    QTest::newRow("ende") << "Ende" << QStringList{} << 1;
    QTest::newRow("escape shares cancel's key") << "x" << QStringList{"Escape"} << 1;
    QTest::newRow("F1") << "x" << QStringList{"F1"} << 101;
    // Lower case is read like upper case.
    QTest::newRow("F11") << "x" << QStringList{"f11"} << 111;
    QTest::newRow("F123 has no length limit here") << "x" << QStringList{"F123"} << 223;
    // Ctrl+S gives no key of its own, so the second name is tried and F3 makes 103.
    QTest::newRow("first matching name decides") << "x" << QStringList{"Ctrl+S", "F3"} << 103;
    QTest::newRow("no accelerator") << "x" << QStringList{} << 1000;
}

void TestActionMenu::sortKey()
{
    QFETCH(QString, name);
    QFETCH(QStringList, accelerators);
    QFETCH(int, key);

    QObject form;
    ActionMenu panel{QString(), QString()};
    Action *action = withAccelerators(name, accelerators, &form);
    QPushButton *button = panel.createButton(name, name, QString(), action, -1);
    QCOMPARE(panel.buttonSortKey(button), key);
    // 9999 lies behind the 1000 of actions without accelerator, so a button with nothing to sort
    // by goes last.
    QCOMPARE(panel.buttonSortKey(nullptr), 9999);
    // A plain QAction is not enough: without an Action there is no name or accelerator to read,
    // and the key is that of no button.
    QPushButton *bare = panel.createButton(QStringLiteral("bare"), QStringLiteral("Bare"), QString(),
                                           new QAction(&form), -1);
    QCOMPARE(panel.buttonSortKey(bare), 9999);
}

// The first line is the tip text, or the label if that is empty; the accelerators follow on a
// second line, joined by commas. Without accelerators there is no second line.
void TestActionMenu::toolTips_data()
{
    QTest::addColumn<QStringList>("accelerators");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("tip");

    QTest::newRow("keys appended") << QStringList{"F12", "Ctrl+S"} << "Save record" << "Save record\nF12, Ctrl+S";
    QTest::newRow("label when no tip text") << QStringList{} << "" << "Sichern";
    QTest::newRow("escape shown as ESC") << QStringList{"escape"} << "" << "Sichern\nESC";
    // Only the full word "escape" is rewritten to ESC; the short form keeps its case.
    QTest::newRow("esc as written") << QStringList{"esc"} << "" << "Sichern\nesc";
    QTest::newRow("f5 shown upper case") << QStringList{"f5"} << "" << "Sichern\nF5";
    // Sorting accepts F123 as a function key, see sortKey_data(), while the tip leaves it as it
    // was written.
    QTest::newRow("F123 as written") << QStringList{"F123"} << "" << "Sichern\nF123";
}

void TestActionMenu::toolTips()
{
    QFETCH(QStringList, accelerators);
    QFETCH(QString, shortcut);
    QFETCH(QString, tip);

    QObject form;
    ActionMenu panel{QString(), QString()};
    Action *action = withAccelerators(QStringLiteral("save"), accelerators, &form);
    // The label has blanks around it, but the tips expect it without them.
    QPushButton *button = panel.createButton(QStringLiteral("save"), QStringLiteral(" Sichern "), shortcut, action, -1);
    QCOMPARE(button->toolTip(), tip);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
}

void TestActionMenu::lookupsAndRemoval()
{
    QObject form;
    ActionMenu panel{QString(), QString()};
    panel.setEnabled(true);
    panel.show();
    auto *find = new Action(QStringLiteral("F5"), QStringLiteral("Suchen"), &form);
    auto *print = new Action(QStringLiteral("print"), QStringLiteral("Drucken & Ende"), &form);
    // An action without text: its button is made but hidden, and the action is kept out of the
    // panel's own actions.
    auto *hidden = new Action(QStringLiteral("hidden"), QString(), &form);
    QPushButton *findButton = panel.createButton(find->name(), find->text(), QString(), find, -1);
    QPushButton *printButton = panel.createButton(print->name(), print->text(), QString(), print, -1);
    QPushButton *hiddenButton = panel.createButton(hidden->name(), QString(), QString(), hidden, -1);

    // A single & in a button's text would mark the next character as a mnemonic, so it is doubled
    // to be shown.
    QCOMPARE(printButton->text(), QStringLiteral("Drucken && Ende"));
    QVERIFY(hiddenButton->isHidden());
    QVERIFY(!panel.actions().contains(hidden));
    QVERIFY(panel.actions().contains(find));

    // Key names are found whichever way they are written.
    QCOMPARE(panel.getAction(QStringLiteral("3004")), find);
    QCOMPARE(panel.getAction(QStringLiteral("F5")), find);
    QCOMPARE(panel.buttonForAction(QStringLiteral("f5")), findButton);
    QCOMPARE(panel.getAction(QStringLiteral("none")), nullptr);

    QSignalSpy changed(&panel, &ActionMenu::buttonsChanged);
    // Set to null when the button is destroyed, which makes the deletion visible to the test.
    QPointer<QPushButton> gone = printButton;
    // Here the name is the button's text as the caller gave it, with one &, not the doubled form
    // on the button.
    panel.removeButton(QStringLiteral("Drucken & Ende"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(!panel.buttons().contains(printButton));
    // The button leaves the list at once, but its object may be deleted later in the event loop,
    // which this wait runs.
    QTRY_VERIFY(!gone);

    // An unknown name removes nothing and sends no signal.
    panel.removeButtonForAction(QStringLiteral("nothing"));
    QCOMPARE(changed.count(), 1);
    panel.removeButtonForAction(QStringLiteral("F5"));
    QCOMPARE(changed.count(), 2);
    // The hidden button is still in the list; hiding it does not remove it.
    QCOMPARE(panel.buttons().size(), 1);
    panel.removeButtons();
    QVERIFY(panel.buttons().isEmpty());
}

// Panel and button must be shown and enabled, since a disabled button ignores the click.
void TestActionMenu::clickTriggersTheAction()
{
    QObject form;
    ActionMenu panel{QString(), QString()};
    panel.setEnabled(true);
    panel.show();
    auto *accept = new Action(QStringLiteral("accept"), QStringLiteral("OK"), &form);
    QSignalSpy triggered(accept, &QAction::triggered);
    QPushButton *button = panel.createButton(accept->name(), accept->text(), QString(), accept, -1);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
}

void TestActionMenu::pictureLookups()
{
    // Built-in pictures are answered from what was found the first time, alike each time.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(MenuButtons::pictureExists(QStringLiteral(":pics/blank.png")));
        QVERIFY(!MenuButtons::pictureExists(QStringLiteral(":pics/svg/no-such-key.svg")));
    }
    // A file outside the program is asked every time: one made or removed meanwhile is seen.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("picture.png"));
    QVERIFY(!MenuButtons::pictureExists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(MenuButtons::pictureExists(path));
    QVERIFY(QFile::remove(path));
    QVERIFY(!MenuButtons::pictureExists(path));
}

void TestActionMenu::panelButtonsLeaveOutFocusRules()
{
    // A panel button never takes focus: its sheet is the option button's without the focus
    // rules, in the theme's colours also after a theme change.
    QObject form;
    ActionMenu panel{QString(), QString()};
    auto *accept = new Action(QStringLiteral("accept"), QStringLiteral("OK"), &form);
    QPushButton *button = panel.createButton(accept->name(), accept->text(), QString(), accept, -1);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // A function and not a value, because the sheet depends on the theme colours at the time of
    // the call.
    const auto expected = [] {
        return MenuButtons::withoutFocusRules(ButtonStyle::styleSheet(ButtonStyle::Ok, 120));
    };
    // Makes sure the full sheet has focus rules; without them the next check would pass with
    // nothing left out.
    QVERIFY(ButtonStyle::styleSheet(ButtonStyle::Ok, 120).contains(QLatin1String(":focus")));
    QVERIFY(!button->styleSheet().contains(QLatin1String(":focus")));
    QVERIFY(button->styleSheet().contains(QLatin1String("QPushButton:hover {")));
    QCOMPARE(button->styleSheet(), expected());

    // Only the colours switch, announced as a theme change: the application's style and
    // palette stay for the tests after this one.
    const QString before = button->styleSheet();
    const bool dark = ThemeColors::isDarkMode();
    ThemeColors::setDarkMode(!dark);
    // The panel's button takes its new sheet when this signal arrives.
    emit ThemeManager::instance()->themeChanged(dark ? ThemeManager::Light : ThemeManager::Dark);
    const QString switched = button->styleSheet();
    // Taken while the other colours are set; after the switch back it would give the old sheet.
    const QString wanted = expected();
    // Colours are put back before anything is compared: a failing check leaves the function at
    // once and would leave the other mode to later tests.
    ThemeColors::setDarkMode(dark);
    emit ThemeManager::instance()->themeChanged(dark ? ThemeManager::Dark : ThemeManager::Light);
    QCOMPARE(button->styleSheet(), before);
    QVERIFY(switched != before);
    QCOMPARE(switched, wanted);

    // The look is the full sheet's, pixel for pixel, at rest and under the mouse.
    QWidget window;
    window.resize(320, 100);
    QList<QPushButton *> shown; // the full sheet's, the panel's
    // Two buttons alike in text, icon, size and focus policy, so that the sheet is the only
    // difference between the pictures.
    for (const QString &sheet : {ButtonStyle::styleSheet(ButtonStyle::Ok, 120), expected()}) {
        auto *twin = new QPushButton(QStringLiteral("OK"), &window);
        twin->setStyleSheet(sheet);
        twin->setFocusPolicy(Qt::NoFocus);
        twin->setIcon(button->icon());
        twin->resize(twin->sizeHint());
        // Places them at x = 10 and x = 160.
        twin->move(10 + 150 * int(shown.size()), 10);
        shown.append(twin);
    }
    window.show();
    // Only an active window shows the mouse over a button.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Moves the mouse to an empty corner first, so that neither button is drawn as hovered in the
    // picture at rest.
    QTest::mouseMove(&window, QPoint(300, 90));
    QTRY_VERIFY(!shown.at(0)->underMouse() && !shown.at(1)->underMouse());
    const QImage rest = shown.at(0)->grab().toImage();
    QVERIFY(!rest.isNull());
    QCOMPARE(shown.at(1)->grab().toImage(), rest);
    QList<QImage> hovered;
    // The mouse can be over one button at a time, so each is pictured while it is under the mouse.
    for (QPushButton *twin : shown) {
        QTest::mouseMove(twin, QPoint(10, 10));
        QTRY_VERIFY(twin->underMouse());
        hovered.append(twin->grab().toImage());
    }
    // Without this check, two pictures that both missed the hover look would pass as equal below.
    QVERIFY2(hovered.at(0) != rest, "the mouse over the button changes its look");
    QCOMPARE(hovered.at(1), hovered.at(0));

    // An option button that takes focus keeps them.
    QPushButton focusable;
    // Goes through the function for option buttons directly, with no panel involved, and expects
    // the full sheet unchanged.
    MenuButtons::styleOptionButton(&focusable, ButtonStyle::Ok, QString(), QColor(), 120);
    QCOMPARE(focusable.styleSheet(), ButtonStyle::styleSheet(ButtonStyle::Ok, 120));
}

TESK_TEST_MAIN(TestActionMenu)
#include "tst_actionmenu.moc"
