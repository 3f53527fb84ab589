/*
 * Feeds small XML fragments to the element readers of a ProtocolHandler and compares the calls its
 * ScreenHandler records with literal text lines. A test parses its XML with element(), calls a
 * reader directly and collects the result with delivered(), so the expected lists fix the order of
 * the calls as well as their arguments. Qt Test runs init() and cleanup() around every data row,
 * which gives each row a new session and handler. The test of the fatal error path starts this
 * same program again as a child process.
 */
#include "TestMain.h"

#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"
#include "Diagnostics.h"
#include "TextHelpers.h"

#include <QDomDocument>
#include <QProcess>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_elements {

namespace {

// Turns the recorded calls into lines such as "setEvent(ONKEY_EVENT, 27, 3)". An empty argument
// leaves nothing between its separators, so a call without arguments and a call with one empty
// argument look the same. Bars as in "a|b" are already part of the recorded argument.
QStringList delivered(ScreenHandler &handler)
{
    // The engine's calls reach the handler through this thread's hand-over queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : handler.invocations())
        lines.append(invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                     QLatin1Char(')'));
    // Empties the record, so a second call within one test returns just what was queued in
    // between.
    handler.clearInvocations();
    return lines;
}

// Builds the eight option lines expected at the start of an array dialog. Values are matched to
// names by position, and value(i) yields 0 past the end of the list: {3} stands for ARRCOUNT 3 and
// seven zeros, {} for eight zeros.
QStringList formOptions(const QString &dialog, const QList<int> &values)
{
    // The order matters, because the lines are compared position by position with the calls of the
    // reader.
    static const QStringList names{"ARRCOUNT",    "ARRVARIABLES", "MAXARRSIZE", "WITHOUT_DEFAULTS",
                                   "ALLOWINSERT", "ALLOWDELETE",  "NONEWLINES", "WRAP"};
    QStringList lines;
    for (int i = 0; i < names.size(); ++i)
        lines.append(QStringLiteral("setFormOpts(%1, %2, %3)").arg(dialog, names.at(i)).arg(values.value(i)));
    return lines;
}

} // namespace

// Qt Test pairs a test with its table through the _data suffix, so both slots have to be renamed
// together. The readers are called directly on the session; no connection or dispatching by
// element name is involved.
class TestElements : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

private slots:
    void init();
    void cleanup();
    void eventList_data();
    void eventList();
    void displayArray_data();
    void displayArray();
    void displayTo_data();
    void displayTo();
    void menu_data();
    void menu();
    void input_data();
    void input();
    void inputFieldListGrowsWithoutFieldList();
    void construct_data();
    void construct();
    void waitForEvent_data();
    void waitForEvent();
    void waitErrorIsFatal();
    void startup();
    void startupNeedsAnElementFirst();
    void readersWithoutScreenHandler();

private:
    // Both objects are created in init() and deleted in cleanup(); the pointers are null between
    // two rows.
    ProtocolHandler *m_session = nullptr;
    ScreenHandler *m_handler = nullptr;
    // Kept as a member so that the parsed tree stays in place while a reader walks the element
    // returned by element().
    QDomDocument m_document;

    QDomElement element(const QString &xml);
};

// The session reaches the handler only through p_currSH, which has to be set before a reader is
// called; readersWithoutScreenHandler() shows what happens when it is null.
void TestElements::init()
{
    m_session = new ProtocolHandler(nullptr);
    m_handler = new ScreenHandler(nullptr);
    m_session->p_currSH = m_handler;
}

// The session is deleted first, while the handler that p_currSH points to still exists.
void TestElements::cleanup()
{
    delete m_session;
    m_session = nullptr;
    delete m_handler;
    m_handler = nullptr;
}

// Parses the text and returns its root element. The previous document is replaced, so a result is
// meant to be used before the next call. Badly formed XML gives just a warning and the test goes
// on, so look for that message when a row fails unexpectedly.
QDomElement TestElements::element(const QString &xml)
{
    m_document = QDomDocument();
    if (!m_document.setContent(xml))
        qWarning("fixture is not well-formed: %s", qPrintable(xml));
    return m_document.documentElement();
}

