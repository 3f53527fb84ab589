#include "TestMain.h"

#include "BuiltPaths.h"
#include "DesktopClient.h"
#include "FakeRuntime.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <memory>

// What a user types into the running client, live and ahead of the program, on a real X server
// with a window manager: the replies are the ones the same keys give when typed live, and no
// key is lost or goes to a field the cursor is not in.
namespace {

constexpr int programId = 4711;
using Reply = DesktopClient::Reply;

// One field element of a form: name and column "f<n>", the widget element as given.
QByteArray field(int id, const QByteArray &widget, const QByteArray &extra = QByteArray())
{
    const QByteArray n = QByteArray::number(id);
    return "<FormField name=\"formonly.f" + n + "\" colName=\"f" + n + "\" sqlTabName=\"formonly\" sqlType=\"CHAR(20)\" "
           "fieldId=\"" + QByteArray::number(id - 1) + "\" " + extra + ">" + widget + "</FormField>";
}

QByteArray edit(int id, const QByteArray &attributes = QByteArray())
{
    return "<Edit width=\"20\" posX=\"10\" posY=\"" + QByteArray::number(id - 1) + "\" gridWidth=\"20\" " + attributes
           + "/>";
}

// A form of plain fields f1..fn, the widget elements given in order.
QByteArray form(const QList<QByteArray> &fields)
{
    QByteArray grid;
    QByteArray links;
    for (int i = 0; i < fields.size(); ++i) {
        grid += "<Label text=\"Field " + QByteArray::number(i + 1) + "\" posX=\"0\" posY=\"" + QByteArray::number(i)
                + "\" gridWidth=\"8\"/>" + fields.at(i);
        links += "<Link colName=\"f" + QByteArray::number(i + 1) + "\" fieldIdRef=\"" + QByteArray::number(i) + "\"/>";
    }
    return "<FORM name=\"f_keys\" width=\"40\" height=\"" + QByteArray::number(fields.size() + 1) + "\"><VBox><Grid>" + grid
           + "</Grid></VBox><RecordView tabName=\"formonly\">" + links + "</RecordView></FORM>";
}

// A screen array s_arr of three columns c0..c2 and its rows.
QByteArray arrayForm()
{
    QByteArray columns;
    QByteArray links;
    for (int c = 0; c < 3; ++c) {
        const QByteArray n = QByteArray::number(c);
        columns += "<TableColumn name=\"s_arr.c" + n + "\" colName=\"c" + n + "\" sqlTabName=\"s_arr\" sqlType=\"CHAR(10)\" "
                   "fieldId=\"" + n + "\"><Edit width=\"10\"/></TableColumn>";
        links += "<Link colName=\"c" + n + "\" fieldIdRef=\"" + n + "\"/>";
    }
    return "<FORM name=\"f_arr\" width=\"40\" height=\"10\"><VBox><Table tabName=\"s_arr\" pageSize=\"6\">" + columns
           + "</Table></VBox><RecordView tabName=\"s_arr\">" + links + "</RecordView></FORM>";
}

QByteArray rows(int count)
{
    QByteArray text = "<ROWS>";
    for (int r = 1; r <= count; ++r) {
        text += "<ROW SUBSCRIPT=\"" + QByteArray::number(r) + "\"><VS>";
        for (int c = 0; c < 3; ++c)
            text += "<V>r" + QByteArray::number(r) + "c" + QByteArray::number(c) + "</V>";
        text += "</VS></ROW>";
    }
    return text + "</ROWS>";
}

QByteArray openWindow(const QByteArray &formXml, const QByteArray &extra = QByteArray())
{
    return "<PROGRAMSTARTUP PROGRAMNAME=\"./keys\"/><OPENWINDOWWITHFORM WINDOW=\"w_keys\" SOURCE=\"f_keys\" ID=\"1\" "
           "X=\"1\" Y=\"1\" H=\"10\" W=\"50\" " + extra + ">" + formXml + "</OPENWINDOWWITHFORM>";
}

QByteArray fieldList(const QList<int> &ids)
{
    QByteArray text = "<FIELDLIST>";
    for (int id : ids)
        text += "<FIELD NAME=\"f" + QByteArray::number(id) + "\"/>";
    return text + "</FIELDLIST>";
}

// A step a user takes: "type:text" or "key:keys" (xdotool key names).
bool perform(const QStringList &steps)
{
    for (const QString &step : steps) {
        const QString argument = step.section(QLatin1Char(':'), 1);
        const bool done = step.startsWith(QLatin1String("type:")) ? DesktopClient::type(argument)
                                                                  : DesktopClient::key(argument);
        if (!done)
            return false;
    }
    return true;
}

// INPUT of f1 and f2 with field events and ON KEY F5 (ID 20).
QByteArray twoFieldInput()
{
    return "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
           "<AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/><BEFORE_FIELD_EVENT FIELD=\"f2\" ID=\"13\"/>"
           "<ONKEY_EVENT KEY=\"3004\" ID=\"20\"/>" + fieldList({1, 2}) + "</INPUT>";
}

const QRegularExpression waitTrace(QStringLiteral("ScreenHandler::waitForEvent\\(\\)"));
const QRegularExpression bufferedTrace(QStringLiteral("KEYTRACE buffered key="));
const QRegularExpression echoTrace(QStringLiteral("KEYTRACE ECHO: "));

} // namespace

