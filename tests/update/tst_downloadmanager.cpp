/*
 * Runs DownloadManager's update check against a fixture installation at 5.1.166 and judges it by
 * what it leaves behind: log lines on standard error, files in the template directory, incident
 * files and the checkFinished signal. init() builds the installation, the settings and a filled
 * login form; cleanup() waits for uploads still running and takes it all down. In between, a test
 * puts an offered manifest on disk or on a loopback HTTP server and calls runCheck(), which
 * creates the check and waits for its end or for its question. m_stderr and m_finished can be read
 * after that. Application directory, settings and TLS defaults are shared by the whole process, so
 * a test that changes one depends on its being set back.
 */
#include "TestMain.h"

#include "Dialog.h"
#include "DownloadManager.h"
#include "LoginForm.h"
#include "LoginUpdateHost.h"
#include "LoopbackHttpServer.h"
#include "MainFrameTeardown.h"
#include "ProcessMemory.h"
#include "Settings.h"
#include "StderrCapture.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <memory>

namespace {

// The kind is the part of the file name before the first underscore: "updatefail_x.log" gives
// "updatefail". Files are read in name order and duplicates are kept, so comparing the list also
// checks how many incidents there are. Without incidents the list is empty.
QStringList incidentKinds(const UpdateFixture &fixture)
{
    QStringList kinds;
    const QStringList files = QDir(fixture.templatePath(QStringLiteral("pending-incident")))
                                  .entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        kinds << file.left(file.indexOf(QLatin1Char('_')));
    return kinds;
}

// Takes the last file in name order when there are several of that kind, and gives empty bytes
// when there is none, so a comparison with expected text then fails.
QByteArray incidentText(const UpdateFixture &fixture, const QString &kind)
{
    const QDir dir(fixture.templatePath(QStringLiteral("pending-incident")));
    const QStringList files = dir.entryList({kind + QStringLiteral("_*.log")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QByteArray() : UpdateFixture::readFile(dir.filePath(files.last()));
}

// Finds the question by type, visibility and window title, as the test holds no pointer to it. A
// null result means it is not open, which lets runCheck() poll this function until it appears.
Dialog *openQuestion()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<Dialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("TESK5 Update"))
            return dialog;
    }
    return nullptr;
}

} // namespace

// The update check in the test process, up to the hand-over: without an updater program in
// the installation the hand-over fails, which shows what the check decided without ending
// the process.
class TestDownloadManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decision_data();
    void decision();
    void firstRunAndUpdatedRun_data();
    void firstRunAndUpdatedRun();
    void noLoginWindow();
    void webManifest_data();
    void webManifest();
    void webManifestOverTls_data();
    void webManifestOverTls();
    void hostileWebManifest_data();
    void hostileWebManifest();
    void oversizedManifestOnDisk();
    void question_data();
    void question();
    void updaterThatCannotStart();
    void loginWindowGoneAtHandover();
    void freshLogTakesOverVerifyLines();

private:
    // Starts a check and waits for its end (or, with `question`, for the question).
    void runCheck(bool interactive, const QString &prefetched, bool question = false);
    void waitForUploads();

    // Given up last in cleanup(), because the check and the main window still work with its
    // directories until then.
    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<MainFrame> m_mainFrame;
    // Holds the log the tests search. waitForUploads() reads it too, so it has to outlive that
    // call.
    std::unique_ptr<StderrCapture> m_stderr;
    // Guarded because the check has no parent and may be gone before cleanup(); the pointer is
    // then null and deleting it does nothing.
    QPointer<DownloadManager> m_check;
    std::unique_ptr<QSignalSpy> m_finished;
};

// Sets the application directory first, because the template directory and the settings follow
// from it. The comparison after it ends the set-up before any setting is changed if the paths do
// not lead into the fixture.
void TestDownloadManager::init()
{
    m_fixture = std::make_unique<UpdateFixture>();
    QVERIFY(m_fixture->isValid());
    TESK::setApplicationDir(m_fixture->appDir());
    QCOMPARE(TESK::getTemplateDir(), m_fixture->templateDir());
    // Cleared so that no value already stored can decide a check; a test that needs one of these
    // saves it itself.
    for (const char *key : {"updateWithoutAsk", "lastRunVersion", "downloadBaseUrl"})
        TESK::removeSettingsFromLocalIni(QString(), QString::fromLatin1(key));
    // Equal to the installed version, so an ordinary check does not take itself for the first run
    // after an update and records no "updateok" incident.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("lastRunVersion"), QStringLiteral("5.1.166"));
    m_mainFrame = std::make_unique<MainFrame>();
    LoginForm *form = m_mainFrame->loginForm();
    form->userEdit()->setText(QStringLiteral("anna"));
    form->passwordEdit()->setText(QStringLiteral("secret"));
    form->serverEdit()->setText(QStringLiteral("127.0.0.1"));
    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    // Starts after the main window is built, so output from the set-up is not in the text the
    // tests search.
    m_stderr = std::make_unique<StderrCapture>();
}

