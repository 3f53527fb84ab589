// What a form keeps once it is laid out: nothing of the document it came in.
#include "TestMain.h"

#include "FglForm.h"
#include "ProcessMemory.h"

#include <QDomDocument>

class tst_FormMemory : public QObject
{
    Q_OBJECT

private slots:
    void documentIsNotKept_data();
    void documentIsNotKept();
};

void tst_FormMemory::documentIsNotKept_data()
{
    QTest::addColumn<QString>("field");
    QTest::newRow("caption label") << QStringLiteral(
        "<FormField name=\"formonly.caption\" colName=\"txx_caption\" sqlTabName=\"formonly\" fieldId=\"1\">"
        "<Label text=\"Notes\" width=\"10\" posX=\"0\" posY=\"1\" gridWidth=\"10\"/></FormField>");
    QTest::newRow("line field") << QStringLiteral(
        "<FormField name=\"formonly.f2\" colName=\"f2\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"1\">"
        "<Edit width=\"10\" posX=\"0\" posY=\"1\" gridWidth=\"10\"/></FormField>");
}

// A field that keeps a node of its form's document keeps the node's whole subtree: here the
// grid, with an attribute of two megabytes no field reads.
void tst_FormMemory::documentIsNotKept()
{
    QFETCH(QString, field);
    if (heapInUseBytes() < 0)
        QFAIL("no heap figures on this system");
    const QString padding(1000000, QLatin1Char('x'));
    const QString xml = QStringLiteral("<Form name=\"f_mem\" width=\"40\" height=\"4\"><Grid note=\"") + padding
                        + QStringLiteral("\"><FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" "
                                         "sqlType=\"CHAR(10)\" fieldId=\"0\"><Edit width=\"10\" posX=\"0\" posY=\"0\" "
                                         "gridWidth=\"10\"/></FormField>")
                        + field + QStringLiteral("</Grid></Form>");
    FglForm form(QStringLiteral("w_mem"), 0, 0);
    const qint64 before = heapInUseBytes();
    {
        QDomDocument document;
        QVERIFY(document.setContent(xml));
        form.setFormLayout(document);
    }
    QCOMPARE(form.fieldWidgets().size(), 2);
    const qint64 kept = heapInUseBytes() - before;
    QVERIFY2(kept < qint64(padding.size()), qPrintable(QStringLiteral("%1 bytes kept").arg(kept)));
    form.setAllowClose(true);
}

TESK_TEST_MAIN(tst_FormMemory)
#include "tst_formmemory.moc"