class tst_TypeAheadE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysActAsTypedLive_data();
    void keysActAsTypedLive();
    void keyTypedWhileTheProgramAnswers_data();
    void keyTypedWhileTheProgramAnswers();
    void functionKeyWaitsItsTurn_data();
    void functionKeyWaitsItsTurn();
    void fiftyKeysWhileTheProgramSleeps();
    void noEntryFirstFieldGetsNoKey();
    void upshiftKeepsSharpS();
    void unknownWidgetIsPassedByTab();
    void keyNamedOptionIsChosen_data();
    void keyNamedOptionIsChosen();
    void pulldownDigitChoiceThenFreeMenuSendsNothing();
    void displayArrayEntrySendsBeforeField();
    void insertAndDeleteSendTheirAfterEvents();

private:
    // Sends the commands and the program's first input wait; the first reply is the entry event.
    bool startDialog(const QByteArray &window, const QByteArray &dialog, const QString &entryId,
                     const QString &title = QStringLiteral("w_keys"));
    // Lets the keys reach the program as typed live (form armed) or ahead of its next wait.
    bool typeAtTheNextWait(const QStringList &steps, bool live, int keyPresses);
    Reply nextReply(int timeoutMs = FakeRuntime::kPatienceMs) { return DesktopClient::parseReply(m_client->runtime().readReply(timeoutMs)); }

    std::unique_ptr<DesktopClient> m_client;
    int m_envelope = 1;
};

void tst_TypeAheadE2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the X server of run-x11");
}

void tst_TypeAheadE2e::init()
{
    m_client = std::make_unique<DesktopClient>(builtClient());
    m_envelope = 1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The key trace tells when keys are buffered, the debug trace when the program waits.
    environment.insert(QStringLiteral("TESK_KEYTRACE"), QStringLiteral("1"));
    QVERIFY(m_client->start(environment, {QStringLiteral("-D")}));
}

void tst_TypeAheadE2e::cleanup()
{
    m_client->stop();
    if (QTest::currentTestFailed())
        qInfo().noquote() << m_client->output().right(8000);
    m_client.reset();
}

bool tst_TypeAheadE2e::startDialog(const QByteArray &window, const QByteArray &dialog, const QString &entryId,
                                   const QString &title)
{
    m_client->runtime().sendEnvelope(m_envelope++, programId, window);
    m_client->runtime().sendEnvelope(m_envelope++, programId, dialog + "<WAITFOREVENT/>");
    const Reply entry = nextReply();
    if (entry.id != entryId) {
        qWarning().noquote() << "entry reply" << (entry.id.isEmpty() ? QStringLiteral("(none)") : entry.id) << "instead of" << entryId;
        return false;
    }
    return m_client->activateWindow(title);
}

bool tst_TypeAheadE2e::typeAtTheNextWait(const QStringList &steps, bool live, int keyPresses)
{
    if (live) {
        const int waits = m_client->countOutput(waitTrace);
        m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
        return m_client->waitForOutput(waitTrace, waits + 1) && perform(steps);
    }
    const int buffered = m_client->countOutput(bufferedTrace);
    if (!perform(steps) || !m_client->waitForOutput(bufferedTrace, buffered + keyPresses))
        return false;
    m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    return true;
}

