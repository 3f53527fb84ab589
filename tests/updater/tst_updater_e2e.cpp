/*
 * Runs the built update program as a process of its own and judges it by what it leaves behind:
 * files, log, standard error and peak memory. init() makes a fresh installation, a directory for
 * the records of the fake client and a loopback web server, and writes that server's address into
 * the settings in the home directory before any updater starts. startUpdater() then copies the
 * program into the installation, starts it and feeds its standard input. One test starts no
 * updater and examines the link line and the symbols of the program instead.
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "LoopbackHttpServer.h"
#include "ProcessMemory.h"
#include "UpdateFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

// The real updater program, copied into a throw-away installation and fed its password on
// standard input, and what it is linked from.
class TestUpdaterE2e : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void staysOutOfTheClientsWindowLibraries();
    void patcherFolderWorksOnTheClientsFiles_data();
    void patcherFolderWorksOnTheClientsFiles();
    void hostileManifestStaysSmall_data();
    void hostileManifestStaysSmall();

private:
    QString settingsLocal() const { return QDir::homePath() + QStringLiteral("/.tesk/settings-local.ini"); }
    // Gives false when the copy or the start fails. The input is sent as it stands, so a password
    // needs its line feed from the caller.
    bool startUpdater(QProcess &process, const QString &program, const QStringList &arguments, const QByteArray &input);

    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_records;
    std::unique_ptr<LoopbackHttpServer> m_web;
};

void TestUpdaterE2e::init()
{
    m_fixture = std::make_unique<UpdateFixture>();
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid() && m_records->isValid());
    m_web = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_web->listen());
    QSettings local(settingsLocal(), QSettings::IniFormat);
    // The file lies in the home directory and outlives the fixture, so keys of an earlier test are
    // dropped first.
    local.clear();
    local.setValue(QStringLiteral("downloadBaseUrl"), m_web->baseUrl());
    // The updater is another process and sees only what is in the file, so the values must be
    // written out now.
    local.sync();
}

void TestUpdaterE2e::cleanup()
{
    m_web.reset();
    m_fixture.reset();
    m_records.reset();
}

bool TestUpdaterE2e::startUpdater(QProcess &process, const QString &program, const QStringList &arguments,
                                  const QByteArray &input)
{
    // For "patcher/update" the folder may not be there yet, and QFile::copy() does not create it.
    QDir().mkpath(QFileInfo(program).absolutePath());
    // QFile::copy() refuses to overwrite, and the second run of a test finds the copy of the
    // first.
    QFile::remove(program);
    if (!QFile::copy(builtPath("UPDATE_PROGRAM"), program))
        return false;
    QFile::setPermissions(program, QFile::permissions(builtPath("UPDATE_PROGRAM")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return false;
    process.write(input);
    // The channel closes once the pending bytes are written, so the updater reads the whole input
    // and then end of file instead of waiting for more.
    process.closeWriteChannel();
    return true;
}

// Checks the same rule twice: the link line must name exactly four of the project's archives, and
// the finished program must hold no symbol of the client's window classes.
void TestUpdaterE2e::staysOutOfTheClientsWindowLibraries()
{
    // The link line as the build runs it.
    QString linkLine;
    const QString ninja = builtPath("TESK_BUILD_DIR") + QStringLiteral("/build.ninja");
    const QString makefile = builtPath("TESK_BUILD_DIR") + QStringLiteral("/updater/CMakeFiles/update.dir/link.txt");
    // Ninja keeps the rules of all targets in one file, so the right block has to be searched for;
    // with makefiles the target has a link.txt of its own.
    if (QFileInfo::exists(ninja)) {
        const QStringList lines = QString::fromUtf8(UpdateFixture::readFile(ninja)).split(QLatin1Char('\n'));
        // True from the line that builds the updater up to the next "build " line, so the
        // LINK_LIBRARIES of other targets are passed over.
        bool inUpdate = false;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("build updater/update:")))
                inUpdate = true;
            else if (inUpdate && line.startsWith(QLatin1String("build ")))
                break;
            else if (inUpdate && line.trimmed().startsWith(QLatin1String("LINK_LIBRARIES")))
                linkLine = line;
        }
    } else {
        linkLine = QString::fromUtf8(UpdateFixture::readFile(makefile));
    }
    // If the file or the block was not found, linkLine is empty and the test ends here with that
    // as its message.
    QVERIFY2(linkLine.contains(QLatin1String("libtesk_updater.a")), qPrintable(linkLine));
    QVERIFY(linkLine.contains(QLatin1String("libtesk_install.a")));
    QVERIFY(linkLine.contains(QLatin1String("libtesk_sftp.a")));
    QVERIFY(linkLine.contains(QLatin1String("libtesk_foundation.a")));
    static const QRegularExpression ours(QStringLiteral("libtesk_(\\w+)\\.a"));
    QStringList linked;
    for (auto it = ours.globalMatch(linkLine); it.hasNext();)
        linked << it.next().captured(1);
    // An archive may stand on a link line more than once, and its place there does not matter for
    // this comparison.
    linked.removeDuplicates();
    linked.sort();
    QCOMPARE(linked, (QStringList{"foundation", "install", "sftp", "updater"}));

    // Nothing of the client's windows made it into the program.
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-C"), builtPath("UPDATE_PROGRAM")});
    QVERIFY(nm.waitForFinished(60000));
    const QString symbols = QString::fromUtf8(nm.readAllStandardOutput());
    // Shows that nm delivered readable names. With empty output the checks for absent classes
    // below would pass without meaning anything.
    QVERIFY(symbols.contains(QLatin1String("TESKUpdate::unzipPackage")));
    for (const char *client : {"ScreenHandler::", "FglForm::", "MainFrame::", "LoginForm::", "ProtocolHandler::",
                               "ContainerManager::", "DownloadManager::", "Dialog::"})
        QVERIFY2(!symbols.contains(QLatin1String(client)), client);
}

void TestUpdaterE2e::patcherFolderWorksOnTheClientsFiles_data()
{
    QTest::addColumn<QString>("program"); // relative to the client's directory
    QTest::newRow("from the patcher folder") << "patcher/update";
    QTest::newRow("beside the client") << "update";
}

// Fails the same update twice in one installation. The first failure must leave 5.2.0 in the
// failed marker, the second must move it to the skip marker, and both times the installed client
// is started again. The two rows show that the place of the updater does not change which files it
// works on.
void TestUpdaterE2e::patcherFolderWorksOnTheClientsFiles()
{
    QFETCH(QString, program);

    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    QVERIFY(UpdateFixture::writeRecordingProgram(m_fixture->appPath(QStringLiteral("TESK5")),
                                                 m_records->filePath(QStringLiteral("TESK5"))));
    // The client fetched the manifest; the package is nowhere.
    const QString given = m_fixture->templatePath(QStringLiteral("tesk.xml"));
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2"),
                                                    {{QStringLiteral("DMG_CHECKSUM"), QStringLiteral("ab")}}));

    // Random for each test, so a hit in the search at the end can come only from this updater.
    const QByteArray password = UpdateFixture::randomPassword();
    for (int run = 1; run <= 2; ++run) {
        // The record of the first run would otherwise satisfy the wait of the second at once.
        QFile::remove(m_records->filePath(QStringLiteral("TESK5.args")));
        QProcess updater;
        QVERIFY(startUpdater(updater, m_fixture->appPath(program),
                             {QStringLiteral("anna"), QStringLiteral("127.0.0.1"), QStringLiteral("--manifest=") + given,
                              QStringLiteral("--unknown")},
                             password + '\n'));
        // The run ends by starting the installed client again.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_records->filePath(QStringLiteral("TESK5.args"))), 60000);
        // Both %1 become the client's directory, so the value is the same when the updater sits in
        // the patcher folder.
        QCOMPARE(UpdateFixture::readFile(m_records->filePath(QStringLiteral("TESK5.env"))),
                 QStringLiteral("%1/../lib:%1\n").arg(m_fixture->appDir()).toUtf8());
        QTRY_VERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
        updater.terminate();
        // kill() returns nothing, so the comma makes the second wait the result: a process that
        // ignores terminate() is killed and must then be gone.
        QVERIFY(updater.waitForFinished(10000) || (updater.kill(), updater.waitForFinished(10000)));

        const QByteArray failed = run == 1 ? QByteArray("5.2.0") : QByteArray("<missing>");
        const QByteArray skipped = run == 1 ? QByteArray("<missing>") : QByteArray("5.2.0");
        // Run 1 expects "5.2.0" as failed and no skip marker, run 2 the reverse; readFile() gives
        // "<missing>" for a file that is not there.
        QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_failed_version"))), failed);
        QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_skip_version"))), skipped);
    }
    // Everything went to the client's working directory, none to one beside the patcher.
    const QByteArray log = UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("logs/patchlog.log")));
    QVERIFY2(log.startsWith("[DEBUG] ###START: Initialisiere Patchlauf - "), log.constData());
    QVERIFY(log.contains("\r\n[DEBUG] user: anna - password: <redacted> - server: 127.0.0.1\r\n"));
    QVERIFY(log.contains(QStringLiteral("[DEBUG] Using %1 fetched by TESK5\r\n").arg(given).toUtf8()));
    QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral("logs"))));
    QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral("update_failed_version"))));
    // The package was not on the login server; the web server has no manifest either.
    QVERIFY(log.contains("[ERROR] Failed to download archive from 127.0.0.1: "));
    QVERIFY(log.contains("[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - web manifest: "));
    QCOMPARE(UpdateFixture::filesContaining(m_fixture->root(), password), QStringList());
    QCOMPARE(UpdateFixture::filesContaining(QDir::homePath(), password), QStringList());
}

void TestUpdaterE2e::hostileManifestStaysSmall_data()
{
    QTest::addColumn<qint64>("repeatBytes"); // after the opening; -1: for ever
    QTest::addColumn<QByteArray>("logLine");

    QTest::newRow("an endless manifest") << qint64(-1) << QByteArray("[ERROR] Web manifest refused: larger than 1048576 bytes");
    QTest::newRow("a 300 MiB manifest") << qint64(300) * 1024 * 1024
                                        << QByteArray("[ERROR] Web manifest refused: larger than 1048576 bytes");
    // Within the bound: read, but its value is not printed whole.
    QTest::newRow("a value of 900 KB") << qint64(900 * 1024) << QByteArray("[DEBUG] Der Client ist aktuell.");
}

void TestUpdaterE2e::hostileManifestStaysSmall()
{
    QFETCH(qint64, repeatBytes);
    QFETCH(QByteArray, logLine);

    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    LoopbackHttpServer::Response answer;
    // The checksum equals the installed c1, so a manifest that is accepted means "up to date"
    // whatever its version value says.
    answer.body = "<TESK><TESK_CHECKSUM>c1</TESK_CHECKSUM><TESK_VERSION>";
    answer.repeat = "5.2.0.";
    answer.repeatBytes = repeatBytes;
    // The closing tags come only after a bounded value.
    if (repeatBytes >= 0 && repeatBytes < 1024 * 1024) {
        // 900 * 1024 is 921600 bytes, below the bound of 1048576, so this value goes into the body
        // itself and the document can be closed properly.
        answer.body += QByteArray(int(repeatBytes), '5') + "</TESK_VERSION></TESK>";
        answer.repeat.clear();
    }
    m_web->setResponse("/downloads/tesk5update_linux.xml", answer);

    // Without login data the SFTP roads fail at once and the web road runs.
    QProcess updater;
    QVERIFY(startUpdater(updater, m_fixture->appPath(QStringLiteral("update")), {}, QByteArray()));
    const QString patchlog = m_fixture->templatePath(QStringLiteral("logs/patchlog.log"));
    QTRY_VERIFY_WITH_TIMEOUT(UpdateFixture::readFile(patchlog).contains(logLine + "\r\n"), 60000);
    // Read while the process still runs, because its memory figures go away with it.
    const qint64 peak = peakResidentKiB(updater.processId());
    updater.terminate();
    QVERIFY(updater.waitForFinished(10000) || (updater.kill(), updater.waitForFinished(10000)));
    // The limit of 300 * 1024 KiB is 300 MiB, the size of the large manifest, so holding that in
    // memory whole would break it. Zero would mean that nothing was measured.
    QVERIFY2(peak > 0 && peak < 300 * 1024, qPrintable(QString::number(peak)));
    const QList<QByteArray> lines = updater.readAllStandardError().split('\n');
    for (const QByteArray &line : lines)
        QVERIFY2(line.size() < 2000, line.left(300).constData());
}

TESK_TEST_MAIN_CORE(TestUpdaterE2e)
#include "tst_updater_e2e.moc"