void TestElements::eventList_data()
{
    // Plain string literals can be streamed into a QString column, because Qt Test converts them.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // ID is passed on as text: the event without one keeps an empty last argument instead of
    // getting 0.
    QTest::newRow("handlers without attribute")
        << "<INPUT><BEFORE_INPUT_EVENT ID='1'/><AFTER_INPUT_EVENT ID='2'/><BEFORE_ROW_EVENT ID='3'/>"
           "<AFTER_DELETE_EVENT/></INPUT>"
        << QStringList{"setEvent(BEFORE_INPUT_EVENT, , 1)", "setEvent(AFTER_INPUT_EVENT, , 2)",
                       "setEvent(BEFORE_ROW_EVENT, , 3)", "setEvent(AFTER_DELETE_EVENT, , )"};
    // The middle argument comes from FIELD, KEY or ACTION, depending on the event. KEY is read as
    // a number, so 'F1' turns into 0 and the event is still sent.
    QTest::newRow("field, key and action attributes")
        << "<INPUT><BEFORE_FIELD_EVENT FIELD='f' ID='1'/><ONKEY_EVENT KEY='3000' ID='2'/>"
           "<ONKEY_EVENT KEY='F1' ID='3'/><ON_ACTION_EVENT ACTION='zoom' ID='4'/></INPUT>"
        << QStringList{"setEvent(BEFORE_FIELD_EVENT, f, 1)", "setEvent(ONKEY_EVENT, 3000, 2)",
                       "setEvent(ONKEY_EVENT, 0, 3)", "setEvent(ON_ACTION_EVENT, zoom, 4)"};
    // IDs 2 and 3 sit one and two EVENTS levels deep and still arrive between 1 and 4, in document
    // order. The lower-case element and MENUACTION_EVENT produce no line, so matching is by exact
    // name and not by the _EVENT ending.
    QTest::newRow("nested EVENTS in place, other children passed over")
        << "<DISPLAYARRAY><BEFORE_DISPLAY_EVENT ID='1'/><FIELDLIST><FIELD NAME='x'/></FIELDLIST>"
           "<EVENTS><AFTER_ROW_EVENT ID='2'/><EVENTS><ONKEY_EVENT KEY='27' ID='3'/></EVENTS></EVENTS>"
           "<before_display_event ID='x'/><MENUACTION_EVENT ID='5'/><AFTER_DISPLAY_EVENT ID='4'/></DISPLAYARRAY>"
        << QStringList{"setEvent(BEFORE_DISPLAY_EVENT, , 1)", "setEvent(AFTER_ROW_EVENT, , 2)",
                       "setEvent(ONKEY_EVENT, 27, 3)", "setEvent(AFTER_DISPLAY_EVENT, , 4)"};
}

// QCOMPARE on string lists also fails when the lengths differ, so a surplus call is noticed as
// well as a missing one.
void TestElements::eventList()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleEventsElement(element(xml));
    QCOMPARE(delivered(*m_handler), expected);
}

