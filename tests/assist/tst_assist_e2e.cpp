// The running client on a real X server with a window manager, driven by fake 4GL runtimes:
// autocomplete asks the field's own program while another program spoke last, and the field
// help and recent-record front calls answer as the programs expect.
#include "TestMain.h"

#include "BackgroundRequestLine.h"
#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "TestFiles.h"
#include "XDoTool.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <memory>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_assist_e2e {

namespace {

// The two numbers must differ: the autocomplete test runs both programs against one client and
// checks which connection gets the request. The other tests reuse customerProgram without conflict
// because init() starts a new client for each.
constexpr int customerProgram = 4811;
constexpr int otherProgram = 4812;

// Two edit fields that differ in their autocomplete source. The source name comes back in the
// request as the table and as part of its ID, so "customers" and "articles" show which field
// asked. The fieldId numbers 0 and 1 must agree with the fieldIdRef numbers in the RecordView
// links.
const QByteArray form =
    "<FORM name=\"f_kunde\" width=\"40\" height=\"6\"><VBox><Grid>"
    "<FormField name=\"formonly.f1\" colName=\"f1\" sqlTabName=\"formonly\" sqlType=\"CHAR(20)\" fieldId=\"0\">"
    "<Edit width=\"20\" posX=\"8\" posY=\"0\" gridWidth=\"20\" autocomplete=\"customers\"/></FormField>"
    "<FormField name=\"formonly.f2\" colName=\"f2\" sqlTabName=\"formonly\" sqlType=\"CHAR(20)\" fieldId=\"1\">"
    "<Edit width=\"20\" posX=\"8\" posY=\"1\" gridWidth=\"20\" autocomplete=\"articles\"/></FormField>"
    "</Grid></VBox><RecordView tabName=\"formonly\"><Link colName=\"f1\" fieldIdRef=\"0\"/>"
    "<Link colName=\"f2\" fieldIdRef=\"1\"/></RecordView></FORM>";

// The element is closed here, so callers append front calls and windows after it as siblings. The
// program name goes in unescaped and must be free of XML special characters.
const QByteArray utf8Startup(const char *program)
{
    return QByteArray("<PROGRAMSTARTUP PROGRAMNAME=\"") + program
           + "\"><ENV NAME=\"DB_LOCALE\" VALUE=\"de_DE.UTF8\"/></PROGRAMSTARTUP>";
}

// The values are escaped, so markup such as "<b>x</b>" travels as the text "&lt;b&gt;x&lt;/b&gt;"
// and does not become elements of the message; the name is not escaped. With expect 0 the tests
// read no reply for the call, with 1 they must read one before the next reply makes sense.
QByteArray frontCall(const char *name, const QStringList &values, int expect = 1)
{
    QByteArray call = QByteArray("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"") + name + "\" EXPECT=\""
                      + QByteArray::number(expect) + "\"><VS>";
    for (const QString &value : values)
        call += "<V>" + value.toHtmlEscaped().toUtf8() + "</V>";
    return call + "</VS></FRONTCALL>";
}

// The ID and the SV values of a TRIGGERED reply, read by an XML parser; no ID when the text is
// no well-formed reply.
struct Reply
{
    QString id;
    // Values read before a parse error stay here, so an empty id is the only sign of a malformed
    // text.
    QStringList values;
};

Reply readTriggered(const QByteArray &text)
{
    Reply reply;
    QXmlStreamReader xml(QString::fromUtf8(text));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("TRIGGERED"))
        return reply;
    // Taken before the loop moves on, because the attributes belong to the start element the
    // reader stands on.
    const QString id = xml.attributes().value(QStringLiteral("ID")).toString();
    // readNextStartElement() returns false at the parent's end tag, so this loop walks the
    // children of TRIGGERED and the inner one those of SVS. Any other child has to be skipped
    // whole, or the reader would descend into it.
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("SVS")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement())
            reply.values << xml.readElementText();
    }
    // Errors further down show only once the loops have ended, so the ID is handed out last.
    if (!xml.hasError())
        reply.id = id;
    return reply;
}

