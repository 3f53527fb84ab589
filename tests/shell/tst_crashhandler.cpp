#include "TestMain.h"

#include "CrashingMessageHandler.h"
#include "Diagnostics.h"
#include "MainLog.h"
#include "SignalStack.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Never reached: the recursion ends in the overflow of the thread's stack.
volatile int s_depthBound = -1;

int recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    if (depth == s_depthBound)
        return 0;
    return recurse(depth + 1) + frame[0];
}

} // namespace

// The handler ends the process, so each case runs in a child: this same executable,
// started with TESK_CRASH_CHILD set, raises the message and the parent reads what it left.
class TestCrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fatalMessage_data();
    void fatalMessage();
    void crashBlock_data();
    void crashBlock();
};

void TestCrashHandler::initTestCase()
{
    const QByteArray mode = qgetenv("TESK_CRASH_CHILD");
    if (mode.isEmpty())
        return;
    const bool raised = mode == "bus" || mode == "illegal" || mode == "arithmetic";
    if (mode == "terminate" || mode == "segv-buffered" || mode == "segv-in-malloc" || mode == "stack-overflow"
        || mode == "thread-stack-overflow" || raised) {
        const QByteArray log = qgetenv("TESK_CRASH_LOG");
        if (!log.isEmpty() && !attachStderrTo(log.constData()))
            ::exit(3);
        prepareCrashDialog("/nowhere/tesk5.log");
        // Qt Test gives its thread a signal stack of its own; the client has none but the one
        // the crash handler installs.
        stack_t none;
        std::memset(&none, 0, sizeof none);
        none.ss_flags = SS_DISABLE;
        if (sigaltstack(&none, nullptr) != 0)
            ::exit(4);
        installCrashHandlers();
        // Fully buffered: only the handler's recovery brings this line into the log.
        std::fprintf(stderr, "line still in the buffer\n");
        if (mode == "segv-buffered")
            std::raise(SIGSEGV);
        if (mode == "bus")
            std::raise(SIGBUS);
        if (mode == "illegal")
            std::raise(SIGILL);
        if (mode == "arithmetic")
            std::raise(SIGFPE);
        if (mode == "stack-overflow")
            ::exit(recurse(0));
        if (mode == "thread-stack-overflow") {
            // As the protocol session thread does.
            std::thread worker([] {
                const SignalStack stack;
                if (!stack.isInstalled())
                    ::exit(5);
                ::exit(recurse(0));
            });
            worker.join();
        }
        if (mode == "segv-in-malloc") {
            // The fault comes while its thread holds the allocator's lock, as a fault from a
            // corrupted heap does: nothing the handler does may wait for that lock.
            static std::atomic<int> rounds{0};
            std::thread worker([] {
                for (;;) {
                    void *volatile block = std::malloc(100000);
                    std::free(block);
                    rounds.fetch_add(1, std::memory_order_relaxed);
                }
            });
            while (rounds.load() < 1000)
                std::this_thread::yield();
            pthread_kill(worker.native_handle(), SIGSEGV);
            for (;;)
                pause();
        }
        throw std::runtime_error("boom from a worker");
    }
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
    // Qt Test's own handler of the abort would run a debugger for a stack trace first, seconds
    // for a line the client never writes.
    env.insert(QStringLiteral("QTEST_DISABLE_STACK_DUMP"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Under Qt Test a passed-on warning lands in the test log on standard output.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(child.readAll());
    QVERIFY2(err.contains(outputLine), qPrintable(err));
    QCOMPARE(child.exitStatus() == QProcess::CrashExit, aborts);
}

void TestCrashHandler::crashBlock_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("inOrder");

    QTest::newRow("segmentation fault with a buffered line")
        << "segv-buffered"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 11 ===\n", "=== END CRASH ===\n"};
    QTest::newRow("segmentation fault while the allocator is locked")
        << "segv-in-malloc"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 11 ===\n", "=== END CRASH ===\n"};
    // No stack is left for the handler on the thread's own: it runs on a stack of its own.
    QTest::newRow("stack overflow")
        << "stack-overflow"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 11 ===\n", "=== END CRASH ===\n"};
    QTest::newRow("stack overflow in a thread with a signal stack of its own")
        << "thread-stack-overflow"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 11 ===\n", "=== END CRASH ===\n"};
    QTest::newRow("bus error") << "bus"
                               << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 7 ===\n",
                                              "=== END CRASH ===\n"};
    QTest::newRow("illegal instruction")
        << "illegal"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 4 ===\n", "=== END CRASH ===\n"};
    QTest::newRow("arithmetic fault")
        << "arithmetic"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 CRASH: Signal 8 ===\n", "=== END CRASH ===\n"};
    QTest::newRow("uncaught exception: terminate line, then the abort's block")
        << "terminate"
        << QStringList{"line still in the buffer\n", "\n=== TESK5 std::terminate: boom from a worker ===\n",
                       "\n=== TESK5 CRASH: Signal 6 ===\n", "=== END CRASH ===\n"};
}

void TestCrashHandler::crashBlock()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, inOrder);

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tesk5.log"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESK_CRASH_CHILD"), mode);
    env.insert(QStringLiteral("TESK_CRASH_LOG"), log);
    // No desktop dialog: the dialog programs fail to start and the child ends with 127.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(file.readAll());
    qsizetype at = 0;
    for (const QString &part : inOrder) {
        const qsizetype found = text.indexOf(part, at);
        QVERIFY2(found >= at, qPrintable(part + QStringLiteral(" in:\n") + text));
        at = found + part.size();
    }
    // Every frame line lies between header and end marker, at most 50 of them.
    const QString block = text.section(QStringLiteral("=== TESK5 CRASH: Signal "), 1).section(QStringLiteral("=== END CRASH ==="), 0, 0);
    QVERIFY(block.count(QLatin1Char('\n')) <= 51);
}

TESK_TEST_MAIN(TestCrashHandler)
#include "tst_crashhandler.moc"
