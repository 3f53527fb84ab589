/*
 * Checks how actions and tool bars are built from names, images, accelerators and XML documents.
 * The unit rows create an Action directly and read back what it holds, while the file tests load a
 * document through fixture() or parse() and hand it to Actions or ToolBar. What the parsers leave
 * in actionList or itemActions is then compared in document order, since later checks address
 * entries by index. The ownership checks use QPointer, which turns null once the object it watches
 * is destroyed. fixture() depends on TESK_TEST_SOURCE_DIR naming the source tree.
 */
#include "TestMain.h"

#include "Action.h"
#include "Actions.h"
#include "ToolBar.h"

#include <QDomDocument>
#include <QFile>
#include <QPointer>

namespace {

// A file that cannot be opened gives a null document instead of an error, so a wrong
// TESK_TEST_SOURCE_DIR shows up later as an empty list of names. With the variable unset the path
// starts at "/tests/menus/fixtures/".
QDomDocument fixture(const QString &name)
{
    QFile file(qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/menus/fixtures/") + name);
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

// The result of setContent() is not looked at, so the XML written into a test has to be well
// formed for documentElement() to return anything.
QDomDocument parse(const QString &xml)
{
    QDomDocument document;
    document.setContent(xml);
    return document;
}

// Returns the first match in list order, or nullptr. Names are compared as the action holds them,
// so a key name must be asked for in its number form, such as "3011". The caller compares the
// whole name list first, which ends the test before a missing name could be dereferenced.
Action *named(const QList<Action *> &actions, const QString &name)
{
    for (Action *action : actions) {
        if (action->name() == name)
            return action;
    }
    return nullptr;
}

} // namespace

class TestActions : public QObject
{
    Q_OBJECT

private slots:
    void nameIsKeyNormalised_data();
    void nameIsKeyNormalised();
    void acceleratorSlots_data();
    void acceleratorSlots();
    void imagePath_data();
    void imagePath();
    void actionDefaultsFile();
    void toolBarStyle_data();
    void toolBarStyle();
    void toolBarFile();
};

// Names that denote a key are held as a decimal number in text form, whatever their letter case:
// "F5" and "f5" both become "3004". Other names keep their spelling, and "fx" shows that a leading
// f alone does not make a function key.
void TestActions::nameIsKeyNormalised_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("held");

    QTest::newRow("F5") << "F5" << "3004";
    QTest::newRow("f5") << "f5" << "3004";
    QTest::newRow("Escape") << "Escape" << "27";
    QTest::newRow("esc") << "esc" << "27";
    QTest::newRow("return") << "return" << "13";
    QTest::newRow("up") << "up" << "2000";
    QTest::newRow("accept stays") << "accept" << "accept";
    QTest::newRow("case kept") << "Suchen" << "Suchen";
    QTest::newRow("f without number") << "fx" << "fx";
}

void TestActions::nameIsKeyNormalised()
{
    QFETCH(QString, given);
    QFETCH(QString, held);
    Action action(given, QStringLiteral("text"));
    QCOMPARE(action.name(), held);
    QCOMPARE(action.objectName(), held);
    QCOMPARE(action.defaultView(), QStringLiteral("auto"));
    QVERIFY(action.isEnabled());
}

// The slot column counts from 1, as the setters do, while acceleratorActive counts from 0.
void TestActions::acceleratorSlots_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QKeySequence>>("shortcuts");

    QTest::newRow("slot 1, dash") << 1 << "Ctrl-S" << QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_S)};
    QTest::newRow("slot 3 only") << 3 << "F5" << QList<QKeySequence>{QKeySequence(Qt::Key_F5)};
    // Setting an empty name still switches the slot on, so the action ends up with one empty key
    // sequence and not with an empty list.
    QTest::newRow("empty name is an empty entry") << 1 << "" << QList<QKeySequence>{QKeySequence()};
}

void TestActions::acceleratorSlots()
{
    QFETCH(int, slot);
    QFETCH(QString, name);
    QFETCH(QList<QKeySequence>, shortcuts);

    Action action(QStringLiteral("a"), QStringLiteral("A"));
    switch (slot) {
    case 1: action.setAcceleratorName(name); break;
    case 2: action.setAcceleratorName2(name); break;
    case 3: action.setAcceleratorName3(name); break;
    default: action.setAcceleratorName4(name); break;
    }
    const QStringList names = {action.acceleratorName(), action.acceleratorName2(), action.acceleratorName3(),
                               action.acceleratorName4()};
    // Exactly one slot may change. For slot 3 that is index 2, which must be active and hold the
    // name, while indexes 0, 1 and 3 stay inactive with an empty name.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(action.acceleratorActive[i], i == slot - 1);
        QCOMPARE(names.at(i), i == slot - 1 ? name : QString());
    }
    QCOMPARE(action.shortcuts(), shortcuts);

    // The form switches a colliding slot off and rebuilds.
    action.acceleratorActive[slot - 1] = false;
    action.checkAccelerators();
    QVERIFY(action.shortcuts().isEmpty());
}

