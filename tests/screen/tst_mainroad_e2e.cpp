#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "FakeRuntime.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_mainroad_e2e {

// The main road against the running client on a real X server with a window manager: a
// program opens a window with a form and starts INPUT, a user types with real key events, and
// the replies are compared attribute by attribute and value by value.
namespace {

constexpr int programId = 4711;

const QByteArray form =
    "<FORM name=\"f_cust\" width=\"40\" height=\"6\"><VBox><Grid>"
    "<Label text=\"Name\" posX=\"0\" posY=\"0\" gridWidth=\"6\"/>"
    "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"0\">"
    "<Edit width=\"10\" posX=\"8\" posY=\"0\" gridWidth=\"10\"/></FormField>"
    "<Label text=\"City\" posX=\"0\" posY=\"1\" gridWidth=\"6\"/>"
    "<FormField name=\"formonly.f2\" colName=\"f2\" sqlTabName=\"formonly\" sqlType=\"CHAR(10)\" fieldId=\"1\">"
    "<Edit width=\"10\" posX=\"8\" posY=\"1\" gridWidth=\"10\"/></FormField>"
    "</Grid></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/>"
    "<Link colName=\"f2\" fieldIdRef=\"1\"/></RecordView></FORM>";

using Reply = DesktopClient::Reply;

Reply parse(const QByteArray &text)
{
    return DesktopClient::parseReply(text);
}

bool xdotool(const QStringList &arguments)
{
    return DesktopClient::xdotool(arguments);
}

} // namespace

class tst_MainRoadE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedInputReachesTheProgram();
    void twoProgramsStayApart();
    void frontCallReplyWaitsForTheInputWait();
    void questionAnsweredWithReturn();

private:
    bool activateClientWindow(const QString &title, int count = 1);
    void openInput(FakeRuntime &runtime, int pid);

    std::unique_ptr<DesktopClient> m_client;
    FakeRuntime *m_runtime = nullptr;
};

void tst_MainRoadE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_MainRoadE2e::init()
{
    m_client = std::make_unique<DesktopClient>(builtClient());
    QVERIFY(m_client->start());
    m_runtime = &m_client->runtime();
}

void tst_MainRoadE2e::cleanup()
{
    m_client->stop();
    // What the client said is what tells a failure under load apart.
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_client->output().right(6000);
    m_client.reset();
    m_runtime = nullptr;
}

bool tst_MainRoadE2e::activateClientWindow(const QString &title, int count)
{
    return m_client->activateWindow(title, count);
}

void tst_MainRoadE2e::typedInputReachesTheProgram()
{
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./custedit\"/>"
                            "<OPENWINDOWWITHFORM WINDOW=\"w_cust\" SOURCE=\"f_cust\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">"
                            + form + "</OPENWINDOWWITHFORM>");
    m_runtime->sendEnvelope(2, programId,
                            "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                            "<AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/><BEFORE_FIELD_EVENT FIELD=\"f2\" ID=\"13\"/>"
                            "<ONKEY_EVENT KEY=\"3004\" ID=\"20\"/>"
                            "<FIELDLIST><FIELD NAME=\"f1\"/><FIELD NAME=\"f2\"/></FIELDLIST></INPUT><WAITFOREVENT/>");
    // Entering the first field is the first event. Replies are awaited with the runtime's
    // patience: on a loaded machine the client may answer typed keys late.
    const Reply first = parse(m_runtime->readReply());
    QCOMPARE(first.id, QStringLiteral("11"));
    QCOMPARE(first.attributes.value(QStringLiteral("ENVELOPEID")), QStringLiteral("1"));

    QVERIFY2(activateClientWindow(QStringLiteral("w_cust")), "the form window did not appear");
    m_runtime->sendEnvelope(3, programId, "<WAITFOREVENT/>");
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Meier")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));

    // Leaving f1 and entering f2 come as one batch: AFTER FIELD, then BEFORE FIELD.
    const Reply after = parse(m_runtime->readReply());
    const Reply before = parse(m_runtime->readReply());
    QCOMPARE(after.id, QStringLiteral("12"));
    QCOMPARE(after.attributes.value(QStringLiteral("CNT")), QStringLiteral("1"));
    QCOMPARE(after.attributes.value(QStringLiteral("MAXCNT")), QStringLiteral("2"));
    QCOMPARE(after.values.value(0), QStringLiteral("Meier"));
    QCOMPARE(before.id, QStringLiteral("13"));
    QCOMPARE(before.attributes.value(QStringLiteral("CNT")), QStringLiteral("2"));
    QCOMPARE(before.attributes.value(QStringLiteral("MAXCNT")), QStringLiteral("2"));

    // The program's key gives its handler's reply.
    m_runtime->sendEnvelope(4, programId, "<WAITFOREVENT/>");
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    QCOMPARE(parse(m_runtime->readReply()).id, QStringLiteral("20"));

    // Tab on the last field without WRAP accepts the input.
    m_runtime->sendEnvelope(5, programId, "<WAITFOREVENT/>");
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Bern")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    const Reply accept = parse(m_runtime->readReply());
    QCOMPARE(accept.id, QStringLiteral("ACCEPT"));
    QCOMPARE(accept.values, (QStringList{QStringLiteral("Meier"), QStringLiteral("Bern")}));
}