void TestElements::displayArray_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // Shared by the first two rows, so DISPLAYARRAY and INPUTARRAY can be compared on the same
    // data. SUBSCRIPT counts from 1 and setArrayBuffer from 0, and the blanks around b must
    // survive.
    const QString body = QStringLiteral("<FIELDLIST><FIELD NAME='sr'/></FIELDLIST>"
                                        "<ROWS><ROW SUBSCRIPT='1'><VS><V>a</V><V> b </V></VS></ROW>"
                                        "<ROW SUBSCRIPT='2'><VS><V>c</V><V>d</V></VS></ROW></ROWS>");
    // Colours are reset here although ROWS carries no FULL attribute. The reset has to come before
    // the first row, or it would wipe colours sent with the rows.
    QTest::newRow("DISPLAYARRAY: options, action menu, record, colour reset, rows")
        << "<DISPLAYARRAY ARRCOUNT='3'>" + body + "</DISPLAYARRAY>"
        << formOptions("DISPLAYARRAY", {3}) + QStringList{"createActionMenu()", "setScreenRecordEnabled(sr, true, false)",
                                                          "clearArrayColors(sr)", "setArrayBuffer(0, sr, a| b )",
                                                          "setArrayBuffer(1, sr, c|d)"};
    // Flags are read as numbers and reduced to 0 or 1: 'true' and 'x' give 0, '2' gives 1, and the
    // missing ARRVARIABLES gives 0. Rows are cleared from index 3, the ARRCOUNT, before the new
    // ones are sent.
    QTest::newRow("INPUTARRAY: record for input, rows cleared from ARRCOUNT, no reset without FULL")
        << "<INPUTARRAY ARRCOUNT='3' MAXARRSIZE='10' WITHOUT_DEFAULTS='1' ALLOWINSERT='true' ALLOWDELETE='2' "
           "NONEWLINES='x' WRAP='1'>" + body + "</INPUTARRAY>"
        << formOptions("INPUTARRAY", {3, 0, 10, 1, 0, 1, 0, 1}) +
               QStringList{"createActionMenu()", "setScreenRecordEnabled(sr, true, true)", "clearArrayRowsFrom(sr, 3)",
                           "setArrayBuffer(0, sr, a| b )", "setArrayBuffer(1, sr, c|d)"};
    // FULL='1' triggers the reset while FULL='yes' does not, so it is read as a number too. A ROW
    // without SUBSCRIPT counts as 0 and lands on index -1, with an empty value list.
    QTest::newRow("WAITFOREVENT rows: no options, no table name, reset only with FULL")
        << "<WAITFOREVENT><ROWS FULL='1'><ROW SUBSCRIPT='5'><VS><V>x</V></VS></ROW></ROWS>"
           "<ROWS FULL='yes'><ROW/></ROWS></WAITFOREVENT>"
        << QStringList{"clearArrayColors()", "setArrayBuffer(4, x)", "setArrayBuffer(-1, )"};
    // 9999999999 does not fit a 32-bit int and is taken as 0, which gives row -1. For -2147483648
    // the usual subtraction of 1 would leave the int range, and the expected row is again -1.
    // Within the values element V counts and X is skipped.
    QTest::newRow("bad SUBSCRIPT addresses row -1, values element of any name")
        << "<WAITFOREVENT><ROWS><ROW SUBSCRIPT='9999999999'><ANY><V>1</V><X>no</X><V>2</V></ANY></ROW>"
           "<ROW SUBSCRIPT='-2147483648'/></ROWS></WAITFOREVENT>"
        << QStringList{"setArrayBuffer(-1, 1|2)", "setArrayBuffer(-1, )"};
    // In row 1 "|red" is a list of two cells, the first without a colour, so positions still match
    // the values a and b. In row 2 the colour belongs to the ROW itself and goes into an argument
    // of its own. Row 3 has no colours and gets no setArrayColors call.
    QTest::newRow("one cell colour sends the colours of every cell")
        << "<WAITFOREVENT><FIELDLIST><FIELD NAME='t'/></FIELDLIST><ROWS><ROW SUBSCRIPT='1'>"
           "<VS><V>a</V><V FGCOLOR='red'>b</V></VS></ROW><ROW SUBSCRIPT='2' BGCOLOR='blue'><VS/></ROW>"
           "<ROW SUBSCRIPT='3'><VS><V>c</V></VS></ROW></ROWS></WAITFOREVENT>"
        << QStringList{"setArrayBuffer(0, t, a|b)", "setArrayColors(0, t, |, |red, , )",
                       "setArrayBuffer(1, t, )", "setArrayColors(1, t, , , blue, )", "setArrayBuffer(2, t, c)"};
    // Children are handled in document order, so the first ROWS cannot know s1 yet. The nameless
    // FIELD is still enabled, under an empty name, and the last ROWS after it again resets without
    // a name.
    QTest::newRow("ROWS before FIELDLIST uses no table name")
        << "<DISPLAYARRAY><ROWS><ROW SUBSCRIPT='1'><VS><V>a</V></VS></ROW></ROWS>"
           "<FIELDLIST><FIELD NAME='s1'/><FIELD/></FIELDLIST><ROWS/></DISPLAYARRAY>"
        << formOptions("DISPLAYARRAY", {}) + QStringList{"createActionMenu()", "clearArrayColors()",
                                                         "setArrayBuffer(0, a)", "setScreenRecordEnabled(s1, true, false)",
                                                         "setScreenRecordEnabled(, true, false)", "clearArrayColors()"};
}