void tst_TypeAheadE2e::keysActAsTypedLive_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<QString>("entryId");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("keyPresses");
    QTest::addColumn<QString>("replyId");
    QTest::addColumn<QStringList>("values");

    const QByteArray text = openWindow(form({field(1, "<TextEdit width=\"20\" height=\"3\" posX=\"10\" posY=\"0\" "
                                                       "gridWidth=\"20\" gridHeight=\"3\" wantReturns=\"1\"/>")}));
    const QByteArray textInput = "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                                 + fieldList({1}) + "</INPUT>";
    const QByteArray combo =
        openWindow(form({field(1, "<ComboBox width=\"10\" posX=\"10\" posY=\"0\" gridWidth=\"10\"><Item name=\"a\" text=\"Alpha\"/>"
                                  "<Item name=\"b\" text=\"Beta\"/><Item name=\"c\" text=\"Gamma\"/></ComboBox>",
                               "defaultValue=\"a\""),
                         field(2, edit(2))}));
    const QByteArray comboInput = "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                                  "<AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/>" + fieldList({1, 2}) + "</INPUT>";
    const QByteArray container = openWindow(form({field(1, edit(1))}), "MODULE_CONTEXT=\"Stammdaten\"");
    const QByteArray containerInput = "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                                      + fieldList({1}) + "</INPUT>";
    const QByteArray array = openWindow(arrayForm());
    const QByteArray arrayDialog = "<DISPLAYARRAY CONTEXT=\"1\" ARRCOUNT=\"3\" MAXARRSIZE=\"3\">"
                                   "<BEFORE_ROW_EVENT ID=\"11\"/><FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST>"
                                   + rows(3) + "</DISPLAYARRAY>";

    for (const bool live : {true, false}) {
        const char *mode = live ? "live" : "typed ahead";
        // Return puts a line break into a field that wants it; Tab on the last field accepts.
        QTest::addRow("multi-line field keeps Return, %s", mode)
            << live << text << textInput << "11" << "w_keys" << QStringList{"type:ab", "key:Return", "type:cd", "key:Tab"} << 6
            << "ACCEPT" << QStringList{"ab\ncd"};
        // Down changes the item of a combo box; Tab then leaves it with the new value.
        QTest::addRow("Down changes the combo box item, %s", mode)
            << live << combo << comboInput << "11" << "w_keys" << QStringList{"key:Down", "key:Tab"} << 2 << "12"
            << QStringList{"Beta", ""};
        // Ctrl+Tab cycles the container's windows; the field's INPUT is not accepted by it.
        QTest::addRow("Ctrl+Tab in a module container is no Tab, %s", mode)
            << live << container << containerInput << "11" << "Stammdaten" << QStringList{"key:ctrl+Tab", "type:z", "key:Tab"} << 4
            << "ACCEPT" << QStringList{"z"};
        // Return in a display array accepts it.
        QTest::addRow("Return accepts a display array, %s", mode)
            << live << array << arrayDialog << "11" << "w_keys" << QStringList{"key:Return"} << 1 << "ACCEPT" << QStringList();
    }
}

void tst_TypeAheadE2e::keysActAsTypedLive()
{
    QFETCH(bool, live);
    QFETCH(QByteArray, window);
    QFETCH(QByteArray, dialog);
    QFETCH(QString, entryId);
    QFETCH(QString, title);
    QFETCH(QStringList, steps);
    QFETCH(int, keyPresses);
    QFETCH(QString, replyId);
    QFETCH(QStringList, values);
    QVERIFY(startDialog(window, dialog, entryId, title));
    QVERIFY(typeAtTheNextWait(steps, live, keyPresses));
    const Reply reply = nextReply();
    QCOMPARE(reply.id, replyId);
    if (!values.isEmpty())
        QCOMPARE(reply.values, values);
}

