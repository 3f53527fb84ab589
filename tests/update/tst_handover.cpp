/*
 * Drives a real update check in a child process and checks what the updater it launches receives.
 * Without a flag the program is the Qt Test run; with "--drive-check" it becomes the client, set
 * up through TESK_DRIVE_ environment variables. Each row installs recording programs as updaters
 * and offers a manifest by one road, waits for the child to end, then compares the recorded
 * arguments and standard input, the child's stderr and the files left behind. The SSH server lives
 * for the whole run, while the fixture and the record directory are new for each row.
 */
#include "TestMain.h"

#include "DownloadManager.h"
#include "LoginForm.h"
#include "LoginUpdateHost.h"
#include "LoopbackHttpServer.h"
#include "MainFrame.h"
#include "Settings.h"
#include "SshServer.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <memory>

// The hand-over ends the client's process, so each case runs the check in a child: this test
// program started again with "--drive-check".
namespace {

// Plays the client in the child process. handover() accepts only a normal exit with code 0, so the
// 3 used below marks a check that came back without handing over.
int driveCheck(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Set before the main frame is built, so that anything it looks up by application directory
    // already sees the fixture.
    TESK::setApplicationDir(qEnvironmentVariable("TESK_DRIVE_APP"));
    auto *mainFrame = new MainFrame;
    LoginForm *form = mainFrame->loginForm();
    form->userEdit()->setText(qEnvironmentVariable("TESK_DRIVE_USER"));
    form->passwordEdit()->setText(qEnvironmentVariable("TESK_DRIVE_PASSWORD"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    // The host and the source are in place before the search runs, because the search is only
    // queued until exec() starts the event loop.
    auto *check = new DownloadManager(false);
    check->setHost(std::make_unique<LoginUpdateHost>(form));
    check->setPrefetchedSource(qEnvironmentVariable("TESK_DRIVE_SOURCE"));
    // Only a failed hand-over comes back here.
    QObject::connect(check, &DownloadManager::checkFinished, &app, [](bool started) {
        if (started)
            return;
        // handover() requires this text to be absent, and a failing run shows it in the tail of
        // the output.
        std::fprintf(stderr, "DRIVER checkFinished(0)\n");
        // Leaving on the next turn of the event loop lets the check return from emitting its
        // signal before the process is torn down.
        QTimer::singleShot(0, [] { std::exit(3); });
    });
    QTimer::singleShot(0, check, &DownloadManager::searchForUpdate);
    return app.exec();
}

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void handover_data();
    void handover();

private:
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<UpdateFixture> m_fixture;
    // What the recording programs write. It is kept apart from the fixture because it holds the
    // password, and handover() searches the fixture for that.
    std::unique_ptr<QTemporaryDir> m_records;
};

void TestHandover::initTestCase()
{
    m_server = std::make_unique<SshServer>();
    SshServer::Options options;
    options.port = 22;
    options.sftpChroot = true;
    QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
    QVERIFY(m_server->trustHostKey());
}

void TestHandover::cleanupTestCase()
{
    m_server.reset();
}

void TestHandover::init()
{
    m_fixture = std::make_unique<UpdateFixture>();
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid() && m_records->isValid());
    // The last run version and the installed manifest agree on 5.1.166 with "c1". handover()
    // offers 5.2.0 with "c2", so the offer differs from the installation in both values.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("lastRunVersion"), QStringLiteral("5.1.166"));
    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
}

void TestHandover::cleanup()
{
    m_fixture.reset();
    m_records.reset();
}

void TestHandover::handover_data()
{
    QTest::addColumn<QStringList>("updaters"); // relative to the application directory
    QTest::addColumn<QString>("road");         // "session", "sftp" or "web"
    QTest::addColumn<QString>("started");

    QTest::newRow("updater beside the client, manifest from the session") << QStringList{"update"} << "session"
                                                                          << "update";
    // Both programs exist in this row, so it proves the order of choice: the one in the patcher
    // folder must run and the one beside the client must leave no record.
    QTest::newRow("the patcher folder comes first") << QStringList{"update", "patcher/update"} << "session"
                                                    << "patcher/update";
    QTest::newRow("manifest fetched by the check over SFTP") << QStringList{"update"} << "sftp" << "update";
    QTest::newRow("manifest over the web: no manifest argument") << QStringList{"update"} << "web" << "update";
}

void TestHandover::handover()
{
    QFETCH(QStringList, updaters);
    QFETCH(QString, road);
    QFETCH(QString, started);

    // The SFTP road logs in to the test server; the others never reach a server.
    const bool sftp = road == QLatin1String("sftp");
    const QString user = sftp ? SshServer::user() : QStringLiteral("anna");
    const QString password = sftp ? SshServer::password() : QStringLiteral("secret");
    // The record name is the relative path with slashes turned into underscores, so
    // "patcher/update" records to "patcher_update.args" and "patcher_update.stdin" and the two
    // updaters cannot overwrite each other's files.
    for (const QString &updater : qAsConst(updaters))
        QVERIFY(UpdateFixture::writeRecordingProgram(m_fixture->appPath(updater),
                                                     m_records->filePath(QString(updater).replace('/', '_'))));
    const QByteArray offered = UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2"));
    // The server directory outlives the rows, so a manifest put there by the SFTP row has to go
    // before the next one. When there is none, remove() just returns false, which is fine here.
    QFile::remove(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"));
    LoopbackHttpServer web;
    QVERIFY(web.listen());
    if (road == QLatin1String("session")) {
        m_fixture->writeOffered(offered);
    } else if (sftp) {
        QVERIFY(UpdateFixture::writeFile(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"), offered));
    } else {
        LoopbackHttpServer::Response answer;
        answer.body = offered;
        web.setResponse("/downloads/tesk5update_linux.xml", answer);
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), web.baseUrl());
    }

    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESK_DRIVE_APP"), m_fixture->appDir());
    // Only the session road names a source that has already been fetched. The other two pass an
    // empty string, which leaves the check to fetch the manifest itself.
    env.insert(QStringLiteral("TESK_DRIVE_SOURCE"),
               road == QLatin1String("session") ? QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml") : QString());
    env.insert(QStringLiteral("TESK_DRIVE_USER"), user);
    env.insert(QStringLiteral("TESK_DRIVE_PASSWORD"), password);
    client.setProcessEnvironment(env);
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--drive-check")});
    QVERIFY(client.waitForStarted());
    // Taken while QProcess still counts the child as running, since it reports 0 after the end.
    // The lock file is compared with it below.
    const qint64 pid = client.processId();
    // The web answer comes through this test's event loop.
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QProcess::NotRunning, 60000);
    const QString output = QString::fromUtf8(client.readAllStandardError());
    QVERIFY2(client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0,
             qPrintable(QStringLiteral("exit %1\n").arg(client.exitCode()) + output.right(1500)));

    const QString record = m_records->filePath(QString(started).replace('/', '_'));
    // The updater is a process of its own and may write its record after the client has ended,
    // hence the wait.
    QTRY_VERIFY(QFileInfo::exists(record + QStringLiteral(".args")));
    QStringList arguments{user, QStringLiteral("127.0.0.1")};
    if (road != QLatin1String("web"))
        arguments << QStringLiteral("--manifest=") + m_fixture->templatePath(QStringLiteral("tesk.xml"));
    QCOMPARE(QString::fromUtf8(UpdateFixture::readFile(record + QStringLiteral(".args"))),
             arguments.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(UpdateFixture::readFile(record + QStringLiteral(".stdin")), password.toUtf8() + '\n');
    for (const QString &updater : qAsConst(updaters)) {
        if (updater != started)
            QVERIFY(!QFileInfo::exists(m_records->filePath(QString(updater).replace('/', '_')) + ".args"));
    }

    // The log shows a placeholder where a password would stand, although the real argument list
    // has no such entry. Both values go into one arg() call, so a percent sign in the path cannot
    // be taken for a place marker.
    const QString launch = QStringLiteral("[UPDATE] Launching patcher: %1 args=%2 <redacted> 127.0.0.1")
                               .arg(m_fixture->appPath(started), user);
    QVERIFY2(output.contains(launch), qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("[UPDATE] Linux/Mac update handoff: terminating TESK5 process now\n")));
    QVERIFY(!output.contains(QLatin1String("DRIVER checkFinished")));
    if (road != QLatin1String("web"))
        QVERIFY(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update.log"))).contains(launch.toUtf8()));
    // The lock names the client, which has ended; the updater takes over from here.
    const QList<QByteArray> lock =
        UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update.lock"))).split(' ');
    // Two fields separated by one blank, the process id first. Text that is not a number converts
    // to 0 and so cannot match the child's id.
    QCOMPARE(lock.size(), 2);
    QCOMPARE(lock.first().toLongLong(), pid);
    // Searches file contents, not just logs, so a password left in a settings or temporary file
    // under either directory fails the test too.
    QCOMPARE(UpdateFixture::filesContaining(m_fixture->root(), password.toUtf8()), QStringList());
    QCOMPARE(UpdateFixture::filesContaining(QDir::homePath(), password.toUtf8()), QStringList());
    QVERIFY(!output.contains(password));
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update_skip_version"))));
}

TESK_TEST_MAIN_FUNCTION(TestHandover)
{
    // This has to come before the private network is entered. The child inherits the parent's
    // network, and one of its own would cut it off from the test's servers.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--drive-check") == 0)
            return driveCheck(argc, argv);
    }
    // SSH on port 22 in a network of the test's own; the driven client shares it.
    TESK_ENTER_PRIVATE_NETWORK
    TestEnvironment testEnvironment;
    setClientApplicationNames();
    QApplication app(argc, argv);
    TestHandover tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_handover.moc"
