/*
 * Sends FRONTCALL elements into a ProtocolHandler and checks what comes out: reply texts, which
 * show up as sendDirect invocations of the screen handler, the handler's other calls, and incident
 * files on disk. dispatchXml() parses the XML and hands it to outputTree(); delivered() then
 * delivers the queued calls and separates replies from the rest. Two tests check the
 * FrontCallReply writers without a session. Settings folder, incident files and the static version
 * facts outlive a session, so init() and cleanup() reset them around every data row.
 */
#include "TestMain.h"

#include "DesktopServices.h"
#include "FrontCallReply.h"
#include "Incidents.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include <QDomDocument>
#include <QFile>
#include <QMutexLocker>

namespace {

// Invocations the handler received, as "slot(arg, arg)", without the timer stop every
// command causes and without the reply, which the tests read on their own.
QStringList delivered(ScreenHandler &handler, QStringList *replies = nullptr)
{
    // The calls are queued, so they have to be delivered before the record is read; otherwise the
    // list would be empty whatever the session did.
    QCoreApplication::sendPostedEvents();
    QStringList lines;
    for (const ScreenHandler::Invocation &invocation : handler.invocations()) {
        if (invocation.slot == QLatin1String("stopProtocolTimer"))
            continue;
        if (invocation.slot == QLatin1String("sendDirect")) {
            // Without a list to put them in, replies are dropped silently. A test that cares about
            // them has to pass one.
            if (replies)
                replies->append(invocation.arguments.value(0));
            continue;
        }
        lines << invocation.slot + QLatin1Char('(') + invocation.arguments.join(QStringLiteral(", ")) +
                     QLatin1Char(')');
    }
    // The record is emptied, so the next call reports only what arrives after this one.
    handler.clearInvocations();
    return lines;
}

// Builds the expected indented reply. Values are inserted unescaped, so the tables must spell
// references such as &lt; themselves.
QString reply(const QStringList &values)
{
    QString text = QStringLiteral("<TRIGGERED ID=\"-123\">\n <SVS>\n");
    for (const QString &value : values)
        text += QStringLiteral("  <SV>%1</SV>\n").arg(value);
    return text + QStringLiteral(" </SVS>\n</TRIGGERED>");
}

// Kept apart from reply(), which for an empty list would write an opening and a closing SVS on two
// lines instead of the single empty element.
const QString emptyReply = QStringLiteral("<TRIGGERED ID=\"-123\">\n <SVS/>\n</TRIGGERED>");

// Returns bare file names, for example those matching "4glerror_*.log"; callers have to join them
// with the incident folder.
QStringList incidentFiles(const QString &kind)
{
    return QDir(TESK::pendingIncidentDir()).entryList({kind + QStringLiteral("_*.log")}, QDir::Files);
}

} // namespace

class TestFrontCall : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

public:
    TestFrontCall() { qputenv("TESK_INCIDENT_URLS", ""); }

private slots:
    // QtTest calls both around every row of a data table, not just once for each test.
    void init();
    void cleanup();

    void replyForms_data();
    void replyForms();
    void oneLineForm();
    void dispatch_data();
    void dispatch();
    void reportIncident_data();
    void reportIncident();
    void dashboardTileWithoutDashboard_data();
    void dashboardTileWithoutDashboard();
    void withoutScreenHandlerNothingRuns();

private:
    void dispatchXml(const QString &xml);

    // The session refers to the handler through the plain pointer p_currSH and does not keep it
    // alive, so the handler must outlast the session.
    QScopedPointer<ProtocolHandler> m_session;
    QScopedPointer<ScreenHandler> m_handler;
};

void TestFrontCall::init()
{
    // The folder is deleted with everything in it, so that a settings.ini written for one row
    // cannot reach the next. It is created again at once because dispatch() opens its file there
    // and QFile makes no folders.
    QDir(TESK::getPathToSettingsIni()).removeRecursively();
    QDir().mkpath(TESK::getPathToSettingsIni());
    // Leftover files would spoil the tests that count incident files, which expect exactly one or
    // none.
    for (const QString &name : incidentFiles(QStringLiteral("4glerror")))
        QFile::remove(QDir(TESK::pendingIncidentDir()).filePath(name));
    m_session.reset(new ProtocolHandler);
    m_session->setDesktopServices(DesktopServices::instance());
    m_handler.reset(new ScreenHandler);
    m_session->p_currSH = m_handler.data();
}