// One reader serves DISPLAYARRAY, INPUTARRAY and WAITFOREVENT; the tag name in the row's XML
// selects the behaviour.
void TestElements::displayArray()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleDisplayArrayElement(element(xml), QString());
    QCOMPARE(delivered(*m_handler), expected);
}

void TestElements::displayTo_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // Five letters that take seven bytes in UTF-8, plus a line feed: decoding the bytes as Latin-1
    // or trimming the result would both show up in the comparison.
    const QString blob = QString::fromLatin1(QStringLiteral("Grüße\n").toUtf8().toBase64());
    // Three names, the last one empty, meet a single value. They go out together in one call, with
    // neither list cut or padded to the other's length.
    QTest::newRow("names and values in one call, lengths not compared")
        << "<DISPLAYTO ATTRIBUTE='4'><FIELDLIST><FIELD NAME='a'/><FIELD NAME='b'/><FIELD/></FIELDLIST>"
           "<VS><V> 1 </V></VS></DISPLAYTO>"
        << QStringList{"setFieldBuffer(a|b|,  1 , 4)"};
    // Without names the position replaces them, counted from 0, and the missing ATTRIBUTE becomes
    // 0.
    QTest::newRow("without names one call per position")
        << "<DISPLAYTO><VS><V>x</V><V>y</V><V>z</V></VS></DISPLAYTO>"
        << QStringList{"setFieldBuffer(0, x, 0)", "setFieldBuffer(1, y, 0)", "setFieldBuffer(2, z, 0)"};
    // The blanks around t are removed but those around v are kept, so trimming depends on the
    // element name. The decoded BLOB keeps its line feed.
    QTest::newRow("TEXT trimmed, BLOB decoded, V untouched, others skipped")
        << "<DISPLAYTO><VS><TEXT TYPE='CHAR'> t </TEXT><TEXT TYPE='BLOB'>" + blob + "</TEXT><V> v </V><W>w</W>"
           "</VS></DISPLAYTO>"
        << QStringList{"setFieldBuffer(0, t, 0)", "setFieldBuffer(1, Grüße\n, 0)", "setFieldBuffer(2,  v , 0)"};
    // ATTRIBUTE='3' is present and must be ignored for this element name.
    QTest::newRow("from an input wait the attribute is -1")
        << "<WAITFOREVENT ATTRIBUTE='3'><VS><V>x</V></VS></WAITFOREVENT>" << QStringList{"setFieldBuffer(0, x, -1)"};
    // With neither names nor values, not even an empty call is queued.
    QTest::newRow("nothing to show") << "<DISPLAYTO/>" << QStringList{};
}

void TestElements::displayTo()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleDisplayToElement(element(xml), QString());
    QCOMPARE(delivered(*m_handler), expected);
}

