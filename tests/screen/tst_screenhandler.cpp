/*
 * Drives a ScreenHandler and checks what it records, which replies it gives by itself and which
 * window, reply and environment state it keeps. A test either posts a call by slot name through
 * HandlerCall::post and lets the event loop run, or calls the method directly and checks the
 * result straight away. Replies are seen through a spy on fglFormResponse or in a session object
 * that takes them instead. Each test gets its own handler, but the saved settings, Fgl::env and
 * the MainFrame list live outside it.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "FglTypes.h"
#include "FrontCallReply.h"
#include "HandlerCall.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include <QDomDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

namespace {

// Stands for a protocol session fed by an SSH tunnel: takes replies by name, directly.
class DirectSession : public QObject
{
    Q_OBJECT
public:
    QStringList replies;
public slots:
    void fglFormResponse(QString reply) { replies.append(reply); }
};

// Puts one value into the expected reply text, so "408" ends up as the only SV inside SVS. The
// value is inserted unescaped, so callers must not pass XML special characters.
QString oneLine(const QString &value)
{
    return QStringLiteral("<TRIGGERED ID=\"-123\"><SVS><SV>") + value
           + QStringLiteral("</SV></SVS></TRIGGERED>");
}

} // namespace

// Qt Test runs init() and cleanup() around each data row and takes the rows from the slot with the
// same name plus _data.
class tst_ScreenHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsQueuedInvocationsFromAnotherThread();
    void recordsOverloadsAndArgumentTypes_data();
    void recordsOverloadsAndArgumentTypes();
    void selfAnsweredFrontCalls_data();
    void selfAnsweredFrontCalls();
    void browserIdsAndUrlAnswers();
    void subscriptionsComeFromTheDashboardGroup();
    void directReplySessionTakesTheReply();
    void sendDirectHoldsRepliesUntilWaitForEvent();
    void windowCounterAndCurrentForm();
    void programNameAndContext();

private:
    // Owned here: it has no parent, so cleanup() must delete it.
    ScreenHandler *handler = nullptr;
};

void tst_ScreenHandler::init()
{
    ScreenHandler::setRecording(true);
    handler = new ScreenHandler;
}

void tst_ScreenHandler::cleanup()
{
    delete handler;
    handler = nullptr;
}

void tst_ScreenHandler::recordsQueuedInvocationsFromAnotherThread()
{
    QSignalSpy invoked(handler, &ScreenHandler::invoked);
    QThread caller;
    QObject context;
    // invokeMethod runs the lambda in the thread its context object belongs to, so this move is
    // what makes the posts come from the caller thread.
    context.moveToThread(&caller);
    caller.start();
    QMetaObject::invokeMethod(&context, [this] {
        HandlerCall::post(handler, "setFieldEnabled", Q_ARG(QString, "name"), Q_ARG(bool, true),
                          Q_ARG(bool, false), Q_ARG(int, 7));
        HandlerCall::post(handler, "displayMessage", Q_ARG(QString, "saved"));
    });
    // The handler lives in the test thread, so the posted calls run only while this macro spins
    // the event loop; a plain QCOMPARE would not let them in.
    QTRY_COMPARE(invoked.count(), 2);
    // quit() ends the event loop and wait() blocks until the thread is done, which has to come
    // before the local QThread is destroyed.
    caller.quit();
    caller.wait();

    QCOMPARE(invoked.at(0).at(0).toString(), QStringLiteral("setFieldEnabled"));
    const QList<ScreenHandler::Invocation> log = handler->invocations();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).slot, QStringLiteral("setFieldEnabled"));
    QCOMPARE(log.at(0).arguments, (QStringList{"name", "true", "false", "7"}));
    QCOMPARE(log.at(1).arguments, QStringList{"saved"});
    QCOMPARE(handler->invokedSlots(), (QStringList{"setFieldEnabled", "displayMessage"}));

    handler->clearInvocations();
    QVERIFY(handler->invocations().isEmpty());
}

// Each row calls one slot by its normalized signature with queued arguments, the way the
// protocol engine does; a wrong signature fails on Qt's warning about the missing method.
void tst_ScreenHandler::recordsOverloadsAndArgumentTypes_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QStringList>("expected");

    // A string list is logged as one entry joined with a bar: a and b[2] become "a|b[2]", 1 and 2
    // become "1|2", and the int 3 follows as its own entry.
    QTest::newRow("setFieldBuffer by names") << "setFieldBuffer(QStringList,QStringList,int)"
                                             << QStringList{"a|b[2]", "1|2", "3"};
    QTest::newRow("setFieldBuffer by position") << "setFieldBuffer(int,QString,int)"
                                                << QStringList{"4", "x", "0"};
    QTest::newRow("setArrayBuffer without table") << "setArrayBuffer(int,QStringList)"
                                                  << QStringList{"2", "1|2"};
    QTest::newRow("setArrayBuffer with table") << "setArrayBuffer(int,QString,QStringList)"
                                               << QStringList{"2", "sa", "1|2"};
    QTest::newRow("setFormOpts start") << "setFormOpts(QString,bool,int)"
                                       << QStringList{"INPUT", "true", "3"};
    QTest::newRow("setFormOpts option") << "setFormOpts(QString,QString,int)"
                                        << QStringList{"INPUT", "WRAP", "1"};
    QTest::newRow("setFieldFocus without field") << "setFieldFocus()" << QStringList{};
    QTest::newRow("setUrl") << "setUrl(int,QUrl,bool)"
                            << QStringList{"0", "https://example.org/a?b=1", "false"};
    QTest::newRow("parseXmlFile") << "parseXmlFile(QDomDocument)"
                                  << QStringList{"<ICONS><I N=\"x\"/></ICONS>"};
    QTest::newRow("createWindow") << "createWindow(QString,QString,int,int,int,int,QString,QString)"
                                  << QStringList{"Title", "dialog", "1", "2", "3", "4", "w1", "17"};
}

void tst_ScreenHandler::recordsOverloadsAndArgumentTypes()
{
    QFETCH(QString, slot);
    QFETCH(QStringList, expected);
    // A call by name that finds no slot only prints a warning, so without this line the row would
    // fail later with a less clear timeout. It has to be set before the post.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("No such method")));

    const QMetaObject *meta = handler->metaObject();
    const int index = meta->indexOfSlot(QMetaObject::normalizedSignature(slot.toLatin1()));
    QVERIFY2(index >= 0, qPrintable(slot));
    QMetaMethod method = meta->method(index);
    // The name carries no parameter types: both setFieldBuffer rows give "setFieldBuffer" here,
    // and the Q_ARG types below decide which overload runs.
    const QByteArray name = method.name();

    QDomDocument doc;
    doc.setContent(QStringLiteral("<ICONS><I N=\"x\"/></ICONS>"));
    const QStringList names{"a", "b[2]"};
    const QStringList values{"1", "2"};
    // The order of the branches matters: the exact test for setArrayBuffer(int,QStringList) stands
    // before the prefix test for setArrayBuffer, which would match that row too. The same holds
    // for the two setFormOpts rows. A row that matches no branch posts nothing and times out
    // below.
    if (slot.startsWith("setFieldBuffer(QStringList"))
        HandlerCall::post(handler, name.constData(), Q_ARG(QStringList, names),
                          Q_ARG(QStringList, values), Q_ARG(int, 3));
    else if (slot.startsWith("setFieldBuffer(int"))
        HandlerCall::post(handler, name.constData(), Q_ARG(int, 4), Q_ARG(QString, "x"),
                          Q_ARG(int, 0));
    else if (slot == "setArrayBuffer(int,QStringList)")
        HandlerCall::post(handler, name.constData(), Q_ARG(int, 2),
                          Q_ARG(QStringList, values));
    else if (slot.startsWith("setArrayBuffer"))
        HandlerCall::post(handler, name.constData(), Q_ARG(int, 2), Q_ARG(QString, "sa"),
                          Q_ARG(QStringList, values));
    else if (slot == "setFormOpts(QString,bool,int)")
        HandlerCall::post(handler, name.constData(), Q_ARG(QString, "INPUT"),
                          Q_ARG(bool, true), Q_ARG(int, 3));
    else if (slot.startsWith("setFormOpts"))
        HandlerCall::post(handler, name.constData(), Q_ARG(QString, "INPUT"),
                          Q_ARG(QString, "WRAP"), Q_ARG(int, 1));
    else if (slot == "setFieldFocus()")
        HandlerCall::post(handler, name.constData());
    else if (slot.startsWith("setUrl"))
        HandlerCall::post(handler, name.constData(), Q_ARG(int, 0),
                          Q_ARG(QUrl, QUrl("https://example.org/a?b=1")), Q_ARG(bool, false));
    else if (slot.startsWith("parseXmlFile"))
        HandlerCall::post(handler, name.constData(), Q_ARG(QDomDocument, doc));
    else if (slot.startsWith("createWindow"))
        HandlerCall::post(handler, name.constData(), Q_ARG(QString, "Title"),
                          Q_ARG(QString, "dialog"), Q_ARG(int, 1), Q_ARG(int, 2), Q_ARG(int, 3),
                          Q_ARG(int, 4), Q_ARG(QString, "w1"), Q_ARG(QString, "17"));

    QTRY_COMPARE(handler->invocations().size(), 1);
    const ScreenHandler::Invocation entry = handler->invocations().first();
    QCOMPARE(entry.slot, QString::fromLatin1(method.name()));
    QCOMPARE(entry.arguments, expected);
}

// The call column is a label to branch on, not always a slot name: createProgressWindow1 and
// createProgressWindow0 both call createProgressWindow, with 1 or 0. The replies column is the
// complete expected output, so an empty list means that nothing may be sent.
void tst_ScreenHandler::selfAnsweredFrontCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QStringList>("replies");

    QTest::newRow("office program ignores its argument")
        << "getOpenWithProgram" << QStringList{oneLine("libreoffice")};
    QTest::newRow("progress window answers 0 when asked")
        << "createProgressWindow1" << QStringList{oneLine("0")};
    QTest::newRow("progress window without answer sends nothing")
        << "createProgressWindow0" << QStringList{};
    QTest::newRow("item count without combo box is -1")
        << "getItemCountComboBox" << QStringList{oneLine("-1")};
    QTest::newRow("index without combo box is -1")
        << "getIndexOfComboBox" << QStringList{oneLine("-1")};
    QTest::newRow("item name without combo box is one empty value")
        << "getItemNameComboBox" << QStringList{"<TRIGGERED ID=\"-123\"><SVS><SV></SV></SVS></TRIGGERED>"};
    QTest::newRow("column name without form is one empty value")
        << "getColumnNameComboBox" << QStringList{oneLine(QString())};
    QTest::newRow("table name without form is one empty value")
        << "getTableNameComboBox" << QStringList{oneLine(QString())};
    QTest::newRow("sound never plays here") << "playSound" << QStringList{oneLine("0")};
    QTest::newRow("dial answers nothing") << "dial" << QStringList{};
    QTest::newRow("chart without chart window is not shown")
        << "openChartWindow" << QStringList{oneLine("1")};
    // Two SV elements make up this reply, a code and a message, so oneLine() cannot build it.
    QTest::newRow("save dialog of a missing file answers 404")
        << "getFileBrowserSave"
        << QStringList{"<TRIGGERED ID=\"-123\"><SVS><SV>404</SV><SV>File not found on the Client.</SV></SVS></TRIGGERED>"};
    QTest::newRow("open dialog answers as cancelled")
        << "getFileBrowserOpen" << QStringList{"<TRIGGERED ID=\"-123\"><SVS><SV>0</SV><SV></SV></SVS></TRIGGERED>"};
    // This reply has another ID, an ENVELOPEID and line breaks with indentation. The comparison is
    // on the exact text, so white space counts.
    QTest::newRow("directory dialog answers an empty path")
        << "fileBrowser"
        << QStringList{"<TRIGGERED ID=\"RETURN\" ENVELOPEID=\"0\">\n <SVS>\n  <SV></SV>\n </SVS>\n</TRIGGERED>"};
    QTest::newRow("printpdf answers nothing") << "printpdf" << QStringList{};
}

void tst_ScreenHandler::selfAnsweredFrontCalls()
{
    QFETCH(QString, call);
    QFETCH(QStringList, replies);

    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);
    QSignalSpy invoked(handler, &ScreenHandler::invoked);
    const QByteArray name = call.toLatin1();
    if (call == "getOpenWithProgram")
        HandlerCall::post(handler, "getOpenWithProgram",
                          Q_ARG(QString, "report.ods"));
    else if (call == "createProgressWindow1")
        HandlerCall::post(handler, "createProgressWindow",
                          Q_ARG(int, 1));
    else if (call == "createProgressWindow0")
        HandlerCall::post(handler, "createProgressWindow",
                          Q_ARG(int, 0));
    else if (call == "getItemCountComboBox")
        HandlerCall::post(handler, "getItemCountComboBox",
                          Q_ARG(int, 12));
    else if (call == "getIndexOfComboBox")
        HandlerCall::post(handler, "getIndexOfComboBox",
                          Q_ARG(int, 12), Q_ARG(QString, "A"));
    else if (call == "getItemNameComboBox")
        HandlerCall::post(handler, "getItemNameComboBox",
                          Q_ARG(int, 12), Q_ARG(int, 1));
    else if (call == "openChartWindow")
        HandlerCall::post(handler, "openChartWindow",
                          Q_ARG(QString, "bar"), Q_ARG(QString, "1,2"));
    else if (call == "getFileBrowserSave" || call == "getFileBrowserOpen")
        HandlerCall::post(handler, "getFileBrowser",
                          Q_ARG(QString, call.endsWith("Save") ? "savefile" : "openfile"),
                          Q_ARG(QString, "missing.ods"));
    else if (call == "fileBrowser")
        HandlerCall::post(handler, "fileBrowser",
                          Q_ARG(QString, "opendir"), Q_ARG(QString, "/"), Q_ARG(QString, ""),
                          Q_ARG(QString, ""), Q_ARG(QString, ""));
    else if (call == "getColumnNameComboBox" || call == "getTableNameComboBox")
        HandlerCall::post(handler, name.constData(), Q_ARG(int, 12));
    else
        HandlerCall::post(handler, name.constData(), Q_ARG(QString, "x"));
    // Waits on invoked rather than on the reply, because some rows expect none. wait() counts only
    // signals that arrive while it runs, so the post must be queued. It returns once control is
    // back in its event loop, when replies emitted in that same call are already in the spy.
    QVERIFY(invoked.wait(5000));

    QStringList got;
    for (const QList<QVariant> &args : std::as_const(responses))
        got.append(args.at(0).toString());
    QCOMPARE(got, replies);
    // The shared builder writes the same one-line form.
    if (!replies.isEmpty() && call == "getOpenWithProgram")
        QCOMPARE(got.first(), FrontCallReply::oneLine("libreoffice"));
}

// The calls are direct, so the six replies come in call order: 408 with no browser, the new ids 0
// and 1, 0 for a URL sent to browser 1, then 408 twice because 2 and -1 lie outside the ids 0 to
// 1.
void tst_ScreenHandler::browserIdsAndUrlAnswers()
{
    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);
    handler->setUrl(0, QUrl("https://example.org"), false); // no browser yet
    handler->createBrowser();
    handler->createBrowser();
    handler->setUrl(1, QUrl("https://example.org"), true);
    handler->setUrl(2, QUrl("https://example.org"), true);
    handler->setUrl(-1, QUrl("https://example.org"), true);

    QStringList got;
    for (const QList<QVariant> &args : std::as_const(responses))
        got.append(args.at(0).toString());
    QCOMPARE(got, (QStringList{oneLine("408"), oneLine("0"), oneLine("1"), oneLine("0"),
                               oneLine("408"), oneLine("408")}));
}

// getAbonnements joins its two arguments into the settings group name: M1 and F2 read
// DashboardM1F2, whose keys come back in one value.
void tst_ScreenHandler::subscriptionsComeFromTheDashboardGroup()
{
    QVERIFY(TESK::saveSettingsToIni("DashboardM1F2", "sales", QStringLiteral("1")));
    QVERIFY(TESK::saveSettingsToIni("DashboardM1F2", "stock", QStringLiteral("1")));
    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);

    handler->getAbonnements("M1", "F2");
    handler->getAbonnements("M1", "none");
    QCOMPARE(responses.count(), 2);
    const QString keys = responses.at(0).at(0).toString();
    // Each key is followed by a bar, the last one too. Either order passes, so the test does not
    // depend on how the settings store sorts its keys.
    QVERIFY2(keys == oneLine("sales|stock|") || keys == oneLine("stock|sales|"), qPrintable(keys));
    QCOMPARE(responses.at(1).at(0).toString(), oneLine(QString()));
}

// A session set on the handler takes the replies in place of the signal, and setting it to null
// brings the signal back.
void tst_ScreenHandler::directReplySessionTakesTheReply()
{
    DirectSession session;
    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);
    handler->setDirectReplySession(&session);
    handler->makeFglFormResponse("<TRIGGERED ID=\"5\"/>");
    QCOMPARE(session.replies, QStringList{"<TRIGGERED ID=\"5\"/>"});
    QCOMPARE(responses.count(), 0);

    handler->setDirectReplySession(nullptr);
    handler->makeFglFormResponse("second");
    QCOMPARE(session.replies.size(), 1);
    QCOMPARE(responses.count(), 1);
}

// Follows the number of sent replies: r0 makes 1, r1 and r2 are held and leave it at 1, two
// waitForEvent() calls release them for 3, and r3 makes 4 after a third waitForEvent() armed the
// form.
void tst_ScreenHandler::sendDirectHoldsRepliesUntilWaitForEvent()
{
    QSignalSpy responses(handler, &ScreenHandler::fglFormResponse);

    // No form: at once, and the reply timer runs (started and stopped from the event loop).
    handler->sendDirect("r0");
    QCOMPARE(responses.count(), 1);
    QTRY_VERIFY(handler->isProtocolTimerActive());
    handler->stopProtocolTimer();
    QTRY_VERIFY(!handler->isProtocolTimerActive());

    // A form that is not armed holds replies; each WAITFOREVENT sends one.
    handler->createWindow("t", "", 0, 0, 0, 0, "w1", "1");
    handler->sendDirect("r1");
    handler->sendDirect("r2");
    QCOMPARE(responses.count(), 1);
    QCOMPARE(handler->heldReplyCount(), 2);
    handler->waitForEvent();
    QCOMPARE(responses.count(), 2);
    QCOMPARE(responses.last().at(0).toString(), QStringLiteral("r1"));
    handler->waitForEvent();
    QCOMPARE(responses.last().at(0).toString(), QStringLiteral("r2"));

    // Nothing held: the form is armed, the next reply goes at once and disarms it.
    handler->waitForEvent();
    QVERIFY(handler->currForm()->isWaitingForResponse());
    handler->sendDirect("r3");
    QCOMPARE(responses.count(), 4);
    QVERIFY(!handler->currForm()->isWaitingForResponse());
}

// createWindow takes the window name first, the form name seventh and the window id last, as text.
// The test opens two windows and follows which form is current while they are activated and
// closed.
void tst_ScreenHandler::windowCounterAndCurrentForm()
{
    // Without a window both numbers are -1 and there is no current form, so callers must check
    // currForm() for null.
    QCOMPARE(handler->getCurrWindow(), -1);
    QCOMPARE(handler->getCurrForm(), -1);
    QVERIFY(!handler->currForm());

    handler->createWindow("A", "", 0, 0, 0, 0, "first", "12");
    handler->createWindow("B", "", 0, 0, 0, 0, "second", "x");
    // The counter starts at -1 and goes up by one per window, so two windows give 1. The newest
    // window is the current one.
    QCOMPARE(handler->getCurrWindow(), 1);
    QCOMPARE(handler->currForm()->formName(), QStringLiteral("second"));
    QCOMPARE(handler->currForm()->windowId(), 0); // not a number

    // Windows are found by their window name, not by their form name.
    handler->activeWindow("A");
    // Window A carries the form "first" and id 12. An unknown name, as in the next call, leaves
    // the current form unchanged.
    QCOMPARE(handler->currForm()->windowId(), 12);
    handler->activeWindow("unknown");
    QCOMPARE(handler->currForm()->formName(), QStringLiteral("first"));

    // Closing the current window hands over to the one that remains, which must be enabled, and
    // the counter drops from 1 to 0.
    handler->closeWindow("A");
    QCOMPARE(handler->currForm()->formName(), QStringLiteral("second"));
    QVERIFY(handler->currForm()->isEnabled());
    QVERIFY(handler->hasOpenWindow());
    QCOMPARE(handler->getCurrWindow(), 0);
}

void tst_ScreenHandler::programNameAndContext()
{
    // Both ./ parts are dropped, the leading one and the one inside the path.
    handler->setProgramName("./bin/./p_master.4ae");
    QCOMPARE(handler->programName(), QStringLiteral("bin/p_master.4ae"));

    QCOMPARE(handler->contextCompanyId(), QString());
    handler->setWindowContext("ctx", "module", "77");
    QCOMPARE(handler->contextCompanyId(), QStringLiteral("77"));
    // The company id has two sources, and here the later call wins: T01 replaces the 77 from the
    // window context.
    handler->setFirmaAndDatabase("T01", "db1");
    QCOMPARE(handler->contextCompanyId(), QStringLiteral("T01"));
    QCOMPARE(handler->database(), QStringLiteral("db1"));

    handler->setEnv("A4GL_VERSION", "1.2");
    handler->setEnv("A4GL_VERSION", "1.3");
    QCOMPARE(handler->envValue("A4GL_VERSION"), QStringLiteral("1.3"));
    QCOMPARE(Fgl::env.value("A4GL_VERSION"), QStringLiteral("1.3"));

    // The local DBMONEY setting wins over the server's.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), "setDBMONEY", ",."));
    // The local setting saved above is ",.", so the ".," sent here has no effect on Fgl::env.
    handler->setEnv("DBMONEY", ".,");
    QCOMPARE(Fgl::env.value("DBMONEY"), QStringLiteral(",."));

    // While a registered program shows a window, the money format stays as it is.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), "setDBMONEY", "-1"));
    // With -1 saved, the value given to setEnv decides again, as the last check shows; until the
    // window is closed it is held back.
    handler->createWindow("t", "", 0, 0, 0, 0, "w", "1");
    {
        // The list of handlers is shared, so it is changed under its mutex. The inner scope
        // releases the mutex before setEnv() runs.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.append(handler);
    }
    handler->setEnv("DBMONEY", ".,");
    QCOMPARE(Fgl::env.value("DBMONEY"), QStringLiteral(",."));
    handler->closeWindow("t");
    handler->setEnv("DBMONEY", ".,");
    {
        // Taken out before the last comparison, because a failing QCOMPARE leaves the function and
        // cleanup() would then delete a handler that the list still points to.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(handler);
    }
    QCOMPARE(Fgl::env.value("DBMONEY"), QStringLiteral(".,"));
}

TESK_TEST_MAIN(tst_ScreenHandler)
#include "tst_screenhandler.moc"
