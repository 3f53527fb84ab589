// What a dashboard remembers: tile order groups, where an arriving tile goes, the one-time move
// of the old settings.ini groups, subscriptions and world clock cities.
#include "TestMain.h"

#include "DashboardSettings.h"
#include "ScopedHome.h"
#include "Settings.h"

#include <QDir>
#include <QSettings>

#include <memory>

// The tests write real ini files, and the migration leaves a marker behind. Each test function and
// each data row therefore begins with a new home made in init().
class tst_DashboardSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tileOrderOfTheMainDashboard();
    void insertIndex_data();
    void insertIndex();
    void migration_data();
    void migration();
    void secondMigrationCopiesNothing();
    void subscriptions();
    void worldClockCities();

private:
    std::unique_ptr<ScopedHome> m_home;
};

void tst_DashboardSettings::init()
{
    m_home = std::make_unique<ScopedHome>();
    // The tests open ini files in this directory directly, so it has to exist in the new, empty
    // home first.
    QVERIFY(QDir().mkpath(TESK::getPathToSettingsIni()));
}

void tst_DashboardSettings::cleanup()
{
    m_home.reset();
}

void tst_DashboardSettings::tileOrderOfTheMainDashboard()
{
    // An empty form name stands for MASTER, followed by the company and the database:
    // TileOrder_MASTER_1_MAIN.
    QCOMPARE(DashboardSettings::tileOrderGroup(QString(), "1", "MAIN"), QStringLiteral("TileOrder_MASTER_1_MAIN"));
    DashboardSettings::setTileOrder(QString(), "1", "MAIN", {"B", "A", "C"});
    // Stored under the empty name and read under MASTER, which shows that both lead to the same
    // group.
    QCOMPARE(DashboardSettings::tileOrder("MASTER", "1", "MAIN"), (QStringList{"B", "A", "C"}));
    // The order is kept as one string with a blank between the names.
    QCOMPARE(TESK::readSettingsFromIni("TileOrder_MASTER_1_MAIN", "order"), QStringLiteral("B A C"));
    // Another form with the same company and database has a group of its own and gets an empty
    // list.
    QVERIFY(DashboardSettings::tileOrder("KUNDE", "1", "MAIN").isEmpty());
}

// order is the stored sequence, shown the tiles already on the dashboard, and index the place
// where the arriving tile belongs.
void tst_DashboardSettings::insertIndex_data()
{
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");

    const QStringList order{"B", "A"};
    // B comes before A in the order, so A goes behind it. X is not in the order and must stay
    // after A, which gives 1.
    QTest::newRow("known tile goes before an unknown one") << order << QStringList{"B", "X"} << "A" << 1;
    // C has no place in the order and goes to the end, at the number of shown tiles, 2.
    QTest::newRow("unknown tile is appended") << order << QStringList{"B", "X"} << "C" << 2;
    // A is already shown but comes after B in the order, so B is put in front of it at 0.
    QTest::newRow("first in the order goes first") << order << QStringList{"A"} << "B" << 0;
    QTest::newRow("nothing shown yet") << order << QStringList{} << "A" << 0;
    QTest::newRow("no stored order") << QStringList{} << QStringList{"A", "B"} << "C" << 2;
}

void tst_DashboardSettings::insertIndex()
{
    QFETCH(QStringList, order);
    QFETCH(QStringList, shown);
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(DashboardSettings::tileInsertIndex(order, shown, name), index);
}

// An empty section stands for a group that the migration must leave out.
void tst_DashboardSettings::migration_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("section");

    // The digits after Dashboard are the company and the rest is the database, joined by an
    // underscore: Dashboard12ABC becomes 12_ABC.
    QTest::newRow("company digits and database") << "Dashboard12ABC" << "12_ABC";
    // The underscore remains even when one of the two parts is empty, as here and in the next row.
    QTest::newRow("no company digits") << "DashboardABC" << "_ABC";
    QTest::newRow("no database") << "Dashboard12" << "12_";
    QTest::newRow("bare Dashboard does not match") << "Dashboard" << "";
}