void TestFrontCall::cleanup()
{
    // The session goes first, as it still points at the handler.
    m_session.reset();
    m_handler.reset();
    {
        // The version facts are static and shared by all sessions, so they are changed under their
        // mutex. The inner block releases it before the files are removed.
        QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
        ProtocolHandler::s_serverPackageDate.clear();
        ProtocolHandler::s_serverGenerated.clear();
    }
    for (const QString &name : incidentFiles(QStringLiteral("4glerror")))
        QFile::remove(QDir(TESK::pendingIncidentDir()).filePath(name));
}

void TestFrontCall::dispatchXml(const QString &xml)
{
    QDomDocument doc;
    // A failure here leaves only this helper; the test that called it carries on, already marked
    // as failed.
    QVERIFY2(doc.setContent(xml), qPrintable(xml));
    m_session->outputTree(doc.documentElement());
}

void TestFrontCall::replyForms_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("indented");

    // Written out in full, which also pins the layout that reply() builds for the other rows.
    QTest::newRow("one value") << QStringList{"tesk5"}
                               << "<TRIGGERED ID=\"-123\">\n <SVS>\n  <SV>tesk5</SV>\n </SVS>\n</TRIGGERED>";
    QTest::newRow("no values give an empty SVS") << QStringList{} << emptyReply;
    // An empty value is not the same as no value: it keeps its position as an SV of its own in
    // front of x.
    QTest::newRow("an empty value keeps its own SV") << QStringList{"", "x"} << reply({"", "x"});
    QTest::newRow("special characters become references") << QStringList{"a<b&c"} << reply({"a&lt;b&amp;c"});
    // As a DOM text node writes them: only the end of a CDATA section and carriage returns also.
    QTest::newRow("quotes and a lone > stay") << QStringList{"say \"a\" > 'b'"} << reply({"say \"a\" > 'b'"});
    // Only the > that ends "]]>" is replaced; the one in the later "]>" stays. Of "\r\n" the
    // carriage return becomes a reference, since an XML parser would otherwise normalise it away,
    // while line feed and tab stay as they are.
    QTest::newRow("]]> and carriage returns become references")
        << QStringList{"x]]>y]>", "a\r\nb\tc"} << reply({"x]]&gt;y]>", "a&#xd;\nb\tc"});
    QTest::newRow("non-ASCII and blanks stay") << QStringList{QString::fromUtf8("\xC3\xBC \xE2\x82\xAC "), " "}
                                               << reply({QString::fromUtf8("\xC3\xBC \xE2\x82\xAC "), " "});
}

void TestFrontCall::replyForms()
{
    QFETCH(QStringList, values);
    QFETCH(QString, indented);
    QCOMPARE(FrontCallReply::indented(values), indented);
}