void tst_TypeAheadE2e::keyTypedWhileTheProgramAnswers_data()
{
    QTest::addColumn<bool>("ahead");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("eventIds");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("entryIds");
    QTest::addColumn<QStringList>("replyIds");
    QTest::addColumn<QStringList>("values");

    for (const bool ahead : {false, true}) {
        const char *mode = ahead ? "typed while busy" : "live";
        // The field is marked again when the input resumes in it: "Bern" replaces "Meier".
        QTest::addRow("ON KEY, back in the same field, %s", mode)
            << ahead << QStringList{"type:Meier", "key:F5"} << QStringList{"20"} << QByteArray() << QStringList()
            << QStringList{"12", "13"} << QStringList{"Bern", ""};
        QTest::addRow("ON KEY, the program moves on with NEXT FIELD, %s", mode)
            << ahead << QStringList{"type:Meier", "key:F5"} << QStringList{"20"} << QByteArray("<NEXTFIELD FIELD=\"f2\"/>")
            << QStringList{"13"} << QStringList{"ACCEPT"} << QStringList{"Meier", "Bern"};
        QTest::addRow("AFTER FIELD and BEFORE FIELD out, %s", mode)
            << ahead << QStringList{"type:Meier", "key:Tab"} << QStringList{"12", "13"} << QByteArray() << QStringList()
            << QStringList{"ACCEPT"} << QStringList{"Meier", "Bern"};
        QTest::addRow("AFTER FIELD out, the program stays with NEXT FIELD, %s", mode)
            << ahead << QStringList{"type:Meier", "key:Tab"} << QStringList{"12", "13"}
            << QByteArray("<NEXTFIELD FIELD=\"f1\"/>") << QStringList{"11"} << QStringList{"12", "13"}
            << QStringList{"Bern", ""};
    }
}

// The first key after an event's reply comes while the program still works on it: it is shown
// at once, and when the input resumes it counts as typed there, before the keys that follow.
void tst_TypeAheadE2e::keyTypedWhileTheProgramAnswers()
{
    QFETCH(bool, ahead);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, eventIds);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, entryIds);
    QFETCH(QStringList, replyIds);
    QFETCH(QStringList, values);
    QVERIFY(startDialog(openWindow(form({field(1, edit(1)), field(2, edit(2))})), twoFieldInput(), "11"));
    QVERIFY(typeAtTheNextWait(steps, true, 0));
    for (int i = 0; i < eventIds.size(); ++i) {
        const Reply reply = nextReply();
        QCOMPARE(reply.id, eventIds.at(i));
        // The letters typed before the key go with its event, however fast they came.
        if (i == 0)
            QCOMPARE(reply.values.value(0), QStringLiteral("Meier"));
    }

    QStringList typed{"type:Bern", "key:Tab"};
    if (ahead) {
        const int echoes = m_client->countOutput(echoTrace);
        QVERIFY(DesktopClient::type(QStringLiteral("B")));
        QVERIFY2(m_client->waitForOutput(echoTrace, echoes + 1), "the key typed while busy was not shown");
        typed = QStringList{"type:ern", "key:Tab"};
    }
    // The program's answer; a field it enters sends its event first and waits again.
    QByteArray commands = answer + "<WAITFOREVENT/>";
    for (int i = 0;; ++i) {
        const int waits = m_client->countOutput(waitTrace);
        m_client->runtime().sendEnvelope(m_envelope++, programId, commands);
        QVERIFY(m_client->waitForOutput(waitTrace, waits + 1));
        if (i == entryIds.size())
            break;
        QCOMPARE(nextReply().id, entryIds.at(i));
        commands = "<WAITFOREVENT/>";
    }
    QVERIFY(perform(typed));
    // One batch: the values are those of its first reply.
    for (int i = 0; i < replyIds.size(); ++i) {
        const Reply reply = nextReply();
        QCOMPARE(reply.id, replyIds.at(i));
        if (i == 0)
            QCOMPARE(reply.values, values);
    }
}

void tst_TypeAheadE2e::functionKeyWaitsItsTurn_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("keyPresses");
    QTest::addColumn<QString>("replyId");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("ON KEY") << QStringList{"key:F5"} << 1 << "20" << QStringList{"Meier", ""};
    QTest::newRow("text, then accept") << QStringList{"type:Bern", "key:F12"} << 5 << "ACCEPT"
                                       << QStringList{"Meier", "Bern"};
}