void tst_DashboardSettings::migration()
{
    QFETCH(QString, group);
    QFETCH(QString, section);
    {
        // The inner block destroys this QSettings and so writes the file before the migration
        // reads it.
        QSettings old(DashboardSettings::mainSettingsFilePath(), QSettings::IniFormat);
        old.setValue(group + "/KPI_A", 1);
        old.setValue(group + "/sub/KPI_B", 1);
        old.setValue("Other/KPI_C", 1);
    }
    // The result tells whether something was copied, so it is false for the bare Dashboard group.
    QCOMPARE(DashboardSettings::migrateFromSettingsIni(), !section.isEmpty());
    // The marker is also set when there was nothing to copy.
    QVERIFY(DashboardSettings::isMigrationComplete());
    const QSettings migrated(DashboardSettings::settingsFilePath(), QSettings::IniFormat);
    if (!section.isEmpty()) {
        QCOMPARE(migrated.value(section + "/KPI_A").toInt(), 1);
        // Keys in a subgroup move along with their path below the group.
        QCOMPARE(migrated.value(section + "/sub/KPI_B").toInt(), 1);
    }
    QVERIFY(!migrated.contains("Other/KPI_C"));
    QCOMPARE(migrated.value("Meta/version").toString(), QStringLiteral("1"));
    // The old groups stay where they were.
    const QSettings old(DashboardSettings::mainSettingsFilePath(), QSettings::IniFormat);
    QVERIFY(old.contains(group + "/KPI_A"));
}

void tst_DashboardSettings::secondMigrationCopiesNothing()
{
    QVERIFY(!DashboardSettings::migrateFromSettingsIni()); // nothing to copy, marker set
    {
        QSettings old(DashboardSettings::mainSettingsFilePath(), QSettings::IniFormat);
        // Without the marker this group would qualify and arrive as 7_DB/LATE.
        old.setValue("Dashboard7DB/LATE", 1);
    }
    QVERIFY(!DashboardSettings::migrateFromSettingsIni());
    const QSettings migrated(DashboardSettings::settingsFilePath(), QSettings::IniFormat);
    QVERIFY(!migrated.contains("7_DB/LATE"));
}

void tst_DashboardSettings::subscriptions()
{
    DashboardSettings::setSubscription("1", "MAIN", "SALES", true);
    DashboardSettings::setSubscription("1", "MAIN", "STOCK", true);
    // Switching STOCK off again must take it out of the list as well as out of isSubscribed().
    DashboardSettings::setSubscription("1", "MAIN", "STOCK", false);
    {
        // Values written past the class: 0, a word and an empty string. None of them counts as a
        // subscription, so the list below holds SALES alone.
        QSettings file(DashboardSettings::settingsFilePath(), QSettings::IniFormat);
        file.setValue("1_MAIN/ZERO", 0);
        file.setValue("1_MAIN/WORD", "yes");
        file.setValue("1_MAIN/EMPTY", "");
    }
    QVERIFY(DashboardSettings::isSubscribed("1", "MAIN", "SALES"));
    QVERIFY(!DashboardSettings::isSubscribed("1", "MAIN", "STOCK"));
    QCOMPARE(DashboardSettings::getSubscriptions("1", "MAIN"), QStringList{"SALES"});
    QCOMPARE(DashboardSettings::getSubscriptionsString("1", "MAIN"), QStringLiteral("SALES"));
    const QSettings file(DashboardSettings::settingsFilePath(), QSettings::IniFormat);
    QVERIFY(file.contains("Meta/lastModified"));
}

void tst_DashboardSettings::worldClockCities()
{
    // Here the database comes first and the company second, the reverse of the subscription calls.
    QVERIFY(!DashboardSettings::hasWorldClockConfig("MAIN", "1"));
    DashboardSettings::setWorldClockCities("MAIN", "1", {"BER", "NYC"});
    QCOMPARE(DashboardSettings::getWorldClockCities("MAIN", "1"), (QList<QString>{"BER", "NYC"}));
    // The group names the database first.
    const QSettings file(DashboardSettings::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(file.value("WorldClock_MAIN_1/selectedCities").toString(), QStringLiteral("BER,NYC"));

    // A new list replaces the stored one; BER and NYC must not remain.
    DashboardSettings::setWorldClockCities("MAIN", "1", {"TYO"});
    QCOMPARE(DashboardSettings::getWorldClockCities("MAIN", "1"), QList<QString>{"TYO"});
    DashboardSettings::setWorldClockCities("MAIN", "1", {});
    // An emptied list is still a stored choice, and this call tells it apart from a clock that was
    // never set up.
    QVERIFY(DashboardSettings::hasWorldClockConfig("MAIN", "1"));
    QVERIFY(DashboardSettings::getWorldClockCities("MAIN", "1").isEmpty());
}

TESK_TEST_MAIN_CORE(tst_DashboardSettings)
#include "tst_dashboardsettings.moc"
