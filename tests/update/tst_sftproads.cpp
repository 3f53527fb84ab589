/*
 * Runs the whole update check against a local SSH server and judges it by the lines it prints on
 * stderr, the checkFinished signal and the files left on both sides. One server serves every case,
 * while init() builds a fresh fixture, main frame with filled login form and stderr capture, and
 * cleanup() takes them down in a fixed order. A case puts its files in place, starts the check and
 * waits for its result. The upload can outlast the check, so its lines are polled through
 * asyncLines() until the expected number has come.
 */
#include "TestMain.h"

#include "DownloadManager.h"
#include "LoginForm.h"
#include "LoginUpdateHost.h"
#include "MainFrameTeardown.h"
#include "ProcessMemory.h"
#include "Settings.h"
#include "SshServer.h"
#include "StderrCapture.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <memory>

// The update check's roads to the login server on a real OpenSSH server on port 22 (in a
// network of the test's own), files only, chrooted: the manifest fetched by SFTP, and the
// diagnostic files sent to /var/brisel/log afterwards.
class TestSftpRoads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void manifestBySftp_data();
    void manifestBySftp();
    void oversizedManifestBySftp();
    void diagnosticUpload();
    void uploadRefused_data();
    void uploadRefused();

private:
    void runCheck();
    QStringList asyncLines();
    QString knownHosts() const { return QDir::homePath() + QStringLiteral("/.ssh/known_hosts"); }

    // Outlives the cases: its directories and its log carry over from one to the next, so init()
    // empties the former and uploadRefused() notes where the latter stood.
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<StderrCapture> m_stderr;
    std::unique_ptr<QSignalSpy> m_finished;
    // The check is a bare new without an owner here. If it is already gone, the QPointer gives
    // null and the delete in cleanup() does nothing.
    QPointer<DownloadManager> m_check;
};

void TestSftpRoads::initTestCase()
{
    m_server = std::make_unique<SshServer>();
    SshServer::Options options;
    options.port = 22;
    options.sftpChroot = true;
    QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
}

void TestSftpRoads::cleanupTestCase()
{
    m_server.reset();
}

void TestSftpRoads::init()
{
    QFile::remove(knownHosts());
    QVERIFY(m_server->trustHostKey(knownHosts()));
    // A platform manifest left over would hide the fallback row of manifestBySftp(), and an old
    // log would break the count of one in diagnosticUpload().
    for (const QString &dir : {m_server->serverDirectory(), m_server->logDirectory()}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files))
            QFile::remove(dir + QLatin1Char('/') + name);
    }
    m_fixture = std::make_unique<UpdateFixture>();
    QVERIFY(m_fixture->isValid());
    TESK::setApplicationDir(m_fixture->appDir());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("lastRunVersion"), QStringLiteral("5.1.166"));
    // With no base address the HTTP road ends with "downloadBaseUrl is not set", so a manifest
    // that arrives can only have come by SFTP.
    TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("downloadBaseUrl"));
    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    m_mainFrame = std::make_unique<MainFrame>();
    LoginForm *form = m_mainFrame->loginForm();
    form->userEdit()->setText(SshServer::user());
    form->passwordEdit()->setText(SshServer::password());
    form->serverEdit()->setText(m_server->host());
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs"));
    m_stderr = std::make_unique<StderrCapture>();
}

void TestSftpRoads::cleanup()
{
    m_stderr.reset();
    // The check goes before the main frame, since its host was built on the frame's login form and
    // a check still at work could otherwise reach for a form that is gone.
    delete m_check.data();
    m_finished.reset();
    releaseMainFrame(m_mainFrame);
    TESK::setApplicationDir(QString());
    m_fixture.reset();
    // Lies in the home directory, not in the fixture, so it does not vanish with it. Left here, it
    // would be one more file to upload in the next case and upset the expected counts.
    QFile::remove(QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs/tesk5-pending-crashreport.txt"));
}

void TestSftpRoads::runCheck()
{
    m_check = new DownloadManager(false);
    m_check->setHost(std::make_unique<LoginUpdateHost>(m_mainFrame->loginForm()));
    // The spy is connected before the start, so a checkFinished sent from within searchForUpdate()
    // itself is counted as well.
    m_finished = std::make_unique<QSignalSpy>(m_check.data(), &DownloadManager::checkFinished);
    m_check->searchForUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(m_finished->count(), 1, 30000);
}

QStringList TestSftpRoads::asyncLines()
{
    // Each call takes the captured text anew, which lets QTRY_COMPARE_WITH_TIMEOUT poll it. The
    // cases expect one such line for each file, whether it was sent, skipped or refused.
    return m_stderr->text().split(QLatin1Char('\n')).filter(QStringLiteral("[UPDATE][ASYNC] "));
}

void TestSftpRoads::manifestBySftp_data()
{
    QTest::addColumn<QString>("onServer");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("line");

    QTest::newRow("platform manifest") << "tesk5update_linux.xml" << "sftp:127.0.0.1:tesk5update_linux.xml"
                                       << "[UPDATE] SCP download OK: tesk5update_linux.xml";
    // Only the general name exists on the server here, so the check must first miss
    // tesk5update_linux.xml and then try this one.
    QTest::newRow("fallback name") << "tesk5update.xml" << "sftp:127.0.0.1:tesk5update.xml"
                                   << "[UPDATE] SCP fallback OK: tesk5update.xml";
}

void TestSftpRoads::manifestBySftp()
{
    QFETCH(QString, onServer);
    QFETCH(QString, source);
    QFETCH(QString, line);

    const QByteArray manifest = UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"));
    QVERIFY(UpdateFixture::writeFile(m_server->serverDirectory() + QLatin1Char('/') + onServer, manifest));
    runCheck();
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    QVERIFY2(log.contains(line + QLatin1Char('\n')), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[UPDATE] Update source: %1\n").arg(source)));
    QVERIFY(log.contains(QStringLiteral("[UPDATE] SKIP: same version and checksums match\n")));
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("tesk.xml"))), manifest);
    QVERIFY(!log.contains(QLatin1String("trying HTTP")));
    // One line, for the update log, the single file there is to send. Waiting for it also keeps
    // cleanup() from deleting the check in mid-upload.
    QTRY_COMPARE_WITH_TIMEOUT(asyncLines().size(), 1, 30000);
}