// A function key typed while the program works on the fields' events acts when it waits
// again, after the keys typed before it.
void tst_TypeAheadE2e::functionKeyWaitsItsTurn()
{
    QFETCH(QStringList, steps);
    QFETCH(int, keyPresses);
    QFETCH(QString, replyId);
    QFETCH(QStringList, values);
    QVERIFY(startDialog(openWindow(form({field(1, edit(1)), field(2, edit(2))})), twoFieldInput(), "11"));
    QVERIFY(typeAtTheNextWait({"type:Meier", "key:Tab"}, true, 0));
    QCOMPARE(nextReply().id, QStringLiteral("12"));
    QCOMPARE(nextReply().id, QStringLiteral("13"));
    QVERIFY(typeAtTheNextWait(steps, false, keyPresses));
    const Reply reply = nextReply();
    QCOMPARE(reply.id, replyId);
    QCOMPARE(reply.values, values);
}

void tst_TypeAheadE2e::fiftyKeysWhileTheProgramSleeps()
{
    QList<QByteArray> fields;
    QByteArray handlers = "<BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>";
    for (int i = 1; i <= 5; ++i) {
        fields << field(i, edit(i));
        if (i < 5)
            handlers += "<AFTER_FIELD_EVENT FIELD=\"f" + QByteArray::number(i) + "\" ID=\"2" + QByteArray::number(i) + "\"/>";
    }
    QVERIFY(startDialog(openWindow(form(fields)),
                        "<INPUT CONTEXT=\"1\" WRAP=\"0\">" + handlers + fieldList({1, 2, 3, 4, 5}) + "</INPUT>", "11"));
    const QStringList words{"abcdefghi", "jklmnopqr", "stuvwxyza", "bcdefghij", "klmnopqrs"};
    m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    // 50 keys in one go; the program answers each field it gets only after 300 ms of work.
    QVERIFY(DesktopClient::type(words.join(QLatin1Char('\t')) + QLatin1Char('\t'), 15));
    for (int i = 1; i <= 4; ++i) {
        const Reply reply = nextReply();
        QCOMPARE(reply.id, QStringLiteral("2%1").arg(i));
        QCOMPARE(reply.values.value(i - 1), words.at(i - 1));
        QTest::qWait(300); // the program's own work between its input waits
        m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    }
    const Reply accept = nextReply();
    QCOMPARE(accept.id, QStringLiteral("ACCEPT"));
    QCOMPARE(accept.values, words);
}

void tst_TypeAheadE2e::noEntryFirstFieldGetsNoKey()
{
    QVERIFY(startDialog(openWindow(form({field(1, edit(1), "noEntry=\"1\""), field(2, edit(2))})),
                        "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f2\" ID=\"12\"/>" + fieldList({1, 2})
                            + "</INPUT>",
                        "12"));
    QVERIFY(typeAtTheNextWait({"type:xyz", "key:Tab"}, true, 4));
    const Reply accept = nextReply();
    QCOMPARE(accept.id, QStringLiteral("ACCEPT"));
    QCOMPARE(accept.values, (QStringList{QString(), QStringLiteral("xyz")}));
}

void tst_TypeAheadE2e::upshiftKeepsSharpS()
{
    QVERIFY(startDialog(openWindow(form({field(1, edit(1, "shift=\"up\""))})),
                        "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>" + fieldList({1})
                            + "</INPUT>",
                        "11"));
    QVERIFY(typeAtTheNextWait({QString::fromUtf8("type:straßenbau"), "key:Tab"}, true, 11));
    const Reply accept = nextReply();
    QCOMPARE(accept.id, QStringLiteral("ACCEPT"));
    QCOMPARE(accept.values, QStringList{QString::fromUtf8("STRAßENBAU")});
}