void TestActions::imagePath_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("path");

    // An image that already carries the prefix comes back with it once, not doubled. A bare file
    // name gets ":pics/" put in front, even when no such picture exists, and other resource or
    // absolute paths pass through unchanged.
    QTest::newRow("resource prefix dropped") << ":pics/drucken.png" << ":pics/drucken.png";
    QTest::newRow("plain png") << "drucken.png" << ":pics/drucken.png";
    QTest::newRow("svg without resource") << "no-such-picture.svg" << ":pics/no-such-picture.svg";
    QTest::newRow("other resource") << ":other/x.png" << ":other/x.png";
    QTest::newRow("absolute path") << "/tmp/x.png" << "/tmp/x.png";
}

void TestActions::imagePath()
{
    QFETCH(QString, image);
    QFETCH(QString, path);
    QCOMPARE(Action::imagePath(image), path);
    Action action(QStringLiteral("a"), QStringLiteral("A"));
    // image() returns the string exactly as it was set; the resolved path comes from the static
    // imagePath().
    action.setImage(image);
    QCOMPARE(action.image(), image);
}

void TestActions::actionDefaultsFile()
{
    // The form is the parent of the parsed actions, so it destroys them at the end of the test. It
    // is declared before the registry and therefore outlives it.
    QObject form;
    Actions registry(&form);
    registry.parseFile(fixture(QStringLiteral("orders.4ad")));
    // This is a copy of the list, so its size stays at nine as a baseline when the registry parses
    // more further down.
    const QList<Action *> actions = registry.actionList;

    QStringList names;
    for (Action *action : actions) {
        names << action->name();
        QCOMPARE(action->parent(), &form);
    }
    QCOMPARE(names, (QStringList{"accept", "print", "3011", "broken", "ende", "exit", "suche", "cancel", "suchen"}));

    Action *accept = named(actions, QStringLiteral("accept"));
    QCOMPARE(accept->text(), QStringLiteral("OK"));
    QCOMPARE(accept->acceleratorName(), QStringLiteral("Ctrl+S"));
    QVERIFY(accept->acceleratorActive[0]);
    QCOMPARE(accept->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_S)});
    QCOMPARE(accept->defaultView(), QStringLiteral("yes"));

    Action *print = named(actions, QStringLiteral("print"));
    // A slot can be in use without the ones before it: here the third alone is active and supplies
    // F7.
    QVERIFY(!print->acceleratorActive[0] && !print->acceleratorActive[1] && print->acceleratorActive[2]);
    QCOMPARE(print->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::Key_F7)});
    QCOMPARE(print->image(), QStringLiteral("/tmp/print.png"));
    QCOMPARE(print->defaultView(), QStringLiteral("auto"));

    QCOMPARE(named(actions, QStringLiteral("3011"))->text(), QStringLiteral("Speichern"));

    Action *broken = named(actions, QStringLiteral("broken"));
    // An entry without a usable accelerator is still kept as an action, but with its first slot
    // off, no name in it and no shortcut.
    QVERIFY(broken->shortcuts().isEmpty());
    QVERIFY(!broken->acceleratorActive[0]);
    QCOMPARE(broken->acceleratorName(), QString());

    QCOMPARE(named(actions, QStringLiteral("ende"))->text(), QStringLiteral("Ende"));
    QCOMPARE(named(actions, QStringLiteral("exit"))->image(), QStringLiteral("escape.svg"));
    QCOMPARE(named(actions, QStringLiteral("suche"))->text(), QStringLiteral("Suchen"));

    Action *cancel = named(actions, QStringLiteral("cancel"));
    QCOMPARE(cancel->acceleratorName2(), QStringLiteral("Escape"));
    QVERIFY(cancel->acceleratorActive[1]);
    Action *find = named(actions, QStringLiteral("suchen"));
    QCOMPARE(find->acceleratorName(), QStringLiteral("Ctrl+F"));
    QCOMPARE(find->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));

    // A later document keeps appending; empty parts of an icon text are kept.
    registry.parseElement(parse(QStringLiteral("<L><Icon text=\"a,,b\"/></L>")).documentElement());
    QCOMPARE(registry.actionList.size(), actions.size() + 3);
    QCOMPARE(registry.actionList.at(actions.size() + 1)->text(), QString());

    // The registry does not own its actions.
    QPointer<Action> kept = accept;
    { Actions other(&form); }
    QVERIFY(kept);
}