void TestElements::menu_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // KEYS 'F1,,a' is split at the commas and the empty middle entry dropped. The ID 'x' becomes 0
    // and its button is still created, whereas a MENUCOMMAND without TEXT and a MENUACTION without
    // ACTION are left out. Only TITLE loses its outer blanks.
    QTest::newRow("title trimmed, the rest kept, keys without empty entries")
        << "<MENU TITLE='  Main menu  ' COMMENT=' c ' STYLE='ring' IMAGE=' i.png'>"
           "<MENUCOMMAND ID='1' TEXT='Add' DESCRIPTION='New record' KEYS='F1,,a'/>"
           "<MENUCOMMAND ID='x' TEXT='Find'/><MENUCOMMAND ID='3' DESCRIPTION='no text'/>"
           "<MENUACTION ID='7' ACTION='help'/><MENUACTION ID='8'/></MENU>"
        << QStringList{"createMenu(Main menu,  c , ring,  i.png)", "createMenuButton(1, Add, New record, F1|a)",
                       "setIconForCommand(Add)", "createMenuButton(0, Find, , )", "setIconForCommand(Find)",
                       "createMenuAction(7, help)"};
    // Calls follow document order, and no call marks the end of the inner menu before button 3 is
    // created. The MENUACTION inside a MENUCOMMAND is read too, after the button of its parent.
    QTest::newRow("nested MENU after the siblings before it")
        << "<MENU TITLE='outer'><MENUCOMMAND ID='1' TEXT='a'/><MENU TITLE='inner'><MENUCOMMAND ID='2' TEXT='b'/></MENU>"
           "<MENUCOMMAND ID='3' TEXT='c'><MENUACTION ID='4' ACTION='deep'/></MENUCOMMAND></MENU>"
        << QStringList{"createMenu(outer, , , )", "createMenuButton(1, a, , )", "setIconForCommand(a)",
                       "createMenu(inner, , , )", "createMenuButton(2, b, , )", "setIconForCommand(b)",
                       "createMenuButton(3, c, , )", "setIconForCommand(c)", "createMenuAction(4, deep)"};
    // No createMenu call is expected, so TITLE has no effect here.
    QTest::newRow("OPENMENU adds to the menu being built")
        << "<OPENMENU TITLE='ignored'><MENUCOMMAND ID='1' TEXT='x'/></OPENMENU>"
        << QStringList{"createMenuButton(1, x, , )", "setIconForCommand(x)"};
}

void TestElements::menu()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleMenuElement(element(xml));
    QCOMPARE(delivered(*m_handler), expected);
}

void TestElements::input_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");
    // The field names this element should contribute to inputFieldList.
    QTest::addColumn<QStringList>("fields");

    // The third argument stays false for both fields, unlike in CONSTRUCT, where a first FIELD
    // gets true.
    QTest::newRow("ATTRIBUTE reaches every field, FIELDLIST resets the list")
        << "<INPUT WITHOUT_DEFAULTS='1' WRAP='0' ATTRIBUTE='5'><FIELDLIST><FIELD NAME='a'/><FIELD NAME='b'/>"
           "</FIELDLIST></INPUT>"
        << QStringList{"setFormOpts(INPUT, WITHOUT_DEFAULTS, 1)", "setFormOpts(INPUT, WRAP, 0)",
                       "setFormOpts(INPUT, ATTRIBUTE, 5)", "createActionMenu()", "setFieldEnabled(a, true, false, 5)",
                       "setFieldEnabled(b, true, false, 5)"}
        << QStringList{"a", "b"};
    // 'yes' is no number and 99999999999 exceeds a 32-bit int, so both are taken as 0. The FIELD
    // is found although it lies two unknown levels down.
    QTest::newRow("garbage numbers and a deeper FIELD")
        << "<INPUT WRAP='yes' ATTRIBUTE='99999999999'><X><Y><FIELD NAME='deep'/></Y></X></INPUT>"
        << QStringList{"setFormOpts(INPUT, WITHOUT_DEFAULTS, 0)", "setFormOpts(INPUT, WRAP, 0)",
                       "setFormOpts(INPUT, ATTRIBUTE, 0)", "createActionMenu()",
                       "setFieldEnabled(deep, true, false, 0)"}
        << QStringList{"deep"};
}

void TestElements::input()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, fields);
    // Seeding the list makes a reset distinguishable from an append.
    m_session->inputFieldList = QStringList{"left over"};
    m_session->handleInputElement(element(xml), 0);
    QCOMPARE(delivered(*m_handler), expected);
    // A FIELDLIST must leave exactly the row's fields, otherwise they are added behind the seeded
    // entry. The choice is a plain text search, so a row that mentions FIELDLIST anywhere in its
    // XML takes the first branch.
    if (xml.contains("FIELDLIST"))
        QCOMPARE(m_session->inputFieldList, fields);
    else
        QCOMPARE(m_session->inputFieldList, QStringList{"left over"} + fields);
}

