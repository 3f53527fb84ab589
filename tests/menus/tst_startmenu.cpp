/*
 * Builds start menus from the main.4sm fixture with XML2Menu and checks the two views, a
 * QTreeWidget and a QMenuBar, the commands they send and the expansion state kept in the ini. A
 * test creates an XML2Menu for a view, hands the document to readXML, takes the widget from
 * getMenu and deletes it itself. The tests share their settings through the ini, so init resets
 * the two keys they change before each one. Remembering the expansion also needs setForm, because
 * the company of the form's handler is part of the settings key.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "Settings.h"
#include "UniversalSearch.h"
#include "XML2Menu.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

namespace {

// The path depends on TESK_TEST_SOURCE_DIR being set. A file that cannot be opened gives an empty
// document, not an error here, so the failure first shows in a test's comparison.
QDomDocument startMenu()
{
    QFile file(qEnvironmentVariable("TESK_TEST_SOURCE_DIR") + QStringLiteral("/tests/menus/fixtures/main.4sm"));
    QDomDocument document;
    if (file.open(QIODevice::ReadOnly))
        document.setContent(&file);
    return document;
}

// Looks at direct children only and returns the first match, or null. Deeper levels are reached by
// nesting calls, as with Berichte, then Jahr, then Quartal.
QTreeWidgetItem *child(QTreeWidgetItem *item, const QString &text)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// As a user does it: the item views only take a double click on the item they saw pressed.
void doubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // The rectangle is valid only for an item that is laid out and whose parents are expanded, so
    // callers show and expand the tree first.
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

QStringList childTexts(QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// A form whose program runs for a company, as the expansion memory needs one.
struct MenuForm
{
    // The form keeps a pointer to this handler. As a member it outlives the form, which the
    // destructor body deletes first.
    ScreenHandler handler;
    FglForm *form = nullptr;

    explicit MenuForm(const QString &company)
    {
        // An empty company gives a form for which nothing may be remembered.
        ScreenHandlerTestAccess(handler).setFirma(company);
        form = new FglForm(QStringLiteral("w_main"), 0, 0);
        form->setScreenHandler(&handler);
    }
    ~MenuForm() { delete form; }
};

} // namespace

class TestStartMenu : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void treeView();
    void doubleClickSendsTheProgram();
    void menuBarView();
    void expansionIsRemembered();
    void rememberingSwitchedOff();
    void unknownViewBuildsNothing();
};

// Without this reset a test would inherit the view "menu" or "left", or the switched-off memory,
// from the one before. For rememberMainMenu "1" means on and "2" off.
void TestStartMenu::init()
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), QString());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("rememberMainMenu"), QStringLiteral("1"));
}

// The order is checked as well as the texts, and an ampersand in a title must reach the tree
// unchanged. A return of 1 from readXML means the menu was built.
void TestStartMenu::treeView()
{
    XML2Menu menu(QStringLiteral("tree"), QStringLiteral("f_main"));
    QCOMPARE(menu.readXML(startMenu()), 1);
    auto *tree = qobject_cast<QTreeWidget *>(menu.getMenu());
    QVERIFY(tree);
    QStringList top;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        top << tree->topLevelItem(i)->text(0);
    // A program outside every group stands at the top.
    QCOMPARE(top, (QStringList{"Verkauf", "Einkauf", "Abmelden"}));
    QTreeWidgetItem *sales = tree->topLevelItem(0);
    // A program after a subgroup stays in its group, after the subgroup.
    QCOMPARE(childTexts(sales), (QStringList{"Aufträge", "Berichte", "Kunden & Adressen"}));
    QCOMPARE(child(sales, QStringLiteral("Aufträge"))->toolTip(0), QStringLiteral("Aufträge"));
    delete tree;
}

void TestStartMenu::doubleClickSendsTheProgram()
{
    XML2Menu menu(QStringLiteral("tree"), QStringLiteral("f_main"));
    menu.readXML(startMenu());
    auto *tree = qobject_cast<QTreeWidget *>(menu.getMenu());
    tree->show();
    tree->expandAll();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    // Exposure alone does not prove that the expanded rows have been laid out. An entry of the
    // second group is polled, since the clicks below need valid rectangles.
    QTRY_VERIFY(tree->visualItemRect(tree->topLevelItem(1)->child(1)).isValid());
    QSignalSpy sent(&menu, &XML2Menu::sendMenuCommand);

    QTreeWidgetItem *orders = child(tree->topLevelItem(0), QStringLiteral("Aufträge"));
    tree->setCurrentItem(orders);
    doubleClick(tree, orders);
    // The helper sends a single click before the double click, so a count of 1 also shows that the
    // single click starts nothing.
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("vk_auftrag"));

    // A group only opens or closes.
    QTreeWidgetItem *reports = child(tree->topLevelItem(0), QStringLiteral("Berichte"));
    tree->setCurrentItem(reports);
    doubleClick(tree, reports);
    QCOMPARE(sent.count(), 1);

    // Two entries with the same program both start it.
    QTreeWidgetItem *old = child(tree->topLevelItem(1), QStringLiteral("Bestellungen (alt)"));
    tree->setCurrentItem(old);
    doubleClick(tree, old);
    QCOMPARE(sent.count(), 2);
    QCOMPARE(sent.last().first().toString(), QStringLiteral("ek_best"));
    delete tree;
}

// Titles and entries each get a leading ampersand, which Qt reads as the mnemonic mark. One
// already in the title is not doubled: "Kunden & Adressen" becomes "&Kunden & Adressen".
void TestStartMenu::menuBarView()
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), QStringLiteral("menu"));
    XML2Menu menu(QStringLiteral("menu"), QStringLiteral("f_main"));
    QCOMPARE(menu.readXML(startMenu()), 1);
    auto *bar = qobject_cast<QMenuBar *>(menu.getMenu());
    QVERIFY(bar);
    QStringList titles;
    for (QAction *action : bar->actions())
        titles << action->text();
    QCOMPARE(titles, (QStringList{"&Verkauf", "&Einkauf", "&Abmelden"}));

    QSignalSpy sent(&menu, &XML2Menu::sendMenuCommand);
    QMenu *sales = bar->actions().first()->menu();
    QStringList entries;
    for (QAction *action : sales->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{"&Aufträge", "&Berichte", "&Kunden & Adressen"}));
    sales->actions().first()->trigger();
    QCOMPARE(sent.count(), 1);
    QCOMPARE(sent.first().first().toString(), QStringLiteral("vk_auftrag"));
    delete bar;
}

void TestStartMenu::expansionIsRemembered()
{
    MenuForm f(QStringLiteral("Brisel AG"));
    {
        XML2Menu menu(QStringLiteral("tree"), QStringLiteral("f_main"));
        menu.setForm(f.form);
        // The blank in the company becomes an underscore, then two hyphens and the form name
        // follow.
        QCOMPARE(menu.currentSettingsKey(), QStringLiteral("Brisel_AG--f_main"));
        menu.readXML(startMenu());
        auto *tree = qobject_cast<QTreeWidget *>(menu.getMenu());
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree));
        QTreeWidgetItem *sales = tree->topLevelItem(0);
        sales->setExpanded(true);
        child(sales, QStringLiteral("Berichte"))->setExpanded(true);
        QTreeWidgetItem *year = child(child(sales, QStringLiteral("Berichte")), QStringLiteral("Jahr"));
        year->setExpanded(true);
        child(year, QStringLiteral("Quartal"))->setExpanded(true);

        // Nothing is saved explicitly: expanding an item has to write the ini by itself. Keys are
        // the titles from the top joined by slashes, and Einkauf, never opened here, must be
        // stored as "0".
        const QHash<QString, QString> stored = TESK::readSettingsGroupFromIni(menu.currentSettingsKey());
        QCOMPARE(stored.value(QStringLiteral("Verkauf/setAutoExpanded")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("Verkauf/Berichte/setAutoExpanded")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("Verkauf/Berichte/Jahr/setAutoExpanded")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("Einkauf/setAutoExpanded")), QStringLiteral("0"));
        // The fourth level is neither written nor restored.
        QVERIFY(!stored.contains(QStringLiteral("Verkauf/Berichte/Jahr/Quartal/setAutoExpanded")));
        delete tree;
    }
    // A second menu on the same form gets the same key, so it reads what the first one wrote. The
    // state comes back through applyExpandedFromSettings, which needs the tree built by readXML.
    XML2Menu again(QStringLiteral("tree"), QStringLiteral("f_main"));
    again.setForm(f.form);
    again.readXML(startMenu());
    auto *tree = qobject_cast<QTreeWidget *>(again.getMenu());
    again.applyExpandedFromSettings();
    QTreeWidgetItem *sales = tree->topLevelItem(0);
    QVERIFY(sales->isExpanded());
    QVERIFY(child(sales, QStringLiteral("Berichte"))->isExpanded());
    QVERIFY(!tree->topLevelItem(1)->isExpanded());
    QTreeWidgetItem *year = child(child(sales, QStringLiteral("Berichte")), QStringLiteral("Jahr"));
    QVERIFY(year->isExpanded());
    QVERIFY(!child(year, QStringLiteral("Quartal"))->isExpanded());
    delete tree;
}

void TestStartMenu::rememberingSwitchedOff()
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("rememberMainMenu"), QStringLiteral("2"));
    // A company of its own keeps the group apart from the one expansionIsRemembered fills, so an
    // empty group proves that nothing was written.
    MenuForm f(QStringLiteral("Nord"));
    XML2Menu menu(QStringLiteral("tree"), QStringLiteral("f_main"));
    menu.setForm(f.form);
    menu.readXML(startMenu());
    auto *tree = qobject_cast<QTreeWidget *>(menu.getMenu());
    tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(tree));
    tree->topLevelItem(0)->setExpanded(true);
    QVERIFY(TESK::readSettingsGroupFromIni(menu.currentSettingsKey()).isEmpty());
    delete tree;

    // Without a company nothing is kept either.
    MenuForm nobody{QString()};
    XML2Menu other(QStringLiteral("tree"), QStringLiteral("f_main"));
    other.setForm(nobody.form);
    QCOMPARE(other.currentSettingsKey(), QString());
}

void TestStartMenu::unknownViewBuildsNothing()
{
    // With a view that is neither "tree" nor "menu", readXML reports -1 and getMenu gives null, so
    // there is no widget to delete.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("startMenuPosition"), QStringLiteral("left"));
    XML2Menu menu(QStringLiteral("left"), QStringLiteral("f_main"));
    QCOMPARE(menu.readXML(startMenu()), -1);
    QCOMPARE(menu.getMenu(), nullptr);
}

TESK_TEST_MAIN(TestStartMenu)
#include "tst_startmenu.moc"
