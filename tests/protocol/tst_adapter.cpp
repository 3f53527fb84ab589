/*
 * Feeds protocol commands as XML through a session's parser and adapter and checks which
 * ScreenHandler slots they reach, with which arguments and in which order. Recording is switched
 * on before the application exists; the handler then keeps its invocations, and delivered() turns
 * them into lines and clears them. For each test init binds a new session and handler, and
 * dispatch() passes one element to the parser. Some tests call the adapter directly, and others
 * take its handler away to check that nothing is reached and that a lost command leaves an
 * incident file.
 */
#include "TestMain.h"

#include "DesktopProtocolAdapter.h"
#include "Diagnostics.h"
#include "Incidents.h"
#include "ProtocolHandler.h"
#include "ProtocolParser.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"
#include "WorkingDirectory.h"

#include <QDomDocument>
#include <QLoggingCategory>

namespace {

// One line per delivered invocation: "slot(arg, arg, ...)", line breaks shown as \n.
QStringList delivered(ScreenHandler &handler)
{
    // The engine's calls reach the handler through this thread's hand-over queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : handler.invocations()) {
        // Arguments are joined without quotes, so an empty one shows as nothing between its
        // commas: createWindow(w, , 5, 6, 0, 0, , ) has an empty style, source and id.
        QString line = invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                       QLatin1Char(')');
        lines.append(line.replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    }
    // Clearing here means that the next call reports only what arrived since this one.
    handler.clearInvocations();
    return lines;
}

// Expected texts need the same line break replacement as the lines from delivered(), or a document
// of several lines would never match. The argument is a copy because replace() changes the string
// in place.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The expected text comes from the parser's own function, so the rows using it check that the
// document reaches the right slot, not how it is written out.
QString formDocument(const QString &formXml)
{
    QDomDocument source;
    source.setContent(formXml);
    return oneLine(ProtocolParser::formDocumentText(source.documentElement()));
}

// The form as the adapter hands it over: the document taken out of the envelope.
QString formDocumentArgument(const QString &formXml)
{
    QDomDocument source;
    source.setContent(formXml);
    // An indent of -1 makes Qt write the document without added line breaks or blanks.
    return oneLine(ProtocolParser::takeFormDocument(source.documentElement()).toString(-1));
}

// Sorted by name, so readIncidents() joins the texts in a stable order. Without the directory the
// list is simply empty.
QStringList incidentFiles()
{
    return QDir(TESK::pendingIncidentDir())
        .entryList({QStringLiteral("commanddropped_*.log")}, QDir::Files, QDir::Name);
}

// Files that cannot be opened are skipped. The texts follow each other without a separator, so
// comparing the whole result makes sense only while a single incident exists.
QString readIncidents()
{
    QString text;
    const QDir dir(TESK::pendingIncidentDir());
    for (const QString &name : incidentFiles()) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Deletes just the files with the prefix from incidentFiles() and leaves other pending incidents
// alone.
void removeIncidents()
{
    const QDir dir(TESK::pendingIncidentDir());
    for (const QString &name : incidentFiles())
        QFile::remove(dir.filePath(name));
}

} // namespace

class TestAdapter : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

public:
    TestAdapter()
    {
        // Set before the first query fixes it; incidents stay local files.
        qputenv("TESK_MDI_RUNINFO_LOG", "");
        qputenv("TESK_INCIDENT_URLS", "");
    }

private slots:
    // The lines these tests look for are debug lines of "tesk.protocol", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.protocol.debug=true")); }
    void init();
    void cleanup();
    void commandsBecomeInvocations_data();
    void commandsBecomeInvocations();
    void executeTargets_data();
    void executeTargets();
    void internalFrontCalls_data();
    void internalFrontCalls();
    void frontCallReplyText();
    void arrayRowsAreFlattened();
    void streamOnlyOperations();
    void runInfoDiagnosticLine();
    void noScreenHandlerDoesNothing_data();
    void noScreenHandlerDoesNothing();
    void droppedCommandsReportedOnce();

private:
    // Both objects belong to the test: init creates them and cleanup deletes them. A test that
    // deletes the handler earlier must set the pointer to null, or cleanup would delete it again.
    ProtocolHandler *m_session = nullptr;
    ScreenHandler *m_handler = nullptr;