// The order matters: uploads are waited for while their output is still captured, and the check is
// deleted before the main window, whose login form its host was given.
void TestDownloadManager::cleanup()
{
    waitForUploads();
    m_stderr.reset();
    // A question still open here, after a failed test or a row that ends with it showing, would be
    // found by openQuestion() in the next test.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<Dialog *>(widget))
            delete widget;
    }
    delete m_check.data();
    m_finished.reset();
    releaseMainFrame(m_mainFrame);
    // The directory is process-wide state and must not go on naming the fixture that is released
    // next.
    TESK::setApplicationDir(QString());
    m_fixture.reset();
}

// Works once per test: it overwrites m_check and m_finished, and cleanup() deletes just the check
// stored last. `prefetched` names where a tesk.xml already in the template directory is said to
// come from; when it is empty the check has to fetch the manifest itself.
void TestDownloadManager::runCheck(bool interactive, const QString &prefetched, bool question)
{
    m_check = new DownloadManager(interactive);
    // The login window the client's own checks get: the main window's, while it shows one.
    m_check->setHost(std::make_unique<LoginUpdateHost>(qobject_cast<LoginForm *>(m_mainFrame->centralWidget())));
    // Attached before the check starts, so a signal sent from within searchForUpdate() is counted
    // as well.
    m_finished = std::make_unique<QSignalSpy>(m_check.data(), &DownloadManager::checkFinished);
    m_check->setPrefetchedSource(prefetched);
    // Shorter than the five seconds the QTRY macros wait by default, so a server that never
    // answers still ends the check in time. The "no answer" row expects these 2 seconds in its log
    // line.
    m_check->setHttpTimeoutMs(2000);
    m_check->searchForUpdate();
    // An open question holds the check up, so waiting for checkFinished here would run into the
    // timeout.
    if (question)
        QTRY_VERIFY(openQuestion());
    else
        QTRY_COMPARE(m_finished->count(), 1);
}

// The upload's thread reports each file it tried on standard error.
void TestDownloadManager::waitForUploads()
{
    if (!m_stderr)
        return;
    // The number in the log line says how many reports to expect: "upload for 2 files" captures 2,
    // and the wait ends once two "[UPDATE][ASYNC] " lines are there. The pattern stops at "file",
    // so it fits singular and plural.
    const QRegularExpression queued(QStringLiteral("Starting async diagnostic upload for (\\d+) file"));
    const QRegularExpressionMatch match = queued.match(m_stderr->text());
    // No upload was queued, so there is nothing to wait for.
    if (!match.hasMatch())
        return;
    const int files = match.captured(1).toInt();
    // Uploads run on their own thread and may be slow to fail, hence 30 seconds in place of the
    // default five.
    QTRY_VERIFY_WITH_TIMEOUT(m_stderr->text().count(QStringLiteral("[UPDATE][ASYNC] ")) >= files, 30000);
}