void TestFrontCall::oneLineForm()
{
    // The one-line form takes a single value. Even an empty one yields an SV with start and end
    // tag, never the short form of an empty SVS.
    QCOMPARE(FrontCallReply::oneLine(QStringLiteral("408")),
             QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>408</SV></SVS></TRIGGERED>"));
    QCOMPARE(FrontCallReply::oneLine(QString()), QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV></SV></SVS></TRIGGERED>"));
    QCOMPARE(FrontCallReply::oneLine(QStringLiteral("<a>\n&")),
             QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>&lt;a>\n&amp;</SV></SVS></TRIGGERED>"));
}

void TestFrontCall::dispatch_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("settingsIni");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("invocations");

    // An empty expect leaves the attribute out altogether, which is a different case from
    // EXPECT="0". The arg() call with several arguments fills all places in one pass, so a percent
    // sign in params is not expanded again.
    auto fc = [](const char *name, const char *expect, const char *params) {
        return QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"%1\"%2><VS>%3</VS></FRONTCALL>")
            .arg(QLatin1String(name),
                 *expect ? QStringLiteral(" EXPECT=\"%1\"").arg(QLatin1String(expect)) : QString(),
                 QLatin1String(params));
    };

    // The reply depends on EXPECT, not on whether the call is known. Two values are expected here,
    // yet the answer is one empty SVS, without filler values.
    QTest::newRow("unknown name, EXPECT 2: empty SVS")
        << fc("ui.no.such.call", "2", "<V>a</V>") << QString() << QStringList{emptyReply} << QStringList{};
    // This call answers "1" when asked to, so the three rows with EXPECT 0, missing or not a
    // number show that the reply is held back, not that there is none to give.
    QTest::newRow("EXPECT 0: no reply") << fc("ui.tesk.settingsonserver", "0", "") << QString() << QStringList{}
                                        << QStringList{};
    QTest::newRow("no EXPECT: no reply") << fc("ui.tesk.settingsonserver", "", "") << QString() << QStringList{}
                                         << QStringList{};
    QTest::newRow("EXPECT not a number: no reply")
        << fc("ui.tesk.settingsonserver", "one", "") << QString() << QStringList{} << QStringList{};
    // The module name is compared with its case. The call does not run, but the sender still gets
    // an empty reply, so it is not left waiting.
    QTest::newRow("module in lower case runs nothing")
        << "<FRONTCALL MODULE=\"internal\" NAME=\"ui.tesk.settingsonserver\" EXPECT=\"1\"/>" << QString()
        << QStringList{emptyReply} << QStringList{};
    QTest::newRow("name in another case is unknown")
        << fc("UI.TESK.SETTINGSONSERVER", "1", "") << QString() << QStringList{emptyReply} << QStringList{};
    QTest::newRow("settingsonserver") << fc("ui.tesk.settingsonserver", "1", "") << QString()
                                      << QStringList{reply({"1"})} << QStringList{};
    // With nothing saved, the answer falls back to the first column, descending.
    QTest::newRow("get_last_sort without a saved sort")
        << fc("ui.tesk.get_last_sort", "1", "<V>orders</V>") << QString() << QStringList{reply({"1 DESC"})}
        << QStringList{};
    // Two sections belong to orders, and the one with the larger sortUpdatedAt wins, 200 over 100.
    // Its logical index 4 counts from 0 and is reported as column 5, hence "5 DESC".
    QTest::newRow("get_last_sort of the newest saved sort")
        << fc("ui.tesk.get_last_sort", "1", "<V>orders</V>")
        << "[orders]\nsortIndicator=ASC\nsortLogicalIndex=2\nsortUpdatedAt=100\n"
           "[mod--orders]\nsortIndicator=DESC\nsortLogicalIndex=4\nsortUpdatedAt=200\n"
        << QStringList{reply({"5 DESC"})} << QStringList{};
    QTest::newRow("action VERSION") << fc("ui.tesk.action", "1", "<V>VERSION</V>") << QString()
                                    << QStringList{reply({"5.1.166"})} << QStringList{};
    // An unknown action answers with two values, the code 1 and a message, where VERSION answers
    // with one.
    QTest::newRow("action unknown") << fc("ui.tesk.action", "2", "<V>REBOOT</V>") << QString()
                                    << QStringList{reply({"1", "Unknown action"})} << QStringList{};
    QTest::newRow("action in lower case is unknown")
        << fc("ui.tesk.action", "2", "<V>version</V>") << QString() << QStringList{reply({"1", "Unknown action"})}
        << QStringList{};
    QTest::newRow("action without sub-action is unknown")
        << fc("ui.tesk.action", "2", "") << QString() << QStringList{reply({"1", "Unknown action"})} << QStringList{};
    // The parser resolves the references in the path and the reply writer puts them back, so the
    // name is escaped once and not twice.
    QTest::newRow("a value with < and & arrives as references")
        << fc("ui.tesk.getbasename", "1", "<V>/x/a&lt;b&amp;c.ods</V>") << QString()
        << QStringList{reply({"a&lt;b&amp;c.ods"})} << QStringList{};
    QTest::newRow("window title from the second element")
        << fc("ui.window.settext", "0", "<V>w</V><V>Orders</V>") << QString() << QStringList{}
        << QStringList{"setWindowTitle(Orders)"};
    // The title is taken from the second position only. A single parameter is not moved up, so the
    // title becomes empty instead of "Orders".
    QTest::newRow("window title with one parameter is empty")
        << fc("ui.window.settext", "0", "<V>Orders</V>") << QString() << QStringList{}
        << QStringList{"setWindowTitle()"};
    // Parameters are counted by child node, not by element. The comment fills the second place as
    // an empty value, noentry moves to the third, and the final 1 is no longer passed on.
    QTest::newRow("a comment takes a position of its own")
        << fc("ui.form.setattributes", "0", "<V>f</V><!-- c --><V>noentry</V><V>1</V>") << QString()
        << QStringList{} << QStringList{"setAttributes(f, , noentry)"};
    // Any number other than 0 hides the element, so 2 gives true. The next row shows that text
    // which is no number counts as 0 and gives false.
    QTest::newRow("element hidden by a non-zero number")
        << fc("ui.form.setelementhidden", "0", "<V>x</V><V>col</V><V>2</V>") << QString() << QStringList{}
        << QStringList{"setElementHidden(col, true)"};
    QTest::newRow("field shown by a non-number")
        << fc("ui.form.setfieldhidden", "0", "<V>x</V><V>f</V><V>yes</V>") << QString() << QStringList{}
        << QStringList{"setFieldHidden(f, false)"};
    // EXPECT is 1, yet the session itself sends nothing. A reply from here as well would answer
    // the same call twice.
    QTest::newRow("browser.openurl is answered by the screen handler only")
        << fc("ui.browser.openurl", "1", "<V>7</V><V>http://example.org/a b</V>") << QString() << QStringList{}
        << QStringList{"setUrl(7, http://example.org/a b, true)"};
    QTest::newRow("browser.create is answered by the screen handler only")
        << fc("ui.browser.create", "1", "") << QString() << QStringList{} << QStringList{"createBrowser()"};
    // The missing second parameter is passed on as an empty string; the call is made all the same.
    QTest::newRow("getabonnements with missing parameters")
        << fc("ui.dashboard.getabonnements", "1", "<V>M</V>") << QString() << QStringList{}
        << QStringList{"getAbonnements(M, )"};
    QTest::newRow("texteditor in Latin-1 without a UTF-8 locale")
        << fc("ui.tesk.texteditor", "1", "<V>notes.txt</V><V>wordwrap</V><V>72</V>") << QString()
        << QStringList{} << QStringList{"createTextEditor(notes.txt, wordwrap, 72, true, false)"};
    QTest::newRow("chart window without a UTF-8 locale reads its file all the same")
        << fc("ui.tesk.openchartwindow", "1", "<V>bar</V><V>umsatz.dat</V>") << QString() << QStringList{}
        << QStringList{"openChartWindow(bar, umsatz.dat)"};
    // Unlike the calls that fill up missing parameters with empty strings, this one is dropped as
    // a whole.
    QTest::newRow("dashboard removeitem with two parameters does nothing")
        << fc("ui.dashboard.removeitem", "0", "<V>tile</V><V>F</V>") << QString() << QStringList{}
        << QStringList{};
}

void TestFrontCall::dispatch()
{
    QFETCH(QString, xml);
    QFETCH(QString, settingsIni);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, invocations);

    // The file object ends with this block, which flushes and closes it, so the settings are
    // complete on disk before the call reads them.
    if (!settingsIni.isEmpty()) {
        QFile ini(TESK::getPathToSettingsIni() + QStringLiteral("settings.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(settingsIni.toUtf8());
    }
    dispatchXml(xml);
    QStringList sent;
    // Replies and other calls are collected separately, so their order relative to each other is
    // not checked.
    const QStringList got = delivered(*m_handler, &sent);
    QCOMPARE(sent, replies);
    QCOMPARE(got, invocations);
}

void TestFrontCall::reportIncident_data()
{
    QTest::addColumn<QString>("packageDate");
    QTest::addColumn<QString>("generated");
    QTest::addColumn<QString>("buildLine");
    QTest::addColumn<QString>("generatedLine");

    // The blanks around the date are trimmed and its three parts reversed: " 16.12.2026 " becomes
    // 2026-12-16. The generated time is copied as it stands.
    QTest::newRow("day.month.year becomes year-month-day")
        << " 16.12.2026 " << "2026-12-15 10:00" << "build     : 2026-12-16" << "generated : 2026-12-15 10:00";
    QTest::newRow("a date without dots stays") << "20261216" << "" << "build     : 20261216"
                                               << "generated : unknown";
    // Two blanks count as empty too, so both lines read "unknown".
    QTest::newRow("empty facts are unknown") << "" << "  " << "build     : unknown" << "generated : unknown";
}

void TestFrontCall::reportIncident()
{
    QFETCH(QString, packageDate);
    QFETCH(QString, generated);
    QFETCH(QString, buildLine);
    QFETCH(QString, generatedLine);
    {
        // The facts have to be in place before the dispatch, because the report takes its build
        // and generated lines from them. The inner block gives the mutex back first.
        QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
        ProtocolHandler::s_serverPackageDate = packageDate;
        ProtocolHandler::s_serverGenerated = generated;
    }
    // The placeholders stand for characters in the text: |QT| turns into a double quote and |NL|
    // into a line break, so the signature reads E-17 "x" and the body has two lines.
    dispatchXml(QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.reportincident\" EXPECT=\"1\"><VS>"
                               "<V>E-17 |QT|x|QT|</V><V>line one|NL|line two</V></VS></FRONTCALL>"));
    QStringList sent;
    delivered(*m_handler, &sent);
    QCOMPARE(sent, QStringList{reply({"1"})});

    const QStringList files = incidentFiles(QStringLiteral("4glerror"));
    // Exactly one file, which relies on init() having removed older ones of this kind.
    QCOMPARE(files.size(), 1);
    QFile file(QDir(TESK::pendingIncidentDir()).filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole content is compared, so the order of the head lines, the padding before the colons
    // and the missing line break at the end are all fixed.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("TESK 4GL ERROR\nsignature : E-17 \"x\"\n%1\n%2\nline one\nline two")
                 .arg(buildLine, generatedLine));
}

void TestFrontCall::dashboardTileWithoutDashboard_data()
{
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("invocation");

    // With three parameters only the first two get through; even the text that was sent arrives
    // empty, and the subscribe flag is false.
    QTest::newRow("fewer than five parameters")
        << "<V>act</V><V>icon</V><V>text</V>" << "addDashboardItem(act, icon, , , false, , , )";
    // P6 counts from 0 and is therefore the seventh parameter. Its 1 gives true, F and db are not
    // passed on, and the three missing trailing values arrive empty.
    QTest::newRow("seven parameters with P6 1 subscribe")
        << "<V>act</V><V>icon</V><V>t</V><V>run</V><V>F</V><V>db</V><V>1</V>"
        << "addDashboardItem(act, icon, t, run, true, , , )";
    // Only the flag changes with "yes"; the eighth to tenth parameters are handed on unchanged.
    QTest::newRow("P6 yes does not subscribe")
        << "<V>act</V><V>icon</V><V>t</V><V>run</V><V>F</V><V>db</V><V>yes</V><V>[1,2]</V><V>kpi</V><V>sub</V>"
        << "addDashboardItem(act, icon, t, run, false, [1,2], kpi, sub)";
}

void TestFrontCall::dashboardTileWithoutDashboard()
{
    QFETCH(QString, params);
    QFETCH(QString, invocation);
    // No handler has a dashboard for F/db, so the session's own handler gets the tile.
    dispatchXml(QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.dashboard.additem\"><VS>%1</VS></FRONTCALL>")
                    .arg(params));
    // The element carries no EXPECT, and replies are not collected here, so just the tile call is
    // compared.
    QCOMPARE(delivered(*m_handler), QStringList{invocation});
}

void TestFrontCall::withoutScreenHandlerNothingRuns()
{
    // The handler object itself lives on, so its record can show that nothing reached it. The same
    // call writes an incident file in reportIncident(), which makes the missing file below
    // evidence that it did not run.
    m_session->p_currSH = nullptr;
    dispatchXml(QStringLiteral("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.reportincident\" EXPECT=\"1\"/>"));
    QCOMPARE(delivered(*m_handler), QStringList{});
    QVERIFY(m_handler->invocations().isEmpty());
    QVERIFY(incidentFiles(QStringLiteral("4glerror")).isEmpty());
}

TESK_TEST_MAIN(TestFrontCall)
#include "tst_frontcall.moc"