// The palette has no title: it is active once the active window is no longer the form's.
bool paletteIsActive()
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        QProcess active;
        // The two xdotool commands are chained: the first finds the window, the second prints the
        // name of that window.
        active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
        active.waitForFinished(5000);
        // The exit code counts as well: a failed call prints no name, and that empty text would
        // also differ from "w_master" and pass for the palette. The name is fixed, so this works
        // only for a test whose form window is called w_master.
        if (active.exitCode() == 0 && QString::fromUtf8(active.readAllStandardOutput()).trimmed() != QLatin1String("w_master"))
            return true;
        QTest::qWait(100);
    }
    return false;
}

QJsonArray recentRecords()
{
    // The client is another process, so its settings are read through the same organisation and
    // application names, and sync() picks up what it has written. A missing or unreadable value
    // gives an empty array.
    QSettings store(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client"));
    store.sync();
    return QJsonDocument::fromJson(store.value(QStringLiteral("UniversalSearch/RecentItems")).toByteArray()).array();
}

} // namespace

class tst_AssistE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void autocompleteAsksTheFieldsOwnProgram();
    void fieldHelpAndRecentRecordsAnswer();
    void deeplyNestedHelpTablesShowAtOnce();
    void ctrlKOpensARecentRecord();

private:
    bool clientSaid(const QString &text) { return m_log->said(text); }

    // The log holds a raw pointer to the process. Members are destroyed in reverse order, so the
    // log has to be declared after it.
    std::unique_ptr<QProcess> m_client;
    std::unique_ptr<ClientLog> m_log;
    quint16 m_port = 0;
};

// A failure here keeps Qt Test from running any of the test functions, so a missing client, tool
// or display is reported once.
void tst_AssistE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_AssistE2e::init()
{
    m_port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    // Made before the client starts, so that the log is there for the first output.
    m_log = std::make_unique<ClientLog>(m_client.get());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // xdotool reaches windows through X11, so the client must use that platform even if the
    // inherited environment names another; insert() replaces an inherited value.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The front calls' arrival lines are debug lines of the protocol, off by default.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tesk.protocol.debug=true"));
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), m_port, {}, environment));
}

void tst_AssistE2e::cleanup()
{
    FakeRuntime::stopClient(*m_client);
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_log->text().right(6000);
    // The log goes before the process it points to, and after its text was printed for a failed
    // test.
    m_log.reset();
    m_client.reset();
}