// INPUT and CONSTRUCT share one list in the session, and it lives on between elements. Without a
// FIELDLIST the three calls build up a, b, c; the FIELDLIST then discards all three and leaves d.
void TestElements::inputFieldListGrowsWithoutFieldList()
{
    m_session->handleInputElement(element("<INPUT><FIELD NAME='a'/></INPUT>"), 0);
    m_session->handleConstructElement(element("<CONSTRUCT><FIELD NAME='b'/></CONSTRUCT>"));
    m_session->handleInputElement(element("<INPUT><FIELD NAME='c'/></INPUT>"), 0);
    QCOMPARE(m_session->inputFieldList, (QStringList{"a", "b", "c"}));
    m_session->handleConstructElement(element("<CONSTRUCT><FIELDLIST><FIELD NAME='d'/></FIELDLIST></CONSTRUCT>"));
    QCOMPARE(m_session->inputFieldList, QStringList{"d"});
}

void TestElements::construct_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // The third argument of setFieldEnabled is the focus flag, true for a and false for b.
    QTest::newRow("direct FIELDs get ATTRIBUTE, only the very first child the focus")
        << "<CONSTRUCT WRAP='1' ATTRIBUTE='5'><FIELD NAME='a'/><FIELD NAME='b'/></CONSTRUCT>"
        << QStringList{"setFormOpts(CONSTRUCT, WRAP, 1)", "setFormOpts(CONSTRUCT, ATTRIBUTE, 5)",
                       "setFieldEnabled(a, true, true, 5)", "setFieldEnabled(b, true, false, 5)"};
    // The option line still reports ATTRIBUTE 5, but the fields get 0. Field a has the focus
    // because its FIELDLIST is the first child.
    QTest::newRow("FIELDs inside a FIELDLIST get attribute 0")
        << "<CONSTRUCT ATTRIBUTE='5'><FIELDLIST><FIELD NAME='a'/><FIELD NAME='b'/></FIELDLIST></CONSTRUCT>"
        << QStringList{"setFormOpts(CONSTRUCT, WRAP, 0)", "setFormOpts(CONSTRUCT, ATTRIBUTE, 5)",
                       "setFieldEnabled(a, true, true, 0)", "setFieldEnabled(b, true, false, 0)"};
    // The focus does not move on to the first FIELD: when another element comes first, no field
    // gets it. The event itself causes no call from this reader.
    QTest::newRow("a FIELD after another first child has no focus")
        << "<CONSTRUCT><BEFORE_CONSTRUCT_EVENT ID='1'/><FIELD NAME='a'/></CONSTRUCT>"
        << QStringList{"setFormOpts(CONSTRUCT, WRAP, 0)", "setFormOpts(CONSTRUCT, ATTRIBUTE, 0)",
                       "setFieldEnabled(a, true, false, 0)"};
}

void TestElements::construct()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleConstructElement(element(xml));
    QCOMPARE(delivered(*m_handler), expected);
}