// A row gives the state before the check and what has to be found after it. Where a hand-over is
// tried it fails for want of an updater, so such rows expect a failure incident rather than an
// installed build.
void TestDownloadManager::decision_data()
{
    QTest::addColumn<QByteArray>("offered"); // empty: no tesk.xml
    QTest::addColumn<QByteArray>("installed"); // empty: no versions.xml
    // Empty leaves the setting unset, which installs without asking; "2" asks first.
    QTest::addColumn<QString>("updateWithoutAsk");
    // Content of update_skip_version before the check; empty writes no marker.
    QTest::addColumn<QByteArray>("skipMarker");
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<QStringList>("lines");      // in this order in the log
    QTest::addColumn<QByteArray>("skipAfter");   // "<missing>": no marker
    QTest::addColumn<QStringList>("incidents");

    const QByteArray installed = UpdateFixture::manifest("5.1.166", "c1");
    const QByteArray newer = UpdateFixture::manifest("5.2.0", "c2");
    // <app> and <tmp> stand for directories known only at run time; decision() fills them in.
    const QString handover = "[UPDATE] Patcher not found: <app>/update";
    const QByteArray none = "<missing>";
    // Sorted as incidentKinds() returns them, not in the order they happen.
    const QStringList tried{"updatefail", "updatestarted"}; // in name order

    // Follows the whole automatic path. The hand-over fails, so the offered version ends up in the
    // skip marker.
    QTest::newRow("newer build installs without asking")
        << newer << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] Update available: 5.1.166 -> 5.2.0",
                       "[UPDATE] checkClientVersion() returned TRUE \u2014 update available!",
                       "[UPDATE] Auto-installing available update without prompt", handover,
                       "[UPDATE] recorded failed version 5.2.0 (won't retry until a newer version is offered)"}
        << QByteArray("5.2.0") << tried;
    // The suffix is dropped: 5.2.0-rc2 is compared, logged and recorded as 5.2.0.
    QTest::newRow("platform-section manifest with a suffix")
        << UpdateFixture::manifest("5.2.0-rc2", "c2", {}, true) << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] parseXmlFile: using OLD platform-section format",
                       "[UPDATE] Server version parsed: 5.2.0  Client version parsed: 5.1.166",
                       "[UPDATE] Update available: 5.1.166 -> 5.2.0"}
        << QByteArray("5.2.0") << tried;
    // Equal versions are not enough to skip: c9 against c1 counts as an update, which is why the
    // log names 5.1.166 on both sides.
    QTest::newRow("same version, other checksum")
        << UpdateFixture::manifest("5.1.166", "c9") << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] Update available: 5.1.166 -> 5.1.166"} << QByteArray("5.1.166") << tried;
    QTest::newRow("same version and checksum")
        << UpdateFixture::manifest("5.1.166", "c1") << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] SKIP: same version and checksums match",
                       "[UPDATE] checkClientVersion() returned FALSE \u2014 no update needed"}
        << none << QStringList();
    QTest::newRow("checksums differing in case differ")
        << UpdateFixture::manifest("5.1.166", "C1") << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] Update available: 5.1.166 -> 5.1.166"} << QByteArray("5.1.166") << tried;
    // Version parts compare as numbers: 9 is less than 166, so 5.1.9 is older. Compared as text it
    // would be the newer one and be offered.
    QTest::newRow("older build is skipped")
        << UpdateFixture::manifest("5.1.9", "c0") << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] SKIP: server version older than client"} << none << QStringList();
    // With no installed version to start from, the failed hand-over is expected to leave neither
    // an "updatestarted" incident nor a skip marker.
    QTest::newRow("no versions.xml offers every build")
        << newer << QByteArray() << "" << QByteArray() << false
        << QStringList{"[UPDATE] No client versions.xml \u2014 offering update", handover} << none
        << QStringList{"updatefail"};
    // Cut off in the middle of an element. The expected line stops after "at 1:", so the column of
    // the error is left open.
    QTest::newRow("unreadable offered manifest")
        << QByteArray("<TESK><TESK_VERSION>5.2") << installed << "" << QByteArray() << false
        << QStringList{"[UPDATE] parseXmlFile: XML parse error in <tmp>/tesk.xml at 1:",
                       "[UPDATE] No server XML data \u2014 skipping update"}
        << none << QStringList();
    QTest::newRow("no offered manifest") << QByteArray() << installed << "" << QByteArray() << false
                                         << QStringList{"[UPDATE] parseXmlFile: CANNOT OPEN <tmp>/tesk.xml",
                                                        "[UPDATE] No server XML data \u2014 skipping update"}
                                         << none << QStringList();
    // UPDATE_REQUIRED wins over the user's "2": no question opens and the hand-over is tried at
    // once.
    QTest::newRow("required build installs although the user asks first")
        << UpdateFixture::manifest("5.2.0", "c2", {{"UPDATE_REQUIRED", "1"}}) << installed << "2" << QByteArray()
        << false << QStringList{"[UPDATE] Server marked update as required", handover} << QByteArray("5.2.0")
        << tried;
    // The word "asking" in this first line is what tells decision() to wait for the question
    // instead of the end of the check.
    QTest::newRow("required 0 asks") << UpdateFixture::manifest("5.2.0", "c2", {{"UPDATE_REQUIRED", "0"}})
                                     << installed << "2" << QByteArray() << false
                                     << QStringList{"[UPDATE] Auto-update disabled by user setting \u2014 asking "
                                                    "before installing"}
                                     << none << QStringList();
    QTest::newRow("skip marker stops an automatic check")
        << newer << installed << "" << QByteArray("5.2.0") << false
        << QStringList{"[UPDATE] SKIP: version 5.2.0 previously failed to install; not retrying (user keeps working)"}
        << QByteArray("5.2.0") << QStringList();
    // The marker matches although it carries a suffix and a line break, since both are ignored in
    // the comparison. The file itself stays as it was, byte for byte.
    QTest::newRow("skip marker written raw by the updater still matches")
        << newer << installed << "" << QByteArray("5.2.0-rc1\n") << false
        << QStringList{"[UPDATE] SKIP: version 5.2.0 previously failed to install; not retrying (user keeps working)"}
        << QByteArray("5.2.0-rc1\n") << QStringList();
    // The marker binds automatic checks; an interactive one goes past it. The new attempt fails
    // too, so the marker reads the same afterwards.
    QTest::newRow("a manual check tries a skipped version again")
        << newer << installed << "" << QByteArray("5.2.0") << true
        << QStringList{"[UPDATE] version 5.2.0 previously failed; manual check -> trying again", handover}
        << QByteArray("5.2.0") << tried;
    // A marker for 5.1.200 says nothing about 5.2.0, so it is removed and the update is tried.
    // That fails and leaves a new marker for 5.2.0.
    QTest::newRow("a stale skip marker is removed")
        << newer << installed << "" << QByteArray("5.1.200") << false
        << QStringList{"[UPDATE] cleared stale skip marker (5.1.200); server now offers 5.2.0", handover}
        << QByteArray("5.2.0") << tried;
}

