/*
 * Runs the built client, and once the updater, as child processes and judges them from outside: by
 * exit status, log text, the files they leave and the requests they send to loopback servers.
 * init() lays out a fresh directory tree, a test seeds files in it, environment() points the child
 * at that tree, and startListening() returns once the client accepts a connection. Seeding has to
 * come before the start, because the client acts on old logs, settings and locks while it starts.
 * cleanup() stops the client before the tree is deleted.
 */
#include "TestMain.h"

#include "BuiltPaths.h"
#include "CoreFiles.h"
#include "FakeRuntime.h"
#include "LoopbackHttpServer.h"
#include "PrivateNetwork.h"
#include "WebLibraries.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <memory>


// The real client started as a process in a throw-away installation: its own copy of the
// program (so its working directory is private), HOME and TMPDIR. Its diagnostic stream goes
// into the log file under that HOME, which is what these tests read.
class tst_StartupE2e : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls these two around each data row as well, so no row sees the log, settings or
    // marker of the row before it.
    void init();
    void cleanup();

    void verifyExitStatus_data();
    void verifyExitStatus();
    void startLinesAndSessionMarker();
    void invalidListenPortFallsBackToDefault_data();
    void invalidListenPortFallsBackToDefault();
    void updateLockRefusesTheStart();
    void crashReportCutFromTheOldLog_data();
    void crashReportCutFromTheOldLog();
    void oversizedLogIsTrimmed_data();
    void oversizedLogIsTrimmed();
    void segfaultWritesCrashBlockAndNextStartReportsIt();
    void fatalSignalLeavesNoCore_data();
    void fatalSignalLeavesNoCore();
    void updaterLeavesNoCore();
    void usageReportPostedForARuntimeConnection();
    void corruptSettingsRepaired();
    void writerLeftOversRemovedFromCleanSettings();
    void installationCheckWhenTheManifestChanged();

private:
    // The paths are built from m_root at each call, so they can be used only between init() and
    // cleanup(). The log, and the crash report beside it, lie under HOME; the session marker lies
    // in the installation.
    QString installDir() const { return m_root->path() + QStringLiteral("/inst"); }
    QString program() const { return installDir() + QStringLiteral("/bin/tesk5"); }
    QString home() const { return m_root->path() + QStringLiteral("/home"); }
    QString logDir() const { return home() + QStringLiteral("/.local/share/TESK5/logs"); }
    QString logPath() const { return logDir() + QStringLiteral("/tesk5.log"); }
    QString reportPath() const { return logDir() + QStringLiteral("/tesk5-pending-crashreport.txt"); }
    QString markerPath() const { return installDir() + QStringLiteral("/session_active.marker"); }
    QByteArray logText() const;
    void seedLog(const QByteArray &content);

    QProcessEnvironment environment(quint16 port, const QString &intake = QString()) const;
    // Starts the client and waits until it listens on `port`.
    bool startListening(QProcess &process, quint16 port, const QString &intake = QString());

    // The order matters: members are destroyed in reverse, so the process object goes before the
    // directory its process works in.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QProcess> m_client;
};