// The rows show that any values or table rows are sent first and that the closing call is either
// waitForEvent or batchEventConsumed, not both.
void TestElements::waitForEvent_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("expected");

    // An empty ERR must not take the path tested by waitErrorIsFatal(), which ends the program.
    QTest::newRow("empty ERR is no error") << "<WAITFOREVENT ERR='' ID='3'/>" << QStringList{"waitForEvent()"};
    QTest::newRow("CACHED consumes the batched event") << "<WAITFOREVENT CACHED='1'/>"
                                                       << QStringList{"batchEventConsumed()"};
    QTest::newRow("garbage CACHED waits") << "<WAITFOREVENT CACHED='yes'/>" << QStringList{"waitForEvent()"};
    QTest::newRow("VS without CHANGED is not applied")
        << "<WAITFOREVENT><VS><V>x</V></VS></WAITFOREVENT>" << QStringList{"waitForEvent()"};
    // Even with CHANGED set the reader looks at the first child alone, so the VS behind a
    // FIELDLIST is lost.
    QTest::newRow("VS after another first child is not applied")
        << "<WAITFOREVENT CHANGED='1'><FIELDLIST><FIELD NAME='ignored'/></FIELDLIST><VS><V>x</V></VS></WAITFOREVENT>"
        << QStringList{"waitForEvent()"};
    // CHANGED='2' counts as set, so the value need not be exactly 1.
    QTest::newRow("first child VS with CHANGED")
        << "<WAITFOREVENT CHANGED='2'><VS><V>x</V><V>y</V></VS></WAITFOREVENT>"
        << QStringList{"setFieldBuffer(0, x, -1)", "setFieldBuffer(1, y, -1)", "waitForEvent()"};
    // ROWS needs no CHANGED attribute, in contrast to VS.
    QTest::newRow("first child ROWS")
        << "<WAITFOREVENT><ROWS><ROW SUBSCRIPT='2'><VS><V>r</V></VS></ROW></ROWS></WAITFOREVENT>"
        << QStringList{"setArrayBuffer(1, r)", "waitForEvent()"};
    QTest::newRow("ROWS that is not the first child is not applied")
        << "<WAITFOREVENT><VS/><ROWS><ROW SUBSCRIPT='2'><VS><V>r</V></VS></ROW></ROWS></WAITFOREVENT>"
        << QStringList{"waitForEvent()"};
    // The lower-case name is accepted as a wait, but CHANGED='5' does not make its VS count.
    QTest::newRow("lower-case element never applies values")
        << "<waitforevent CHANGED='5'><VS><V>x</V></VS></waitforevent>" << QStringList{"waitForEvent()"};
    QTest::newRow("lower-case element still applies rows and CACHED")
        << "<waitforevent CACHED='1'><ROWS><ROW SUBSCRIPT='1'><VS><V>r</V></VS></ROW></ROWS></waitforevent>"
        << QStringList{"setArrayBuffer(0, r)", "batchEventConsumed()"};
}

void TestElements::waitForEvent()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, expected);
    m_session->handleWaitForEventElement(element(xml));
    QCOMPARE(delivered(*m_handler), expected);
}

// The tested call ends its process, so this function plays two roles: the parent starts the
// program again, and the environment variable tells the child to make the call.
void TestElements::waitErrorIsFatal()
{
    if (qEnvironmentVariableIsSet("TESK_ELEMENTS_FATAL_CHILD")) {
        // Child: with the fatal dialog already claimed the program ends without showing a box.
        TESK::beginFatalDialog();
        // CACHED='1' is set as well, to check that the error wins over consuming a batched event.
        m_session->handleWaitForEventElement(element("<WAITFOREVENT ERR='1' ID='77' CACHED='1'/>"));
        qCritical("handleWaitForEventElement returned after a non-empty ERR");
        return;
    }
    QProcess child;
    // Starts from a copy of the parent's environment, so the child keeps all other settings of the
    // test run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESK_ELEMENTS_FATAL_CHILD", "1");
    // Qt Test's own handler of the abort would run a debugger for a stack trace first.
    environment.insert("QTEST_DISABLE_STACK_DUMP", "1");
    child.setProcessEnvironment(environment);
    // Naming the function limits the child to this one test instead of the whole class.
    child.start(QCoreApplication::applicationFilePath(), {"waitErrorIsFatal"});
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    // CrashExit means an abnormal end, such as an abort; a child that merely reported a failed
    // test would exit normally.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QVERIFY2(errors.contains(">>> FATAL: Bad Id in Triggered\nNode:           WAITFOREVENT\nERR attribute:  1\n"
                             "ID attribute:   77\n\nThe WAITFOREVENT response from the backend carries an error "
                             "flag."),
             qPrintable(errors));
    // Rules out that the reader came back and the child crashed only afterwards.
    QVERIFY(!errors.contains("returned after a non-empty ERR"));
}

