// The world clock tile and its city dialog, on a clock the test sets.
#include "TestMain.h"

#include "DashboardClock.h"
#include "DashboardItem.h"
#include "Screenshot.h"
#include "WorldClockConfigDialog.h"
#include "WorldClockWidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_worldclock {

namespace {

// The one clock value behind both widgets under test. init() installs only the reader of it, not
// its value, so a test that moves it sets it back to 12:00 UTC at its end.
QDateTime fixedNow = QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);

// Code and time label of each shown city, in layout order.
QList<QPair<QString, QString>> shown(WorldClockWidget &clock)
{
    // Walks the grid in pairs of columns, a code label in each even column and its time label
    // right after it, row by row, so the list has the order seen on the tile.
    QList<QPair<QString, QString>> cities;
    auto *grid = qobject_cast<QGridLayout *>(clock.layout());
    for (int r = 0; r < grid->rowCount(); ++r) {
        // The bound c + 1 keeps the time column of a pair inside the grid.
        for (int c = 0; c + 1 < grid->columnCount(); c += 2) {
            QLayoutItem *code = grid->itemAtPosition(r, c);
            QLayoutItem *time = grid->itemAtPosition(r, c + 1);
            // A last row with fewer than three cities leaves positions without an item, which
            // itemAtPosition() reports as null.
            if (code && time)
                cities << qMakePair(qobject_cast<QLabel *>(code->widget())->text(),
                                    qobject_cast<QLabel *>(time->widget())->text());
        }
    }
    return cities;
}

} // namespace

// Qt Test runs the private slots in the order declared here, with init() before and cleanup()
// after each test and each data row.
class tst_WorldClock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void defaultCities_data();
    void defaultCities();
    void lookupIsExact();
    void rowsOfThreeWithoutGaps();
    void timesFollowVisibility();
    void pressAsksForConfiguration();
    void tileHostsTheClock();
    void dialogKeepsTableOrder();
    void okNeedsACity();
    void deleteRemovesEvenWithoutCities();
    void dialogTimesTick();
};

void tst_WorldClock::init()
{
    // The lambda reads fixedNow at every call, so a test moves the time by assigning the variable,
    // with no new source.
    DashboardClock::setSource([] { return fixedNow; });
}

void tst_WorldClock::cleanup()
{
    // Takes the lambda out again, so nothing run after this test gets fixedNow as its time.
    DashboardClock::setSource({});
}

void tst_WorldClock::defaultCities_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QStringList>("cities");
    const QStringList firstSix{"NYC", "LON", "SHA", "TYO", "DXB", "HKG"};
    // Berlin carries the country code D but is not among these six, so nothing drops out of the
    // list.
    QTest::newRow("D") << "D" << firstSix;
    QTest::newRow("de with blanks") << " de " << firstSix;
    // A home city that drops out is replaced by the next one: without LON the list would have
    // five, so SIN takes the sixth place.
    QTest::newRow("GB leaves out London") << "GB" << QStringList{"NYC", "SHA", "TYO", "DXB", "HKG", "SIN"};
    // London belongs to GB; UK matches no city's code and so leaves LON in.
    QTest::newRow("UK is not normalised") << "UK" << firstSix;
    QTest::newRow("US leaves out New York") << "US" << QStringList{"LON", "SHA", "TYO", "DXB", "HKG", "SIN"};
    QTest::newRow("empty") << "" << firstSix;
}

void tst_WorldClock::defaultCities()
{
    QFETCH(QString, country);
    QFETCH(QStringList, cities);
    QCOMPARE(WorldClockWidget::defaultCities(country), cities);
}

void tst_WorldClock::lookupIsExact()
{
    QCOMPARE(WorldClockWidget::cityByCode("BER").name, QStringLiteral("Berlin"));
    QCOMPARE(WorldClockWidget::cityByCode("BER").countryCode, QStringLiteral("D"));
    // The lookup is case sensitive, and a city with an empty code is its answer for not found.
    QVERIFY(WorldClockWidget::cityByCode("ber").code.isEmpty());
    QCOMPARE(WorldClockWidget::availableCities().size(), 11);
    // Kolkata is five and a half hours ahead of UTC, so 12:00 becomes 17:30; an unknown zone gives
    // dashes rather than a wrong time.
    QCOMPARE(WorldClockWidget::formatTime(QTimeZone("Asia/Kolkata")), QStringLiteral("17:30"));
    QCOMPARE(WorldClockWidget::formatTime(QTimeZone("Nowhere/City")), QStringLiteral("--:--"));
}