void tst_AssistE2e::autocompleteAsksTheFieldsOwnProgram()
{
    FakeRuntime customers;
    QVERIFY(customers.connectToClient(m_port));
    // SETCONTEXT passes "01" and "brisel", which the autocomplete request must bring back as firma
    // and db. The first argument numbers the envelopes of one connection: here 1 to 4, while the
    // other program starts at 1 again.
    customers.sendEnvelope(1, customerProgram,
                           utf8Startup("./p_kunde") + frontCall("ui.tesk.action", {"SETCONTEXT", "01", "brisel"}, 0)
                               + "<OPENWINDOWWITHFORM WINDOW=\"w_kunde\" SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" "
                                 "H=\"10\" W=\"50\">"
                               + form + "</OPENWINDOWWITHFORM>");
    // The event ID 12 on leaving f1 is what the reply to the Tab key must carry further down.
    customers.sendEnvelope(2, customerProgram,
                           "<INPUT CONTEXT=\"1\" WRAP=\"0\"><AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/>"
                           "<FIELDLIST><FIELD NAME=\"f1\"/><FIELD NAME=\"f2\"/></FIELDLIST></INPUT><WAITFOREVENT/>");
    // None of these messages asks for an answer. A stray one would otherwise be read later in
    // place of the autocomplete request.
    QVERIFY(customers.expectSilence(500));
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")), "the form window did not appear");

    // Another program speaks last.
    FakeRuntime other;
    QVERIFY(other.connectToClient(m_port));
    other.sendEnvelope(1, otherProgram, utf8Startup("./p_other") + frontCall("ui.tesk.version", {}) + "<WAITFOREVENT/>");
    // Reading this answer proves that the client has dealt with the other program before any key
    // is typed, so that program really was the last to speak.
    QCOMPARE(readTriggered(other.readReply(15000)).values, QStringList{"tesk5"});

    QVERIFY(XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")));
    QVERIFY(XDoTool::run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                          QStringLiteral("M\u00fcl")}));
    const QByteArray line = customers.readReply(15000);
    const BackgroundRequestLine request = readBackgroundRequest(line);
    QVERIFY2(request.wellFormed, line.constData());
    QCOMPARE(request.type, QStringLiteral("autocomplete"));
    // The ID joins the source name and a running number. The number goes on across fields: the
    // later request from f2 ends in _2.
    QCOMPARE(request.id, QStringLiteral("autocomplete_customers_1"));
    QCOMPARE(request.params, (QJsonObject{{"db", "brisel"},
                                          {"firma", "01"},
                                          {"limit", 10},
                                          {"search", "M\u00fcl"},
                                          {"table", "customers"}}));
    // The parsed comparison above ignores key order and escaping; this one fixes the exact bytes:
    // keys in alphabetical order, quotes as &quot; and the umlaut as raw UTF-8. A hex escape takes
    // in every hex digit that follows, so a letter from a to f right after \xbc would need a split
    // literal.
    QCOMPARE(line.trimmed(), QByteArray("<BACKGROUNDREQUEST TYPE=\"autocomplete\" ID=\"autocomplete_customers_1\" "
                              "PARAMS=\"{&quot;db&quot;:&quot;brisel&quot;,&quot;firma&quot;:&quot;01&quot;,"
                              "&quot;limit&quot;:10,&quot;search&quot;:&quot;M\xc3\xbcl&quot;,&quot;table&quot;:"
                              "&quot;customers&quot;}\"/>"));
    // Exactly one, and none on the other program's connection.
    QVERIFY(customers.expectSilence(800));
    QVERIFY(other.expectSilence(100));

    // The id repeats the one from the request. The three fields of the result carry different
    // texts, so the check for "10234" below shows that secondary, not id or display, lands in the
    // field.
    customers.sendEnvelope(3, customerProgram,
                           "<BACKGROUNDRESPONSE TYPE=\"autocomplete\" STATUS=\"ok\">{\"id\":\"autocomplete_customers_1\","
                           "\"results\":[{\"id\":\"K1\",\"display\":\"M\xc3\xbcller GmbH\",\"secondary\":\"10234\"}]}"
                           "</BACKGROUNDRESPONSE>");
    // The response has to be through before Return is pressed, since Return is meant to choose the
    // suggestion it brought.
    QVERIFY(clientSaid(QStringLiteral("emitting responseReceived requestId='autocomplete_customers_1' success=1")));
    QVERIFY(XDoTool::key(QStringLiteral("Return")));

    // The chosen customer's number is the field's value when the program reads it.
    QVERIFY(XDoTool::activate(m_client->processId(), QStringLiteral("w_kunde")));
    // Tab leaves f1 and so raises the AFTER_FIELD_EVENT the program asked for.
    QVERIFY(XDoTool::key(QStringLiteral("Tab")));
    const Reply after = readTriggered(customers.readReply(15000));
    QCOMPARE(after.id, QStringLiteral("12"));
    QCOMPARE(after.values.value(0), QStringLiteral("10234"));

    // Quotes, ampersands and angle brackets leave in a well-formed line.
    customers.sendEnvelope(4, customerProgram, "<WAITFOREVENT/>");
    // Text typed while the program is still busy with the field change shows in the field left;
    // a key without text (Home) holds itself and all after it for the next field.
    QVERIFY(XDoTool::key(QStringLiteral("Home")));
    QVERIFY(XDoTool::run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                          QStringLiteral("A&B\"<")}));
    const QByteArray second = customers.readReply(15000);
    const BackgroundRequestLine special = readBackgroundRequest(second);
    QVERIFY2(special.wellFormed, second.constData());
    QCOMPARE(special.id, QStringLiteral("autocomplete_articles_2"));
    // The typed quote passes through two layers, the JSON string and the XML attribute around it.
    // Getting the same text back shows that both are escaped and undone in the right order.
    QCOMPARE(special.params.value(QStringLiteral("search")).toString(), QStringLiteral("A&B\"<"));
    QCOMPARE(special.params.value(QStringLiteral("table")).toString(), QStringLiteral("articles"));
}