void tst_StartupE2e::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(installDir() + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(home()));
    QVERIFY(QDir().mkpath(m_root->path() + QStringLiteral("/tmp")));
    // This directory also serves as XDG_RUNTIME_DIR, which must be accessible to its owner alone;
    // mkpath() would leave the rights to the umask.
    QFile::setPermissions(m_root->path() + QStringLiteral("/tmp"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(QFile::copy(builtClient(), program()));
    // The copy has to be executable, or the start below fails in each test.
    QFile::setPermissions(program(), QFile::permissions(builtClient()));
    m_client = std::make_unique<QProcess>();
}

void tst_StartupE2e::cleanup()
{
    // The client must be gone before its directory is removed, or it could still write there. The
    // call also gets clients that were never started, as verifyExitStatus uses a process of its
    // own, and clients that a test has already seen exit.
    FakeRuntime::stopClient(*m_client);
    m_client.reset();
    m_root.reset();
}

// Returns the raw bytes of the log, or nothing if it cannot be opened. A check that some text is
// absent therefore also holds for a missing log, so it needs a check for text that must be present
// beside it, as in updateLockRefusesTheStart.
QByteArray tst_StartupE2e::logText() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole log, so it has to run before the client starts. The file is closed on return,
// which puts the content on disk for the client. A failed check in here leaves only this helper;
// the calling test goes on to its next statement.
void tst_StartupE2e::seedLog(const QByteArray &content)
{
    QDir().mkpath(logDir());
    QFile file(logPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Builds on the environment of the test itself, so PATH, USER and the locale reach the client; the
// usage report test computes its expected user and locale from the same values. An empty intake,
// the default, gives the client an empty list of report addresses.
QProcessEnvironment tst_StartupE2e::environment(quint16 port, const QString &intake) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString tmp = m_root->path() + QStringLiteral("/tmp");
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp);
    // The XDG variables are set as well as HOME, since values inherited from the session would win
    // over HOME and lead the client to the real user's files.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TESK_LISTEN_PORT"), QString::number(port));
    // Reports go to the test's intake or nowhere; a crash shows no desktop dialog.
    env.insert(QStringLiteral("TESK_INCIDENT_URLS"), intake);
    // Without a display the client cannot reach the desktop, and without proxy settings its
    // requests go straight to the loopback servers. The two trace switches are dropped so that a
    // developer's shell does not change what the client does.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "TESK_KEYTRACE", "TESK_PROTOTRACE"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Returns false if the process does not start within 10 s or does not accept a connection in time.
// The probe is a real connection in the runtime's role and ends on return, so the client has
// already served one runtime when a test begins; usageReportPostedForARuntimeConnection relies on
// it. The process object must outlive the test's use of the client, as its destructor kills the
// child.
bool tst_StartupE2e::startListening(QProcess &process, quint16 port, const QString &intake)
{
    process.setProcessEnvironment(environment(port, intake));
    // startLinesAndSessionMarker expects this directory as cwd in the log.
    process.setWorkingDirectory(home());
    process.start(program(), QStringList());
    if (!process.waitForStarted(10000))
        return false;
    FakeRuntime probe;
    return probe.connectToClient(port, FakeRuntime::kPatienceMs);
}

void tst_StartupE2e::verifyExitStatus_data()
{
    QTest::addColumn<QStringList>("sha256sumOptions"); // empty: no manifest at all
    QTest::addColumn<QString>("change");               // a listed file changed or removed after packaging
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("logLine");

    // The two forms of sha256sum lines differ in the character before the name: a second space for
    // text, an asterisk for binary. The client has to accept both.
    const QStringList text{QStringLiteral("--text")};
    const QStringList binary{QStringLiteral("-b")};
    const QString clean = QStringLiteral("Verify installation: OK (3 files)\n");
    const QString changed = QStringLiteral("Verify installation: FAILED - 0 missing, 1 modified (out of 3 checked)\n"
                                           "  mismatched: lib/a.so\n");
    QTest::newRow("text manifest, clean") << text << "" << 0 << clean
                                          << "RUN files=3 missing=0 mismatched=0 result=OK";
    QTest::newRow("binary manifest, clean") << binary << "" << 0 << clean
                                            << "RUN files=3 missing=0 mismatched=0 result=OK";
    // Standard output calls the count "modified" and verify.log calls it "mismatched". One changed
    // file out of three gives 0 missing and 1 modified; a removed file counts as missing only, not
    // as both.
    QTest::newRow("text manifest, one byte changed")
        << text << "byte" << 1 << changed << "RUN files=3 missing=0 mismatched=1 result=FAIL";
    QTest::newRow("binary manifest, one byte changed")
        << binary << "byte" << 1 << changed << "RUN files=3 missing=0 mismatched=1 result=FAIL";
    QTest::newRow("a listed file is missing")
        << text << "remove" << 1
        << "Verify installation: FAILED - 1 missing, 0 modified (out of 3 checked)\n  missing:    lib/a.so\n"
        << "RUN files=3 missing=1 mismatched=0 result=FAIL";
    QTest::newRow("no manifest") << QStringList() << "" << 1
                                 << "Verify installation: ERROR - manifest.sha256 not found: %1/manifest.sha256\n"
                                 << "RUN error=manifest.sha256 not found: %1/manifest.sha256";
}

// Builds three small files, lets sha256sum write their manifest, spoils one of them if the row
// asks for it, and then compares the exit code, the exact standard output and the line in
// verify.log. The change has to follow the manifest, otherwise the new content would be hashed and
// match.
void tst_StartupE2e::verifyExitStatus()
{
    QFETCH(QStringList, sha256sumOptions);
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, summary);
    QFETCH(QString, logLine);

    const QString bin = installDir() + QStringLiteral("/bin");
    QVERIFY(QDir().mkpath(bin + QStringLiteral("/lib")));
    for (const char *name : {"lib/a.so", "lib/b.so", "data.txt"}) {
        QFile file(bin + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("content of ") + name);
    }
    if (!sha256sumOptions.isEmpty()) {
        // Real sha256sum output is used, so the client is tested against the format of the tool
        // and not against an imitation. The manifest is written into the same folder but is not in
        // the list, so it does not hash itself.
        QProcess sha256sum;
        sha256sum.setWorkingDirectory(bin);
        sha256sum.setStandardOutputFile(bin + QStringLiteral("/manifest.sha256"));
        sha256sum.start(QStringLiteral("sha256sum"),
                        sha256sumOptions + QStringList{QStringLiteral("lib/a.so"), QStringLiteral("lib/b.so"),
                                                       QStringLiteral("data.txt")});
        QVERIFY(sha256sum.waitForFinished(20000));
        QCOMPARE(sha256sum.exitCode(), 0);
    }
    if (change == QLatin1String("byte")) {
        QFile file(bin + QStringLiteral("/lib/a.so"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites one byte in place: "content of lib/a.so" becomes "conXent of lib/a.so". The
        // length stays the same, so only the digest can tell the difference.
        QVERIFY(file.seek(3));
        QCOMPARE(file.write("X"), 1);
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(bin + QStringLiteral("/lib/a.so")));
    }

    // Only the rows that name the folder carry a place for it.
    const auto withBin = [&bin](const QString &text) {
        // QString::arg() prints a warning when the text has no place marker.
        return text.contains(QLatin1String("%1")) ? text.arg(bin) : text;
    };
    QProcess verify;
    verify.setProcessEnvironment(environment(FakeRuntime::freePort()));
    verify.start(program(), {QStringLiteral("-D"), QStringLiteral("--verify")});
    QVERIFY(verify.waitForFinished(20000));
    QCOMPARE(verify.exitStatus(), QProcess::NormalExit);
    QCOMPARE(verify.exitCode(), status);
    QCOMPARE(QString::fromUtf8(verify.readAllStandardOutput()), withBin(summary));
    // verify.log lies in the installation folder, one level above the manifest.
    QFile log(installDir() + QStringLiteral("/verify.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    // What precedes the closing bracket is left open. The line break at the end pins the whole
    // entry, so nothing may follow the result.
    QVERIFY2(lines.contains(QStringLiteral("] ") + withBin(logLine) + QLatin1Char('\n')), qPrintable(lines));
    // Neither the main log nor the session marker are touched on this road.
    QVERIFY(!QFileInfo::exists(logPath()));
    QVERIFY(!QFileInfo::exists(markerPath()));
}

// The log is read once, without retries, so the start lines must be on disk by the time the client
// accepts the probe.
void tst_StartupE2e::startLinesAndSessionMarker()
{
    const quint16 port = FakeRuntime::freePort();
    QVERIFY(startListening(*m_client, port));
    const QString log = QString::fromLocal8Bit(logText());
    // Checking from the first byte shows that nothing is written ahead of the banner. The version
    // is spelled out here, in crashReportCutFromTheOldLog and in the usage report; all three
    // change together with the client's version.
    QVERIFY2(log.startsWith(QStringLiteral("\n") + QString(40, QLatin1Char('=')) + QStringLiteral("\nTESK5 5.1.166 started at ")),
             qPrintable(log.left(300)));
    const QString pid = QString::number(m_client->processId());
    // The line break right after the program path shows that the client was started without
    // arguments.
    QVERIFY2(log.contains(QStringLiteral(" pid=") + pid + QStringLiteral(" cwd=") + home() + QStringLiteral(" args=")
                          + program() + QLatin1Char('\n')),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[STARTUP] binary=") + program() + QStringLiteral(" mtime=")));
    // The dot does not match a line break, so size and commit have to stand on the same line as
    // the binary.
    QVERIFY(QRegularExpression(QStringLiteral("\\[STARTUP\\] binary=.* size=\\d+ commit=[0-9a-f]{7}\\n")).match(log).hasMatch());
    QVERIFY(QFileInfo::exists(markerPath()));
}

void tst_StartupE2e::invalidListenPortFallsBackToDefault_data()
{
    QTest::addColumn<QString>("value");
    // 1023 and 65536 are the nearest values outside the accepted range of 1024 to 65535.
    QTest::newRow("below 1024") << "1023";
    QTest::newRow("above 65535") << "65536";
    QTest::newRow("not a number") << "12ab";
}

// Gives the client an unusable port and expects it on 1350. startListening() does not fit here,
// because it would set the variable to the very port it then waits for.
void tst_StartupE2e::invalidListenPortFallsBackToDefault()
{
    QFETCH(QString, value);
    {
        // As root the test has a network of its own (main below), where the port is always free.
        QTcpServer probe;
        // The probe only finds out whether the port is free. It lives in a block of its own so
        // that its destructor gives the port back before the client needs it.
        const bool free = probe.listen(QHostAddress::LocalHost, 1350);
        if (!free && ::geteuid() != 0)
            QSKIP("port 1350 is in use on this machine, and only root gets a network of its own");
        QVERIFY2(free, qPrintable(probe.errorString()));
    }
    QProcessEnvironment env = environment(1350);
    // Replaces the valid port that environment() has just put in.
    env.insert(QStringLiteral("TESK_LISTEN_PORT"), value);
    m_client->setProcessEnvironment(env);
    m_client->start(program(), QStringList());
    QVERIFY(m_client->waitForStarted(10000));
    FakeRuntime runtime;
    QVERIFY(runtime.connectToClient(1350, FakeRuntime::kPatienceMs));
    // An answer in the protocol shows that it is the client that holds the port, not some other
    // program.
    QCOMPARE(runtime.ask("PROTOCOL?"), QByteArray("UIVERSION 1.0"));
}

// The lock holds a process id and a time in milliseconds, parted by a space. With a living process
// and a current time the client must step back: it explains itself in the log, exits with 0 and
// gets neither as far as its start lines nor to the session marker.
void tst_StartupE2e::updateLockRefusesTheStart()
{
    // A fresh lock of a living process: this test.
    QFile lock(installDir() + QStringLiteral("/update.lock"));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + ' '
               + QByteArray::number(QDateTime::currentMSecsSinceEpoch()));
    // Closing writes the buffered text out; the client would otherwise find an empty lock.
    lock.close();

    m_client->setProcessEnvironment(environment(FakeRuntime::freePort()));
    m_client->start(program(), QStringList());
    QVERIFY(m_client->waitForFinished(20000));
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 0);
    QVERIFY(logText().contains("TESK5 is being updated. Please wait a moment, then start it again."));
    QVERIFY(!logText().contains("[STARTUP]"));
    QVERIFY(!QFileInfo::exists(markerPath()));
}

void tst_StartupE2e::crashReportCutFromTheOldLog_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("block");

    // The earlier fatal line must not win: the report begins at the crash header, and the fatal
    // line stays part of what led up to it. The blank line after the end marker belongs to the
    // block.
    QTest::newRow("crash block after a fatal line")
        << QByteArray("first\n>>> FATAL: earlier trouble\nsecond\n")
        << QByteArray("=== TESK5 CRASH: Signal 11 ===\n./tesk5(+0x1234)[0x5555]\n=== END CRASH ===\n\n");
    // Without an end marker the block runs to the end of the log. The report is then the fatal
    // line, "text to the end", an empty line, and "a" and "b" last.
    QTest::newRow("fatal line without end marker")
        << QByteArray("a\nb\n") << QByteArray(">>> FATAL: Qt: broken\ntext to the end\n");
}

void tst_StartupE2e::crashReportCutFromTheOldLog()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, block);

    seedLog(before + block);
    QVERIFY(startListening(*m_client, FakeRuntime::freePort()));
    QFile report(reportPath());
    QVERIFY(report.open(QIODevice::ReadOnly));
    // The block first, then what led up to it.
    QCOMPARE(report.readAll(), block + '\n' + before);
    // The log was emptied before this session wrote into it.
    const QByteArray log = logText();
    QVERIFY(!log.contains(before));
    QVERIFY(log.startsWith("\n========================================\nTESK5 5.1.166 started at "));
}

