// A Gantt form in the running client: the array the program sends becomes the chart, and the
// drop details answer before any drop with empty values.
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "ReplyText.h"
#include "GanttFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_gantt_e2e {

namespace {

constexpr int programId = 4761;

QByteArray action(const char *what, int expect)
{
    return QByteArray("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.action\" EXPECT=\"") + QByteArray::number(expect)
           + "\"><VS><V>" + what + "</V></VS></FRONTCALL>";
}


} // namespace

class tst_GanttE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dropDetailsBeforeAnyDrop();
};

void tst_GanttE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_GanttE2e::dropDetailsBeforeAnyDrop()
{
    const quint16 port = FakeRuntime::freePort();
    QProcess client;
    QVERIFY(FakeRuntime::startClient(client, builtClient(), port));
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port));
    // The window command carries the form as a FORM element.
    QByteArray form = ArrayForm::formXml({{"s_plan_gantt", GanttFixture::columns()}}).toUtf8();
    form.replace("<Form ", "<FORM ").replace("</Form>", "</FORM>");
    runtime.sendEnvelope(1, programId,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./plan\"/>"
                         "<OPENWINDOWWITHFORM WINDOW=\"w_plan\" SOURCE=\"f_plan\" ID=\"1\" X=\"1\" Y=\"1\" H=\"20\" W=\"70\">"
                             + form + "</OPENWINDOWWITHFORM>");
    const QList<QStringList> rows = GanttFixture::cells(
        {GanttFixture::Row{{"art", "L"}, {"linie", "L1"}, {"text", "Linie 1"}, {"start", "03.02.2025"}, {"tage", "2"}},
         GanttFixture::Row{{"art", "B"}, {"linie", "L1"}, {"tag", "03.02.2025"}, {"von", "8"}, {"bis", "12"}}});
    runtime.sendEnvelope(2, programId,
                         "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"2\" MAXARRSIZE=\"2\"><FIELDLIST>"
                         "<FIELD NAME=\"s_plan_gantt.*\"/></FIELDLIST><ON_ACTION_EVENT ACTION=\"dragdrop\" ID=\"41\"/>"
                             + arrayRows(rows) + "</DISPLAYARRAY><WAITFOREVENT/>");
    QVERIFY(runtime.expectSilence(500));
    runtime.sendEnvelope(3, programId, action("DRAGZEIT", 3) + "<WAITFOREVENT/>");
    const QByteArray first = runtime.readReply(20000);
    if (first.isEmpty())
        qInfo().noquote() << QString::fromLocal8Bit(client.readAllStandardError()).right(4000);
    QCOMPARE(replyValues(first), (QStringList{"", "", ""}));
    runtime.sendEnvelope(4, programId, action("DRAGDROP", 6) + "<WAITFOREVENT/>");
    QCOMPARE(replyValues(runtime.readReply(20000)), (QStringList{"", "", "", "", "", ""}));
    // The chart read the program's array by its column names.
    QString log;
    QTRY_VERIFY_WITH_TIMEOUT(
        (log += QString::fromLocal8Bit(client.readAllStandardError()))
            .contains(QStringLiteral(">>> Gantt: art=0 linie=1 tag=3 von=4 bis=5 start=10 tage=11 tagesbeginn=12")),
        10000);
    FakeRuntime::stopClient(client);
}

TESK_TEST_MAIN(tst_GanttE2e)
} // namespace tst_gantt_e2e

#include "tst_gantt_e2e.moc"
