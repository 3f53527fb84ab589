/*
 * Uses one ScreenHandler from two threads at once. A std::thread makes 2000 rounds of direct
 * setter and getter calls, while the test thread changes other state, opens windows, sends replies
 * and processes events until the atomic flag shows that the rounds are over. Only after the join
 * are the results compared.
 */
#include "TestMain.h"

#include "ScreenHandler.h"

#include <QObject>

#include <atomic>
#include <thread>

// The protocol thread calls a few operations of the screen handler directly while the GUI
// thread runs its slots. Run under ThreadSanitizer, this shows a data race on that state.
class tst_Threads : public QObject
{
    Q_OBJECT

private slots:
    void directCallsFromAProtocolThread();
};

void tst_Threads::directCallsFromAProtocolThread()
{
    ScreenHandler::setRecording(false);
    ScreenHandler handler;
    QObject session;
    std::atomic<bool> done{false};
    std::thread protocol([&]() {
        for (int i = 0; i < 2000; ++i) {
            handler.setFirmaAndDatabase(QStringLiteral("F%1").arg(i % 7), QStringLiteral("db%1").arg(i % 5));
            // Odd rounds set the session and even rounds clear it, so the test thread's replies
            // can meet both states.
            handler.setDirectReplySession(i % 2 ? &session : nullptr);
            (void)handler.directReplySession();
            (void)handler.contextCompanyId();
            (void)handler.database();
            (void)handler.programName();
            (void)handler.envValue(QStringLiteral("A4GL_VERSION"));
            (void)handler.getCurrForm();
            (void)handler.getCurrWindow();
            if (i % 100 == 0)
                ScreenHandler::setSearchPaths();
        }
        done = true;
    });
    int round = 0;
    while (!done) {
        handler.setProgramName(QStringLiteral("./p%1.4ge").arg(round % 3));
        handler.setEnv(QStringLiteral("A4GL_VERSION"), QString::number(round));
        handler.setWindowContext(QStringLiteral("m%1").arg(round % 2), QStringLiteral("module"), QStringLiteral("01"));
        if (round % 50 == 0)
            handler.createWindow("T", "", 0, 0, 0, 0, QStringLiteral("w%1").arg(round), "1");
        handler.makeFglFormResponse(QStringLiteral("x"));
        QCoreApplication::processEvents();
        ++round;
    }
    protocol.join();
    QCoreApplication::processEvents();
    // The last round is i = 1999, which sets db4; the check looks only at the prefix.
    QCOMPARE(handler.database().left(2), QStringLiteral("db"));
    // databaseName() may catch up only through the event loop, so this comparison retries.
    QTRY_COMPARE(handler.databaseName(), handler.database());
}

TESK_TEST_MAIN(tst_Threads)
#include "tst_threads.moc"