void tst_WorldClock::rowsOfThreeWithoutGaps()
{
    WorldClockWidget clock;
    // An empty selection must also clear the grid, not leave labels of an earlier one.
    clock.setSelectedCities({});
    QVERIFY(shown(clock).isEmpty());
    // XXX is no known code. It stays in the selection as given but gets no labels, so four cities
    // are laid out.
    clock.setSelectedCities({"NYC", "XXX", "TYO", "SYD", "BER"});
    QCOMPARE(clock.selectedCities(), (QStringList{"NYC", "XXX", "TYO", "SYD", "BER"}));
    // Winter: New York UTC-5, Tokyo +9, Sydney +11, Berlin +1.
    const QList<QPair<QString, QString>> expected{{"NYC", "07:00"}, {"TYO", "21:00"}, {"SYD", "23:00"}, {"BER", "13:00"}};
    QCOMPARE(shown(clock), expected);
    auto *grid = qobject_cast<QGridLayout *>(clock.layout());
    // Three cities fill the first row and BER opens the second. Had XXX kept a place, SYD would
    // open the second row and BER would stand at column 2, which is checked to be empty.
    QVERIFY(grid->itemAtPosition(1, 0));
    QVERIFY(!grid->itemAtPosition(1, 2));
}

void tst_WorldClock::timesFollowVisibility()
{
    WorldClockWidget clock;
    clock.setSelectedCities({"LON"});
    // Setting the cities does not start the timer; only showing the tile does.
    QVERIFY(!clock.updateTimer()->isActive());
    // The time moves while the tile is hidden. As the first tick is a minute away, 12:03 right
    // after show() proves that showing refreshes the labels itself.
    fixedNow = fixedNow.addSecs(3 * 60);
    clock.show();
    QCOMPARE(shown(clock).value(0).second, QStringLiteral("12:03"));
    QVERIFY(clock.updateTimer()->isActive());
    QCOMPARE(clock.updateTimer()->interval(), 60000);
    fixedNow = fixedNow.addSecs(60);
    // The clock already stands at 12:04; the shorter interval brings the next tick within
    // milliseconds instead of a minute.
    clock.updateTimer()->setInterval(10);
    QTRY_COMPARE(shown(clock).value(0).second, QStringLiteral("12:04"));
    clock.hide();
    QVERIFY(!clock.updateTimer()->isActive());
    fixedNow = QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
}

