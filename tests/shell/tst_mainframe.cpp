#include "TestMain.h"

#include "ClientTcp.h"
#include "MainFrame.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include <QPointer>
#include <QTcpServer>
#include <QThread>

#include <memory>

namespace {

QStringList g_messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages.append(message);
}

} // namespace

class tst_MainFrame : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestFromProtocolThread();
    void deleteScreenHandler_data();
    void deleteScreenHandler();
    void teskdebug_data();
    void teskdebug();
    void listenAddress_data();
    void listenAddress();
    void portInUse();
    void quitWaitsForSettingsUpload();

private:
    std::unique_ptr<MainFrame> m_mainFrame;
};

void tst_MainFrame::init()
{
    m_mainFrame = std::make_unique<MainFrame>();
    QCOMPARE(MainFrame::lastmainframe, m_mainFrame.get());
    g_messages.clear();
}

void tst_MainFrame::cleanup()
{
    m_mainFrame.reset();
    QVERIFY(!MainFrame::lastmainframe);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMutexLocker locker(&MainFrame::ql_screenhandlerMutex);
    qDeleteAll(MainFrame::ql_screenhandler);
    MainFrame::ql_screenhandler.clear();
    MainFrame::b_debugmodus = false;
    qunsetenv("TESK_LISTEN_ADDRESS");
}

void tst_MainFrame::requestFromProtocolThread()
{
    QObject session;
    ScreenHandler *handler = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] { handler = m_mainFrame->requestScreenHandler(3, 44, &session); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QVERIFY(handler);
    QCOMPARE(handler->thread(), m_mainFrame->thread());
    QCOMPARE(handler->pid, 3);
    QCOMPARE(handler->p_pid, 44);
    QCOMPARE(MainFrame::screenHandlerSnapshot(), QList<ScreenHandler *>{handler});
    QCOMPARE(MainFrame::screenHandlerSession(handler), &session);
    MainFrame::forgetScreenHandlerSession(&session);
    QCOMPARE(MainFrame::screenHandlerSession(handler), nullptr);
}

void tst_MainFrame::deleteScreenHandler_data()
{
    QTest::addColumn<bool>("onlyOne");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("ppid");
    QTest::addColumn<int>("left");

    QTest::newRow("pair removes every handler of it") << false << 1 << 10 << 1;
    QTest::newRow("with the handler only that one") << true << 1 << 10 << 2;
    QTest::newRow("unknown pair changes nothing") << false << 9 << 9 << 3;
}

void tst_MainFrame::deleteScreenHandler()
{
    QFETCH(bool, onlyOne);
    QFETCH(int, pid);
    QFETCH(int, ppid);
    QFETCH(int, left);

    QObject a;
    QObject b;
    QPointer<ScreenHandler> first = m_mainFrame->requestScreenHandler(1, 10, &a);
    QPointer<ScreenHandler> second = m_mainFrame->requestScreenHandler(1, 10, &b);
    QPointer<ScreenHandler> other = m_mainFrame->requestScreenHandler(2, 20, &a);

    if (onlyOne)
        QVERIFY(QMetaObject::invokeMethod(m_mainFrame.get(), "deleteScreenHandler", Qt::QueuedConnection,
                                          Q_ARG(int, pid), Q_ARG(int, ppid), Q_ARG(QObject *, second.data())));
    else
        QVERIFY(QMetaObject::invokeMethod(m_mainFrame.get(), "deleteScreenHandler", Qt::QueuedConnection,
                                          Q_ARG(int, pid), Q_ARG(int, ppid)));
    QTRY_COMPARE(MainFrame::screenHandlerSnapshot().size(), left);
    QVERIFY(!other.isNull());
    QTRY_COMPARE(first.isNull(), !onlyOne && left == 1);
    QTRY_COMPARE(second.isNull(), left < 3);
}

void tst_MainFrame::teskdebug_data()
{
    QTest::addColumn<bool>("debugMode");
    QTest::addColumn<bool>("qstringOverload");
    QTest::newRow("debug mode, char overload") << true << false;
    QTest::newRow("debug mode, QString overload") << true << true;
    QTest::newRow("quiet otherwise") << false << false;
}

void tst_MainFrame::teskdebug()
{
    QFETCH(bool, debugMode);
    QFETCH(bool, qstringOverload);
    MainFrame::b_debugmodus = debugMode;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    if (qstringOverload)
        MainFrame::teskdebug(QStringLiteral("ClientTcp"), QStringLiteral("socketError"), QStringLiteral("Host not found"));
    else
        MainFrame::teskdebug("ClientTcp", "socketError", "Host not found");
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, debugMode ? QStringList{"ClientTcp::socketError(Host not found)"} : QStringList());
}

void tst_MainFrame::listenAddress_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<QHostAddress>("address");
    QTest::newRow("loopback by default") << QByteArray() << QHostAddress(QHostAddress::LocalHost);
    QTest::newRow("widened on purpose") << QByteArray("0.0.0.0") << QHostAddress(QStringLiteral("0.0.0.0"));
    QTest::newRow("any") << QByteArray("any") << QHostAddress(QHostAddress::Any);
    QTest::newRow("no address stays on loopback") << QByteArray("not-an-address")
                                                  << QHostAddress(QHostAddress::LocalHost);
}

void tst_MainFrame::listenAddress()
{
    QFETCH(QByteArray, setting);
    QFETCH(QHostAddress, address);
    if (!setting.isEmpty())
        qputenv("TESK_LISTEN_ADDRESS", setting);
    QVERIFY(m_mainFrame->listenToPort(0));
    QCOMPARE(m_mainFrame->clientTcp()->serverAddress(), address);
    QVERIFY(m_mainFrame->clientTcp()->debugWindow());
}

void tst_MainFrame::portInUse()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    QVERIFY(!m_mainFrame->listenToPort(taken.serverPort()));
}

void tst_MainFrame::quitWaitsForSettingsUpload()
{
    QVERIFY(!m_mainFrame->deferQuitForSettingsUpload(static_cast<void (MainFrame::*)()>(nullptr)));

    // Any member of the main window will do; hiding shows when it ran.
    void (MainFrame::*method)() = &QWidget::hide;
    m_mainFrame->show();

    ProtocolHandler session;
    session.setSettingsUploadActive(true);
    QVERIFY(ProtocolHandler::settingsUploadInProgress());
    QVERIFY(m_mainFrame->deferQuitForSettingsUpload(method));
    QVERIFY(m_mainFrame->deferQuitForSettingsUpload(method)); // a second request joins the first
    QVERIFY(!QTest::qWaitFor([this] { return !m_mainFrame->isVisible(); }, 500));
    session.setSettingsUploadActive(false);
    QTRY_VERIFY(!m_mainFrame->isVisible());
    QVERIFY(!m_mainFrame->deferQuitForSettingsUpload(method));
}

TESK_TEST_MAIN(tst_MainFrame)
#include "tst_mainframe.moc"