void tst_AssistE2e::fieldHelpAndRecentRecordsAnswer()
{
    // The store outlives the client, so records left by earlier runs would spoil the counts below.
    // The temporary object writes the removal out when it is destroyed at the end of this
    // statement.
    QSettings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client")).remove(QStringLiteral("UniversalSearch"));
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    runtime.sendEnvelope(1, customerProgram,
                         utf8Startup("./p_kunde") + frontCall("ui.tesk.fieldhelp", {"T", "<b>x</b>"}) + "<WAITFOREVENT/>");
    QCOMPARE(readTriggered(runtime.readReply(15000)).values, QStringList{"0"});
    QVERIFY(clientSaid(QStringLiteral(">>> ui.tesk.fieldhelp called")));

    // By position, "01" is stored as firma, "kunde" as tableName, "42" as seriell, "K42" as id and
    // the last value as text.
    const QStringList record{"01", "u", "p", "kunde", "42", "K42", "M\u00fcller"};
    runtime.sendEnvelope(2, customerProgram, frontCall("ui.tesk.history_add", record) + "<WAITFOREVENT/>");
    QCOMPARE(readTriggered(runtime.readReply(15000)).values, QStringList{"1"});
    QJsonArray records = recentRecords();
    QCOMPARE(records.size(), 1);
    const QJsonObject first = records.first().toObject();
    QCOMPARE(first.value("firma").toString(), QStringLiteral("01"));
    QCOMPARE(first.value("tableName").toString(), QStringLiteral("kunde"));
    // Sent as text but stored as a number: toInt() on a JSON string would give 0.
    QCOMPARE(first.value("seriell").toInt(), 42);
    QCOMPARE(first.value("id").toString(), QStringLiteral("K42"));
    QCOMPARE(first.value("text").toString(), QStringLiteral("M\u00fcller"));

    // The same record again stays one; serial 0 stores nothing, and both still answer 1.
    runtime.sendEnvelope(3, customerProgram, frontCall("ui.tesk.history_add", record) + "<WAITFOREVENT/>");
    QCOMPARE(readTriggered(runtime.readReply(15000)).values, QStringList{"1"});
    // The table changes along with the serial, so this record cannot pass for a repeat of the
    // first. One entry that still says "kunde" shows that it was neither added nor put in the
    // first one's place.
    QStringList unsaved = record;
    unsaved[3] = QStringLiteral("artikel");
    unsaved[4] = QStringLiteral("0");
    runtime.sendEnvelope(4, customerProgram, frontCall("ui.tesk.history_add", unsaved) + "<WAITFOREVENT/>");
    QCOMPARE(readTriggered(runtime.readReply(15000)).values, QStringList{"1"});
    records = recentRecords();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().toObject().value("tableName").toString(), QStringLiteral("kunde"));
}

// Field help whose tables nest 25 deep (the layout's time doubled with every level): the popup
// comes at once and the GUI goes on to the next window the program opens.
void tst_AssistE2e::deeplyNestedHelpTablesShowAtOnce()
{
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(m_port));
    // Each repeat opens three elements, so 25 repeats make 75 levels of markup and 25 of tables.
    // That stays below the limit of 100 levels but exceeds the 6 for tables, which is what the log
    // line below reports. With time doubling per level, 25 levels would cost about 33 million
    // times the work of none.
    const QString help = QStringLiteral("<table><tr><td>").repeated(25) + QStringLiteral("Tief")
                         + QStringLiteral("</td></tr></table>").repeated(25);
    runtime.sendEnvelope(1, customerProgram,
                         utf8Startup("./p_kunde") + frontCall("ui.tesk.fieldhelp", {"T", help}) + "<WAITFOREVENT/>");
    QCOMPARE(readTriggered(runtime.readReply(15000)).values, QStringList{"0"});
    // The editor's window is made on the GUI thread after the popup.
    writeBytes(tempPath(QStringLiteral("hilfe.txt")), "x\n");
    // No reply is expected, so the editor window itself is the evidence that the GUI thread was
    // free again.
    runtime.sendEnvelope(2, customerProgram, frontCall("ui.tesk.texteditor", {"hilfe.txt", "nowrap", "0"}, 0));
    QVERIFY(XDoTool::activate(m_client->processId(), QStringLiteral("BRISEL - Text Editor"), 1, 30000));
    QVERIFY(clientSaid(QStringLiteral("FieldHelpWidget: markup nested 75 levels deep, tables 25 (at most 100 and 6) shown as plain text")));
    QCOMPARE(m_client->state(), QProcess::Running);
}