    bool dispatch(const QString &xml);
};

void TestAdapter::init()
{
    m_session = new ProtocolHandler(nullptr);
    m_handler = new ScreenHandler(nullptr);
    // Bound as the session binds a program's handler, and looked up as each envelope does.
    m_session->rememberScreenHandler(0, m_handler);
    // Must come after rememberScreenHandler with the same number, since the adapter looks its
    // handler up under it; the other way round it would find none.
    m_session->adapter->bindEnvelope(0);
    m_session->p_currSH = m_handler;
}

void TestAdapter::cleanup()
{
    // The session goes first, so that it and its adapter never hold a handler that is already
    // gone.
    delete m_session;
    m_session = nullptr;
    delete m_handler;
    m_handler = nullptr;
}

// Passes on the parser's answer, which internalFrontCalls compares as "handled". A fixture that is
// not well-formed gives false as well, and the warning tells the two apart.
bool TestAdapter::dispatch(const QString &xml)
{
    QDomDocument document;
    if (!document.setContent(xml)) {
        qWarning("fixture is not well-formed: %s", qPrintable(xml));
        return false;
    }
    return m_session->parser.handleCommandElement(document.documentElement());
}

// Each row pairs one command with the complete list of slot calls it must cause. Attributes a
// command leaves out appear in the expected calls as empty text or 0, and lists of names or values
// as one argument joined by |.
void TestAdapter::commandsBecomeInvocations_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    const QString form = QStringLiteral("<FORM NAME='f'><GRID/></FORM>");

    // The numbers follow the order X, Y, H, W, so the height comes before the width, and the
    // window's ID moves to the end.
    QTest::newRow("CREATEWINDOW") << "<CREATEWINDOW NAME='w1' ID='7' STYLE='s' X='1' Y='2' H='3' W='4' SOURCE='src'/>"
                                  << QStringList{"createWindow(w1, s, 1, 2, 3, 4, src, 7)"};
    QTest::newRow("CLOSEWINDOW") << "<CLOSEWINDOW WINDOW='w1'/>" << QStringList{"closeWindow(w1)"};
    QTest::newRow("SETWINDOWTITLE drops the window name") << "<SETWINDOWTITLE NAME='w' TEXT='Title'/>"
                                                          << QStringList{"setWindowTitle(Title)"};
    QTest::newRow("ACTIVEWINDOW") << "<ACTIVEWINDOW NAME='w2'/>" << QStringList{"activeWindow(w2)"};
    QTest::newRow("DISPLAYFORM") << "<DISPLAYFORM FORMNAME='cust'/>" << QStringList{"displayForm(cust)"};
    // The last argument is false for a form opened by itself; a form that arrives with its window
    // through OPENWINDOWWITHFORM gets true in handleXMLForm.
    QTest::newRow("OPENFORM FORM child is stored, name first")
        << "<OPENFORM FORMNAME='cust'>" + form + "</OPENFORM>"
        << QStringList{"handleAubitForm(cust, " + formDocument(form) + ", false)"};
    QTest::newRow("OPENFORM XMLFORM child is stored, name first")
        << "<OPENFORM FORMNAME='cust'><XMLFORM><![CDATA[<form/>]]></XMLFORM></OPENFORM>"
        << QStringList{"handleXMLForm(cust, <form/>, false)"};
    // A single NAME, even with a subscript, clears one buffer, while a FIELDS list clears display
    // array rows.
    QTest::newRow("CLEAR one field") << "<CLEAR NAME='f[2]'/>" << QStringList{"clearFieldBuffer(f[2])"};
    QTest::newRow("CLEAR field list") << "<CLEAR FIELDS='s1,s2'/>" << QStringList{"clearDisplayArrayRows(s1|s2)"};
    QTest::newRow("SETFOCUS") << "<SETFOCUS FIELD='NEXT'/>" << QStringList{"setFieldFocus(NEXT)"};
    // The line comes first and stays as it is, then the column counted from 0: X='2' Y='3' becomes
    // 3, 1.
    QTest::newRow("DISPLAYAT") << "<DISPLAYAT X='2' Y='3' CLRLINE='1'>hi</DISPLAYAT>"
                               << QStringList{"displayAt(3, 1, true, hi)"};
    QTest::newRow("SETARRLINE and SETCURRENTROW both set the array line")
        << "<SETCURRENTROW ROW='4'/>" << QStringList{"setArrLine(4)"};
    QTest::newRow("SETSCRLINE") << "<SETSCRLINE LINE='2'/>" << QStringList{"setScrLine(2)"};
    QTest::newRow("HIDEOPTION") << "<HIDEOPTION NAME='Save'/>" << QStringList{"hideOption(Save)"};
    QTest::newRow("SHOWOPTION") << "<SHOWOPTION NAME='Save'/>" << QStringList{"showOption(Save)"};
    QTest::newRow("NEXTOPTION") << "<NEXTOPTION NAME='Quit' CONTEXT='3'/>" << QStringList{"nextOption(Quit, 3)"};
    QTest::newRow("MESSAGE") << "<MESSAGE TEXT='Saved.'/>" << QStringList{"displayMessage(Saved.)"};
    QTest::newRow("ERROR") << "<ERROR TEXT='Oops'/>" << QStringList{"displayError(Oops)"};
    // The final 1 asks for the reply although the command carries no attribute for it.
    QTest::newRow("WINQUESTION always asks for a reply")
        << "<WINQUESTION TITLE='T' TEXT='Sure?' ICON='question' POS='Yes|No' DEFAULT='No'/>"
        << QStringList{"MsgBox(T, Sure?, question, Yes|No, No, 1)"};
    QTest::newRow("SETKEYLABEL") << "<SETKEYLABEL LABEL='F5' TEXT='Save'/>" << QStringList{"setKeyLabel(F5, Save)"};
    QTest::newRow("PROMPT") << "<PROMPT TEXT='Name?' CHARMODE='1' FIELDATTRIBUTE='2' ATTRIB_STYLE='s'/>"
                            << QStringList{"createPrompt(Name?, 1, 2, s)"};
    // The same slot opens and ends a dialog: INPUT sends true with its context, FREE sends false
    // with the context to end.
    QTest::newRow("FREE ends the dialog state") << "<FREE TYPE='INPUT' CONTEXT='2'/>"
                                                << QStringList{"setFormOpts(INPUT, false, 2)"};
    QTest::newRow("SETCURSOR") << "<SETCURSOR POS='5'/>" << QStringList{"setCursorPosition(5)"};
    QTest::newRow("RUNINFO") << "<RUNINFO MODE='1' CMD='fglrun p2' RUNCNT='2' STARTSTOP='1'/>"
                             << QStringList{"setRuninfo(1, fglrun p2, 2, true)"};
    QTest::newRow("OPTIONS") << "<OPTIONS TYPE='f' VALUE='1'/>" << QStringList{"setOptions(f, 1)"};
    QTest::newRow("WAITFOREVENT starts the wait") << "<WAITFOREVENT/>" << QStringList{"waitForEvent()"};
    // Names and values travel as two parallel lists, so the order decides what belongs together: a
    // gets 1 and b gets 2.
    QTest::newRow("DISPLAYTO by field names")
        << "<DISPLAYTO ATTRIBUTE='2'><FIELDLIST><FIELD NAME='a'/><FIELD NAME='b'/></FIELDLIST>"
           "<VS><V>1</V><V>2</V></VS></DISPLAYTO>"
        << QStringList{"setFieldBuffer(a|b, 1|2, 2)"};

    // The context has to be set before the window is created. H and W are 9 here, yet createWindow
    // receives 0 for all four numbers. The form text arrives in base64 and is passed on decoded
    // and without its XML declaration, under the window's name w and not under the source cust.
    QTest::newRow("OPENWINDOWWITHFORM without position, context first")
        << "<OPENWINDOWWITHFORM WINDOW='w' ID='3' SOURCE='cust' STYLE='main' MODULE_CONTEXT='m' CONTEXT_TYPE='t' "
           "COMPANY_ID='01' H='9' W='9'><XMLFORM>" + QString::fromLatin1(QByteArray("<?xml version='1.0'?>\n<form/>").toBase64()) +
               "</XMLFORM></OPENWINDOWWITHFORM>"
        << QStringList{"setWindowContext(m, t, 01)", "createWindow(w, main, 0, 0, 0, 0, cust, 3)",
                       "handleXMLForm(w, <form/>, true)"};
    // The position of the first FORM decides. As the first child it is the only one laid out and
    // FORM 2 is dropped; with another element before it, as in the next row, both are laid out in
    // document order.
    QTest::newRow("OPENWINDOWWITHFORM lays out only a first FORM")
        << "<OPENWINDOWWITHFORM WINDOW='w' X='5' Y='6'><FORM NAME='1'/><FORM NAME='2'/></OPENWINDOWWITHFORM>"
        << QStringList{"setWindowContext(, , )", "createWindow(w, , 5, 6, 0, 0, , )",
                       "handleAubitFormDocument(w, " + formDocumentArgument("<FORM NAME='1'/>") + ")"};
    QTest::newRow("OPENWINDOWWITHFORM lays out every later FORM")
        << "<OPENWINDOWWITHFORM WINDOW='w'><X/><FORM NAME='1'/><FORM NAME='2'/></OPENWINDOWWITHFORM>"
        << QStringList{"setWindowContext(, , )", "createWindow(w, , 0, 0, 0, 0, , )",
                       "handleAubitFormDocument(w, " + formDocumentArgument("<FORM NAME='1'/>") + ")",
                       "handleAubitFormDocument(w, " + formDocumentArgument("<FORM NAME='2'/>") + ")"};

    // Blanks around the title are trimmed. Children become buttons and actions in document order,
    // and a command is followed by its icon call while an action is not. The wait cursor comes
    // last, when the menu is complete.
    QTest::newRow("MENU sequence")
        << "<MENU CONTEXT='2' TITLE=' Main ' STYLE='dialog'><MENUCOMMAND ID='1' TEXT='Add' KEYS='F1'/>"
           "<MENUACTION ID='2' ACTION='help'/></MENU>"
        << QStringList{"setFormOpts(MENU, true, 2)", "createMenu(Main, , dialog, )",
                       "createMenuButton(1, Add, , F1)", "setIconForCommand(Add)", "createMenuAction(2, help)",
                       "setWaitCursor()"};
    // Events are registered before the options, and WITHOUT_DEFAULTS is sent as 0 although the
    // command lacks it. Each field is enabled with the dialog's attribute 5; order and focus
    // follow once both are enabled, and the state check closes the sequence.
    QTest::newRow("INPUT sequence")
        << "<INPUT CONTEXT='1' WRAP='1' ATTRIBUTE='5'><BEFORE_INPUT_EVENT ID='10'/>"
           "<FIELDLIST><FIELD NAME='a'/><FIELD NAME='b'/></FIELDLIST></INPUT>"
        << QStringList{"setFormOpts(INPUT, true, 1)", "setEvent(BEFORE_INPUT_EVENT, , 10)",
                       "setFormOpts(INPUT, WITHOUT_DEFAULTS, 0)", "setFormOpts(INPUT, WRAP, 1)",
                       "setFormOpts(INPUT, ATTRIBUTE, 5)", "createActionMenu()", "setFieldEnabled(a, true, false, 5)",
                       "setFieldEnabled(b, true, false, 5)", "setFieldOrder(a|b)", "setFieldFocus()",
                       "checkFglformState()"};
    // Differs from INPUT in three ways: the action menu is created before the options,
    // WITHOUT_DEFAULTS is not sent, and the third argument of setFieldEnabled is true for the
    // first field only. The fields stand directly below the command here, without a FIELDLIST, and
    // the event after them is still registered first.
    QTest::newRow("CONSTRUCT sequence")
        << "<CONSTRUCT ATTRIBUTE='3'><FIELD NAME='a'/><FIELD NAME='b'/><ON_ACTION_EVENT ID='4' ACTION='zoom'/></CONSTRUCT>"
        << QStringList{"setFormOpts(CONSTRUCT, true, 0)", "setEvent(ON_ACTION_EVENT, zoom, 4)", "createActionMenu()",
                       "setFormOpts(CONSTRUCT, WRAP, 0)", "setFormOpts(CONSTRUCT, ATTRIBUTE, 3)",
                       "setFieldEnabled(a, true, true, 3)", "setFieldEnabled(b, true, false, 3)",
                       "setFieldOrder(a|b)", "setFieldFocus()", "checkFglformState()"};
    // All eight options are sent, those missing from the command as 0. Row subscripts count from 1
    // in the command and from 0 in the handler, so SUBSCRIPT='1' fills row 0. The old colours are
    // cleared before the row is filled.
    QTest::newRow("DISPLAYARRAY sequence")
        << "<DISPLAYARRAY CONTEXT='1' ARRCOUNT='2'><ONKEY_EVENT KEY='3000' ID='9'/>"
           "<FIELDLIST><FIELD NAME='sr'/></FIELDLIST><ROWS><ROW SUBSCRIPT='1'><VS><V>a</V></VS></ROW></ROWS>"
           "</DISPLAYARRAY>"
        << QStringList{"setFormOpts(DISPLAYARRAY, true, 1)", "setEvent(ONKEY_EVENT, 3000, 9)",
                       "setFormOpts(DISPLAYARRAY, ARRCOUNT, 2)", "setFormOpts(DISPLAYARRAY, ARRVARIABLES, 0)",
                       "setFormOpts(DISPLAYARRAY, MAXARRSIZE, 0)", "setFormOpts(DISPLAYARRAY, WITHOUT_DEFAULTS, 0)",
                       "setFormOpts(DISPLAYARRAY, ALLOWINSERT, 0)", "setFormOpts(DISPLAYARRAY, ALLOWDELETE, 0)",
                       "setFormOpts(DISPLAYARRAY, NONEWLINES, 0)", "setFormOpts(DISPLAYARRAY, WRAP, 0)",
                       "createActionMenu()", "setScreenRecordEnabled(sr, true, false)", "clearArrayColors(sr)",
                       "setArrayBuffer(0, sr, a)", "checkFglformState()"};
    // The last argument of setScreenRecordEnabled is true here and false for DISPLAYARRAY. Rows
    // are cleared from 1 on, the value of ARRCOUNT, and since no ROWS are sent no buffer is set.
    QTest::newRow("INPUTARRAY sequence")
        << "<INPUTARRAY ARRCOUNT='1' ALLOWINSERT='1'><AFTER_ROW_EVENT ID='3'/><FIELDLIST><FIELD NAME='sr'/></FIELDLIST></INPUTARRAY>"
        << QStringList{"setFormOpts(INPUTARRAY, true, 0)", "setEvent(AFTER_ROW_EVENT, , 3)",
                       "setFormOpts(INPUTARRAY, ARRCOUNT, 1)", "setFormOpts(INPUTARRAY, ARRVARIABLES, 0)",
                       "setFormOpts(INPUTARRAY, MAXARRSIZE, 0)", "setFormOpts(INPUTARRAY, WITHOUT_DEFAULTS, 0)",
                       "setFormOpts(INPUTARRAY, ALLOWINSERT, 1)", "setFormOpts(INPUTARRAY, ALLOWDELETE, 0)",
                       "setFormOpts(INPUTARRAY, NONEWLINES, 0)", "setFormOpts(INPUTARRAY, WRAP, 0)",
                       "createActionMenu()", "setScreenRecordEnabled(sr, true, true)", "clearArrayRowsFrom(sr, 1)",
                       "checkFglformState()"};
}