void tst_StartupE2e::oversizedLogIsTrimmed_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("trimmed");
    // 1048576 is 1024 * 1024; the limit itself is still allowed.
    QTest::newRow("exactly 1 MiB stays") << 1048576 << false;
    QTest::newRow("one byte more is trimmed") << 1048577 << true;
}

// Seeds a log of an exact size and looks at what is left of it after a start. An untouched log
// still begins with its first line, and the new session writes behind it.
void tst_StartupE2e::oversizedLogIsTrimmed()
{
    QFETCH(int, size);
    QFETCH(bool, trimmed);

    QByteArray content = "FIRST LINE\n";
    while (content.size() < size)
        content += "ordinary diagnostic line without trouble\n";
    // The loop overshoots, so the content is cut to one byte less than wanted and closed with a
    // line break. That makes the size exact and lets the log end with a complete line.
    content.truncate(size - 1);
    content += '\n';
    seedLog(content);
    QVERIFY(startListening(*m_client, FakeRuntime::freePort()));
    const QByteArray log = logText();
    QCOMPARE(log.startsWith("FIRST LINE\n"), !trimmed);
    if (trimmed) {
        // Half a MiB may stay, and 4096 bytes are left for what the new session has written since.
        QVERIFY2(log.size() <= 512 * 1024 + 4096, QByteArray::number(log.size()));
        // The tail starts at a whole line.
        QVERIFY(log.startsWith("ordinary diagnostic line without trouble\n"));
    }
    // The filler holds no crash header and no fatal line, so trimming alone must not produce a
    // report.
    QVERIFY(!QFileInfo::exists(reportPath()));
}

