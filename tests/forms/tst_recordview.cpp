/*
 * Builds a form window from generated XML and checks how names such as "customer.city" are
 * resolved through the RecordView links to field ids and field widgets. Each test run gets a fresh
 * window from init(), so a test may change records or load another form without affecting the
 * next. The id look-ups hand back a link's number as it stands, while the widget look-ups also
 * need that number to fall within the list of eight fields.
 */
#include "TestMain.h"

#include "FglForm.h"

#include <QDomDocument>

#include <memory>

namespace {

// Eight screen-array columns give the form eight fields, ids 0 to 7, named c0 to c7.
QString form(const QString &recordViews)
{
    QString xml = QStringLiteral("<Form><VBox><Table tabName=\"s_grid\" pageSize=\"1\">");
    // One arg() call replaces each %1, so column 3 gets the name c3, the colName col3 and the
    // fieldId 3. The tests rely on this match between object name and id.
    for (int i = 0; i < 8; ++i)
        xml += QStringLiteral("<TableColumn name=\"c%1\" colName=\"col%1\" fieldId=\"%1\"><Edit width=\"4\"/>"
                              "</TableColumn>")
                   .arg(i);
    return xml + QStringLiteral("</Table></VBox>") + recordViews + QStringLiteral("</Form>");
}

// Two views share one table name on purpose: "name" is linked to 3 and then to 5. The ids 8 and -2
// lie just past the end of the fields and below zero, for the invalid-reference tests.
const char *customerViews = "<RecordView tabName=\"customer\"><Link colName=\"name\" fieldIdRef=\"3\"/>"
                            "<Link colName=\"city\" fieldIdRef=\"7\"/></RecordView>"
                            "<RecordView tabName=\"customer\"><Link colName=\"name\" fieldIdRef=\"5\"/>"
                            "<Link colName=\"zip\" fieldIdRef=\"8\"/><Link colName=\"phone\" fieldIdRef=\"-2\"/>"
                            "</RecordView>";

} // namespace

class tst_RecordView : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function and each of its data rows.
    void init();
    void cleanup() { window.reset(); }

    void fieldIdByName_data();
    void fieldIdByName();
    void fieldByName();
    void invalidReference_data();
    void invalidReference();
    void wholeRecord();
    void registeredNameWithoutLink();
    void lookupsFollowChangedRecords();

private:
    std::unique_ptr<FglForm> window;
};

void tst_RecordView::init()
{
    window = std::make_unique<FglForm>(QStringLiteral("w_records"), 0, 0);
    QDomDocument document;
    QVERIFY(document.setContent(form(QString::fromLatin1(customerViews))));
    window->setFormLayout(document);
    // The limit tests depend on this count: with eight fields, 7 is the last valid id and 8 the
    // first invalid one.
    QCOMPARE(window->fieldWidgets().size(), 8);
}

void tst_RecordView::fieldIdByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("id");
    QTest::newRow("table.column") << "customer.city" << 7;
    QTest::newRow("subscript is ignored") << "customer[2].name" << 3;
    QTest::newRow("bare column") << "city" << 7;
    QTest::newRow("first link of a column wins") << "customer.name" << 3;
    // No field has the id 8, yet the look-up by id returns it unchecked; only the widget look-up
    // turns it down.
    QTest::newRow("link from the second view") << "customer.zip" << 8;
    QTest::newRow("unknown column") << "customer.fax" << -1;
    QTest::newRow("unknown table") << "supplier.city" << -1;
}

void tst_RecordView::fieldIdByName()
{
    QFETCH(QString, name);
    QFETCH(int, id);
    QCOMPARE(window->findFieldIdByName(name), id);
}

void tst_RecordView::fieldByName()
{
    QObject *city = window->findFieldByName(QStringLiteral("customer.city"));
    QVERIFY(city);
    QCOMPARE(city->objectName(), QStringLiteral("c7"));
    QCOMPARE(window->findFieldByName(QStringLiteral("customer[1].name"))->objectName(), QStringLiteral("c3"));
    QVERIFY(!window->findFieldByName(QStringLiteral("nothing")));
}

void tst_RecordView::invalidReference_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("at the end of the field list") << "customer.zip";
    QTest::newRow("negative") << "customer.phone";
}

void tst_RecordView::invalidReference()
{
    QFETCH(QString, name);
    // The expected warning is part of the check: QtTest fails the test if the message never
    // arrives.
    QTest::ignoreMessage(QtWarningMsg, "Invalid fieldIdRef");
    QVERIFY(!window->findFieldByName(name));
}

void tst_RecordView::wholeRecord()
{
    QStringList names;
    for (QObject *field : window->findFieldsByName(QStringLiteral("customer.*")))
        names << field->objectName();
    // Links come in document order across both views, and a repeated column is kept: 3, 7, then 5.
    // The links to 8 and -2 add no entry, not even a null one.
    QCOMPARE(names, QStringList({"c3", "c7", "c5"}));
    QCOMPARE(window->findFieldsByName(QStringLiteral("customer")).size(), 3);
    QVERIFY(window->findFieldsByName(QStringLiteral("supplier.*")).isEmpty());
}

void tst_RecordView::registeredNameWithoutLink()
{
    // The id 12 is beyond the form's eight fields and no link names it, so the result can only
    // come from this registration.
    window->addField(QStringLiteral("total"), 12);
    QCOMPARE(window->findFieldIdByName(QStringLiteral("total[3]")), 12);
}

// A bare name is looked up through an index of the links: each change of the records, and a
// new form, must be seen by the next look-up, never the links of before.
void tst_RecordView::lookupsFollowChangedRecords()
{
    // One hit and one miss are asked before anything changes, so a remembered answer of either
    // kind would show up below.
    QCOMPARE(window->findFieldIdByName(QStringLiteral("city")), 7);
    QCOMPARE(window->findFieldIdByName(QStringLiteral("street")), -1);

    window->addScreenRecordLink(QStringLiteral("address"), Fgl::Link{QStringLiteral("street"), 2});
    QCOMPARE(window->findFieldIdByName(QStringLiteral("street")), 2);
    // Setting the record replaces its links rather than adding to them: city moves from 7 to 4,
    // and zip is no longer found.
    window->setScreenRecord(QStringLiteral("customer"), {Fgl::Link{QStringLiteral("city"), 4}});
    QCOMPARE(window->findFieldIdByName(QStringLiteral("city")), 4);
    QCOMPARE(window->findFieldIdByName(QStringLiteral("zip")), -1);
    window->addField(QStringLiteral("total"), 6);
    QCOMPARE(window->findFieldIdByName(QStringLiteral("total")), 6);

    QDomDocument next;
    QVERIFY(next.setContent(form(QStringLiteral("<RecordView tabName=\"order\"><Link colName=\"amount\" "
                                                "fieldIdRef=\"1\"/></RecordView>"))));
    window->setFormLayout(next);
    QCOMPARE(window->findFieldIdByName(QStringLiteral("amount")), 1);
    QCOMPARE(window->findFieldByName(QStringLiteral("amount"))->objectName(), QStringLiteral("c1"));
    // The new form must also drop what was added by call: the address record's street and the
    // registered field total.
    for (const char *gone : {"city", "street", "total"})
        QCOMPARE(window->findFieldIdByName(QLatin1String(gone)), -1);
}

TESK_TEST_MAIN(tst_RecordView)
#include "tst_recordview.moc"