void tst_AssistE2e::ctrlKOpensARecentRecord()
{
    QSettings(QStringLiteral("Brisel AG"), QStringLiteral("Brisel Desktop Client")).remove(QStringLiteral("UniversalSearch"));
    FakeRuntime master;
    QVERIFY(master.connectToClient(m_port));
    // The window name w_master is the one paletteIsActive() compares with. The history record
    // names p_kunde as its program, while the program that sends it is p_master, so the start
    // command at the end can only have its program name from the record.
    master.sendEnvelope(1, customerProgram,
                        utf8Startup("./p_master")
                            + "<OPENWINDOWWITHFORM WINDOW=\"w_master\" SOURCE=\"f_kunde\" ID=\"1\" X=\"1\" Y=\"1\" "
                              "H=\"10\" W=\"50\">"
                            + form + "</OPENWINDOWWITHFORM>"
                            + frontCall("ui.form.setattributes", {"", "dashboard", "01|brisel"}, 0)
                            + frontCall("ui.tesk.history_add", {"01", "u", "p_kunde", "kunde", "42", "4711", "M\u00fcller"})
                            + "<WAITFOREVENT/>");
    // The answer of the front call; the dashboard's first request may come before or after it.
    QByteArray reply = master.readReply(15000);
    // Dashboard requests are passed over unanswered. An empty text ends the loop too, and the
    // comparison after it then fails.
    while (reply.contains("BACKGROUNDREQUEST"))
        reply = master.readReply(15000);
    QCOMPARE(readTriggered(reply).values, QStringList{"1"});
    master.sendEnvelope(2, customerProgram,
                        "<INPUT CONTEXT=\"1\" WRAP=\"0\"><FIELDLIST><FIELD NAME=\"f1\"/></FIELDLIST></INPUT>"
                        "<WAITFOREVENT/>");
    QVERIFY2(XDoTool::activate(m_client->processId(), QStringLiteral("w_master")), "the form window did not appear");

    // Ctrl+K, the table's name, Enter: the master menu starts the record's program.
    QVERIFY(XDoTool::key(QStringLiteral("ctrl+k")));
    // Typing must wait for the palette, or the keys would go into field f1 of the form.
    QVERIFY2(paletteIsActive(), "the palette did not take the focus");
    QVERIFY(XDoTool::run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("kunde")}));
    QVERIFY(XDoTool::key(QStringLiteral("Return")));
    QByteArray exec = master.readReply(15000);
    while (exec.contains("BACKGROUNDREQUEST"))
        exec = master.readReply(15000);
    // The arguments "01 brisel" match the dashboard attribute "01|brisel"; p_kunde, kunde, 42 and
    // 4711 are the record's program, table, serial and id. The display text is used neither for
    // the search here nor in the command.
    QCOMPARE(exec.trimmed(),
             QByteArray("<TRIGGERED ID=\"EXEC\" PROGRAMNAME=\"fglgo p_run_alles 01 brisel p_kunde kunde 42 4711\"/>"));
}

// Stands inside the namespace so that the class name resolves without a qualifier.
TESK_TEST_MAIN(tst_AssistE2e)
} // namespace tst_assist_e2e

#include "tst_assist_e2e.moc"