void TestActions::toolBarStyle_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("hidden");

    // Qt's own default is read from a fresh tool bar, so the rows that expect no change do not
    // depend on a fixed value.
    const int plain = int(QToolBar().toolButtonStyle());
    QTest::newRow("none") << "" << plain << false;
    QTest::newRow("beside") << "buttonTextPosition=\"beside\"" << int(Qt::ToolButtonTextBesideIcon) << false;
    // Hiding the icon overrides the text position and leaves text only. Adding buttonTextHidden in
    // the next row overrides both and leaves icon only.
    QTest::newRow("under, icon hidden") << "buttonTextPosition=\"under\" iconHidden=\"1\""
                                        << int(Qt::ToolButtonTextOnly) << false;
    QTest::newRow("button text hidden wins") << "buttonTextPosition=\"under\" iconHidden=\"1\" buttonTextHidden=\"1\""
                                             << int(Qt::ToolButtonIconOnly) << false;
    QTest::newRow("position is case-sensitive") << "buttonTextPosition=\"Under\"" << plain << false;
    // The attribute is read as a number: "2" hides the bar, while "yes" does not convert and
    // leaves it visible.
    QTest::newRow("hidden") << "hidden=\"2\"" << plain << true;
    QTest::newRow("hidden not a number") << "hidden=\"yes\"" << plain << false;
}

void TestActions::toolBarStyle()
{
    QFETCH(QString, attributes);
    QFETCH(int, style);
    QFETCH(bool, hidden);

    QWidget window;
    auto *bar = new ToolBar(&window);
    // The window is shown with the bar in it before parsing, so isHidden() below reports what the
    // document caused.
    window.show();
    bar->parseFile(parse(QStringLiteral("<ToolBar %1/>").arg(attributes)));
    QCOMPARE(int(bar->toolButtonStyle()), style);
    QCOMPARE(bar->isHidden(), hidden);

    // Another root name keeps the default style but its items are still read.
    ToolBar other;
    other.parseFile(parse(QStringLiteral("<Bar %1><ToolBarItem name=\"x\"/></Bar>").arg(attributes)));
    QCOMPARE(int(other.toolButtonStyle()), int(QToolBar().toolButtonStyle()));
    QCOMPARE(other.itemActions.size(), 1);
}

void TestActions::toolBarFile()
{
    // The bar has no parent, so the test deletes it itself at the end.
    auto *bar = new ToolBar;
    bar->parseFile(fixture(QStringLiteral("orders.4tb")));
    QCOMPARE(bar->objectName(), QStringLiteral("ToolBar"));
    QCOMPARE(bar->iconSize(), QSize(15, 15));
    QCOMPARE(int(bar->toolButtonStyle()), int(Qt::ToolButtonTextUnderIcon));

    QStringList names;
    for (QAction *item : bar->itemActions) {
        auto *action = qobject_cast<Action *>(item);
        QVERIFY(action);
        // Items come out of the file disabled; checkActions() below is what enables them.
        QVERIFY(!action->isEnabled());
        names << action->name();
    }
    QCOMPARE(names, (QStringList{"accept", "3004", "cancel"}));
    auto *accept = qobject_cast<Action *>(bar->itemActions.first());
    QCOMPARE(accept->toolTip(), QStringLiteral("Speichern und schliessen"));
    QCOMPARE(accept->image(), QStringLiteral("ok.svg"));

    // File order with the separator in its place.
    const QList<QAction *> shown = bar->actions();
    // The four entries are three items and one separator. With the separator at index 1, item 1
    // moves to index 2 of actions().
    QCOMPARE(shown.size(), 4);
    QVERIFY(shown.at(1)->isSeparator());
    QCOMPARE(shown.at(2), bar->itemActions.at(1));

    // Item 1 is held under the name "3004", yet the entry "Suchen" enables it, while accept stays
    // off. The second call passes an empty list with true: accept and cancel come on and item 1
    // goes off again, so a call does not add to the result of the one before.
    bar->checkActions({QStringLiteral("Suchen")}, false);
    QCOMPARE(bar->itemActions.at(1)->isEnabled(), true);
    QCOMPARE(bar->itemActions.at(0)->isEnabled(), false);
    bar->checkActions({}, true);
    QCOMPARE(bar->itemActions.at(0)->isEnabled(), true);
    QCOMPARE(bar->itemActions.at(1)->isEnabled(), false);
    QCOMPARE(bar->itemActions.at(2)->isEnabled(), true);

    // The items go with the tool bar.
    QPointer<QAction> item = bar->itemActions.first();
    delete bar;
    QVERIFY(!item);
}

// The test class has Q_OBJECT inside a .cpp file, so its generated moc code is included below,
// after the class is complete.
TESK_TEST_MAIN(TestActions)
#include "tst_actions.moc"
