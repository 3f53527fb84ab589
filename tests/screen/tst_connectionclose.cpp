#include "TestMain.h"

#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "Prompt.h"
#include "RingMenu.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>

// One namespace per test: the tests of a folder are compiled in batches.
namespace tst_connectionclose {

namespace {

constexpr int programId = 9;

QByteArray windowWithForm(const QByteArray &name)
{
    return "<OPENWINDOWWITHFORM WINDOW=\"" + name + "\" SOURCE=\"" + name + "f\" ID=\"1\" X=\"1\" Y=\"1\" H=\"10\" "
           "W=\"50\"><FORM name=\"" + name + "f\" width=\"40\" height=\"5\"><Grid><FormField name=\"formonly.f0\" "
           "colName=\"f0\" sqlTabName=\"formonly\" sqlType=\"CHAR(20)\" fieldId=\"0\"><Edit posX=\"10\" posY=\"0\" "
           "gridWidth=\"20\" width=\"20\"/></FormField></Grid></FORM></OPENWINDOWWITHFORM><INPUT CONTEXT=\"1\">"
           "<FIELDLIST><FIELD NAME=\"f0\"/></FIELDLIST></INPUT><WAITFOREVENT/>";
}

QList<QPointer<QWidget>> topLevels()
{
    QList<QPointer<QWidget>> widgets;
    for (QWidget *widget : QApplication::topLevelWidgets())
        widgets << widget;
    return widgets;
}

// Class names of the top-level widgets that were not there before.
QStringList newTopLevels(const QList<QPointer<QWidget>> &before)
{
    QStringList names;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!before.contains(widget))
            names << QString::fromLatin1(widget->metaObject()->className());
    }
    return names;
}

} // namespace

// What a program leaves in the client once it ends: nothing. Its windows, forms, screen
// handler and session are freed, however the program ended.
class tst_ConnectionClose : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void programLeavesNothing_data();
    void programLeavesNothing();
    void replacedPromptsAndMenusGoWithTheProgram_data();
    void replacedPromptsAndMenusGoWithTheProgram();
    void pixmapCacheGoesAfterAClose_data();
    void pixmapCacheGoesAfterAClose();

private:
    LoopbackSession m_session;
};

void tst_ConnectionClose::init()
{
    QVERIFY(m_session.start());
}

void tst_ConnectionClose::cleanup()
{
    m_session.stop();
}

void tst_ConnectionClose::programLeavesNothing_data()
{
    QTest::addColumn<bool>("idPerEnvelope");
    QTest::addColumn<bool>("stop");

    QTest::newRow("stop, one envelope ID") << false << true;
    // As runtimes number their envelopes: the stop's ID is not the first envelope's.
    QTest::newRow("stop, an ID per envelope") << true << true;
    QTest::newRow("connection closed without a stop") << true << false;
}

void tst_ConnectionClose::programLeavesNothing()
{
    QFETCH(bool, idPerEnvelope);
    QFETCH(bool, stop);
    const QList<QPointer<QWidget>> before = topLevels();
    FakeRuntime *runtime = m_session.runtime();
    int id = 1;
    auto send = [&](const QByteArray &commands) {
        runtime->sendEnvelope(id, programId, commands);
        if (idPerEnvelope)
            ++id;
    };
    send("<PROGRAMSTARTUP PROGRAMNAME=\"./closing\"/>");
    // Windows opened and closed in turn, one left open at the end.
    for (int cycle = 0; cycle < 3; ++cycle) {
        const QByteArray name = "w" + QByteArray::number(cycle);
        send(windowWithForm(name));
        send("<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL><WAITFOREVENT/>");
        QVERIFY(runtime->readReply(20000).contains("<SV>tesk5</SV>"));
        send("<CLOSEWINDOW WINDOW=\"" + name + "\"/>");
    }
    send(windowWithForm("left_open"));
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 1);
    QPointer<ScreenHandler> handler = MainFrame::screenHandlerSnapshot().first();
    QTRY_VERIFY(handler->currForm() && handler->currForm()->windowName() == QLatin1String("left_open"));
    QPointer<FglForm> form = handler->currForm();

    if (stop)
        send("<PROGRAMSTOP EXITCODE=\"0\"/>");
    else
        runtime->disconnectFromClient();

    QTRY_VERIFY(handler.isNull());
    QTRY_VERIFY(form.isNull());
    QVERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
    // Every window the program had is gone, not only hidden: the top-level widgets are the ones
    // from before the program.
    QTRY_VERIFY2(newTopLevels(before).isEmpty(), qPrintable(newTopLevels(before).join(QLatin1Char(' '))));
}