void tst_TypeAheadE2e::unknownWidgetIsPassedByTab()
{
    QVERIFY(startDialog(openWindow(form({field(1, edit(1)),
                                         field(2, "<Slider width=\"10\" posX=\"10\" posY=\"1\" gridWidth=\"10\"/>"),
                                         field(3, edit(3))})),
                        "<INPUT CONTEXT=\"1\" WRAP=\"0\"><BEFORE_FIELD_EVENT FIELD=\"f1\" ID=\"11\"/>"
                        "<AFTER_FIELD_EVENT FIELD=\"f1\" ID=\"12\"/><BEFORE_FIELD_EVENT FIELD=\"f3\" ID=\"13\"/>"
                            + fieldList({1, 2, 3}) + "</INPUT>",
                        "11"));
    QVERIFY(typeAtTheNextWait({"type:a", "key:Tab"}, true, 2));
    const Reply after = nextReply();
    const Reply before = nextReply();
    QCOMPARE(after.id, QStringLiteral("12"));
    QCOMPARE(after.values.value(0), QStringLiteral("a"));
    // The stand-in answers no value of its own.
    QCOMPARE(after.values.size(), 3);
    QCOMPARE(after.values.value(1), QString());
    QCOMPARE(before.id, QStringLiteral("13"));
    QCOMPARE(m_client->countOutput(QRegularExpression(QStringLiteral("<Slider>.*formonly\\.f2"))), 1);
}

void tst_TypeAheadE2e::keyNamedOptionIsChosen_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("keys");
    QTest::newRow("ring menu by its letter") << QByteArray() << "w_keys" << "h";
    QTest::newRow("ring menu by Return") << QByteArray() << "w_keys" << "Return";
    QTest::newRow("dialog menu by its letter") << QByteArray("dialog") << "Choice" << "h";
}

void tst_TypeAheadE2e::keyNamedOptionIsChosen()
{
    QFETCH(QByteArray, style);
    QFETCH(QString, title);
    QFETCH(QString, keys);
    m_client->runtime().sendEnvelope(m_envelope++, programId, openWindow(form({field(1, edit(1))})));
    const int waits = m_client->countOutput(waitTrace);
    m_client->runtime().sendEnvelope(m_envelope++, programId,
                                     "<MENU TITLE=\"Choice\" STYLE=\"" + style + "\">"
                                     "<MENUCOMMAND ID=\"5\" TEXT=\"Help\" DESCRIPTION=\"The help\"/>"
                                     "<MENUCOMMAND ID=\"6\" TEXT=\"Exit\" DESCRIPTION=\"Leave\"/></MENU><WAITFOREVENT/>");
    QVERIFY(m_client->waitForOutput(waitTrace, waits + 1));
    QVERIFY(m_client->activateWindow(title));
    QVERIFY(DesktopClient::key(keys));
    QCOMPARE(nextReply().id, QStringLiteral("5"));
}

void tst_TypeAheadE2e::pulldownDigitChoiceThenFreeMenuSendsNothing()
{
    m_client->runtime().sendEnvelope(m_envelope++, programId, openWindow(form({field(1, edit(1))})));
    const int waits = m_client->countOutput(waitTrace);
    m_client->runtime().sendEnvelope(m_envelope++, programId,
                                     "<MENU TITLE=\"Print\" STYLE=\"pulldown\"><MENUCOMMAND ID=\"5\" TEXT=\"Drucken\"/>"
                                     "<MENUCOMMAND ID=\"6\" TEXT=\"Ende\"/></MENU><WAITFOREVENT/>");
    QVERIFY(m_client->waitForOutput(waitTrace, waits + 1));
    // The pulldown is a popup of the form window, shown before the form itself, and has the keyboard.
    QVERIFY(DesktopClient::key(QStringLiteral("1")));
    QCOMPARE(nextReply().id, QStringLiteral("5"));

    // The program ends the MENU and offers the next one: the choice made counts, so closing the
    // pulldown chooses nothing more, and the next reply is the user's, not "Ende" of either.
    const int menuWaits = m_client->countOutput(waitTrace);
    m_client->runtime().sendEnvelope(m_envelope++, programId,
                                     "<FREE TYPE=\"MENU\"/><MENU TITLE=\"Next\"><MENUCOMMAND ID=\"7\" TEXT=\"Weiter\"/>"
                                     "<MENUCOMMAND ID=\"8\" TEXT=\"Ende\"/></MENU><WAITFOREVENT/>");
    QVERIFY(m_client->waitForOutput(waitTrace, menuWaits + 1));
    QVERIFY(m_client->activateWindow(QStringLiteral("w_keys")));
    QVERIFY(DesktopClient::key(QStringLiteral("w")));
    QCOMPARE(nextReply().id, QStringLiteral("7"));
}

