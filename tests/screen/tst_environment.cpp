/*
 * Checks what several programs in one process share and what each keeps for itself. Two screen
 * handlers play two programs: values sent with setEnv() go into the common Fgl::env as well as
 * into the handler's own store, while the field order option belongs to a single form. The "pics"
 * search path is held by QDir for the whole process. Because so much of this outlives a handler,
 * init() resets it before each test and cleanup() takes the handlers out of the shared list before
 * destroying them.
 */
#include "TestMain.h"

#include "FglForm.h"
#include "MainFrame.h"
#include "ScreenHandler.h"
#include "Settings.h"

#include <QDir>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// The program environment shared by all programs, OPTIONS and the "pics" search path.
class tst_Environment : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void laterProgramCannotChangeShownMoney();
    void fieldOrderOption_data();
    void fieldOrderOption();
    void searchPathPrefersTheWorkingDirectory();
    void searchPathFromAProtocolThread();

private:
    // Enters a handler in the list shared by the whole process. The list holds plain pointers and
    // does not keep the handler alive; first and second own them.
    void registerHandler(ScreenHandler *handler);

    std::unique_ptr<ScreenHandler> first;
    std::unique_ptr<ScreenHandler> second;
    QString savedWorkingDir;
};

void tst_Environment::init()
{
    ScreenHandler::setRecording(false);
    // Written before the handlers are created, so a value left in the local settings by an earlier
    // run cannot influence them.
    QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("setDBMONEY"), QStringLiteral("-1")));
    Fgl::env.clear();
    first = std::make_unique<ScreenHandler>();
    second = std::make_unique<ScreenHandler>();
    savedWorkingDir = QDir::currentPath();
    QDir::setSearchPaths(QStringLiteral("pics"), {});
}

void tst_Environment::cleanup()
{
    {
        // The lock covers only the removal and ends with the block, before the handlers are
        // destroyed. In the other order the list would briefly hold dangling pointers.
        QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
        MainFrame::ql_screenhandler.removeAll(first.get());
        MainFrame::ql_screenhandler.removeAll(second.get());
    }
    first.reset();
    second.reset();
    // The working directory belongs to the process, so a change made by one test would carry over
    // into the next.
    QDir::setCurrent(savedWorkingDir);
}

void tst_Environment::registerHandler(ScreenHandler *handler)
{
    QMutexLocker lock(&MainFrame::ql_screenhandlerMutex);
    MainFrame::ql_screenhandler.append(handler);
}

void tst_Environment::laterProgramCannotChangeShownMoney()
{
    registerHandler(first.get());
    registerHandler(second.get());
    first->setEnv(QStringLiteral("DBMONEY"), QStringLiteral("DM"));
    QCOMPARE(Fgl::env.value(QStringLiteral("DBMONEY")), QStringLiteral("DM"));
    first->createWindow(QStringLiteral("t"), QString(), 0, 0, 0, 0, QStringLiteral("w1"), QStringLiteral("1"));

    // The first program has set DBMONEY and opened a window by now, so this value must not get
    // into the shared environment. DBDATE is not held back this way and can even be replaced
    // twice.
    second->setEnv(QStringLiteral("DBMONEY"), QStringLiteral("$."));
    second->setEnv(QStringLiteral("DBDATE"), QStringLiteral("DMY4."));
    QCOMPARE(Fgl::env.value(QStringLiteral("DBMONEY")), QStringLiteral("DM"));
    QCOMPARE(Fgl::env.value(QStringLiteral("DBDATE")), QStringLiteral("DMY4."));
    second->setEnv(QStringLiteral("DBDATE"), QStringLiteral("MDY4/"));
    QCOMPARE(Fgl::env.value(QStringLiteral("DBDATE")), QStringLiteral("MDY4/"));
    // Each program still knows what it was sent.
    QCOMPARE(second->envValue(QStringLiteral("DBDATE")), QStringLiteral("MDY4/"));
}

// Only the lower-case f is an option here, and any value tried other than 1 clears it. The F row
// expects true because that is what the form was set to beforehand.
void tst_Environment::fieldOrderOption_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("flag");
    QTest::newRow("f 1 sets") << "f" << "1" << true;
    QTest::newRow("f 0 clears") << "f" << "0" << false;
    QTest::newRow("f x clears") << "f" << "x" << false;
    QTest::newRow("F does nothing") << "F" << "1" << true;
}

void tst_Environment::fieldOrderOption()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, flag);
    first->setOptions(QStringLiteral("f"), QStringLiteral("1")); // without a form: nothing
    first->createWindow(QStringLiteral("t"), QString(), 0, 0, 0, 0, QStringLiteral("w1"), QStringLiteral("1"));
    // Starting from true makes a clearing visible and shows that an unknown option leaves the flag
    // alone.
    first->currForm()->setFieldOrderOption(true);
    first->setOptions(type, value);
    QCOMPARE(first->currForm()->fieldOrderOption(), flag);
    // Windows opened later start without it.
    first->createWindow(QStringLiteral("t"), QString(), 0, 0, 0, 0, QStringLiteral("w2"), QStringLiteral("2"));
    QVERIFY(!first->currForm()->fieldOrderOption());
}

void tst_Environment::searchPathPrefersTheWorkingDirectory()
{
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("pics")));
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("images")));
    QVERIFY(QDir::setCurrent(work.path()));
    QDir::setSearchPaths(QStringLiteral("pics"), {QStringLiteral("/earlier")});
    // Built from currentPath() and not from work.path(), because the system may report the
    // directory under another name when a symbolic link is involved.
    const QString pics = QDir(QDir::currentPath()).absoluteFilePath(QStringLiteral("pics"));
    const QString images = QDir(QDir::currentPath()).absoluteFilePath(QStringLiteral("images"));
    const QStringList expected{pics, images, QStringLiteral("/earlier"), QStringLiteral(":/pics/")};
    ScreenHandler::setSearchPaths();
    QCOMPARE(QDir::searchPaths(QStringLiteral("pics")), expected);
    // A second call must find its own entries and not add them again, so the list stays at four.
    ScreenHandler::setSearchPaths();
    QCOMPARE(QDir::searchPaths(QStringLiteral("pics")), expected);

    // Without the two directories only earlier paths and the built-in pictures remain.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
    QDir::setSearchPaths(QStringLiteral("pics"), {});
    ScreenHandler::setSearchPaths();
    QStringList paths = QDir::searchPaths(QStringLiteral("pics"));
    // Only the last entry is compared, since the temp directory may happen to contain a pics or
    // images directory of its own.
    QCOMPARE(paths.last(), QStringLiteral(":/pics/"));
}

void tst_Environment::searchPathFromAProtocolThread()
{
    QDir::setSearchPaths(QStringLiteral("pics"), {});
    std::unique_ptr<QThread> thread(QThread::create([]() { ScreenHandler::setSearchPaths(); }));
    thread->start();
    // The GUI thread is blocked during this wait. The call in the other thread therefore has to
    // hand over its work and return; if it waited for the GUI thread, the five seconds would run
    // out.
    QVERIFY(thread->wait(5000));
    // Registered by the GUI thread, where the lookups happen.
    QTRY_VERIFY(QDir::searchPaths(QStringLiteral("pics")).contains(QStringLiteral(":/pics/")));
}

TESK_TEST_MAIN(tst_Environment)
#include "tst_environment.moc"