// Plays a crash through two sessions. The first client is hit by a signal and writes its block
// into the log; the second one, in the same installation, turns that block into a report, posts it
// and notes that it was sent.
void tst_StartupE2e::segfaultWritesCrashBlockAndNextStartReportsIt()
{
    LoopbackHttpServer intake;
    QVERIFY(intake.listen());
    const quint16 port = FakeRuntime::freePort();
    QVERIFY(startListening(*m_client, port, intake.baseUrl()));
    QVERIFY(::kill(pid_t(m_client->processId()), SIGSEGV) == 0);
    QVERIFY(m_client->waitForFinished(20000));
    // The client's handler ends the process itself with code 1. Had the signal killed it, QProcess
    // would report a crash exit.
    QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_client->exitCode(), 1);
    const QByteArray log = logText();
    // The header is looked for with the line break before it, so it has to start a line of its own
    // even if the crash interrupts a half-written one.
    const qsizetype header = log.indexOf("\n=== TESK5 CRASH: Signal 11 ===\n");
    QVERIFY2(header > 0, log.right(2000).constData());
    QVERIFY(log.indexOf("=== END CRASH ===\n", header) > header);
    // The lines buffered before the crash were recovered.
    QVERIFY(log.indexOf("[STARTUP] binary=") < header);

    // The next start cuts the block out and reports it once to the intake.
    QProcess next;
    QVERIFY(startListening(next, port, intake.baseUrl()));
    QFile report(reportPath());
    QVERIFY(report.open(QIODevice::ReadOnly));
    QVERIFY(report.readAll().startsWith("=== TESK5 CRASH: Signal 11 ===\n"));
    // The usage report of the probe connection goes to the same service.
    const auto incidentPost = [&intake] {
        for (const LoopbackHttpServer::Request &request : intake.requests()) {
            if (request.path == "/incident.php")
                return request;
        }
        return LoopbackHttpServer::Request();
    };
    // The client reports 8 s after its start, once the report is on disk: its main thread flushes
    // each file it saves, and beside other programs writing much, one flush took 8.7 s here. The
    // wait for the file and the wait for the post each get their own patience.
    const QDir pending(installDir() + QStringLiteral("/pending-incident"));
    QTRY_VERIFY_WITH_TIMEOUT(!pending.entryList({QStringLiteral("crash_*.log")}, QDir::Files).isEmpty(),
                             8000 + 2 * FakeRuntime::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!incidentPost().path.isEmpty(), FakeRuntime::kPatienceMs);
    const LoopbackHttpServer::Request post = incidentPost();
    QCOMPARE(post.method, QByteArray("POST"));
    QVERIFY(post.body.contains("TESK5 CRASH: Signal 11"));
    // The note that the report was sent may come shortly after the server has seen the post, so it
    // is waited for as well.
    QTRY_VERIFY(QFileInfo::exists(reportPath() + QStringLiteral(".centralsent")));
    // cleanup() knows only m_client, so the second client is stopped here. If a check fails
    // earlier, the destructor of the local process object ends it.
    FakeRuntime::stopClient(next);
}

