// The chart window front call against the running client: its answers and the window it opens.
#include "TestMain.h"

#include "ArrayForm.h"
#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "ReplyText.h"
#include "XDoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_chartwindow_e2e {

namespace {

// Goes out with every envelope of both tests. The envelope number next to it starts again at 1 in
// each test, because init() gives each one a new client.
constexpr int programId = 4741;

// Both arguments are pasted into the XML as they are, so a caller may only pass text without
// markup characters. The call asks for one result with EXPECT 1, and it comes back as the single
// SV value that the tests compare.
QByteArray chartCall(const QByteArray &kind, const QByteArray &file)
{
    return "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.openchartwindow\" EXPECT=\"1\"><VS><V>" + kind + "</V><V>"
           + file + "</V></VS></FRONTCALL>";
}

// Visible windows of the client with exactly that title.
int windowsNamed(qint64 pid, const QString &title)
{
    // The process id keeps windows of other programs that happen to have the same title out of the
    // count.
    return XDoTool::windows(pid, title).size();
}

} // namespace

// QtTest runs init() and cleanup() around each test function, so window counts and envelope
// numbers start fresh in both tests.
class tst_ChartWindowE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void answersAndWindow();
    void arrayFormsBecomeCharts();

private:
    // Made in init() and dropped in cleanup(). It has to outlive m_runtime, which is connected to
    // this process.
    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<FakeRuntime> m_runtime;
};

// A failed check here makes QtTest skip the test functions, so a missing program or display is
// reported once rather than as a series of timeouts.
void tst_ChartWindowE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_ChartWindowE2e::init()
{
    // The port is chosen first because the same number goes to the client at its start and to the
    // fake runtime that connects to it.
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any inherited platform choice. xdotool only finds X11 windows, so under another Qt
    // platform the counts would stay at 0.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), port, {}, environment));
    m_runtime = std::make_unique<FakeRuntime>();
    QVERIFY(m_runtime->connectToClient(port));
}

// Undoes init() in reverse: first the connection, then the process, and the process object last
// because its output is still read in between.
void tst_ChartWindowE2e::cleanup()
{
    m_runtime.reset();
    FakeRuntime::stopClient(*m_client);
    // Read after the stop so that the last output is included, and cut to the final 6000
    // characters. A test that has already read standard error itself leaves only the rest for
    // this.
    if (QTest::currentTestFailed())
        qInfo().noquote() << QString::fromLocal8Bit(m_client->readAllStandardError()).right(6000);
    m_client.reset();
}

// Four chart calls in a row: a missing file, a good file twice, and a path leading outside. The
// answers are 1, 0, 0, 1 and the number of chart windows after each call is 0, 1, 2, 2.
void tst_ChartWindowE2e::answersAndWindow()
{
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./charts\"/><CREATEWINDOW NAME=\"w_charts\" ID=\"1\" "
                            "STYLE=\"main\" X=\"1\" Y=\"1\" H=\"10\" W=\"40\" SOURCE=\"charts\"/>");
    // Envelopes whose answer is read end with WAITFOREVENT; the first one has none and nothing is
    // read after it.
    m_runtime->sendEnvelope(2, programId, chartCall("bar", "nofile.txt") + "<WAITFOREVENT/>");
    QCOMPARE(m_runtime->readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>1</SV></SVS></TRIGGERED>"));
    // Counted once, without waiting, because the answer has already been read and no window is
    // expected.
    QCOMPARE(windowsNamed(m_client->processId(), QStringLiteral("Chart")), 0);

    // The client shares the test's temporary directory.
    QFile data(QDir::temp().filePath(QStringLiteral("umsatz.dat")));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("T|\nJan|1,5\n");
    // Closing flushes both lines to disk before the client, another process, is told to open the
    // file.
    data.close();
    m_runtime->sendEnvelope(3, programId, chartCall("bar", "umsatz.dat") + "<WAITFOREVENT/>");
    QCOMPARE(m_runtime->readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>0</SV></SVS></TRIGGERED>"));
    // The window may appear later than the answer, so the count is polled instead of compared
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(m_client->processId(), QStringLiteral("Chart")), 1, 20000);

    // A loose chart window is not replaced by the next one; a name leading outside counts
    // as missing and opens nothing.
    m_runtime->sendEnvelope(4, programId, chartCall("pie", "umsatz.dat") + "<WAITFOREVENT/>");
    QCOMPARE(m_runtime->readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>0</SV></SVS></TRIGGERED>"));
    QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(m_client->processId(), QStringLiteral("Chart")), 2, 20000);
    m_runtime->sendEnvelope(5, programId, chartCall("line", "../umsatz.dat") + "<WAITFOREVENT/>");
    QCOMPARE(m_runtime->readReply(20000), QByteArray("<TRIGGERED ID=\"-123\"><SVS><SV>1</SV></SVS></TRIGGERED>"));
    QCOMPARE(windowsNamed(m_client->processId(), QStringLiteral("Chart")), 2);
    QVERIFY(m_client->state() == QProcess::Running);
}