// Turns the row into files and settings, runs one check, then compares the log, the skip marker
// and the incidents with the row.
void TestDownloadManager::decision()
{
    QFETCH(QByteArray, offered);
    QFETCH(QByteArray, installed);
    QFETCH(QString, updateWithoutAsk);
    QFETCH(QByteArray, skipMarker);
    QFETCH(bool, interactive);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, skipAfter);
    QFETCH(QStringList, incidents);

    if (!offered.isEmpty())
        m_fixture->writeOffered(offered);
    // init() has already written a versions.xml, so a row without one has to remove it.
    if (installed.isEmpty())
        QFile::remove(m_fixture->appPath(QStringLiteral("versions.xml")));
    else
        m_fixture->writeInstalled(installed);
    if (!updateWithoutAsk.isEmpty())
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("updateWithoutAsk"), updateWithoutAsk);
    if (!skipMarker.isEmpty())
        UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("update_skip_version")), skipMarker);

    // The setting alone does not decide this: the row with a required build also has "2" but opens
    // no question, and waiting for one there would time out.
    const bool asks = updateWithoutAsk == QLatin1String("2") && lines.first().contains(QLatin1String("asking"));
    runCheck(interactive, QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"), asks);
    // While the question is open the check must not have ended. In the other rows it ends with
    // false, as no updater was started.
    if (asks)
        QCOMPARE(m_finished->count(), 0);
    else
        QCOMPARE(m_finished->first().first().toBool(), false);

    const QString log = m_stderr->text();
    int at = log.indexOf(QStringLiteral("[UPDATE] Using tesk.xml fetched over the login session "
                                        "(sftp:127.0.0.1:tesk5update_linux.xml)\n"));
    QVERIFY2(at >= 0, qPrintable(log));
    // Looks for each line from the place of the one before, so the lines must come in the row's
    // order. With the last hit at offset 120, a hit at 121 or later passes; 120 itself or -1 for
    // not found fails.
    for (const QString &line : qAsConst(lines)) {
        QString wanted = line;
        wanted.replace(QLatin1String("<app>"), m_fixture->appDir()).replace(QLatin1String("<tmp>"), m_fixture->templateDir());
        const int next = log.indexOf(wanted, at);
        QVERIFY2(next > at, qPrintable(QStringLiteral("%1\nnot after offset %2 in:\n%3").arg(line).arg(at).arg(log)));
        at = next;
    }
    // readFile() gives "<missing>" for a file that does not exist, so one comparison covers both
    // content and absence.
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_skip_version"))), skipAfter);
    QCOMPARE(incidentKinds(*m_fixture), incidents);
    // Neither the updater's lock nor the password is left anywhere.
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
    QCOMPARE(UpdateFixture::filesContaining(m_fixture->root(), "secret"), QStringList());
    QVERIFY(!log.contains(QLatin1String("secret")));
    // Rows with this incident also expect the offered version in the skip marker, so skipAfter
    // serves as the "to" version here.
    if (incidents.contains(QLatin1String("updatestarted")))
        QCOMPARE(incidentText(*m_fixture, QStringLiteral("updatestarted")),
                 "TESK5 UPDATE STARTED\nfrom   : 5.1.166\nto     : " + skipAfter + "\n");
    // Compares the beginning alone, as more details may follow. The client version is expected to
    // be 5.1.166 even in the row without versions.xml.
    if (incidents.contains(QLatin1String("updatefail")))
        QVERIFY(incidentText(*m_fixture, QStringLiteral("updatefail"))
                    .startsWith("TESK5 UPDATE FAILURE\nstage  : openPatcher\nreason : patcher binary not found\n"
                                "patcher: " + m_fixture->appPath(QStringLiteral("update")).toUtf8()
                                + "\nsource : sftp:127.0.0.1:tesk5update_linux.xml\nclient : 5.1.166\n"
                                  "installdir : " + m_fixture->appDir().toUtf8() + "\ndirexists  : yes\n"));
}

void TestDownloadManager::firstRunAndUpdatedRun_data()
{
    QTest::addColumn<QString>("lastRun"); // empty: never ran
    QTest::addColumn<bool>("updated");

    QTest::newRow("first run") << "" << false;
    QTest::newRow("same version as last run") << "5.1.166" << false;
    QTest::newRow("an older version ran last") << "5.1.100" << true;
}