void tst_StartupE2e::fatalSignalLeavesNoCore_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("reported"); // false: the signal ends the process by its default action

    QTest::newRow("segmentation fault") << int(SIGSEGV) << true;
    QTest::newRow("bus error") << int(SIGBUS) << true;
    QTest::newRow("abort") << int(SIGABRT) << true;
    QTest::newRow("quit, which dumps a core by default") << int(SIGQUIT) << false;
}

// The client writes its own crash report; the system's core, which would hold the login
// password, stays off even where core dumps are on.
void tst_StartupE2e::fatalSignalLeavesNoCore()
{
    // Where core dumps cannot be enabled, the absence of a core would prove nothing, so the test
    // fails instead of passing.
    QFETCH(int, signal);
    QFETCH(bool, reported);
    QVERIFY2(coreDumpsPossible(), "core dumps cannot be switched on for the client here");

    // Has to come before the start, so that the client begins with core dumps allowed and the
    // limit of 0 read below is its own work.
    allowCoreDumps(*m_client);
    QVERIFY(startListening(*m_client, FakeRuntime::freePort()));
    const qint64 pid = m_client->processId();
    QCOMPARE(coreSoftLimit(pid), 0);
    // A core with a relative name lands in the working directory of the process, so that directory
    // is asked of the system. The link exists only while the process lives and must be read before
    // the signal.
    const QString cwd = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget();
    QVERIFY(!cwd.isEmpty());
    // Cores that were there already do not count; the list is compared with the one taken after
    // the end.
    const QStringList before = coreFiles(cwd);

    QVERIFY(::kill(pid_t(pid), signal) == 0);
    QVERIFY(m_client->waitForFinished(20000));
    const QByteArray log = logText();
    if (reported) {
        QCOMPARE(m_client->exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_client->exitCode(), 1);
        // The block names the signal by its number, such as 11 for a segmentation fault, so the
        // expected header is built from the row.
        const QByteArray header = "\n=== TESK5 CRASH: Signal " + QByteArray::number(signal) + " ===\n";
        const qsizetype at = log.indexOf(header);
        QVERIFY2(at > 0, log.right(2000).constData());
        QVERIFY(log.indexOf("=== END CRASH ===\n", at) > at);
    } else {
        QCOMPARE(m_client->exitStatus(), QProcess::CrashExit);
    }
    // A pattern that hands cores to a program leaves no file to look for; the limit read above
    // and the process's non-dumpable state keep that road closed as well.
    QCOMPARE(coreFiles(cwd), before);
}