// Comparing the whole list makes a call that is missing, extra or out of order fail the row.
void TestAdapter::commandsBecomeInvocations()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    QVERIFY(dispatch(xml));
    QCOMPARE(delivered(*m_handler), expected);
}

void TestAdapter::executeTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("slot");

    QTest::newRow("plain file") << "report.pdf" << "openLocalFile";
    QTest::newRow("mailto in capitals is a plain mail") << "MAILTO:a@b.de" << "openEmail";
    QTest::newRow("mailto with to= is still a plain mail") << "mailto:x?to=a@b.de" << "openEmail";
    QTest::newRow("to= without http is a mail with attachment") << "to=a@b.de&subject=x" << "openEmailWithAttach";
    QTest::newRow("to= with http opens as a file") << "http://h/?to=x" << "openLocalFile";
    QTest::newRow("mailto with http opens as a file") << "mailto:x http://h" << "openLocalFile";
    QTest::newRow("tic:// always goes to Tobit") << "tic://to=a@b.de" << "openEmailWithTobit";
}

void TestAdapter::executeTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, slot);
    QVERIFY(dispatch("<EXECUTE>" + target.toHtmlEscaped() + "</EXECUTE>"));
    // The slot always receives the target as sent.
    QCOMPARE(delivered(*m_handler), QStringList{slot + "(" + target + ")"});
}