// Offers the installed version, so nothing is handed over and what remains to be seen is how the
// check compares this run with the last one.
void TestDownloadManager::firstRunAndUpdatedRun()
{
    QFETCH(QString, lastRun);
    QFETCH(bool, updated);

    // init() stored 5.1.166, which has to go for a first run.
    if (lastRun.isEmpty())
        TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("lastRunVersion"));
    else
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("lastRunVersion"), lastRun);
    // Left from an earlier failure. It must disappear when the client turns out to have been
    // updated, and stay otherwise.
    UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("update_failed_version")), "5.1.166");
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));

    runCheck(false, QStringLiteral("sftp:x:y"));
    // An older last run, 5.1.100 before 5.1.166, is what proves an update took place. A first run
    // has nothing to compare with and reports none.
    QCOMPARE(incidentKinds(*m_fixture), updated ? QStringList{QStringLiteral("updateok")} : QStringList());
    if (updated)
        QCOMPARE(incidentText(*m_fixture, QStringLiteral("updateok")),
                 "TESK5 UPDATE SUCCEEDED\nfrom   : " + lastRun.toUtf8() + "\nto     : 5.1.166\n");
    QCOMPARE(QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update_failed_version"))), !updated);
    // Brought up to date whatever the row, so the next run does not report the same update again.
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("lastRunVersion")), QStringLiteral("5.1.166"));
    QCOMPARE(TESK::readSettingsFromLocalIni(QString(), QStringLiteral("teskInstallDir")), m_fixture->appDir());
    QCOMPARE(TESK::readSettingsFromIni(QString(), QStringLiteral("lastTESKUpdate")), QStringLiteral("2024-01-31"));
}

// With another central widget the cast in runCheck() gives null, and the host is made without a
// login form.
void TestDownloadManager::noLoginWindow()
{
    m_mainFrame->setCentralWidget(new QWidget);
    // A newer build is on offer, so the check cannot end just because there is nothing to install.
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2")));
    runCheck(false, QStringLiteral("sftp:x:y"));
    QCOMPARE(m_finished->first().first().toBool(), false);
    // The error has to be the last line of the file, which shows that the check stopped there and
    // did not go on to compare versions.
    const QString log = QString::fromUtf8(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update.log"))));
    QVERIFY2(log.endsWith(QStringLiteral("[UPDATE] ERROR: LoginForm is NULL \u2014 cannot get server credentials\n")),
             qPrintable(log));
    QVERIFY(!m_stderr->text().contains(QLatin1String("diagnostic upload")));
}

void TestDownloadManager::webManifest_data()
{
    QTest::addColumn<int>("status"); // 0: the server never answers
    QTest::addColumn<QString>("base"); // "%1": the server's address
    // %2 is the size of the manifest and %3 the template directory; webManifest() fills them in
    // that order.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("requested");

    QTest::newRow("manifest over the web") << 200 << "%1" << "[UPDATE] Saved %2 bytes to %3/tesk.xml" << true;
    QTest::newRow("not found") << 404 << "%1" << "[UPDATE] HTTP download failed: " << true;
    QTest::newRow("no answer within the limit")
        << 0 << "%1" << "[UPDATE] HTTP manifest download timed out after 2 seconds \u2014 continuing login" << true;
    // The server would answer with 200, so the refusal has to come from the address itself. Plain
    // http is accepted for the loopback address, as the first row shows.
    QTest::newRow("plain http elsewhere is never asked")
        << 200 << "http://download.example.com" << "[UPDATE] HTTP download failed: downloadBaseUrl is not an https "
                                                   "address: http://download.example.com"
        << false;
    QTest::newRow("no download server set") << 200 << ""
                                            << "[UPDATE] HTTP download failed: downloadBaseUrl is not set" << false;
}

// Goes through the fallbacks in turn: SCP for the Linux manifest, SCP for the general one, then
// HTTP. Both SCP attempts have to fail before the server is asked.
void TestDownloadManager::webManifest()
{
    QFETCH(int, status);
    QFETCH(QString, base);
    QFETCH(QString, line);
    QFETCH(bool, requested);

    const QByteArray offered = UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"));
    LoopbackHttpServer server(status);
    QVERIFY(server.listen());
    // With 404 or 0 no answer is set for the path, so the server's own status applies.
    if (status == 200) {
        LoopbackHttpServer::Response answer;
        answer.body = offered;
        server.setResponse("/downloads/tesk5update_linux.xml", answer);
    }
    // baseUrl() ends with a slash, which is cut off here, while the TLS test keeps it; the same
    // path must be requested either way. An empty base leaves the setting away.
    if (!base.isEmpty())
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"),
                                     base.arg(server.baseUrl().chopped(1)));

    runCheck(false, QString());
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    QVERIFY2(log.contains(QStringLiteral("[UPDATE] SCP download FAILED (exit=1) for tesk5update_linux.xml, trying "
                                         "tesk5update.xml\n")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[UPDATE] SCP fallback FAILED (exit=1), trying HTTP from ")));
    // arg() replaces the lowest numbered marker first, so the size goes to %2 and the directory to
    // %3. A line without markers stays as it is.
    QVERIFY2(log.contains(line.arg(offered.size()).arg(m_fixture->templateDir())), qPrintable(log));
    // Exactly one request also shows that a failed download is not tried again.
    QCOMPARE(server.requestsFor("/downloads/tesk5update_linux.xml").size(), requested ? 1 : 0);
    if (status == 200 && requested) {
        QVERIFY(log.contains(QStringLiteral("[UPDATE] SKIP: same version and checksums match\n")));
        QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("tesk.xml"))), offered);
        QCOMPARE(incidentKinds(*m_fixture), QStringList());
    } else {
        const QByteArray incident = incidentText(*m_fixture, QStringLiteral("updatefail"));
        QVERIFY2(incident.startsWith("TESK5 UPDATE FAILURE\nstage  : download\nreason : all sources failed (SCP + "
                                     "fallback + HTTP)\nneterr : "),
                 incident.constData());
        QVERIFY(incident.contains("\nsource : http:"));
        // The status is filled in when the server answered, as with 404. After a timeout or a
        // refused address the field is there but empty.
        QVERIFY2(incident.contains(status == 404 ? "\nhttpstat: 404\n" : "\nhttpstat: \n"), incident.constData());
    }
}