void tst_TypeAheadE2e::displayArrayEntrySendsBeforeField()
{
    m_client->runtime().sendEnvelope(m_envelope++, programId, openWindow(arrayForm()));
    m_client->runtime().sendEnvelope(m_envelope++, programId,
                                     "<DISPLAYARRAY CONTEXT=\"1\" ARRCOUNT=\"3\" MAXARRSIZE=\"3\">"
                                     "<BEFORE_ROW_EVENT ID=\"40\"/><BEFORE_FIELD_EVENT FIELD=\"c0\" ID=\"41\"/>"
                                     "<FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST>" + rows(3) + "</DISPLAYARRAY><WAITFOREVENT/>");
    QCOMPARE(nextReply().id, QStringLiteral("40"));
    m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    QCOMPARE(nextReply().id, QStringLiteral("41"));
}

void tst_TypeAheadE2e::insertAndDeleteSendTheirAfterEvents()
{
    QVERIFY(startDialog(openWindow(arrayForm()),
                        "<INPUTARRAY CONTEXT=\"1\" ARRCOUNT=\"2\" MAXARRSIZE=\"10\" ALLOWINSERT=\"1\" ALLOWDELETE=\"1\">"
                        "<BEFORE_ROW_EVENT ID=\"11\"/><AFTER_ROW_EVENT ID=\"12\"/><BEFORE_INSERT_EVENT ID=\"51\"/>"
                        "<AFTER_INSERT_EVENT ID=\"52\"/><BEFORE_DELETE_EVENT ID=\"53\"/><AFTER_DELETE_EVENT ID=\"54\"/>"
                        "<FIELDLIST><FIELD NAME=\"s_arr.*\"/></FIELDLIST>" + rows(2) + "</INPUTARRAY>",
                        "11"));
    // Insert: the entry of the new, empty row; its AFTER INSERT is not due yet.
    QVERIFY(typeAtTheNextWait({"key:F3"}, true, 1));
    QStringList ids;
    for (Reply part = nextReply();; part = nextReply()) {
        ids << part.id;
        if (part.id.isEmpty() || part.attributes.value(QStringLiteral("CNT")) == part.attributes.value(QStringLiteral("MAXCNT")))
            break;
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("11"), QStringLiteral("51")}));

    // The user fills the new row and leaves it: AFTER INSERT with what was typed, then the
    // row change.
    QVERIFY(typeAtTheNextWait({"type:Neu", "key:Down"}, true, 4));
    const QByteArray afterInsertText = m_client->runtime().readReply();
    const Reply afterInsert = DesktopClient::parseReply(afterInsertText);
    QCOMPARE(afterInsert.id, QStringLiteral("52"));
    // The new row goes with it, as typed.
    QVERIFY2(QRegularExpression(QStringLiteral("<ROW SUBSCRIPT=\"1\">\\s*<SVS>\\s*<SV>Neu</SV>"))
                 .match(QString::fromLatin1(afterInsertText))
                 .hasMatch(),
             afterInsertText.constData());
    QCOMPARE(afterInsert.attributes.value(QStringLiteral("ARRLINE")), QStringLiteral("1"));
    QCOMPARE(nextReply().id, QStringLiteral("12"));
    QCOMPARE(nextReply().id, QStringLiteral("11"));
    // Owed once: nothing more follows at the next wait.
    m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    QVERIFY(m_client->runtime().expectSilence(500));

    // Delete: BEFORE DELETE, then the table's AFTER DELETE at the next wait, as the row is gone
    // before the program hears of it.
    QVERIFY(perform({"key:F4"}));
    QCOMPARE(nextReply().id, QStringLiteral("53"));
    m_client->runtime().sendEnvelope(m_envelope++, programId, "<WAITFOREVENT/>");
    QCOMPARE(nextReply().id, QStringLiteral("54"));
}

TESK_TEST_MAIN(tst_TypeAheadE2e)
#include "tst_typeahead_e2e.moc"
