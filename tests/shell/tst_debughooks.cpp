/*
 * Records what the main window's debug trace hands to Qt's message system and checks its wording,
 * its switch, and what the gateway session and the debug window receive. A message handler
 * installed around each test collects the lines into a list at file level, and the tests compare
 * against that list. init builds a new MainFrame for each test and data row, and cleanup gives it
 * back. The switch MainFrame::b_debugmodus is static, so a test that needs the trace turns it on
 * itself, while savedFlagDoesNotTrace relies on it being off again once a new window is built.
 */
#include "TestMain.h"

#include "ClientSocket.h"
#include "ClientTcp.h"
#include "DebugWindow.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "Settings.h"

#include <QTextEdit>

#include <memory>

namespace {

QStringList g_messages;
// Messages that fail the filter are dropped, not passed on to the previous handler, so a warning
// raised during a test does not show in the test log.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The trace carries no source position of its own; other debug lines (the theme applied
    // by the main window) are no trace.
    if (type == QtDebugMsg && !context.file && context.line == 0 && message.contains(QLatin1String("::")))
        g_messages.append(message);
}

} // namespace

class tst_DebugHooks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void traceLine_data();
    void traceLine();
    void savedFlagDoesNotTrace();
    void gatewayMessageTracedShortForwardedWhole();
    void protocolLinesOnlyWhileTheWindowShows();

private:
    std::unique_ptr<MainFrame> m_mainFrame;
    QtMessageHandler m_previous = nullptr;
};

void tst_DebugHooks::init()
{
    // The window is built before the list is emptied and the handler installed, so lines from its
    // construction stay out of the comparisons.
    m_mainFrame = std::make_unique<MainFrame>();
    g_messages.clear();
    m_previous = qInstallMessageHandler(collect);
}

void tst_DebugHooks::cleanup()
{
    // Restored first, so that lines logged while the window is torn down no longer land in
    // g_messages.
    qInstallMessageHandler(m_previous);
    releaseMainFrame(m_mainFrame);
}

void tst_DebugHooks::traceLine_data()
{
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QByteArray>("arguments");
    // constData() of a null QByteArray points to an empty string, not to null, so passing real
    // null pointers needs this flag.
    QTest::addColumn<bool>("nullPointers");
    QTest::addColumn<QString>("line");

    QTest::newRow("declared parameters") << QByteArray("ScreenHandler") << QByteArray("setFieldBuffer")
                                         << QByteArray("int fieldNo, QString fieldValue") << false
                                         << "\"ScreenHandler::setFieldBuffer(int fieldNo, QString fieldValue)\"";
    // The surrounding quotes belong to the logged text; inside them each quote and backslash gains
    // a backslash, so C:\tmp comes out as C:\\tmp.
    QTest::newRow("quote and backslash escaped") << QByteArray("StatusBar") << QByteArray("showMessage")
                                                 << QByteArray("say \"hi\" C:\\tmp") << false
                                                 << "\"StatusBar::showMessage(say \\\"hi\\\" C:\\\\tmp)\"";
    QTest::newRow("null function and arguments") << QByteArray("MainFrame") << QByteArray() << QByteArray() << true
                                                 << "\"MainFrame::()\"";
    QTest::newRow("UTF-8 text") << QByteArray("FglForm") << QByteArray("setTitle") << QByteArray("Stammdaten \xc3\xa4")
                                << false << QString::fromUtf8("\"FglForm::setTitle(Stammdaten \xc3\xa4)\"");
}

void tst_DebugHooks::traceLine()
{
    QFETCH(QByteArray, className);
    QFETCH(QByteArray, function);
    QFETCH(QByteArray, arguments);
    QFETCH(bool, nullPointers);
    QFETCH(QString, line);

    MainFrame::b_debugmodus = true;
    if (nullPointers)
        MainFrame::teskdebug(className.constData(), nullptr, nullptr);
    else
        MainFrame::teskdebug(className.constData(), function.constData(), arguments.constData());
    // The string form writes the same line.
    MainFrame::teskdebug(QString::fromUtf8(className), QString::fromUtf8(function), QString::fromUtf8(arguments));
    // One line from each form of the call; comparing the whole list also catches a line too many.
    QCOMPARE(g_messages, (QStringList{line, line}));
}

void tst_DebugHooks::savedFlagDoesNotTrace()
{
    // Saved before a second window is built, because the one from init was constructed without
    // this setting.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("debugTESK"), QStringLiteral("1"));
    m_mainFrame = std::make_unique<MainFrame>();
    QVERIFY(m_mainFrame->b_savedDebug);
    QVERIFY(!MainFrame::b_debugmodus);
    MainFrame::teskdebug("MainFrame", "closeAction", "");
    m_mainFrame->processWebSocketMessage(QStringLiteral("PROTOCOL?"));
    QVERIFY(g_messages.isEmpty());
}

void tst_DebugHooks::gatewayMessageTracedShortForwardedWhole()
{
    QVERIFY(m_mainFrame->listenToPort(0));
    MainFrame::b_debugmodus = true;
    // Half an envelope: the session keeps it whole until the rest arrives.
    QString message = QStringLiteral("<ENVELOPE ID=\"1\" PID=\"9\"><COMMANDS><MESSAGE TEXT=\"");
    // The opening text has 50 characters, so 200 x follow. The trace holds the first 100, cut
    // before escaping: the opening and 50 x, which its five escaped quotes lengthen to 105.
    message += QString(250 - message.size(), QLatin1Char('x'));
    m_mainFrame->processWebSocketMessage(message);
    QVERIFY(g_messages.contains(QStringLiteral("\"MainFrame::processWebSocketMessage(%1)\"")
                                    .arg(message.left(100).replace(QLatin1Char('"'), QLatin1String("\\\"")))));
    const QList<ClientSocket *> holders = m_mainFrame->clientTcp()->findChildren<ClientSocket *>();
    QCOMPARE(holders.size(), 1);
    // Keeps the event loop running until the session is idle, so pendingInput() is compared only
    // after the message has been taken in.
    QTRY_VERIFY(holders.first()->isSessionIdle());
    QCOMPARE(holders.first()->session.pendingInput(), message.toUtf8());
}

void tst_DebugHooks::protocolLinesOnlyWhileTheWindowShows()
{
    // Set before listening: the window is expected to be visible as soon as listenToPort returns.
    MainFrame::b_debugmodus = true;
    QVERIFY(m_mainFrame->listenToPort(0));
    DebugWindow *window = m_mainFrame->clientTcp()->debugWindow();
    QVERIFY(window && window->isVisible());
    m_mainFrame->debugText(QStringLiteral("<< <ENVELOPE/>"));
    QCOMPARE(window->textView()->toPlainText(), QStringLiteral("<< <ENVELOPE/>"));

    // The spy has to be connected before close(), which must emit debugSignal exactly once, empty
    // the view and leave a trace line.
    QSignalSpy unticked(m_mainFrame.get(), &MainFrame::debugSignal);
    window->close();
    QCOMPARE(unticked.size(), 1);
    QVERIFY(window->textView()->toPlainText().isEmpty());
    QVERIFY(g_messages.contains(QStringLiteral("\"MainFrame::debugClose()\"")));
    m_mainFrame->debugText(QStringLiteral(">> <TRIGGERED/>"));
    QVERIFY(window->textView()->toPlainText().isEmpty());
    QVERIFY(!window->isVisible());
}

TESK_TEST_MAIN(tst_DebugHooks)
#include "tst_debughooks.moc"