void TestDownloadManager::webManifestOverTls_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("certificate of a known authority") << true;
    QTest::newRow("self-signed certificate is refused") << false;
}

// Serves the same manifest in both rows; the one difference is whether the test's certificate is
// among the known authorities.
void TestDownloadManager::webManifestOverTls()
{
    QFETCH(bool, trusted);

    QTemporaryDir keys;
    QSslCertificate certificate;
    QSslKey key;
    QVERIFY(makeTestCertificate(keys.path(), &certificate, &key));
    LoopbackHttpServer server;
    server.setTls(certificate, key);
    QVERIFY(server.listen());
    LoopbackHttpServer::Response answer;
    answer.body = UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"));
    server.setResponse("/downloads/tesk5update_linux.xml", answer);
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), server.baseUrl());

    // The default configuration counts for the whole process. It is put back right after
    // runCheck(), before the first comparison, because a failing comparison leaves the method and
    // would pass the added authority on to later tests.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration withTestAuthority = saved;
        withTestAuthority.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(withTestAuthority);
    }
    runCheck(false, QString());
    QSslConfiguration::setDefaultConfiguration(saved);

    const QString log = m_stderr->text();
    // The installed version is on offer, so this line appears only if the manifest was downloaded
    // and read.
    QCOMPARE(log.contains(QLatin1String("[UPDATE] SKIP: same version and checksums match\n")), trusted);
    QCOMPARE(incidentKinds(*m_fixture), trusted ? QStringList() : QStringList{QStringLiteral("updatefail")});
}

void TestDownloadManager::hostileWebManifest_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("line"); // "%1": the server's address
    QTest::addColumn<bool>("saved");

    // The limit is 1 MiB, 1024 * 1024 = 1048576 bytes.
    const QString larger = QStringLiteral("[UPDATE] HTTP download failed: larger than 1048576 bytes\n");
    QTest::newRow("an endless manifest") << "endless" << larger << false;
    QTest::newRow("a 300 MiB manifest") << "300MiB" << larger << false;
    QTest::newRow("a redirect to plain http is not followed")
        << "redirect-plain"
        << "[UPDATE] HTTP download failed: redirect refused: not an https address: "
           "http://download.invalid/downloads/tesk5update_linux.xml\n"
        << false;
    QTest::newRow("a redirect on the loopback mirror is followed")
        << "redirect-loopback" << "[UPDATE] SKIP: same version and checksums match\n" << true;
}