void tst_ConnectionClose::replacedPromptsAndMenusGoWithTheProgram_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("stop");

    const QByteArray prompt = "<PROMPT TEXT=\"Name?\" FIELD=\"p\" ATTRIBUTE=\"0\" ID=\"9\"/>";
    const QByteArray menu = "<MENU TITLE=\"M\"><MENUCOMMAND ID=\"1\" TEXT=\"One\" KEYS=\"o\"/></MENU><WAITFOREVENT/>";
    // A prompt the program left open while it asked the next one.
    QTest::newRow("prompt after prompt, stop") << prompt << true;
    QTest::newRow("prompt after prompt, connection closed") << prompt << false;
    // A ring menu set aside by a nested MENU that never ended.
    QTest::newRow("menu in menu, stop") << menu << true;
    QTest::newRow("menu in menu, connection closed") << menu << false;
}

void tst_ConnectionClose::replacedPromptsAndMenusGoWithTheProgram()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, stop);
    const QList<QPointer<QWidget>> before = topLevels();
    FakeRuntime *runtime = m_session.runtime();
    runtime->sendEnvelope(1, programId, "<PROGRAMSTARTUP PROGRAMNAME=\"./replacing\"/>" + windowWithForm("w0"));
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 1);
    QPointer<ScreenHandler> handler = MainFrame::screenHandlerSnapshot().first();
    QTRY_VERIFY(handler->currForm() && handler->currForm()->windowName() == QLatin1String("w0"));
    QPointer<FglForm> form = handler->currForm();
    const bool isPrompt = command.startsWith("<PROMPT");
    auto current = [&]() -> QObject * {
        if (isPrompt)
            return handler ? handler->prompt() : nullptr;
        return form ? form->menu() : nullptr;
    };

    runtime->sendEnvelope(1, programId, command);
    QTRY_VERIFY(current());
    QPointer<QObject> first = current();
    runtime->sendEnvelope(1, programId, command);
    QTRY_VERIFY(current() && current() != first);
    // Replaced, not ended: it is still there while the program runs.
    QVERIFY(first);

    if (stop)
        runtime->sendEnvelope(1, programId, "<PROGRAMSTOP EXITCODE=\"0\"/>");
    else
        runtime->disconnectFromClient();

    QTRY_VERIFY(handler.isNull());
    QTRY_VERIFY(form.isNull());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY2(newTopLevels(before).isEmpty(), qPrintable(newTopLevels(before).join(QLatin1Char(' '))));
}

void tst_ConnectionClose::pixmapCacheGoesAfterAClose_data()
{
    QTest::addColumn<bool>("newConnectionFollows");
    QTest::newRow("another connection lives") << false;
    QTest::newRow("a new connection follows at once") << true;
}

// The style's and the icons' pixmaps of the closed forms are given back after a close, also
// while a long-lived program (the session's own connection) keeps its connection open, and also
// when programs come and go without a pause (a new connection before the delay has passed): the
// release is not put off until the client is idle.
void tst_ConnectionClose::pixmapCacheGoesAfterAClose()
{
    QFETCH(bool, newConnectionFollows);
    ClientTcp *listener = m_session.mainFrame()->clientTcp();
    listener->setReleaseDelay(newConnectionFollows ? 1000 : 10);
    FakeRuntime closing;
    QVERIFY(closing.connectToClient(listener->serverPort()));
    closing.sendEnvelope(1, programId + 1, "<PROGRAMSTARTUP PROGRAMNAME=\"./short\"/>" + windowWithForm("w0"));
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), 1);
    QPixmap painted(64, 64);
    painted.fill(Qt::red);
    QVERIFY(QPixmapCache::insert(QStringLiteral("closed-form-pixmap"), painted));

    closing.disconnectFromClient();
    QTRY_COMPARE(listener->sockets().size(), 1);
    FakeRuntime next;
    if (newConnectionFollows) {
        QVERIFY(next.connectToClient(listener->serverPort()));
        next.sendEnvelope(1, programId + 2, "<PROGRAMSTARTUP PROGRAMNAME=\"./next\"/>" + windowWithForm("w1"));
        QTRY_COMPARE(listener->sockets().size(), 2);
    } else {
        QTRY_VERIFY(MainFrame::screenHandlerSnapshot().isEmpty());
    }
    QPixmap cached;
    QTRY_VERIFY(!QPixmapCache::find(QStringLiteral("closed-form-pixmap"), &cached));
    QCOMPARE(listener->sockets().size(), newConnectionFollows ? 2 : 1);
}

TESK_TEST_MAIN(tst_ConnectionClose)
} // namespace tst_connectionclose

#include "tst_connectionclose.moc"