// The charts are recognised by the lines the client writes to standard error, which name the
// column position found for each role.
void tst_ChartWindowE2e::arrayFormsBecomeCharts()
{
    // The window command carries the form as a FORM element.
    auto window = [](int id, const QList<ArrayForm::Table> &tables, const QStringList &fields) {
        QByteArray form = ArrayForm::formXml(tables, fields).toUtf8();
        // The form command needs the element name in capitals. The blank after the opening name
        // keeps longer names such as FormField from being changed too.
        form.replace("<Form ", "<FORM ").replace("</Form>", "</FORM>");
        // The id appears three times: 1 gives window w_1, source f_1 and ID 1.
        return "<OPENWINDOWWITHFORM WINDOW=\"w_" + QByteArray::number(id) + "\" SOURCE=\"f_" + QByteArray::number(id)
               + "\" ID=\"" + QByteArray::number(id) + "\" X=\"1\" Y=\"1\" H=\"20\" W=\"70\">" + form
               + "</OPENWINDOWWITHFORM>";
    };
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./kpi\"/>"
                                + window(1, {{"s_umsatz_graph", {"jahr", "monat", "umsatz", "marge"}}}, {}));
    // ARRCOUNT has to agree with the rows that follow, here two rows of four cells in the column
    // order of the form.
    m_runtime->sendEnvelope(2, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"2\" MAXARRSIZE=\"2\"><FIELDLIST>"
                            "<FIELD NAME=\"s_umsatz_graph.*\"/></FIELDLIST>"
                                + arrayRows({{"2024", "1", "10", "2"}, {"2024", "2", "12", "3"}})
                                + "</DISPLAYARRAY><WAITFOREVENT/>");
    QString log;
    // The macro evaluates this expression again and again, and reading empties the process buffer.
    // Appending to log keeps a line that arrives in two pieces whole. The form has no datum
    // column, hence -1, while jahr and monat are columns 0 and 1.
    QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromLocal8Bit(m_client->readAllStandardError()))
                                 .contains(QStringLiteral(">>> Chart(graph): datum=-1 jahr=0 monat=1 values=2")),
                             20000);

    m_runtime->sendEnvelope(3, programId,
                            window(2, {{"s_olap_result", {"o_dim1", "o_dim2", "o_wert1"}}},
                                   {"os_akt_zeilen", "os_akt_spalten", "od_dim", "od_ebene", "od_member"}));
    m_runtime->sendEnvelope(4, programId,
                            "<DISPLAYARRAY CONTEXT=\"0\" ARRCOUNT=\"1\" MAXARRSIZE=\"1\"><FIELDLIST>"
                            "<FIELD NAME=\"s_olap_result.*\"/></FIELDLIST>"
                            "<ON_ACTION_EVENT ACTION=\"olap_drill\" ID=\"31\"/>"
                                + arrayRows({{"Nord", "2024", "5"}}) + "</DISPLAYARRAY><WAITFOREVENT/>");
    // The three columns o_dim1, o_dim2 and o_wert1 are expected at positions 0, 1 and 2.
    QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromLocal8Bit(m_client->readAllStandardError()))
                                 .contains(QStringLiteral(">>> Olap columns: dim1=0 dim2=1 wert1=2 (of 3)")),
                             20000);
    // log was never cleared, so this covers what was read for both forms.
    QVERIFY(!log.contains(QStringLiteral("failed to load")));
    QVERIFY(m_client->state() == QProcess::Running);
}

TESK_TEST_MAIN(tst_ChartWindowE2e)
} // namespace tst_chartwindow_e2e

#include "tst_chartwindow_e2e.moc"
