/*
 * Starts the built client as a process of its own, proves that it answers on its port, then closes
 * its main window by a key press and checks how the process ends. FakeRuntime speaks the protocol
 * over TCP while XDoTool finds and drives the window.
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "FakeRuntime.h"
#include "XDoTool.h"

#include <QFileInfo>
#include <QProcess>

#include <memory>

// The running client on a desktop without a system tray (a bare X server with openbox).
class tst_QuitX11E2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void closeButtonQuitsWithoutTray();

private:
    std::unique_ptr<QProcess> m_client;
};

void tst_QuitX11E2e::initTestCase()
{
    QVERIFY2(QFileInfo::exists(builtClient()), qPrintable(builtClient()));
}

void tst_QuitX11E2e::cleanup()
{
    // The pointer is null until the test has made the process, so it is checked before it is
    // dereferenced.
    if (m_client)
        FakeRuntime::stopClient(*m_client);
    m_client.reset();
}

void tst_QuitX11E2e::closeButtonQuitsWithoutTray()
{
    const quint16 port = FakeRuntime::freePort();
    m_client = std::make_unique<QProcess>();
    QVERIFY(FakeRuntime::startClient(*m_client, builtClient(), port));

    const QString title = QStringLiteral("TESK - Brisel Desktop Client");
    const QString window = QString::fromLatin1(XDoTool::waitForWindow(m_client->processId(), title, 1, 10000));
    QVERIFY2(!window.isEmpty(), "the main window did not show");

    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(port));
    runtime.sendEnvelope(1, 100, "<FRONTCALL MODULE=\"INTERNAL\" NAME=\"ui.tesk.version\" EXPECT=\"1\"><VS/></FRONTCALL>");
    // A full round trip before the close shows that the connection whose end is checked below was
    // a working one.
    QVERIFY(runtime.readReply().contains("<SV>tesk5</SV>"));

    // The window manager's close button: with no tray to hide in, this is the Exit road.
    QVERIFY(XDoTool::activate(m_client->processId(), title));
    QVERIFY(XDoTool::run({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("alt+F4")}));
    QVERIFY(m_client->waitForFinished(10000));
    // A crash shows up in the exit status, so it is checked before the exit code.
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
    QVERIFY(runtime.waitForDisconnected());
    // Read after the process has ended, so the text is complete. The count of exactly one fails
    // for a missing message as well as for a repeated one.
    const QString errors = QString::fromUtf8(m_client->readAllStandardError());
    QCOMPARE(errors.count(QStringLiteral("no system tray available")), 1);
}

TESK_TEST_MAIN_CORE(tst_QuitX11E2e)
#include "tst_quit_x11_e2e.moc"