// The column "windows" says how many windows are created beforehand, and "handled" what dispatch()
// must return. A call that is not handled may still have had an effect, as settext shows.
void TestAdapter::internalFrontCalls_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("windows");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("expected");

    // Built with the adapter's own function, so these rows check the values and the routing;
    // frontCallReplyText fixes the exact text.
    const auto reply = [](const QStringList &values) {
        return "sendDirect(" + oneLine(DesktopProtocolAdapter::frontCallReply(values)) + ")";
    };
    QTest::newRow("getdevice") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.tesk.getdevice' EXPECT='2'/>" << 0 << true
                               << QStringList{reply({"desktop", "max"})};
    QTest::newRow("version without parameters") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.tesk.version'/>" << 0
                                                << true << QStringList{reply({"tesk5"})};
    // The answer is the number of windows created so far minus one: none gives -1, two give 1,
    // three give 2.
    QTest::newRow("getcurrent before any window") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.window.getcurrent'/>" << 0
                                                  << true << QStringList{reply({"-1"})};
    QTest::newRow("getcurrent after two windows") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.window.getcurrent'/>"
                                                  << 2 << true << QStringList{reply({"1"})};
    QTest::newRow("getform after three windows") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.window.getform'/>" << 3
                                                 << true << QStringList{reply({"2"})};
    // The title is the second parameter, after the window's name. With a single parameter there is
    // no title to take, so the next row expects no call at all.
    QTest::newRow("settext sets the title and still goes on")
        << "<FRONTCALL MODULE='INTERNAL' NAME='ui.window.settext'><VS><V>w</V><V>New</V></VS></FRONTCALL>" << 0
        << false << QStringList{"setWindowTitle(New)"};
    QTest::newRow("settext with one parameter changes nothing")
        << "<FRONTCALL MODULE='INTERNAL' NAME='ui.window.settext'><VS><V>New</V></VS></FRONTCALL>" << 0 << false
        << QStringList{};
    // Module names are compared with their case, so "internal" is treated like any foreign module.
    QTest::newRow("module in lower case is not answered")
        << "<FRONTCALL MODULE='internal' NAME='ui.tesk.version'/>" << 0 << false << QStringList{};
    QTest::newRow("unknown internal name") << "<FRONTCALL MODULE='INTERNAL' NAME='ui.tesk.toast'/>" << 0 << false
                                           << QStringList{};
    QTest::newRow("other module") << "<FRONTCALL MODULE='standard' NAME='ui.tesk.version'/>" << 0 << false
                                  << QStringList{};
}

