/*
 * Checks how UniversalSearch::addToRecent maintains the list of recent records, judged by the JSON
 * array it leaves in QSettings. That entry is removed before each test function and data row; the
 * test then adds records and reads the list back, newest first. The cases cover which records are
 * accepted and how their fields are trimmed, when a record replaces an earlier one, the cap on the
 * length, a damaged value, and threads adding at the same time. Settings outlive the test object,
 * so without the removal one case would count another's records.
 */
#include "TestMain.h"

#include "UniversalSearch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <thread>
#include <vector>

class tst_UniversalSearch : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void storesOnlyRealRecords_data();
    void storesOnlyRealRecords();
    void sameRecordIsKeptOnceAtTheFront();
    void listKeepsTheNewest25();
    void keepsRecordsOfOtherTablesAndStoreContent();
    void connectionsStoringAtOnceLoseNothing();

private:
    static QJsonArray stored();
};

// A missing or unparsable value gives an empty array here, so a size of 0 does not tell the two
// apart.
QJsonArray tst_UniversalSearch::stored()
{
    QSettings store(UniversalSearch::settingsOrganization(), UniversalSearch::settingsApplication());
    return QJsonDocument::fromJson(store.value(UniversalSearch::recentItemsKey()).toByteArray())
        .array();
}

void tst_UniversalSearch::init()
{
    QSettings store(UniversalSearch::settingsOrganization(), UniversalSearch::settingsApplication());
    store.remove(UniversalSearch::recentItemsKey());
    store.sync();
}

void tst_UniversalSearch::storesOnlyRealRecords_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<int>("serial");
    QTest::addColumn<QString>("storedTable"); // empty: nothing stored

    QTest::newRow("plain record") << "kunden" << 17 << "kunden";
    QTest::newRow("table name is trimmed") << "  kunden \t" << 17 << "kunden";
    QTest::newRow("serial 0 is no record") << "kunden" << 0 << "";
    QTest::newRow("negative serial is no record") << "kunden" << -4 << "";
    QTest::newRow("empty table") << "" << 17 << "";
    QTest::newRow("blank table") << "   " << 17 << "";
    QTest::newRow("unknown table") << "unknown" << 17 << "";
    // Trimming and case folding come before the comparison: " UnKnown " counts as "unknown" and is
    // refused. The next row shows that the whole name has to match, not a part of it.
    QTest::newRow("unknown in any case, padded") << " UnKnown " << 17 << "";
    QTest::newRow("table merely containing unknown") << "unknown_x" << 17 << "unknown_x";
}

void tst_UniversalSearch::storesOnlyRealRecords()
{
    QFETCH(QString, tableName);
    QFETCH(int, serial);
    QFETCH(QString, storedTable);

    // The text arguments are padded, so an accepted row also checks the trimming field by field.
    // Only the ends are cut: inner spaces, the ampersand and the angle brackets must come back
    // unchanged.
    UniversalSearch::addToRecent(" 01 ", " anna ", " p_kunde ", tableName, serial, " K-17 ",
                                 "  Müller & Söhne <GmbH> ");
    const QJsonArray items = stored();
    if (storedTable.isEmpty()) {
        QCOMPARE(items.size(), 0);
        return;
    }
    QCOMPARE(items.size(), 1);
    const QJsonObject item = items.first().toObject();
    QCOMPARE(item.value("tableName").toString(), storedTable);
    QCOMPARE(item.value("seriell").toInt(), serial);
    QCOMPARE(item.value("firma").toString(), QStringLiteral("01"));
    QCOMPARE(item.value("userId").toString(), QStringLiteral("anna"));
    QCOMPARE(item.value("program").toString(), QStringLiteral("p_kunde"));
    QCOMPARE(item.value("id").toString(), QStringLiteral("K-17"));
    QCOMPARE(item.value("text").toString(), QStringLiteral("Müller & Söhne <GmbH>"));
    const QDateTime stamp = QDateTime::fromString(item.value("timestamp").toString(), Qt::ISODate);
    QVERIFY(stamp.isValid());
    // secsTo() is signed; qAbs makes a stamp too far in the future fail as well as one too old.
    QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 60);
}

void tst_UniversalSearch::sameRecordIsKeptOnceAtTheFront()
{
    UniversalSearch::addToRecent("01", "anna", "p", "kunden", 5, "K5", "old text");
    UniversalSearch::addToRecent("01", "anna", "p", "artikel", 9, "A9", "article");
    // Another company and user: still the same record.
    UniversalSearch::addToRecent("02", "bert", "p", "kunden", 5, "K5", "new text");

    const QJsonArray items = stored();
    // Three calls leave two records: the third replaces kunden 5 and moves it ahead of artikel 9,
    // which had been the newest.
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).toObject().value("text").toString(), QStringLiteral("new text"));
    QCOMPARE(items.at(0).toObject().value("firma").toString(), QStringLiteral("02"));
    QCOMPARE(items.at(1).toObject().value("tableName").toString(), QStringLiteral("artikel"));
}

void tst_UniversalSearch::listKeepsTheNewest25()
{
    for (int serial = 1; serial <= 26; ++serial)
        UniversalSearch::addToRecent("01", "anna", "p", "kunden", serial, QString::number(serial),
                                     "t");
    const QJsonArray items = stored();
    // The serials are distinct, so none of the 26 calls replaces another. With the newest first
    // the list runs from 26 down to 2, which is 25 entries.
    QCOMPARE(items.size(), UniversalSearch::maxRecentItems);
    QCOMPARE(items.first().toObject().value("seriell").toInt(), 26);
    QCOMPARE(items.last().toObject().value("seriell").toInt(), 2); // the oldest one went
}

void tst_UniversalSearch::keepsRecordsOfOtherTablesAndStoreContent()
{
    // Table names compare exactly: another spelling is another table.
    UniversalSearch::addToRecent("01", "anna", "p", "Kunden", 5, "a", "t");
    UniversalSearch::addToRecent("01", "anna", "p", "kunden", 5, "b", "t");
    QCOMPARE(stored().size(), 2);

    // A damaged store value is replaced by a valid list rather than breaking the call.
    {
        // The inner block ends the life of this QSettings object before addToRecent is called, so
        // the damaged value is handed over first.
        QSettings store(UniversalSearch::settingsOrganization(),
                        UniversalSearch::settingsApplication());
        store.setValue(UniversalSearch::recentItemsKey(), QByteArray("{not json"));
    }
    UniversalSearch::addToRecent("01", "anna", "p", "kunden", 6, "c", "t");
    // The two records from the start of the test went with the damaged value; only serial 6 is
    // left.
    QCOMPARE(stored().size(), 1);
}

void tst_UniversalSearch::connectionsStoringAtOnceLoseNothing()
{
    // Each protocol thread stores its program's records while the others do.
    std::vector<std::thread> sessions;
    for (int session = 0; session < 4; ++session) {
        // session is captured by value because the loop changes its variable while the thread is
        // already running.
        sessions.emplace_back([session]() {
            for (int i = 1; i <= 5; ++i)
                UniversalSearch::addToRecent("01", "anna", "p", QStringLiteral("t%1").arg(session), i,
                                             QString::number(i), "t");
        });
    }
    for (std::thread &session : sessions)
        session.join();
    // Four threads with five serials each make 20 records. Each thread has its own table, t0 to
    // t3, so none replaces another, and 20 is below the cap of 25: a smaller count can only mean
    // that one thread overwrote another's addition.
    QCOMPARE(stored().size(), 20);
}

TESK_TEST_MAIN_CORE(tst_UniversalSearch)
#include "tst_universalsearch.moc"