void TestElements::startup()
{
    // A known starting value makes the change caused by DB_LOCALE visible.
    m_session->setEncodingName("UTF-8");
    m_session->handleStartup(
        element("<PROGRAMSTARTUP PROGRAMNAME='p'><ENV NAME='DBDATE' VALUE='DMY4.'/><OTHER NAME='x' VALUE='y'/>"
                "<ENV NAME='db_locale' VALUE='lower'/><ENV NAME='DB_LOCALE' VALUE='de_DE.utf8'/>"
                "<ENV NAME='A4GL_VERSION' VALUE='1.2'/><ENV NAME='XML_VERSION' VALUE='7'/><ENV/></PROGRAMSTARTUP>"));
    // Every ENV is passed on unchanged, even the one without attributes, while OTHER is skipped.
    QCOMPARE(delivered(*m_handler),
             (QStringList{"setEnv(DBDATE, DMY4.)", "setEnv(db_locale, lower)", "setEnv(DB_LOCALE, de_DE.utf8)",
                          "setEnv(A4GL_VERSION, 1.2)", "setEnv(XML_VERSION, 7)", "setEnv(, )"}));
    QCOMPARE(m_session->encodingName(), QString("de_DE.utf8"));
    QCOMPARE(TESK::getDBLocale(), QString("de_DE.utf8"));
    // The two version values are read back through the settings under lower-case keys, although
    // they arrived in upper case.
    QCOMPARE(TESK::readSettingsFromIni(QString(), "a4gl_version"), QString("1.2"));
    QCOMPARE(TESK::readSettingsFromIni(QString(), "xml_version"), QString("7"));
    // After startup, names with the pics: prefix must also be looked up in the compiled-in
    // resource folder.
    QVERIFY(QDir::searchPaths("pics").contains(":/pics/"));
}

// With text as the first child node the whole startup is ignored: the ENV behind it is neither
// passed on nor used as the encoding.
void TestElements::startupNeedsAnElementFirst()
{
    m_session->setEncodingName("UTF-8");
    m_session->handleStartup(element("<PROGRAMSTARTUP>text first<ENV NAME='DB_LOCALE' VALUE='x'/></PROGRAMSTARTUP>"));
    QVERIFY(delivered(*m_handler).isEmpty());
    QCOMPARE(m_session->encodingName(), QString("UTF-8"));
}

void TestElements::readersWithoutScreenHandler()
{
    // Every reader reads its element to the end and queues nothing.
    m_session->p_currSH = nullptr;
    m_session->handleEventsElement(element("<INPUT><ONKEY_EVENT KEY='1' ID='1'/><EVENTS><X/></EVENTS></INPUT>"));
    m_session->handleDisplayArrayElement(
        element("<INPUTARRAY><FIELDLIST><FIELD NAME='a'/></FIELDLIST><ROWS><ROW><VS><V/></VS></ROW></ROWS></INPUTARRAY>"),
        QString());
    m_session->handleDisplayToElement(element("<DISPLAYTO><VS><V>1</V></VS></DISPLAYTO>"), QString());
    m_session->handleMenuElement(element("<MENU><MENUCOMMAND TEXT='a'/></MENU>"));
    m_session->handleInputElement(element("<INPUT><FIELD NAME='a'/></INPUT>"), 0);
    m_session->handleConstructElement(element("<CONSTRUCT><FIELD NAME='b'/></CONSTRUCT>"));
    m_session->handleWaitForEventElement(element("<WAITFOREVENT CHANGED='1'><VS><V/></VS></WAITFOREVENT>"));
    // Field names are collected even without a handler, because the list belongs to the session.
    QCOMPARE(m_session->inputFieldList, (QStringList{"a", "b"}));
    // The handler still exists but is no longer attached, so an empty record shows that nothing
    // was queued for it.
    QVERIFY(delivered(*m_handler).isEmpty());
}

// The moc file is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
TESK_TEST_MAIN(TestElements)
} // namespace tst_elements

#include "tst_elements.moc"