void TestAdapter::internalFrontCalls()
{
    QFETCH(QString, xml);
    QFETCH(int, windows);
    QFETCH(bool, handled);
    QFETCH(QStringList, expected);

    for (int i = 0; i < windows; ++i)
        m_handler->createWindow("w", QString(), 0, 0, 0, 0, "w", "1");
    // The windows made above are recorded too and would otherwise head the list compared below.
    // Clearing the record does not reset the window count the front calls answer from.
    m_handler->clearInvocations();
    QCOMPARE(dispatch(xml), handled);
    QCOMPARE(delivered(*m_handler), expected);
}

// Pins the reply as text: the fixed ID -123, one blank of indentation per level, and escaped
// markup characters. An empty value keeps its own SV element so that later values stay in
// position, while an empty list leaves no SVS at all.
void TestAdapter::frontCallReplyText()
{
    QCOMPARE(DesktopProtocolAdapter::frontCallReply({"desktop", "max"}),
             QString("<TRIGGERED ID=\"-123\">\n <SVS>\n  <SV>desktop</SV>\n  <SV>max</SV>\n </SVS>\n</TRIGGERED>"));
    QCOMPARE(DesktopProtocolAdapter::frontCallReply({"a<b&c", ""}),
             QString("<TRIGGERED ID=\"-123\">\n <SVS>\n  <SV>a&lt;b&amp;c</SV>\n  <SV></SV>\n </SVS>\n</TRIGGERED>"));
    QCOMPARE(DesktopProtocolAdapter::frontCallReply({}), QString("<TRIGGERED ID=\"-123\"/>"));
}