// The updater opens no port that could show it is ready, so the test polls its core limit instead.
// Only when that has dropped to 0 may the signal be sent; sent earlier, it could meet the updater
// before it has switched core dumps off.
void tst_StartupE2e::updaterLeavesNoCore()
{
    QVERIFY2(coreDumpsPossible(), "core dumps cannot be switched on for the updater here");
    const QString updater = installDir() + QStringLiteral("/bin/update");
    QVERIFY(QFile::copy(builtPath("UPDATE_PROGRAM"), updater));
    QFile::setPermissions(updater, QFile::permissions(builtPath("UPDATE_PROGRAM")));

    QProcess process;
    allowCoreDumps(process);
    process.setProcessEnvironment(environment(FakeRuntime::freePort()));
    process.setWorkingDirectory(home());
    // It waits for the password on its standard input, which stays open and empty.
    process.start(updater, {QStringLiteral("someone"), QStringLiteral("127.0.0.1")});
    QVERIFY(process.waitForStarted(10000));
    const qint64 pid = process.processId();
    QTRY_COMPARE_WITH_TIMEOUT(coreSoftLimit(pid), 0, FakeRuntime::kPatienceMs);
    // The updater was started in home(), so a core with a relative name would appear there.
    const QStringList before = coreFiles(home());
    QVERIFY(::kill(pid_t(pid), SIGQUIT) == 0);
    QVERIFY(process.waitForFinished(20000));
    // The signal has to end the updater by its default action, which would dump a core; a normal
    // exit would not put the limit to the test.
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(coreFiles(home()), before);
}

