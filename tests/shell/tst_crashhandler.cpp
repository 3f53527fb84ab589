#include "TestMain.h"

#include "CrashingMessageHandler.h"
#include "Diagnostics.h"

#include <QProcess>

// The handler ends the process, so each case runs in a child: this same executable,
// started with TESK_CRASH_CHILD set, raises the message and the parent reads what it left.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fatalMessage_data();
    void fatalMessage();
};

void TestCrashHandler::initTestCase()
{
    const QByteArray mode = qgetenv("TESK_CRASH_CHILD");
    if (mode.isEmpty())
        return;
    installCrashingMessageHandler();
    if (mode == "claimed")
        TESK::beginFatalDialog();
    if (mode == "warning") {
        qWarning("just a warning");
        ::exit(0);
    }
    qFatal("boom %d", 42);
}

void TestCrashHandler::fatalMessage_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("aborts");
    QTest::addColumn<QString>("outputLine");

    // Without a main window a fatal message is an early start-up failure.
    QTest::newRow("fatal aborts with its line") << "fatal" << true << "Fatal (early): boom 42";
    QTest::newRow("fatal after a claimed dialog still aborts") << "claimed" << true << "Fatal (early): boom 42";
    QTest::newRow("warning passes through") << "warning" << false << "just a warning";
}

void TestCrashHandler::fatalMessage()
{
    QFETCH(QString, mode);
    QFETCH(bool, aborts);
    QFETCH(QString, outputLine);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESK_CRASH_CHILD"), mode);
    child.setProcessEnvironment(env);
    // Under Qt Test a passed-on warning lands in the test log on standard output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(err.contains(outputLine), qPrintable(err));
    QCOMPARE(child.exitStatus() == QProcess::CrashExit, aborts);
}

TESK_TEST_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