// A QVariantMap is ordered by key, so the first row gives 1 before 2 although b was inserted
// first. The entry that is not a map is skipped and the number 26 becomes text. Row borders are
// lost in the result, and neither the name nor the 99 is passed on.
void TestAdapter::arrayRowsAreFlattened()
{
    QVariantMap first{{"b", "2"}, {"a", "1"}};
    QVariantMap second{{"z", 26}};
    m_session->adapter->onArrayDataReceived("ignored", 99, {first, QVariant("not a map"), second});
    QCOMPARE(delivered(*m_handler), QStringList{"loadArrayValues(1|2|26)"});
}

// Calls the adapter without going through the parser. The first twelve calls must each give
// exactly one invocation, in the same order; the program stop and the two file calls give none.
void TestAdapter::streamOnlyOperations()
{
    DesktopProtocolAdapter *adapter = m_session->adapter.get();
    adapter->onFieldUpdated("f", "v", 3);
    adapter->onMenuCreated("t", "c", "s", "i");
    // Only the field names get through, as setFieldOrder(a|b); the array's name and the 7 do not
    // show up in any call.
    adapter->onInputArrayStarted("arr", {"a", "b"}, 7);
    adapter->onEventSet("ONKEY_EVENT", "3000", "5");
    adapter->onProgramStartup("./prog");
    adapter->onToolbarLoaded("<tb/>");
    adapter->onColorsLoaded("<c/>");
    adapter->onFieldEnabled("f", true, false, 1);
    adapter->onFieldHidden("f", true);
    adapter->onFieldAttributesSet("f", "hidden", "1");
    adapter->onArrayRowUpdated(2, {"x"});
    adapter->onScreenRecordEnabled("sr", true, false);
    // Must stand before the call it belongs to. It also makes the test fail if the line is never
    // logged, and that line is all the program stop leaves behind.
    QTest::ignoreMessage(QtDebugMsg, "DesktopProtocolAdapter: PROGRAMSTOP");
    adapter->onProgramStop();
    // File transfers are refused: receiving returns false, and a request returns false with no
    // content.
    QVERIFY(!adapter->onFileReceived("a", "b", "c"));
    QCOMPARE(adapter->onFileRequested("a"), qMakePair(false, QString()));
    QCOMPARE(delivered(*m_handler),
             (QStringList{"setFieldBuffer(f, v, 3)", "createMenu(t, c, s, i)", "setFieldOrder(a|b)",
                          "setEvent(ONKEY_EVENT, 3000, 5)", "setProgramName(./prog)", "handleXMLToolBar(<tb/>)",
                          "handleXMLColors(<c/>)", "setFieldEnabled(f, true, false, 1)", "setFieldHidden(f, true)",
                          "setAttributes(f, hidden, 1)", "setArrayBuffer(2, x)",
                          "setScreenRecordEnabled(sr, true, false)"}));
}