void TestSftpRoads::oversizedManifestBySftp()
{
    // 300 MiB on the server, left sparse: refused by its size, nothing of it is read.
    QFile onServer(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"));
    QVERIFY(onServer.open(QIODevice::WriteOnly));
    onServer.write(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2")) + "<!--");
    QVERIFY(onServer.resize(qint64(300) * 1024 * 1024));
    onServer.close();

    // The peak restarts here so that earlier use does not count. The limit below is 300 * 1024 =
    // 307200 KiB, the file's own size, which a check holding the whole file in memory would pass.
    resetPeakResidentKiB();
    runCheck();
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    // init() emptied the server's directory, so the second name fails too and the HTTP road comes
    // next. That one stops for want of a base address, and the check ends without a manifest.
    QVERIFY2(log.contains(QStringLiteral("[UPDATE] SCP download FAILED (exit=1) for tesk5update_linux.xml, trying "
                                         "tesk5update.xml\n")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[UPDATE] HTTP download failed: downloadBaseUrl is not set\n")));
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("tesk.xml"))), QByteArray("<missing>"));
    QVERIFY2(peakResidentKiB() < 300 * 1024, qPrintable(QString::number(peakResidentKiB())));
    // The update log and the failure's incident go to the server before the next case.
    QVERIFY(log.contains(QStringLiteral("[UPDATE] Starting async diagnostic upload for 2 file(s)\n")));
    QTRY_COMPARE_WITH_TIMEOUT(asyncLines().size(), 2, 30000);
}

void TestSftpRoads::diagnosticUpload()
{
    QVERIFY(UpdateFixture::writeFile(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"),
                                     UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"))));
    const QString incidents = m_fixture->templatePath(QStringLiteral("pending-incident"));
    // The stamp in the local name is carried over: on the server this becomes tesk5_updatefail_,
    // the user name and then 20240131_120000.log. The x.log below has no stamp and goes out under
    // tesk5_incident_ instead.
    QVERIFY(UpdateFixture::writeFile(incidents + QStringLiteral("/updatefail_20240131_120000.log"), "failure text"));
    QVERIFY(UpdateFixture::writeFile(incidents + QStringLiteral("/empty_20240131_120001.log"), QByteArray()));
    QVERIFY(UpdateFixture::writeFile(incidents + QStringLiteral("/x.log"), "no stamp"));
    const QString crash = QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs/tesk5-pending-crashreport.txt");
    QVERIFY(UpdateFixture::writeFile(crash, "crash block"));

    runCheck();
    // The five are the update log, three incidents and the crash report. The empty incident counts
    // here although it is skipped later, and it gets a line of its own.
    QVERIFY(m_stderr->text().contains(QStringLiteral("[UPDATE] Starting async diagnostic upload for 5 file(s)\n")));
    QTRY_COMPARE_WITH_TIMEOUT(asyncLines().size(), 5, 60000);

    const QString user = SshServer::user();
    const QStringList lines = asyncLines();
    const QString logDir = m_server->logDirectory();
    // In this order: the update log, the incidents by name, the crash report.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[UPDATE\\]\\[ASYNC\\] Uploaded %1 -> /var/brisel/log/tesk5_update_%2_\\d{8}_\\d{6}\\.log$")
                                    .arg(QRegularExpression::escape(m_fixture->templatePath(QStringLiteral("update.log"))), user))
                 .match(lines.value(0)).hasMatch(),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines.value(1), QStringLiteral("[UPDATE][ASYNC] Local file empty, skipping: %1/empty_20240131_120001.log").arg(incidents));
    QCOMPARE(lines.value(2), QStringLiteral("[UPDATE][ASYNC] Uploaded %1/updatefail_20240131_120000.log -> "
                                            "/var/brisel/log/tesk5_updatefail_%2_20240131_120000.log")
                                 .arg(incidents, user));
    QVERIFY(lines.value(3).startsWith(QStringLiteral("[UPDATE][ASYNC] Uploaded %1/x.log -> /var/brisel/log/tesk5_incident_%2_")
                                          .arg(incidents, user)));
    QVERIFY(lines.value(4).startsWith(QStringLiteral("[UPDATE][ASYNC] Uploaded %1 -> /var/brisel/log/tesk5_crash_%2_").arg(crash, user)));

    const QString failure = logDir + QStringLiteral("/tesk5_updatefail_%1_20240131_120000.log").arg(user);
    QCOMPARE(UpdateFixture::readFile(failure), QByteArray("failure text"));
    // QFileInfo gives the owner's rights and the current user's separately. For a file of mode
    // 0600 that belongs to the running user both pairs are set, and no bit for group or others may
    // be.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                               | QFileDevice::WriteUser;
    QCOMPARE(QFileInfo(failure).permissions(), ownerOnly);
    const QStringList updateLogs = QDir(logDir).entryList({QStringLiteral("tesk5_update_%1_*.log").arg(user)});
    QCOMPARE(updateLogs.size(), 1);
    QCOMPARE(QFileInfo(logDir + QLatin1Char('/') + updateLogs.first()).permissions(), ownerOnly);
    QVERIFY(UpdateFixture::readFile(logDir + QLatin1Char('/') + updateLogs.first()).contains("[UPDATE] searchForUpdate() ENTERED\n"));

    // Sent in full: gone here. The update log and the empty incident stay.
    QVERIFY(!QFileInfo::exists(incidents + QStringLiteral("/updatefail_20240131_120000.log")));
    QVERIFY(!QFileInfo::exists(incidents + QStringLiteral("/x.log")));
    QVERIFY(!QFileInfo::exists(crash));
    QVERIFY(QFileInfo::exists(incidents + QStringLiteral("/empty_20240131_120001.log")));
    QVERIFY(QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.log"))));
    QVERIFY(!m_stderr->text().contains(SshServer::password()));
}

void TestSftpRoads::uploadRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");

    QTest::newRow("changed host key") << "foreign-key" << "[UPDATE][ASYNC] host key check failed for 127.0.0.1 (";
    QTest::newRow("unknown host key") << "no-key" << "[UPDATE][ASYNC] host key check failed for 127.0.0.1 (";
    QTest::newRow("wrong password") << "password" << "[UPDATE][ASYNC] password auth failed: ";
}

void TestSftpRoads::uploadRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);

    // init() has just stored the right key. For "no-key" the file stays away, "foreign-key" puts
    // another key in its place, and "password" restores the right one so that the connection gets
    // as far as the login.
    QFile::remove(knownHosts());
    if (kind == QLatin1String("foreign-key"))
        QVERIFY(UpdateFixture::writeFile(knownHosts(), m_server->foreignHostKeyLine() + '\n'));
    else if (kind == QLatin1String("password"))
        QVERIFY(m_server->trustHostKey(knownHosts()));
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    const QString incident = m_fixture->templatePath(QStringLiteral("pending-incident/updatefail_20240131_120000.log"));
    QVERIFY(UpdateFixture::writeFile(incident, "failure text"));
    if (kind == QLatin1String("password"))
        m_mainFrame->loginForm()->passwordEdit()->setText(QStringLiteral("wrong"));

    // The server's log holds the earlier cases too.
    const int logStart = int(m_server->log().size());
    // runCheck() does not fit here: it starts the check as soon as it is built, which leaves no
    // place to name the prefetched source in between.
    m_check = new DownloadManager(false);
    m_check->setHost(std::make_unique<LoginUpdateHost>(m_mainFrame->loginForm()));
    m_finished = std::make_unique<QSignalSpy>(m_check.data(), &DownloadManager::checkFinished);
    m_check->setPrefetchedSource(QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"));
    m_check->searchForUpdate();
    QTRY_COMPARE_WITH_TIMEOUT(asyncLines().size(), 2, 60000);
    for (const QString &printed : asyncLines())
        QVERIFY2(printed.startsWith(line), qPrintable(printed));
    // Nothing moved.
    QVERIFY(QDir(m_server->logDirectory()).entryList(QDir::Files).isEmpty());
    QCOMPARE(UpdateFixture::readFile(incident), QByteArray("failure text"));
    // In the host key cases the form still holds the right password, so a login made in spite of
    // the key would show in the server's log.
    if (kind != QLatin1String("password"))
        QVERIFY(!m_server->log().mid(logStart).contains(QLatin1String("Accepted password")));
}

TESK_TEST_MAIN_PRIVATE_NETWORK(TestSftpRoads)
#include "tst_sftproads.moc"