// Checks that a manifest too large or redirected to a refused address is dropped without filling
// memory or leaving a tesk.xml behind.
void TestDownloadManager::hostileWebManifest()
{
    QFETCH(QString, plan);
    QFETCH(QString, line);
    QFETCH(bool, saved);

    const QByteArray offered = UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1"));
    // Paths without an answer of their own give 404, so a request to an unexpected address cannot
    // succeed.
    LoopbackHttpServer server(404);
    QVERIFY(server.listen());
    LoopbackHttpServer::Response answer;
    if (plan == QLatin1String("endless") || plan == QLatin1String("300MiB")) {
        answer.body = "<TESK><TESK_VERSION>";
        answer.repeat = "5.1.166.";
        // -1 repeats without end; the other plan sends 314572800 bytes, 300 times the limit.
        answer.repeatBytes = plan == QLatin1String("endless") ? -1 : qint64(300) * 1024 * 1024;
    } else {
        answer.status = 302;
        const QByteArray target = plan == QLatin1String("redirect-plain")
                                      ? QByteArray("http://download.invalid/downloads/tesk5update_linux.xml")
                                      : server.baseUrl().toUtf8() + "moved/tesk5update_linux.xml";
        answer.headers = {{"Location", target}};
        LoopbackHttpServer::Response moved;
        moved.body = offered;
        // Set for both redirects, so in the refused one the request count of 0 is not due to a
        // missing page.
        server.setResponse("/moved/tesk5update_linux.xml", moved);
    }
    server.setResponse("/downloads/tesk5update_linux.xml", answer);
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), server.baseUrl());

    // Starts the peak anew, so memory used by earlier tests does not count. The bound below, 300 *
    // 1024 KiB, is the size of the large manifest itself: holding it whole would go over.
    resetPeakResidentKiB();
    runCheck(false, QString());
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    QVERIFY2(log.contains(line), qPrintable(log.right(3000)));
    QVERIFY2(peakResidentKiB() < 300 * 1024, qPrintable(QString::number(peakResidentKiB())));
    // A refused download must not leave part of a manifest where a later check would read it.
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("tesk.xml"))),
             saved ? offered : QByteArray("<missing>"));
    QCOMPARE(server.requestsFor("/moved/tesk5update_linux.xml").size(), plan == QLatin1String("redirect-loopback") ? 1 : 0);
    QCOMPARE(incidentKinds(*m_fixture), saved ? QStringList() : QStringList{QStringLiteral("updatefail")});
    // 31 is the length of "[UPDATE] HTTP download failed: ", so what remains is the bare reason,
    // for example "larger than 1048576 bytes". The incident has to give the same reason as the
    // log.
    if (!saved)
        QVERIFY(incidentText(*m_fixture, QStringLiteral("updatefail")).contains("\nneterr : " + line.mid(31).trimmed().toUtf8() + "\n"));
}

void TestDownloadManager::oversizedManifestOnDisk()
{
    // Stored by the login session's fetch; left sparse, so it takes no disk.
    QFile offered(m_fixture->templatePath(QStringLiteral("tesk.xml")));
    QVERIFY(offered.open(QIODevice::WriteOnly));
    // A newer version stands complete at the start, before a comment that never closes. A check
    // that read just the beginning would offer 5.2.0.
    offered.write("<TESK><TESK_VERSION>5.2.0</TESK_VERSION><!--");
    QVERIFY(offered.resize(qint64(300) * 1024 * 1024));
    offered.close();

    resetPeakResidentKiB();
    runCheck(false, QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"));
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    // Position 0:0 and not a place in the text: the size is what gets the file refused.
    QVERIFY2(log.contains(QStringLiteral("[UPDATE] parseXmlFile: XML parse error in %1/tesk.xml at 0:0: the manifest is "
                                         "larger than 1048576 bytes\n")
                              .arg(m_fixture->templateDir())),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("[UPDATE] No server XML data \u2014 skipping update\n")));
    QVERIFY2(peakResidentKiB() < 300 * 1024, qPrintable(QString::number(peakResidentKiB())));
}

void TestDownloadManager::question_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("F12 accepts") << "F12" << true;
    QTest::newRow("Escape declines") << "Escape" << false;
    QTest::newRow("closing the window declines") << "close" << false;
    // Guards against a second hand-over when the OK action fires again before the dialog is gone.
    QTest::newRow("accepting twice hands over once") << "twice" << true;
}

// Answers the open question in the way the row names and counts the log lines, so an answer
// handled twice fails as well as one not handled.
void TestDownloadManager::question()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);

    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("updateWithoutAsk"), QStringLiteral("2"));
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2")));
    runCheck(false, QStringLiteral("sftp:x:y"), true);
    // Guarded so that the test can see the dialog being deleted after the answer.
    QPointer<Dialog> dialog = openQuestion();
    QVERIFY(dialog);
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(m_finished->count(), 0);
    dialog->activateWindow();
    // A window system activates windows in its own time, so the keys wait until the dialog is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(dialog));

    if (answer == QLatin1String("F12")) {
        QTest::keyClick(dialog, Qt::Key_F12);
    } else if (answer == QLatin1String("Escape")) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    } else if (answer == QLatin1String("close")) {
        dialog->close();
    } else {
        QAction *ok = dialog->getAction(QStringLiteral("OK"));
        // Both triggers come without returning to the event loop here, so a deletion put off until
        // then cannot hide the second one.
        ok->trigger();
        ok->trigger();
    }
    QTRY_COMPARE(m_finished->count(), 1);
    // False after either answer: declined, nothing is installed; accepted, there is no updater to
    // start.
    QCOMPARE(m_finished->first().first().toBool(), false);
    QTRY_VERIFY(!dialog);
    const QString log = m_stderr->text();
    QCOMPARE(log.count(QStringLiteral("[UPDATE] User accepted the update\n")), accepted ? 1 : 0);
    QCOMPARE(log.count(QStringLiteral("[UPDATE] User declined the update \u2014 continuing with the current version\n")),
             accepted ? 0 : 1);
    QCOMPARE(log.count(QStringLiteral("[UPDATE] Patcher not found: ")), accepted ? 1 : 0);
    const QStringList handedOver{QStringLiteral("updatefail"), QStringLiteral("updatestarted")};
    QCOMPARE(incidentKinds(*m_fixture), accepted ? handedOver : QStringList());
}