void TestAdapter::runInfoDiagnosticLine()
{
    QVERIFY(TESK::diagnosticRuninfoLogEnabled());
    const QString path = TESK::getTemplateDir() + "/mdi.log";
    // Remembered so that a log which was there before is kept at the end. As it may hold older
    // lines, the checks search for the expected text and do not compare the whole file.
    const bool existed = QFile::exists(path);
    ScreenHandlerTestAccess(m_handler).setProcessId(42);
    QVERIFY(dispatch("<RUNINFO MODE='3' CMD='fglrun child' RUNCNT='1' STARTSTOP='1'/>"));
    // A command without a handler must still be logged, with 0 for the handler and its process.
    // STARTSTOP and RUNCNT are missing from the second command, so start and runCount read 0 too.
    m_session->adapter->screenHandler = nullptr;
    QVERIFY(dispatch("<RUNINFO MODE='4' CMD='orphan'/>"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    file.close();
    // The log writes the handler's address in hexadecimal without a prefix, so the same form is
    // built here.
    const QString address = QString::number(reinterpret_cast<quintptr>(m_handler), 16);
    QVERIFY2(log.contains("ADAPTER RUNINFO handler=" + address + " processPid=42 start=1 mode=3 runCount=1 "
                          "cmd=fglrun child"),
             qPrintable(log));
    QVERIFY(log.contains("ADAPTER RUNINFO handler=0 processPid=0 start=0 mode=4 runCount=0 cmd=orphan"));
    if (!existed)
        QFile::remove(path);
}

void TestAdapter::noScreenHandlerDoesNothing_data()
{
    QTest::addColumn<bool>("ended");
    QTest::newRow("none given") << false;
    // The program's end deleted its handler on the GUI thread; the adapter and the session
    // must not reach it afterwards.
    QTest::newRow("deleted meanwhile") << true;
}

// Covers two ways of losing the handler: the adapter's pointer is cleared while the object lives
// on, or the object itself is deleted. In both cases the commands must count as taken, although
// nothing can be shown.
void TestAdapter::noScreenHandlerDoesNothing()
{
    QFETCH(bool, ended);
    if (ended) {
        // Here the session outlives its handler, the reverse of the order in cleanup, so each
        // pointer it keeps has to turn null: the adapter's, the bound one and p_currSH.
        delete m_handler;
        m_handler = nullptr;
        // The next envelope looks its handler up and finds none.
        m_session->adapter->bindEnvelope(0);
        QVERIFY(!m_session->adapter->screenHandler);
        QVERIFY(!m_session->boundScreenHandler(0));
        QVERIFY(!m_session->p_currSH);
    } else {
        m_session->adapter->screenHandler = nullptr;
    }
    for (const char *xml : {"<CREATEWINDOW NAME='w'/>", "<MESSAGE TEXT='x'/>", "<EXECUTE>a</EXECUTE>",
                            "<INPUT><FIELD NAME='a'/></INPUT>", "<CONSTRUCT/>", "<INPUTARRAY/>",
                            "<OPENWINDOWWITHFORM WINDOW='w'/>", "<FRONTCALL MODULE='INTERNAL' NAME='ui.tesk.version'/>"})
        QVERIFY(dispatch(xml));
    // Without a handler the window counter reads as "0"; the reply has nowhere to go.
    QCOMPARE(m_session->adapter->onFrontCall("INTERNAL", "ui.window.getcurrent", {}, 1), QStringList{"0"});
    // When the handler was only detached it still records, which proves that no command reached it
    // by another way.
    if (m_handler)
        QVERIFY(delivered(*m_handler).isEmpty());
}

void TestAdapter::droppedCommandsReportedOnce()
{
    // Incidents from earlier tests or runs would spoil the file counts below.
    removeIncidents();
    m_session->adapter->screenHandler = nullptr;

    QVERIFY(dispatch("<MENU><MENUCOMMAND TEXT='a'/></MENU>"));
    // Polled, because the file need not exist yet when dispatch() returns. Exactly one file must
    // appear.
    QTRY_COMPARE(incidentFiles().size(), 1);
    const QString menu = readIncidents();
    QCOMPARE(menu, QString("TESK5 COMMAND DROPPED\ncommand   : MENU\nscreenHandler: NULL\nhandler      : ok\n"
                           "effect    : the menu is never built while the 4GL waits for a selection - "
                           "indistinguishable from a hang for the user."));
    // The old report is removed before each repeat, so an empty directory means that no new one
    // was written. OPENMENU must stay silent once MENU has been reported.
    removeIncidents();
    QVERIFY(dispatch("<OPENMENU/>"));
    QVERIFY(incidentFiles().isEmpty());

    // A command of another kind is reported in its own right although the menu was reported
    // before, and its effect text speaks of a form waiting for input.
    QVERIFY(dispatch("<DISPLAYARRAY/>"));
    QTRY_COMPARE(incidentFiles().size(), 1);
    QVERIFY(readIncidents().contains("command   : DISPLAYARRAY\n"));
    QVERIFY(readIncidents().contains("effect    : the form is never built while the 4GL waits for input - "
                                     "indistinguishable from a hang for the user."));
    removeIncidents();
    QVERIFY(dispatch("<DISPLAYARRAY/>"));
    QVERIFY(incidentFiles().isEmpty());
    QVERIFY(delivered(*m_handler).isEmpty());
}

// TestAdapter is declared with Q_OBJECT in a source file, so its moc output has to be included
// here, after the class.
TESK_TEST_MAIN(TestAdapter)
#include "tst_adapter.moc"