void tst_MainRoadE2e::openInput(FakeRuntime &runtime, int pid)
{
    runtime.sendEnvelope(1, pid,
                         "<PROGRAMSTARTUP PROGRAMNAME=\"./custedit\"/>"
                         "<OPENWINDOWWITHFORM WINDOW=\"w_cust\" SOURCE=\"f_cust\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">"
                         + form + "</OPENWINDOWWITHFORM>");
    runtime.sendEnvelope(2, pid,
                         "<INPUT CONTEXT=\"1\" WRAP=\"0\"><AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/>"
                         "<FIELDLIST><FIELD NAME=\"f1\"/><FIELD NAME=\"f2\"/></FIELDLIST></INPUT><WAITFOREVENT/>");
}

void tst_MainRoadE2e::twoProgramsStayApart()
{
    openInput(*m_runtime, programId);
    QVERIFY(m_runtime->expectSilence(500));
    FakeRuntime second;
    QVERIFY(second.connectToClient(m_client->port()));
    openInput(second, programId + 1);
    QVERIFY(second.expectSilence(500));

    // The newest window is the second program's: what is typed there answers it alone.
    QVERIFY2(activateClientWindow(QStringLiteral("w_cust"), 2), "the form window did not appear");
    QVERIFY(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Zweiter")}));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Tab")}));
    const Reply reply = parse(second.readReply());
    QCOMPARE(reply.id, QStringLiteral("12"));
    QCOMPARE(reply.values.value(0), QStringLiteral("Zweiter"));
    QVERIFY(m_runtime->expectSilence(500));
}

void tst_MainRoadE2e::frontCallReplyWaitsForTheInputWait()
{
    const QByteArray versionCall =
        "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>";
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./custedit\"/>"
                            "<OPENWINDOWWITHFORM WINDOW=\"w_cust\" SOURCE=\"f_cust\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">"
                            + form + "</OPENWINDOWWITHFORM>");
    // A form is shown but not waiting for input: the result is held back.
    m_runtime->sendEnvelope(2, programId, versionCall);
    QVERIFY(m_runtime->expectSilence(700));
    m_runtime->sendEnvelope(3, programId, "<WAITFOREVENT/>");
    const QByteArray reply = m_runtime->readReply();
    QVERIFY2(reply.startsWith("<TRIGGERED ID=\"-123\"") && reply.contains("<SV>tesk5</SV>"), reply.constData());
}

void tst_MainRoadE2e::questionAnsweredWithReturn()
{
    m_runtime->sendEnvelope(1, programId,
                            "<PROGRAMSTARTUP PROGRAMNAME=\"./custedit\"/>"
                            "<OPENWINDOWWITHFORM WINDOW=\"w_cust\" SOURCE=\"f_cust\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" W=\"50\">"
                            + form + "</OPENWINDOWWITHFORM><WAITFOREVENT/>");
    QVERIFY(m_runtime->expectSilence(300));
    m_runtime->sendEnvelope(2, programId,
                            "<WINQUESTION TITLE=\"Delete?\" TEXT=\"The order goes.\" ICON=\"question\" "
                            "POS=\"Yes|No\" DEFAULT=\"Yes\"/>");
    // The question carries the client's title, like the main window, and comes after it;
    // Return chooses the default button.
    QVERIFY2(activateClientWindow(QStringLiteral("TESK - Brisel Desktop Client"), 2), "the question did not appear");
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    QCOMPARE(m_runtime->readReply(), QByteArray("<TRIGGERED ID=\"YES\" ENVELOPEID=\"1\"/>"));
}

TESK_TEST_MAIN(tst_MainRoadE2e)
} // namespace tst_mainroad_e2e

#include "tst_mainroad_e2e.moc"