void tst_WorldClock::pressAsksForConfiguration()
{
    WorldClockWidget clock;
    clock.resize(200, 60);
    QSignalSpy asked(&clock, &WorldClockWidget::configureRequested);
    // The other button must leave the signal alone; the count then goes from 0 to 1 with the left
    // click only.
    QTest::mouseClick(&clock, Qt::RightButton);
    QCOMPARE(asked.count(), 0);
    QTest::mouseClick(&clock, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
}

void tst_WorldClock::tileHostsTheClock()
{
    DashboardItem tile("WORLDCLOCK", "i", "Weltzeit", "");
    // The cities come before the mode here, so the tile has to keep them and pass them to the
    // clock once it is there.
    tile.setWorldClockCities({"SIN"});
    tile.setWorldClockMode(true);
    auto *clock = tile.findChild<WorldClockWidget *>(QStringLiteral("worldClockWidget"));
    QVERIFY(clock);
    QCOMPARE(clock->selectedCities(), QStringList{"SIN"});
    // Now the clock exists already, and a change must reach that same widget.
    tile.setWorldClockCities({"DXB", "LON"});
    QCOMPARE(clock->selectedCities(), (QStringList{"DXB", "LON"}));
    tile.resize(240, 80);
    tile.show();
    QSignalSpy asked(&tile, &DashboardItem::worldClockConfigRequested);
    // The click goes to the inner clock, yet the signal is expected from the tile, which passes
    // the request on.
    QTest::mouseClick(clock, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
}

void tst_WorldClock::dialogKeepsTableOrder()
{
    // QQQ is unknown and has no check box, so it is lost; the rest comes back in table order, NYC
    // before SYD, whatever order was given.
    WorldClockConfigDialog dialog({"SYD", "QQQ", "NYC"});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Weltzeit - Städte auswählen"));
    QCOMPARE(dialog.checkBoxes().size(), 11);
    QCOMPARE(dialog.checkBoxes().at(0)->text(), QStringLiteral("New York (USA)"));
    QCOMPARE(dialog.selectedCities(), (QStringList{"NYC", "SYD"}));
    QVERIFY(dialog.okButton()->isEnabled());
    saveScreenshot(&dialog, QStringLiteral("world-clock-city-dialog"));
}

void tst_WorldClock::okNeedsACity()
{
    auto *dialog = new WorldClockConfigDialog({});
    // Turns null should the dialog delete itself on closing, so the delete at the end can't hit it
    // twice; deleting null does nothing.
    QPointer<WorldClockConfigDialog> guard(dialog);
    QVERIFY(!dialog->okButton()->isEnabled());
    QVERIFY(dialog->removeButton()->isEnabled());
    QVERIFY(dialog->cancelButton()->isEnabled());
    dialog->show();
    // Qt delivers key shortcuts to the active window only, so the keys wait for that.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QSignalSpy finished(dialog, &QDialog::finished);
    // With no city ticked F12 must not get past the disabled OK button.
    QTest::keyClick(dialog, Qt::Key_F12);
    QCOMPARE(finished.count(), 0);
    dialog->checkBoxes().at(3)->click();
    QVERIFY(dialog->okButton()->isEnabled());
    // Unticking the only city disables the button again, so its state follows each change and not
    // just the first.
    dialog->checkBoxes().at(3)->click();
    QVERIFY(!dialog->okButton()->isEnabled());
    // Index 10 is the last of the eleven table entries, BER. F12 now closes the dialog with 1, the
    // value of QDialog::Accepted.
    dialog->checkBoxes().at(10)->click();
    QTest::keyClick(dialog, Qt::Key_F12);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 1);
    QCOMPARE(dialog->selectedCities(), QStringList{"BER"});
    delete guard.data();
}

void tst_WorldClock::deleteRemovesEvenWithoutCities()
{
    auto *dialog = new WorldClockConfigDialog({});
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QSignalSpy finished(dialog, &QDialog::finished);
    // Unlike OK, removing needs no city; its own result value tells the caller apart from accept
    // and cancel.
    QTest::keyClick(dialog, Qt::Key_Delete);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(WorldClockConfigDialog::RemoveResult));
    delete dialog;

    dialog = new WorldClockConfigDialog({"LON"});
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QSignalSpy cancelled(dialog, &QDialog::finished);
    // Escape ends with 0, QDialog::Rejected, even though a city is ticked.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_COMPARE(cancelled.count(), 1);
    QCOMPARE(cancelled.at(0).at(0).toInt(), 0);
    delete dialog;
}

void tst_WorldClock::dialogTimesTick()
{
    WorldClockConfigDialog dialog({});
    QCOMPARE(dialog.timeLabels().at(1)->text(), QStringLiteral("12:00")); // London
    QCOMPARE(dialog.timer()->interval(), 1000);
    // The dialog is never shown here: its timer runs from construction on, unlike the tile's.
    QVERIFY(dialog.timer()->isActive());
    // 61 seconds make it 12:01:01, so the minute has surely changed; Mumbai, at UTC+5:30, then
    // reads 17:31.
    fixedNow = fixedNow.addSecs(61);
    dialog.timer()->setInterval(10);
    QTRY_COMPARE(dialog.timeLabels().at(1)->text(), QStringLiteral("12:01"));
    QCOMPARE(dialog.timeLabels().at(9)->text(), QStringLiteral("17:31")); // Mumbai
    fixedNow = QDateTime(QDate(2024, 1, 15), QTime(12, 0), Qt::UTC);
}

TESK_TEST_MAIN(tst_WorldClock)
} // namespace tst_worldclock

#include "tst_worldclock.moc"