// Offers two services, the first of which answers 404, and expects the report to reach the second
// one in full and the failure of the first to be logged.
void tst_StartupE2e::usageReportPostedForARuntimeConnection()
{
    LoopbackHttpServer service(404);
    LoopbackHttpServer fallback;
    QVERIFY(service.listen());
    QVERIFY(fallback.listen());
    const quint16 port = FakeRuntime::freePort();
    // The addresses are parted by a space and tried in this order.
    QVERIFY(startListening(*m_client, port, service.baseUrl() + QLatin1Char(' ') + fallback.baseUrl()));
    // The probe connection of the start already counts as a runtime connection.
    QTRY_VERIFY_WITH_TIMEOUT(!fallback.requests().isEmpty(), FakeRuntime::kPatienceMs);
    // Each report goes to the failing service first and then to the fallback, so both have seen
    // the same number.
    QCOMPARE(service.requests().size(), fallback.requests().size());

    const LoopbackHttpServer::Request post = fallback.requests().first();
    QCOMPARE(post.path, QByteArray("/statistic.php"));
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QLocale locale = QLocale::system();
    const QString localeName =
        QLocale::languageToCode(locale.language()) + QLatin1Char('_') + QLocale::territoryToCode(locale.territory());
    // The body begins with an ampersand, and its fields have a fixed order. Values that depend on
    // the machine are computed here the same way and percent-encoded; user and host are sent
    // empty.
    const QByteArray expectedStart = "&platform=" + QUrl::toPercentEncoding(QStringLiteral("Linux-") + QSysInfo::productVersion())
                                     + "&device=desktop&conntyp=terminal&user=&locale="
                                     + QUrl::toPercentEncoding(localeName) + "&version=5.1.166&pcName="
                                     + QUrl::toPercentEncoding(QSysInfo::machineHostName()) + "&host=&osUser="
                                     + QUrl::toPercentEncoding(qEnvironmentVariable("USER")) + "&localIp=";
    QVERIFY2(post.body.startsWith(expectedStart), post.body.constData());
    // The local address differs between machines, so its value is left open; the check only makes
    // sure that it is the last field.
    QVERIFY(!post.body.mid(expectedStart.size()).contains('&'));
    // The heartbeat flushes the fully buffered stream at least every 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromLocal8Bit(logText()).contains(QStringLiteral("register-tesk statistic: ") + service.baseUrl()
                                                            + QStringLiteral("statistic.php failed (neterr=")),
                             10000 + FakeRuntime::kPatienceMs);
}