// Here the updater is found, so the check gets past the point where the other hand-overs fail, and
// the start itself goes wrong. What was prepared for it must be taken back.
void TestDownloadManager::updaterThatCannotStart()
{
    // Present but not a program: the start fails.
    UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("update")), "not a program");
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2")));
    // Remains of an earlier update, nested to show that the directory is removed with its content.
    UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("TESK5_UPDATE/left/over")), "x");

    runCheck(false, QStringLiteral("sftp:127.0.0.1:tesk5update_linux.xml"));
    QCOMPARE(m_finished->first().first().toBool(), false);
    const QString log = m_stderr->text();
    const QString patcher = m_fixture->appPath(QStringLiteral("update"));
    // Order is not checked here. The launch line must show <redacted> in place of the password.
    for (const QString &line : {QStringLiteral("[UPDATE] Patcher found: %1\n").arg(patcher),
                                QStringLiteral("[UPDATE] Removing stale %1/TESK5_UPDATE: ok\n").arg(m_fixture->templateDir()),
                                QStringLiteral("[UPDATE] Launching patcher: %1 args=anna <redacted> 127.0.0.1 "
                                               "--manifest=%2/tesk.xml\n")
                                    .arg(patcher, m_fixture->templateDir()),
                                QStringLiteral("[UPDATE] Failed to start patcher detached: %1\n").arg(patcher)})
        QVERIFY2(log.contains(line), qPrintable(log));
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("TESK5_UPDATE"))));
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
    // A failed start counts as a failed install, so automatic checks leave this version alone from
    // now on.
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_skip_version"))), QByteArray("5.2.0"));
    const QByteArray incident = incidentText(*m_fixture, QStringLiteral("updatefail"));
    QVERIFY2(incident.contains("reason : patcher failed to start (startDetached)\n"), incident.constData());
    // psize is the length of "not a program", 13 bytes. The free space differs between machines,
    // so its value is left open.
    QVERIFY(incident.contains("pexists : yes\npsize   : 13\ndirwrite: yes\nfreemb  : "));
    QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral(".upd_wtest"))));
}

// The check has to look for the login form again after the answer, because the window can change
// while the question is open.
void TestDownloadManager::loginWindowGoneAtHandover()
{
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("updateWithoutAsk"), QStringLiteral("2"));
    // Present so that a missing updater cannot be the reason why nothing starts.
    UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("update")), "an updater");
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2")));
    runCheck(false, QStringLiteral("sftp:x:y"), true);
    // A session took the main window while the question was open.
    m_mainFrame->setCentralWidget(new QWidget);
    // Cannot be null here if runCheck() ended well, since it waited for this dialog.
    openQuestion()->getAction(QStringLiteral("OK"))->trigger();
    QTRY_COMPARE(m_finished->count(), 1);
    QCOMPARE(m_finished->first().first().toBool(), false);
    QVERIFY(m_stderr->text().contains(QStringLiteral("[UPDATE] LoginForm is gone at hand-over \u2014 updater not started\n")));
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
    // Nothing was tried, so the version is not marked as failed and a later automatic check can
    // offer it again.
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update_skip_version"))));
}

// A check begins update.log anew but carries over the [VERIFY] line. The old file has that line
// between two others, so copying the whole file or just its start or end would fail.
void TestDownloadManager::freshLogTakesOverVerifyLines()
{
    UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("update.log")),
                             "[UPDATE] old check line\n[2024-01-31T12:00:00.000] [VERIFY] post-update files=3 missing=0 "
                             "mismatched=1 manifest=yes critical=yes result=FAIL\nmore old text");
    m_fixture->writeOffered(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    runCheck(false, QStringLiteral("sftp:x:y"));
    const QByteArray log = UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update.log")));
    // The kept line comes first, unchanged, and the new check's first line follows directly.
    QVERIFY2(log.startsWith("[2024-01-31T12:00:00.000] [VERIFY] post-update files=3 missing=0 mismatched=1 manifest=yes "
                            "critical=yes result=FAIL\n[UPDATE] searchForUpdate() ENTERED\n"),
             log.constData());
    QVERIFY(!log.contains("old check line"));
}

// Port 22 of a network of its own refuses at once: the SFTP roads fail without waiting.
TESK_TEST_MAIN_PRIVATE_NETWORK(TestDownloadManager)
#include "tst_downloadmanager.moc"
