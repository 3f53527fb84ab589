#include "TestMain.h"

#include "FakeRuntime.h"
#include "FglForm.h"
#include "LoopbackSession.h"
#include "MainFrame.h"
#include "ScreenHandler.h"

#include <QApplication>
#include <QPointer>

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
    auto left = [&before]() {
        QStringList names;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!before.contains(widget))
                names << QString::fromLatin1(widget->metaObject()->className());
        }
        return names;
    };
    QTRY_VERIFY2(left().isEmpty(), qPrintable(left().join(QLatin1Char(' '))));
}

TESK_TEST_MAIN(tst_ConnectionClose)
#include "tst_connectionclose.moc"