// Both the log and the file are read as soon as the client listens, so the repair has to be
// complete before the port opens.
void tst_StartupE2e::corruptSettingsRepaired()
{
    QDir().mkpath(home() + QStringLiteral("/.tesk"));
    QFile settings(home() + QStringLiteral("/.tesk/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    // The doubled backslashes put the escapes into the file as text. The value is broken because
    // its parenthesis is never closed.
    settings.write("[Brisel%20AG]\nposX=10\nbroken=@ByteArray(\\0\\0\\x1\n");
    settings.close();
    QVERIFY(startListening(*m_client, FakeRuntime::freePort()));
    QVERIFY(logText().contains(">>> STARTUP: Corruption detected in settings.ini, rewriting clean version\n"));
    // The file is opened anew by its path, so a version that the client has put in its place is
    // the one that is read.
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(!settings.readAll().contains("@ByteArray"));
}

void tst_StartupE2e::writerLeftOversRemovedFromCleanSettings()
{
    // What a client killed during settings writes leaves: scratch files with their read-back
    // copies and QSettings locks, and the writer's lock of a process that is gone.
    const QString dir = home() + QStringLiteral("/.tesk/");
    QDir().mkpath(dir);
    const QList<QPair<QString, QByteArray>> files{
        {"settings.ini", "[G]\nk=v\n"},
        {"settings-local.ini", "k=1\n"},
        {"settings.ini.lock", "999999999\ntesk5\n" + QSysInfo::machineHostName().toUtf8() + "\n"},
        {"settings.ini.Ab12Cd", "[G]\nk=half"},
        {"settings.ini.Ab12Cd.lock", ""},
        {"settings.ini.Ab12Cd.check", "[G]\n"},
        {"settings-local.ini.q1w2e3", "k="},
        {"settings-local.ini.q1w2e3.lock", ""},
        {"notes.txt", "mine\n"},
    };
    for (const auto &entry : files) {
        QFile file(dir + entry.first);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(entry.second);
    }
    QVERIFY(startListening(*m_client, FakeRuntime::freePort()));
    // Locks of the two settings files may come and go while the client runs, so they are left out
    // if present. Hidden files are listed too, so a leftover with a leading dot would show up.
    // Sorting makes the order fit the expected list.
    const auto left = [&dir] {
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        names.removeOne(QStringLiteral("settings.ini.lock"));
        names.removeOne(QStringLiteral("settings-local.ini.lock"));
        names.sort();
        return names;
    };
    // dashboard_settings.ini holds the marker of the one-time dashboard settings move, which
    // runs once the port is open, before the first request is read.
    QTRY_COMPARE_WITH_TIMEOUT(left(), (QStringList{"dashboard_settings.ini", "notes.txt", "settings-local.ini", "settings.ini"}),
                              20000);
}

void tst_StartupE2e::installationCheckWhenTheManifestChanged()
{
    const QString bin = installDir() + QStringLiteral("/bin");
    QFile data(bin + QStringLiteral("/data.txt"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("changed after packaging\n");
    data.close();
    QFile manifest(bin + QStringLiteral("/manifest.sha256"));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    // The manifest stays the same through all four starts and names the digest of "payload". Only
    // data.txt changes: it is wrong for the first two starts and right for the last two.
    manifest.write(QCryptographicHash::hash("payload\n", QCryptographicHash::Sha256).toHex() + "  data.txt\n");
    manifest.close();

    const QByteArray failed = ">>> STARTUP: Installation verify FAILED: 0 missing, 1 mismatched. See verify.log\n";
    const QByteArray passed = ">>> STARTUP: Installation verify OK (1 files)\n";
    const quint16 port = FakeRuntime::freePort();
    // A failed check runs again at the next start; a passed one only when the manifest changes.
    // OpenSSL, which computes the digests, is loaded only by a start that checks; SSH by none.
    const struct
    {
        QByteArray content;
        // An empty line stands for a start that must not check at all, as the fourth one: the
        // third has passed and the manifest is unchanged.
        QByteArray line;
    } starts[] = {{"changed after packaging\n", failed}, {"changed after packaging\n", failed}, {"payload\n", passed},
                  {"payload\n", QByteArray()}};
    for (const auto &start : starts) {
        QVERIFY(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
        data.write(start.content);
        data.close();
        QProcess client;
        QVERIFY(startListening(client, port));
        const QByteArray log = logText();
        // Matches the file name at the end of a path. Being static, the pattern is compiled once
        // for all four starts.
        static const QRegularExpression late(QStringLiteral("/(libssh[^/]*|libcrypto\\.so[^/]*)$"));
        // The libraries are read from the living process, so this has to come before the client is
        // stopped.
        const QStringList mapped = librariesMapped(late, QString::number(client.processId()));
        FakeRuntime::stopClient(client);
        if (start.line.isEmpty()) {
            QVERIFY2(!log.contains(">>> STARTUP: Installation verify"), log.constData());
            QCOMPARE(mapped, QStringList());
        } else {
            QVERIFY2(log.contains(start.line), log.constData());
            QCOMPARE(mapped, QStringList{QStringLiteral("libcrypto.so.3")});
        }
        // Empties the log once the client is gone. The failure line of an earlier start would
        // otherwise satisfy or spoil the checks of the next one.
        QFile::resize(logPath(), 0);
    }
    // Opened by path as an ini file, so it is the client's store and not one of the test's own. It
    // holds the result of the last check, the third start: 1 file checked, none mismatched, and a
    // recorded manifest time, which lets the fourth start skip the check.
    const QSettings store(home() + QStringLiteral("/.config/BRISEL/TESK.conf"), QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("Install/lastVerifyChecked")).toInt(), 1);
    QCOMPARE(store.value(QStringLiteral("Install/lastVerifyMismatched")).toLongLong(), 0);
    QVERIFY(!store.value(QStringLiteral("Install/lastManifestVerifiedMtime")).toString().isEmpty());
}

// The fallback listens on the fixed default port, which another client on the machine may hold:
// as root (CI), the test takes a network namespace of its own. Before any thread exists.
#define TESK_STARTUP_OWN_NETWORK                                                          \
    if (::geteuid() == 0) {                                                               \
        QString networkError;                                                             \
        if (!enterPrivateNetwork(&networkError)) {                                        \
            fprintf(stderr, "%s\n", qPrintable(networkError));                            \
            return 1;                                                                     \
        }                                                                                 \
    }
// QCoreApplication is enough, since the test itself opens no window; the client gets its offscreen
// platform from environment(). If the private network cannot be set up, the program ends with 1
// before a test has run.
TESK_TEST_MAIN_WITH(tst_StartupE2e, QCoreApplication, TESK_STARTUP_OWN_NETWORK, )
#include "tst_startup_e2e.moc"
