/*
 * Pins two lookups that depend on exact spelling: which button of a RingMenu counts as the cancel
 * button, and which module name belongs to a colour. The button rows build a real menu and compare
 * the caption of the button found; the colour test reads the static table after a WindowNavigator
 * has been constructed.
 */
#include "TestMain.h"

#include "FormLifecycleManager.h"
#include "RingMenu.h"
#include "WindowNavigator.h"

#include <QPushButton>

class TestWindowTables : public QObject
{
    Q_OBJECT

private slots:
    void cancelButton_data();
    void cancelButton();
    void moduleNames();
};

void TestWindowTables::cancelButton_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("found");

    // The menu puts '&' before the caption, so "Abbrechen" comes back as "&Abbrechen".
    QTest::newRow("Abbrechen") << QStringList{"Drucken", "Abbrechen"} << "&Abbrechen";
    QTest::newRow("the first in menu order wins") << QStringList{"Nein", "Ende"} << "&Nein";
    QTest::newRow("letter case counts") << QStringList{"Drucken", "ende"} << "";
    // The '&' inside the word breaks the match; an empty expected text stands for no button found.
    QTest::newRow("without the mnemonic marker") << QStringList{"Drucken", "Ab&bruch"} << "";
    QTest::newRow("Exit") << QStringList{"Exit"} << "&Exit";
}

void TestWindowTables::cancelButton()
{
    QFETCH(QStringList, options);
    QFETCH(QString, found);

    RingMenu menu(QStringLiteral("Menu"), nullptr, QString());
    int id = 1;
    // Ids rise from 1 in list order, which gives the menu order that the "Nein" row relies on.
    for (const QString &option : options)
        menu.createButton(id++, option, QString());
    QAbstractButton *button = FormLifecycleManager::findCancelButton(&menu);
    QCOMPARE(button ? button->text() : QString(), found);
    QCOMPARE(FormLifecycleManager::findCancelButton(nullptr), nullptr);
}

void TestWindowTables::moduleNames()
{
    WindowNavigator first;
    // A copy, so the comparison at the end would notice a change made by the second navigator.
    const QHash<QString, QString> table = WindowNavigator::s_moduleNames;
    // 14 entries kept as written; the lookup is in lower case, so the two in capitals never match.
    QCOMPARE(table.size(), 14);
    QCOMPARE(table.value(QStringLiteral("#FFB000")), QStringLiteral("Verkauf"));
    QCOMPARE(table.value(QStringLiteral("#004D91")), QStringLiteral("DMS"));
    QVERIFY(!table.contains(QStringLiteral("#004d91")));
    QCOMPARE(table.value(QStringLiteral("#a9687c")), QStringLiteral("Systemverwaltung"));
    // A second navigator neither refills nor duplicates the table.
    WindowNavigator second;
    QCOMPARE(WindowNavigator::s_moduleNames, table);
}

TESK_TEST_MAIN(TestWindowTables)
#include "tst_windowtables.moc"
