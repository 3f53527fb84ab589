/*
 * Drives a TESKUpdate object inside the test process through whole runs: fetch the manifest,
 * decide, download, check, unpack, copy, restart the client. init() builds an installation with
 * version 5.1.166, a recording start file and a loopback server; each test then sets the server's
 * responses, creates the updater with makeUpdater() and calls start(). The results are read from
 * the window's state, the patch log, the marker files, the requests the server saw and the record
 * of the fake client. Responses and files must be in place before start(), and the event loop must
 * run for the flow to move on.
 */
#include "TestMain.h"

#include "FileSizeLimit.h"
#include "LoopbackHttpServer.h"
#include "ProcessMemory.h"
#include "Screenshot.h"
#include "Settings.h"
#include "TESKUpdate.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"
#include "ZipFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

const QByteArray manifestPath = "/downloads/tesk5update_linux.xml";
const QByteArray zipPath = "/downloads/TESK5UpdateLin.zip";
// Asked for instead of the update package when the framework version has changed.
const QByteArray bundlePath = "/downloads/TESK5-Linux-standalone.tar.gz";

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Splits at carriage return plus line feed only, so a message with a line feed of its own stays
// one entry. The empty piece after the final line end is dropped.
QStringList logLines(const UpdateFixture &fixture)
{
    const QByteArray log = UpdateFixture::readFile(fixture.templatePath(QStringLiteral("logs/patchlog.log")));
    QStringList lines = QString::fromUtf8(log).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Sorted by name, so the last entry is the one with the highest name. Empty when no report was
// written.
QByteArray incident(const UpdateFixture &fixture)
{
    const QDir dir(fixture.templatePath(QStringLiteral("pending-incident")));
    const QStringList files = dir.entryList({QStringLiteral("updatefail_*.log")}, QDir::Files, QDir::Name);
    return files.isEmpty() ? QByteArray() : UpdateFixture::readFile(dir.filePath(files.last()));
}

} // namespace

// The update flow in the test process against a loopback download server, with a recording
// start file in place of the client. The SFTP roads fail (no login data), so the web roads run.
class TestUpdaterFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void manifestAndDecision_data();
    void manifestAndDecision();
    void refusedManifest_data();
    void refusedManifest();
    void webDownload_data();
    void webDownload();
    void failureBookkeeping_data();
    void failureBookkeeping();
    void updatePackageCopy();
    void copyThatCannotReplaceAFile_data();
    void copyThatCannotReplaceAFile();
    void patchlogIsRewrittenPerRun();

private:
    std::unique_ptr<TESKUpdate> makeUpdater();
    void offer(const QByteArray &manifest);
    // A ZIP package and the manifest that names it with its checksum.
    QByteArray offerPackage(const QList<ZipFixtureEntry> &entries, const QString &version = QStringLiteral("5.2.0"));
    // The recording start file writes its files under this name with a suffix: ".args" shows that
    // it was started, ".env" what environment it got.
    QString record(const QString &suffix) const { return m_records->filePath(QStringLiteral("TESK5") + suffix); }

    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_records;
    std::unique_ptr<LoopbackHttpServer> m_web;
    // Texts of the message boxes, collected by the handler that makeUpdater() sets.
    QStringList m_boxes;
};

void TestUpdaterFlow::init()
{
    m_fixture = std::make_unique<UpdateFixture>();
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid() && m_records->isValid());
    // Without python no package can be written. The test is skipped here, before the application
    // directory is changed.
    if (zipFixturePython().isEmpty())
        QSKIP("python3 is needed to write the packages");
    // The updater runs inside the test program, whose own directory is not the installation, so
    // the directory has to be set by hand. cleanup() takes it back.
    TESK::setApplicationDir(m_fixture->appDir());
    m_web = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_web->listen());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), m_web->baseUrl());
    // Without this key the updater installs into the application directory, which is the
    // fixture's; updatePackageCopy() checks the log line that says so.
    TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("teskInstallDir"));
    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    QVERIFY(UpdateFixture::writeRecordingProgram(m_fixture->appPath(QStringLiteral("TESK5")), record(QString())));
    m_boxes.clear();
}

void TestUpdaterFlow::cleanup()
{
    m_web.reset();
    TESK::setApplicationDir(QString());
    m_fixture.reset();
    m_records.reset();
}

// All runs use this setup. The empty login data make the SFTP roads fail, and the short delays let
// several attempts pass in a fraction of a second.
std::unique_ptr<TESKUpdate> TestUpdaterFlow::makeUpdater()
{
    auto updater = std::make_unique<TESKUpdate>(QString(), QString(), QString());
    updater->setRetryDelayMs(20);
    // Three attempts to replace a file, 10 ms apart. copyThatCannotReplaceAFile() sets other
    // numbers for the row in which the obstacle goes away.
    updater->setCopyRetry(3, 10);
    // The handler takes the place of a real message box, which would wait for a click that no one
    // makes here. It writes to a member of the test, so the updater must not outlive the test
    // object.
    updater->setMessageBoxSeam([this](QMessageBox::Icon, const QString &text) { m_boxes << text; });
    return updater;
}

void TestUpdaterFlow::offer(const QByteArray &manifest)
{
    LoopbackHttpServer::Response answer;
    answer.body = manifest;
    m_web->setResponse(manifestPath, answer);
}

// Writes the archive, reads it back and offers a manifest with its checksum. The package itself is
// not put on the server; the caller does that for zipPath with the bytes returned here. An empty
// result means that the archive could not be written.
QByteArray TestUpdaterFlow::offerPackage(const QList<ZipFixtureEntry> &entries, const QString &version)
{
    const QString path = m_records->filePath(QStringLiteral("package.zip"));
    if (!writeZipFixture(path, entries))
        return QByteArray();
    const QByteArray package = UpdateFixture::readFile(path);
    // Given in capitals while sha256() yields small letters, so the successful downloads also show
    // that the case of the checksum does not matter.
    offer(UpdateFixture::manifest(version, QStringLiteral("c2"), {{QStringLiteral("DMG_CHECKSUM"), sha256(package).toUpper()}}));
    return package;
}

// Each row combines a manifest given by the client, one on the web and one installed, and names
// the decision: up to date, no manifest, update package or full bundle. Rows that expect a package
// leave the status empty, because the test stops at the request for it.
void TestUpdaterFlow::manifestAndDecision_data()
{
    QTest::addColumn<QString>("given");       // "--manifest=": "", "target", "copy", "empty"
    QTest::addColumn<QByteArray>("offered");  // on the web; empty: not there
    QTest::addColumn<QByteArray>("installed"); // empty: no versions.xml
    QTest::addColumn<QString>("base");         // downloadBaseUrl, "%1" the server
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("logLines"); // in this order
    QTest::addColumn<QByteArray>("packageAsked"); // empty: none

    const QByteArray installed = UpdateFixture::manifest("5.1.166", "c1", {{"QT_VERSION", "6.4.2"}});
    const QByteArray same = UpdateFixture::manifest("5.1.166", "c1");
    // What the log holds when both SFTP tries have failed and the web road begins. The rows for a
    // given manifest leave these lines out or expect them only after a warning.
    const QStringList sftp{"Rueckgabewert bei tesk5update_linux.xml vom Server holen: 1", "Fallback tesk5update.xml: 1",
                           "[DEBUG] Hole tesk5update_linux.xml vom Server"};

    QTest::newRow("up to date over the web") << "" << same << installed << "%1" << "The Client is up to date."
                                             << sftp + QStringList{"[DEBUG] Der Client ist aktuell."} << QByteArray();
    // The versions 5.3 and 5.1 differ, yet nothing is installed: the checksum decides, and two
    // absent ones count as equal.
    QTest::newRow("both without a checksum are the same build")
        << "" << QByteArray("<T><TESK_VERSION>5.3</TESK_VERSION></T>")
        << QByteArray("<T><TESK_VERSION>5.1</TESK_VERSION></T>") << "%1" << "The Client is up to date."
        << QStringList{"[DEBUG] Der Client ist aktuell."} << QByteArray();
    // The given path is the very file the updater keeps its manifest in, so there is nothing to
    // fetch and nothing to copy.
    QTest::newRow("the client's own tesk.xml is used as it is")
        << "target" << same << installed << "%1" << "The Client is up to date."
        << QStringList{"[DEBUG] Using <tmp>/tesk.xml fetched by TESK5", "[DEBUG] Der Client ist aktuell."} << QByteArray();
    QTest::newRow("another given manifest is copied") << "copy" << same << installed << "%1"
                                                      << "The Client is up to date."
                                                      << QStringList{"[DEBUG] Using <records>/given.xml fetched by TESK5"}
                                                      << QByteArray();
    // An empty file does not count as a manifest: a warning is logged and the normal roads follow,
    // with one request to the web server.
    QTest::newRow("an empty given manifest is fetched again")
        << "empty" << same << installed << "%1" << "The Client is up to date."
        << QStringList{"[WARN] <records>/given.xml not usable, downloading it"} + sftp << QByteArray();
    // With no manifest offered the loopback server answers 404, which leads to the same message as
    // a failed connection.
    QTest::newRow("web server not reachable")
        << "" << QByteArray() << installed << "%1"
        << "Could not connect to the Update Server. Please check your Network connection."
        << sftp + QStringList{"[DEBUG] XML konnte nicht vom Server geholt werden"} << QByteArray();
    // The address has no %1, so it stays as it is. A usable manifest waits on the loopback server,
    // and the test expects that no one asks for it.
    QTest::newRow("plain http elsewhere is not asked")
        << "" << same << installed << "http://download.example.com"
        << "Could not connect to the Update Server. Please check your Network connection."
        << QStringList{"[DEBUG] XML konnte nicht vom Server geholt werden"} << QByteArray();
    QTest::newRow("same framework: update package")
        << "" << UpdateFixture::manifest("5.2.0", "c2", {{"QT_VERSION", "6.4.2"}}) << installed << "%1" << ""
        << QStringList{"[DEBUG] Lade Paket herunter.",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 1/4, ab Byte 0)"}
        << zipPath;
    // The installed side names 6.4.2 and the offered side nothing. An offer without a framework
    // version is no mismatch, so the small package is enough.
    QTest::newRow("no framework version offered: update package")
        << "" << UpdateFixture::manifest("5.2.0", "c2") << installed << "%1" << "" << QStringList() << zipPath;
    QTest::newRow("framework changed: full bundle")
        << "" << UpdateFixture::manifest("5.2.0", "c2", {{"QT_VERSION", "6.5.0"}}) << installed << "%1" << ""
        << QStringList{"[DEBUG] Qt version mismatch: client=6.4.2 server=6.5.0 \u2014 full bundle update required"}
        << bundlePath;
    // The other way round it is a mismatch: an installation that names no framework version is
    // treated as different from 6.5.0.
    QTest::newRow("framework offered, none installed: full bundle")
        << "" << UpdateFixture::manifest("5.2.0", "c2", {{"QT_VERSION", "6.5.0"}}) << same << "%1" << ""
        << QStringList{"[DEBUG] Qt version mismatch: client= server=6.5.0 \u2014 full bundle update required"}
        << bundlePath;
    // Without versions.xml there is nothing to compare with, so the missing framework version does
    // not force the full bundle as it does in the row before.
    QTest::newRow("no versions.xml: update package whatever the framework")
        << "" << UpdateFixture::manifest("5.2.0", "c2", {{"QT_VERSION", "6.5.0"}}) << QByteArray() << "%1" << ""
        << QStringList{"[DEBUG] No versions.xml found, proceeding with update"} << zipPath;
    // Version 5.0.1 is older than the installed 5.1.166, but c0 differs from c1, and a different
    // checksum is all it takes.
    QTest::newRow("an older build with another checksum is installed too")
        << "" << UpdateFixture::manifest("5.0.1", "c0", {}, true) << installed << "%1" << ""
        << QStringList{"[DEBUG] Lade Paket herunter."} << zipPath;
}

// Prepares the three manifests, starts the updater and waits either for the final status or for
// the request of the expected package. Afterwards the number of manifest requests and the order of
// the log lines show which road was taken.
void TestUpdaterFlow::manifestAndDecision()
{
    QFETCH(QString, given);
    QFETCH(QByteArray, offered);
    QFETCH(QByteArray, installed);
    QFETCH(QString, base);
    QFETCH(QString, status);
    QFETCH(QStringList, logLines);
    QFETCH(QByteArray, packageAsked);

    if (!offered.isEmpty())
        offer(offered);
    if (installed.isEmpty())
        QFile::remove(m_fixture->appPath(QStringLiteral("versions.xml")));
    else
        m_fixture->writeInstalled(installed);
    // Replaces the address that init() stored. For a base of "%1" the result is the loopback
    // server again.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), base.arg(m_web->baseUrl()));
    // A package request stays unanswered: the decision is what this shows.
    LoopbackHttpServer::Response stall;
    stall.stallAfter = 0;
    m_web->setResponse(zipPath, stall);
    m_web->setResponse(bundlePath, stall);

    QString givenPath;
    if (given == QLatin1String("target")) {
        givenPath = m_fixture->templatePath(QStringLiteral("tesk.xml"));
        m_fixture->writeOffered(offered);
    } else if (!given.isEmpty()) {
        givenPath = m_records->filePath(QStringLiteral("given.xml"));
        UpdateFixture::writeFile(givenPath, given == QLatin1String("copy") ? offered : QByteArray());
    }

    auto updater = makeUpdater();
    updater->setGivenManifest(givenPath);
    updater->start();
    if (packageAsked.isEmpty()) {
        QTRY_COMPARE(updater->statusText(), status);
        QCOMPARE(updater->progressValue(), 100);
        // With nothing to install the button keeps this text; "&Close" is what the tests wait for
        // after a download that succeeded or failed.
        QCOMPARE(updater->buttonText(), QStringLiteral("&Cancel"));
        QVERIFY(updater->buttonEnabled());
    } else {
        QTRY_VERIFY(!m_web->requestsFor(packageAsked).isEmpty());
    }
    // The raw column is examined, not the address made from it: "%1" does not start with "http:",
    // so only the row with the foreign address falls under that condition. A usable given manifest
    // also saves the request; an empty one does not.
    QCOMPARE(m_web->requestsFor(manifestPath).size(),
             given == QLatin1String("target") || given == QLatin1String("copy") || base.startsWith(QLatin1String("http:"))
                 ? 0
                 : 1);

    // The column variable logLines hides the function of the same name, hence the two colons.
    const QStringList lines = ::logLines(*m_fixture);
    int at = 0;
    for (QString wanted : qAsConst(logLines)) {
        wanted.replace(QLatin1String("<tmp>"), m_fixture->templateDir()).replace(QLatin1String("<records>"), m_records->path());
        // Whole lines are compared, searching on from the last hit. When one line is found at
        // index 4, the next is looked for from 5, so other lines may lie between but the order
        // must hold.
        const int found = lines.indexOf(wanted, at);
        QVERIFY2(found >= 0, qPrintable(wanted + QStringLiteral("\nnot found in order in:\n") + lines.join('\n')));
        at = found + 1;
    }
    if (given == QLatin1String("copy"))
        QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("tesk.xml"))), offered);
}

// The status tells two kinds of refusal apart: a manifest that could not be fetched reads like a
// missing connection, one that was fetched or given but cannot be used is called unusable.
void TestUpdaterFlow::refusedManifest_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("logLine");

    const QString noConnection = "Could not connect to the Update Server. Please check your Network connection.";
    const QString unusable = "The update information is unusable.";
    QTest::newRow("an endless manifest")
        << "endless" << noConnection << "[ERROR] Web manifest refused: larger than 1048576 bytes";
    QTest::newRow("a 300 MiB manifest")
        << "300MiB" << noConnection << "[ERROR] Web manifest refused: larger than 1048576 bytes";
    QTest::newRow("a redirect to plain http is not followed")
        << "redirect-plain" << noConnection
        << "[ERROR] Web manifest refused: redirect refused: not an https address: "
           "http://download.invalid/downloads/tesk5update_linux.xml";
    // The reason after the colon is left open, since the test compares only the beginning of the
    // line.
    QTest::newRow("nested entities") << "entities" << unusable << "[ERROR] <tmp>/tesk.xml refused: ";
    QTest::newRow("broken XML") << "broken" << unusable << "[ERROR] <tmp>/tesk.xml refused: ";
    QTest::newRow("a 300 MiB manifest given by the client")
        << "given-300MiB" << unusable << "[ERROR] <tmp>/tesk.xml refused: the manifest is larger than 1048576 bytes";
}

// Serves or places a manifest that must be turned down and waits for the status. Then it checks
// that memory stayed bounded, that no package was asked for and that the log names the reason
// without printing a huge value.
void TestUpdaterFlow::refusedManifest()
{
    QFETCH(QString, plan);
    QFETCH(QString, status);
    QFETCH(QString, logLine);

    LoopbackHttpServer::Response answer;
    if (plan == QLatin1String("endless") || plan == QLatin1String("300MiB")) {
        answer.body = "<TESK><TESK_VERSION>";
        answer.repeat = "5.2.0.";
        answer.repeatBytes = plan == QLatin1String("endless") ? -1 : qint64(300) * 1024 * 1024;
    } else if (plan == QLatin1String("redirect-plain")) {
        answer.status = 302;
        answer.headers = {{"Location", "http://download.invalid/downloads/tesk5update_linux.xml"}};
    } else if (plan == QLatin1String("entities")) {
        answer.body = "<?xml version=\"1.0\"?>\n<!DOCTYPE T [\n<!ENTITY a \"aaaaaaaaaa\">\n";
        // Each entity consists of ten references to the one before. The first is 10 characters
        // long, b stands for 100, c for 1000, and j for 10 to the power of 10, so expanding the
        // checksum would take about 10 GB although the document is small.
        for (char level = 'b'; level <= 'j'; ++level)
            answer.body += QByteArray("<!ENTITY ") + level + " \"" + QByteArray("&") + char(level - 1) + ";" + "&"
                           + char(level - 1) + ";&" + char(level - 1) + ";&" + char(level - 1) + ";&" + char(level - 1)
                           + ";&" + char(level - 1) + ";&" + char(level - 1) + ";&" + char(level - 1) + ";&"
                           + char(level - 1) + ";&" + char(level - 1) + ";\">\n";
        answer.body += "]>\n<T><TESK_VERSION>5.2.0</TESK_VERSION><TESK_CHECKSUM>&j;</TESK_CHECKSUM></T>";
    } else if (plan == QLatin1String("broken")) {
        // The outer element is never closed, which makes the document ill-formed although the
        // version in it can be read.
        answer.body = "<T><TESK_VERSION>5.2.0</TESK_VERSION>";
    }
    m_web->setResponse(manifestPath, answer);

    auto updater = makeUpdater();
    if (plan == QLatin1String("given-300MiB")) {
        // Left sparse: it takes no disk.
        const QString given = m_fixture->templatePath(QStringLiteral("tesk.xml"));
        QFile file(given);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<T><TESK_VERSION>5.2.0</TESK_VERSION><!--");
        // Growing the file this way fills it with zero bytes after the text written above. Its
        // size alone must lead to the refusal.
        QVERIFY(file.resize(qint64(300) * 1024 * 1024));
        file.close();
        updater->setGivenManifest(given);
    }
    // The updater runs in this process, so the peak of earlier rows has to be cleared or it would
    // count against this one.
    resetPeakResidentKiB();
    updater->start();
    QTRY_COMPARE_WITH_TIMEOUT(updater->statusText(), status, 30000);
    QCOMPARE(updater->progressValue(), 100);
    // 300 * 1024 KiB is 300 MiB, as much as the large manifests hold, so reading one of them whole
    // would go over the limit.
    QVERIFY2(peakResidentKiB() < 300 * 1024, qPrintable(QString::number(peakResidentKiB())));
    QVERIFY(m_web->requestsFor(zipPath).isEmpty() && m_web->requestsFor(bundlePath).isEmpty());
    const QStringList lines = ::logLines(*m_fixture);
    QString wanted = logLine;
    wanted.replace(QLatin1String("<tmp>"), m_fixture->templateDir());
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &line) { return line.startsWith(wanted); }),
             qPrintable(wanted + QStringLiteral("\nnot in:\n") + lines.join('\n')));
    // No value of the manifest reached the log whole.
    for (const QString &line : lines)
        QVERIFY(line.size() < 2000);
}

// The plan names the fault, requests the number of attempts the updater makes itself. In the log
// lines <size> is the size of the package, <cut> a third of it and <cut+10> ten bytes more;
// webDownload() fills them in and compares only the beginnings of the lines.
void TestUpdaterFlow::webDownload_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<bool>("installed");

    // The first attempt ends with a third of the file on disk. The second asks for the rest from
    // that byte, gets status 206 and appends it, so nothing is loaded twice.
    QTest::newRow("cut at a third, resumed with 206")
        << "cut-resume" << 2
        << QStringList{"[DEBUG] HTTP 200, Groesse gesamt: <size>, bereits auf Platte: 0",
                       "[WARN] Download abgebrochen - ",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 2/4, ab Byte <cut>)",
                       "[DEBUG] HTTP 206, Groesse gesamt: <size>, bereits auf Platte: <cut>",
                       "[DEBUG] Download vollstaendig: <size> Bytes"}
        << true;
    // Status 200 means that the server sends everything from the start. The part on disk is given
    // up and the same response is used from byte 0, which is why two attempts are enough.
    QTest::newRow("range ignored: the same response starts again at 0")
        << "cut-whole" << 2
        << QStringList{"[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 2/4, ab Byte <cut>)",
                       "[WARN] Resume nicht unterstuetzt (HTTP 200) - Download beginnt neu bei 0",
                       "[DEBUG] HTTP 200, Groesse gesamt: <size>, bereits auf Platte: 0",
                       "[DEBUG] Download vollstaendig: <size> Bytes"}
        << true;
    // Here the status is 206, but the range begins at 0. The start that the server names counts,
    // not the status alone, and the response is again used as a fresh download.
    QTest::newRow("a resume answered from byte 0 starts again at 0")
        << "cut-from-zero" << 2
        << QStringList{"[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 2/4, ab Byte <cut>)",
                       "[WARN] Resume nicht unterstuetzt (HTTP 206) - Download beginnt neu bei 0",
                       "[DEBUG] HTTP 206, Groesse gesamt: <size>, bereits auf Platte: 0",
                       "[DEBUG] Download vollstaendig: <size> Bytes"}
        << true;
    // The response begins at 1000, which fits neither the bytes on disk nor a fresh start.
    // Appending it would damage the file, so the attempt fails, and a third one loads everything
    // from byte 0.
    QTest::newRow("a resume answered from another byte is refused, the next attempt starts at 0")
        << "cut-elsewhere" << 3
        << QStringList{"[WARN] Download abgebrochen - range starts at byte 1000, not at <cut>",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 3/4, ab Byte 0)",
                       "[DEBUG] Download vollstaendig: <size> Bytes"}
        << true;
    // The resumed response announces cut + 10 bytes in total but carries the rest of the package.
    // The attempt ends when the data go past that figure, and the next one starts at 0.
    QTest::newRow("more than the announced size is refused")
        << "cut-overlong" << 3
        << QStringList{"[DEBUG] HTTP 206, Groesse gesamt: <cut+10>, bereits auf Platte: <cut>",
                       "[WARN] Download abgebrochen - more than the announced <cut+10> bytes",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 3/4, ab Byte 0)",
                       "[DEBUG] Download vollstaendig: <size> Bytes"}
        << true;
    // Refused before any byte arrives, and the refusal counts as a failed attempt like any other,
    // so it takes four of them to end the download.
    QTest::newRow("a redirect to plain http is not followed")
        << "redirect-plain" << 4
        << QStringList{"[WARN] Download abgebrochen - redirect refused: not an https address: "
                       "http://download.invalid/TESK5UpdateLin.zip after 0 bytes",
                       "[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - redirect refused: "}
        << false;
    // The server sees two requests, the original and the moved one, but the updater logs one
    // attempt.
    QTest::newRow("a redirect on the loopback mirror is followed")
        << "redirect-loopback" << 1 << QStringList{"[DEBUG] Download vollstaendig: <size> Bytes"} << true;
    // A total of -1 means that the server did not name it. The end of the response then has to be
    // taken as the end of the file.
    QTest::newRow("unknown total is accepted unchecked")
        << "cut-star" << 2
        << QStringList{"[DEBUG] HTTP 206, Groesse gesamt: -1, bereits auf Platte: <cut>",
                       "[WARN] Server nennt keine Groesse - akzeptiere <size> Bytes ungeprueft"}
        << true;
    QTest::newRow("no size at all") << "no-length" << 1
                                    << QStringList{"[WARN] Server nennt keine Groesse - akzeptiere <size> Bytes ungeprueft"}
                                    << true;
    // Each attempt adds 1000 bytes before it is cut, so the fourth starts at byte 3000. Progress
    // does not renew the number of attempts.
    QTest::newRow("four cuts are final")
        << "four-cuts" << 4
        << QStringList{"[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 4/4, ab Byte 3000)",
                       "[WARN] Download abgebrochen - ",
                       "[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - "}
        << false;
    // Nothing was stored, so all four attempts begin at byte 0. 203 is Qt's code for content that
    // was not found.
    QTest::newRow("404 repeats the same offset")
        << "404" << 4
        << QStringList{"[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 4/4, ab Byte 0)",
                       "[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - network error 203"}
        << false;
    // Another attempt would meet the same full disk, so a write error ends the download after one.
    QTest::newRow("full disk ends at the first short write")
        << "full-disk" << 1
        << QStringList{"[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - write error after"}
        << false;
    // The bytes arrived completely, so there is no second attempt: the package is dropped and the
    // failure is final.
    QTest::newRow("wrong package checksum unpacks nothing")
        << "bad-checksum" << 1
        << QStringList{"[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - package checksum "
                       "mismatch"}
        << false;
    // A package that cannot be compared with anything counts as a failure too, even though its
    // download was complete.
    QTest::newRow("no package checksum installs nothing")
        << "no-checksum" << 1
        << QStringList{"[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - the manifest names "
                       "no package checksum (DMG_CHECKSUM)"}
        << false;
}

// Builds a package, turns the plan into a list of server responses and runs the updater against
// it. Cuts are made by hand when the expected number of bytes is on disk. At the end it compares
// attempts, range headers and log lines, and then either the installed file or the traces a
// failure must and must not leave.
void TestUpdaterFlow::webDownload()
{
    QFETCH(QString, plan);
    QFETCH(int, requests);
    QFETCH(QStringList, logLines);
    QFETCH(bool, installed);

    // Random content: the archive does not shrink, so a cut falls inside it.
    QByteArray payload(400 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run, and so a repeatable package.
    QRandomGenerator generator(11);
    // Fills the buffer in units of four bytes: 409600 / 4 = 102400 numbers cover it to the end,
    // which matters because it was created without being initialised.
    generator.fillRange(reinterpret_cast<quint32 *>(payload.data()), payload.size() / 4);
    const QByteArray package = offerPackage({{"bin/new.so", payload, true}, {"doc/readme.txt", "new", false}});
    QVERIFY(!package.isEmpty());
    // The random payload alone is 409600 bytes, so the cut lies far beyond byte 1000, the wrong
    // start used in one of the plans.
    const qint64 cut = package.size() / 3;
    // Replaces the manifest that offerPackage() has just offered; the package stays the same.
    if (plan == QLatin1String("bad-checksum"))
        offer(UpdateFixture::manifest("5.2.0", "c2", {{"DMG_CHECKSUM", QString(64, QLatin1Char('a'))}}));
    else if (plan == QLatin1String("no-checksum"))
        offer(UpdateFixture::manifest("5.2.0", "c2"));

    // A cut comes once the updater has the bytes before it on disk: a connection that ends
    // right after its data may be sent again by the network layer itself. Such a re-sent
    // request gets the cut response again, so the updater's own next attempt still takes
    // the response meant for it.
    m_web->setResendsAnsweredAlike(true);
    LoopbackHttpServer::Response whole;
    whole.body = package;
    LoopbackHttpServer::Response stalling = whole;
    // The server sends this many bytes and then holds the connection open until cutStalled() is
    // called.
    stalling.stallAfter = cut;
    QList<qint64> cutsAt;
    QList<LoopbackHttpServer::Response> responses;
    if (plan == QLatin1String("cut-resume")) {
        responses = {stalling, whole};
        cutsAt = {cut};
    } else if (plan == QLatin1String("cut-whole")) {
        LoopbackHttpServer::Response ignoring = whole;
        ignoring.honourRange = false;
        responses = {stalling, ignoring};
        cutsAt = {cut};
    } else if (plan == QLatin1String("cut-from-zero") || plan == QLatin1String("cut-elsewhere")) {
        LoopbackHttpServer::Response wrongStart = whole;
        wrongStart.rangeFrom = plan == QLatin1String("cut-from-zero") ? 0 : 1000;
        // The third response is for the attempt after a refused one. In the "cut-from-zero" plan
        // the second response is already used whole, so it is not needed there.
        responses = {stalling, wrongStart, whole};
        cutsAt = {cut};
    } else if (plan == QLatin1String("cut-overlong")) {
        LoopbackHttpServer::Response overlong = whole;
        // Only the announced total is false; the data still reach to the end of the package and so
        // go past it.
        overlong.claimedTotal = cut + 10;
        responses = {stalling, overlong, whole};
        cutsAt = {cut};
    } else if (plan.startsWith(QLatin1String("redirect-"))) {
        LoopbackHttpServer::Response redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", plan == QLatin1String("redirect-plain")
                                             ? QByteArray("http://download.invalid/TESK5UpdateLin.zip")
                                             : m_web->baseUrl().toUtf8() + "moved/TESK5UpdateLin.zip"}};
        responses = {redirect};
        // The whole package waits at the new place, where a redirect that is followed arrives. For
        // the redirect to plain http this response is not what the updater is sent to.
        m_web->setResponse("/moved/TESK5UpdateLin.zip", whole);
    } else if (plan == QLatin1String("cut-star")) {
        LoopbackHttpServer::Response star = whole;
        star.unknownTotal = true;
        // Neither the range nor a length tells the total now, so the updater has no figure to
        // compare with.
        star.noLength = true;
        responses = {stalling, star};
        cutsAt = {cut};
    } else if (plan == QLatin1String("no-length")) {
        LoopbackHttpServer::Response open = whole;
        open.noLength = true;
        responses = {open};
    } else if (plan == QLatin1String("four-cuts")) {
        LoopbackHttpServer::Response small = whole;
        small.stallAfter = 1000;
        // This one response serves all four attempts: each gets 1000 bytes from where it resumed
        // and then stalls.
        responses = {small};
        cutsAt = {1000, 2000, 3000, 4000};
    } else if (plan == QLatin1String("404")) {
        LoopbackHttpServer::Response missing;
        missing.status = 404;
        responses = {missing};
    } else {
        responses = {whole};
    }
    m_web->setResponses(zipPath, responses);

    auto updater = makeUpdater();
    std::unique_ptr<FileSizeLimit> full;
    // 65536 bytes are far less than the package, so writing it fails part of the way. The limit is
    // set after the server's data are prepared and just before the start.
    if (plan == QLatin1String("full-disk"))
        full = std::make_unique<FileSizeLimit>(64 * 1024);
    updater->start();
    const QString packageFile = m_fixture->templatePath(QStringLiteral("TESK5UpdateLin.zip"));
    for (qint64 at : qAsConst(cutsAt)) {
        // Waits for exactly this size. Cutting earlier would make the next attempt start at
        // another byte than the log lines expect.
        QTRY_COMPARE(QFileInfo(packageFile).size(), at);
        m_web->cutStalled();
    }
    // The text "&Close" marks the end of the run for success and failure alike.
    QTRY_VERIFY_WITH_TIMEOUT(updater->buttonEnabled() && updater->buttonText() == QStringLiteral("&Close"), 30000);
    // The limit is lifted before the files of the run are examined.
    full.reset();

    const QStringList lines = ::logLines(*m_fixture);
    const QList<LoopbackHttpServer::Request> asked = m_web->requestsFor(zipPath);
    // The network layer sends a request again by itself when the server ended its connection
    // at the wrong moment for it (a cut under load): the server then sees one more than the
    // updater asked for. The updater's own attempts are its log lines, one per request it makes.
    const QStringList attempts = lines.filter(QStringLiteral("[DEBUG] Beginne download des Paketes "));
    QVERIFY2(attempts.size() == requests && asked.size() >= requests, qPrintable(lines.join('\n')));
    if (plan.startsWith(QLatin1String("cut-"))) {
        // Finds the first request that asks for a part of the file. It must be an open range from
        // the cut: with 137000 bytes on disk the header would read "bytes=137000-".
        const auto ranged = std::find_if(asked.cbegin(), asked.cend(), [](const LoopbackHttpServer::Request &request) {
            return request.headers.contains("range");
        });
        QVERIFY(ranged != asked.cend());
        QCOMPARE(ranged->headers.value("range"), "bytes=" + QByteArray::number(cut) + '-');
    }
    if (plan == QLatin1String("404")) {
        for (const LoopbackHttpServer::Request &request : asked)
            QVERIFY(!request.headers.contains("range"));
    }

    int at = 0;
    for (QString wanted : qAsConst(logLines)) {
        wanted.replace(QLatin1String("<size>"), QString::number(package.size()))
            .replace(QLatin1String("<cut+10>"), QString::number(cut + 10))
            .replace(QLatin1String("<cut>"), QString::number(cut));
        int found = -1;
        // Unlike the search in manifestAndDecision() this accepts a line that only begins with the
        // wanted text, because the reason of a network error may vary. The search goes on after
        // the last hit, so the order is still checked.
        for (int i = at; i < lines.size() && found < 0; ++i) {
            if (lines.at(i).startsWith(wanted))
                found = i;
        }
        QVERIFY2(found >= 0, qPrintable(wanted + QStringLiteral("\nnot found in order in:\n") + lines.join('\n')));
        at = found + 1;
    }

    if (installed) {
        QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("bin/new.so"))), payload);
        QCOMPARE(updater->statusText(), QStringLiteral("Update completed successfully."));
        // The client is a process of its own and may write its record after the window already
        // shows success.
        QTRY_VERIFY(QFileInfo::exists(record(QStringLiteral(".args"))));
    } else {
        // A failure must leave neither the package nor the unpacked directory nor an installed
        // file. Remains of the package could otherwise be taken for a part to resume.
        QVERIFY(!QFileInfo::exists(packageFile));
        QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral("bin/new.so"))));
        QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("TESK5"))));
        const QByteArray text = incident(*m_fixture);
        // The report must begin with exactly these lines. Its number of attempts is the one the
        // row expects, for instance 1 for a wrong checksum and 4 for a package that is not found.
        QVERIFY2(text.startsWith("TESK5 UPDATE FAILURE\nstage  : package download (web)\nreason : could not download "
                                 "the package completely\naction : kept the current working version\npackage: "
                                 "TESK5UpdateLin.zip\nattempts: "
                                 + QByteArray::number(requests) + "\ndetail : "),
                 text.constData());
        // Names the installed version, not the one that was offered.
        QVERIFY(text.endsWith("\nclient : 5.1.166\n"));
        QVERIFY(updater->statusText().startsWith(QStringLiteral("The update could not be downloaded completely. ")));
    }
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
}

// Two marker files carry the memory from one run to the next: the version that failed once, and
// the version to skip at login. Each row gives their content before and after one failed download
// and the end of the message that belongs to it.
void TestUpdaterFlow::failureBookkeeping_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QByteArray>("failedBefore"); // "<missing>": no marker
    QTest::addColumn<QByteArray>("skipBefore");
    QTest::addColumn<bool>("startFile");
    QTest::addColumn<QByteArray>("failedAfter");
    QTest::addColumn<QByteArray>("skipAfter");
    QTest::addColumn<QString>("statusEnd");

    const QByteArray none = "<missing>";
    const QString again = " The update will be tried again at the next login.";
    const QString skipped = " Version 5.2.0 is skipped at login until a newer version is available; \"Search for "
                            "Update\" tries it again.";
    const QString started = "The update could not be downloaded completely. TESK5 has been started again with your "
                            "current version.";
    QTest::newRow("first failure") << "5.2.0" << none << none << true << QByteArray("5.2.0") << none << started + again;
    // 5.2.0 already stands in the failed marker, so this is its second failure: the failed marker
    // goes away and the version moves to the skip marker.
    QTest::newRow("second failure skips it") << "5.2.0" << QByteArray("5.2.0") << none << true << none
                                             << QByteArray("5.2.0") << started + skipped;
    // The suffix and the line feed in the marker must not matter: it is taken for 5.2.0 and the
    // failure counts as the second.
    QTest::newRow("a raw failed marker names it too") << "5.2.0" << QByteArray("5.2.0-rc1\n") << none << true << none
                                                      << QByteArray("5.2.0") << started + skipped;
    // A version that is already skipped stays so when a retry fails; it does not get another first
    // failure.
    QTest::newRow("manual retry of a skipped version") << "5.2.0" << none << QByteArray("5.2.0") << true << none
                                                       << QByteArray("5.2.0") << started + skipped;
    // The markers speak of 5.2.0 while 5.2.1 is offered, so this is a first failure. The old skip
    // marker is left as it was.
    QTest::newRow("another version starts over") << "5.2.1" << none << QByteArray("5.2.0") << true
                                                 << QByteArray("5.2.1") << QByteArray("5.2.0")
                                                 << started + " The update will be tried again at the next login.";
    // The client cannot be started again, so the message asks the user to do it. The marker is
    // written all the same.
    QTest::newRow("start file missing")
        << "5.2.0" << none << none << false << QByteArray("5.2.0") << none
        << "The update could not be downloaded completely. Your current version is unchanged; please start TESK5 "
           "again." + again;
}

// Lets the download fail with the markers of the row in place. It then checks the message and how
// the window shows it, the markers and the report written, and whether the installed client was
// started again.
void TestUpdaterFlow::failureBookkeeping()
{
    QFETCH(QString, offered);
    QFETCH(QByteArray, failedBefore);
    QFETCH(QByteArray, skipBefore);
    QFETCH(bool, startFile);
    QFETCH(QByteArray, failedAfter);
    QFETCH(QByteArray, skipAfter);
    QFETCH(QString, statusEnd);

    // Nothing is set for the package, so the server answers 404 to each attempt. The checksum is
    // there so that its absence is not the reason of the failure.
    offer(UpdateFixture::manifest(offered, QStringLiteral("c2"), {{QStringLiteral("DMG_CHECKSUM"), QStringLiteral("ab")}}));
    if (failedBefore != "<missing>")
        UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("update_failed_version")), failedBefore);
    if (skipBefore != "<missing>")
        UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("update_skip_version")), skipBefore);
    if (!startFile)
        QFile::remove(m_fixture->appPath(QStringLiteral("TESK5")));

    auto updater = makeUpdater();
    updater->start();
    QTRY_VERIFY_WITH_TIMEOUT(updater->buttonText() == QStringLiteral("&Close"), 30000);
    QCOMPARE(updater->statusText(), statusEnd);
    QCOMPARE(updater->progressValue(), 100);
    // What the window shows of it: every line of the text, and a bar that does not read 100 %.
    auto *label = updater->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    // The window may have several labels; the one with the message is wanted. If none has it, the
    // first label stays chosen and the check below fails.
    for (QLabel *candidate : updater->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (candidate->text() == statusEnd)
            label = candidate;
    }
    QVERIFY(label && label->text() == statusEnd);
    // heightForWidth() tells how tall the wrapped text is at the present width; a smaller label
    // would cut lines off. The layout may follow only after the text is set, so this waits.
    QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 of %2 pixels shown").arg(label->height()).arg(label->heightForWidth(label->width()))));
    QVERIFY(updater->rect().contains(label->geometry()));
    auto *bar = updater->findChild<QProgressBar *>();
    QVERIFY(bar);
    // progressValue() is 100 even after a failure, so the text on the bar has to be hidden or say
    // something else.
    QVERIFY2(!bar->isTextVisible() || !bar->text().contains(QLatin1String("100")), qPrintable(bar->text()));
    const QPushButton *close = updater->findChild<QPushButton *>();
    QVERIFY(close && updater->rect().contains(close->geometry()) && label->geometry().bottom() < bar->geometry().top());
    if (QTest::currentDataTag() == QByteArray("second failure skips it"))
        saveScreenshot(updater.get(), QStringLiteral("updater-failed-download"));
    // One request for each of the four attempts; since no connection is cut here, the number can
    // be compared exactly.
    QCOMPARE(m_web->requestsFor(zipPath).size(), 4);
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_failed_version"))), failedAfter);
    QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_skip_version"))), skipAfter);
    QVERIFY(incident(*m_fixture).contains("\nattempts: 4\n"));
    // ok is 1 when the client could be started and 0 when the start file is not there. The line is
    // logged in both cases.
    const QString startLine = QStringLiteral("[DEBUG] Restart current TESK5 after failed update: %1 (ok=%2)")
                                  .arg(m_fixture->appPath(QStringLiteral("TESK5")))
                                  .arg(startFile ? 1 : 0);
    QVERIFY2(::logLines(*m_fixture).contains(startLine), qPrintable(::logLines(*m_fixture).join('\n')));
    if (startFile) {
        QTRY_VERIFY(QFileInfo::exists(record(QStringLiteral(".args"))));
        QCOMPARE(UpdateFixture::readFile(record(QStringLiteral(".env"))),
                 QStringLiteral("%1/../lib:%1\n").arg(m_fixture->appDir()).toUtf8());
    }
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
}

// Covers the copy from the unpacked package into the installation: an identical file is skipped, a
// changed one replaced, a new one added, and a file the package does not know is kept. Dot files
// and remains of an earlier update must not arrive.
void TestUpdaterFlow::updatePackageCopy()
{
    const QString same = m_fixture->appPath(QStringLiteral("lib/same.so"));
    UpdateFixture::writeFile(same, "unchanged library");
    UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("lib/old.so")), "old library");
    UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("mine.txt")), "not in the package");
    // An hour back, so that any rewriting of the file would show in its time of modification.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(same);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Qt can set the time only on an open file, hence the open() before it.
        QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
    }
    // Left by an earlier update in the work directory: not part of this one.
    UpdateFixture::writeFile(m_fixture->templatePath(QStringLiteral("TESK5/stale.bin")), "stale");
    // One entry for each case: the same content, other content, a file that is not installed yet
    // and a dot file.
    const QByteArray package = offerPackage({{"lib/same.so", "unchanged library", false},
                                             {"lib/old.so", "new library", false},
                                             {"bin/tesk5", "new program", false},
                                             {".hidden", "dot file", false}});
    LoopbackHttpServer::Response whole;
    whole.body = package;
    m_web->setResponse(zipPath, whole);

    auto updater = makeUpdater();
    updater->start();
    QTRY_VERIFY_WITH_TIMEOUT(updater->buttonText() == QStringLiteral("&Close"), 30000);
    QCOMPARE(updater->statusText(), QStringLiteral("Update completed successfully."));
    QCOMPARE(updater->progressValue(), 100);
    // The content alone could not tell a skipped file from one overwritten with the same bytes;
    // the old time can.
    QCOMPARE(QFileInfo(same).lastModified(), before);
    QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("lib/old.so"))), QByteArray("new library"));
    QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("bin/tesk5"))), QByteArray("new program"));
    QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("mine.txt"))), QByteArray("not in the package"));
    QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral(".hidden"))));
    QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral("stale.bin"))));
    const QStringList lines = ::logLines(*m_fixture);
    QVERIFY(lines.contains(QStringLiteral("[DEBUG] Skipping identical file: %1").arg(same)));
    QVERIFY(lines.contains(QStringLiteral("[DEBUG] teskInstallDir not set, using applicationDirPath: %1").arg(m_fixture->appDir())));
    QTRY_VERIFY(QFileInfo::exists(record(QStringLiteral(".args"))));
    QCOMPARE(UpdateFixture::readFile(record(QStringLiteral(".env"))),
             QStringLiteral("%1/../lib:%1\n").arg(m_fixture->appDir()).toUtf8());
    QVERIFY(lines.contains(QStringLiteral("[DEBUG] Restart Linux TESK5: %1 (ok=1)").arg(m_fixture->appPath(QStringLiteral("TESK5")))));
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
}

void TestUpdaterFlow::copyThatCannotReplaceAFile_data()
{
    // Only the sign is used: from 0 on the folder is removed. When that happens is decided by the
    // log, not by this number.
    QTest::addColumn<int>("freedAfterMs"); // -1: never
    QTest::newRow("stays in the way") << -1;
    QTest::newRow("freed after the second attempt") << 0;
}

// Puts an obstacle in the way of one of two files. If it stays, the copy must give up on that
// file, report failure and not start the client; if it goes away in time, a later attempt must
// complete the update.
void TestUpdaterFlow::copyThatCannotReplaceAFile()
{
    QFETCH(int, freedAfterMs);

    // A folder where the package has a file: it cannot be replaced while it is there.
    const QString blocked = m_fixture->appPath(QStringLiteral("lib/x.so"));
    // The folder has a folder inside, so it cannot be removed like an empty one.
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    const QByteArray package = offerPackage({{"lib/x.so", "new", false}, {"lib/y.so", "also new", false}});
    LoopbackHttpServer::Response whole;
    whole.body = package;
    m_web->setResponse(zipPath, whole);

    auto updater = makeUpdater();
    // When the obstacle is to go away, 60 attempts at 10 ms leave about 600 ms, plenty for the
    // timer that looks every 5 ms. Three attempts would be over too soon.
    updater->setCopyRetry(freedAfterMs < 0 ? 3 : 60, 10);
    // Freed once the copy has failed at least once.
    QTimer watch;
    const QString log = m_fixture->templatePath(QStringLiteral("logs/patchlog.log"));
    connect(&watch, &QTimer::timeout, [&watch, blocked, log] {
        // The slash belongs to the search text: "attempt 2/60" matches, "attempt 20/60" does not.
        // The timer fires only while the event loop runs, so the copy must keep it running between
        // its attempts.
        if (UpdateFixture::readFile(log).contains("[WARN] Replace failed (attempt 2/")) {
            QDir(blocked).removeRecursively();
            watch.stop();
        }
    });
    if (freedAfterMs >= 0)
        watch.start(5);
    updater->start();
    QTRY_VERIFY_WITH_TIMEOUT(updater->buttonText() == QStringLiteral("&Close"), 30000);
    QVERIFY(updater->buttonEnabled());
    // Holds for both rows: one file that cannot be replaced does not keep the others from being
    // copied.
    QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("lib/y.so"))), QByteArray("also new"));
    const QStringList lines = ::logLines(*m_fixture);
    if (freedAfterMs < 0) {
        QCOMPARE(updater->statusText(), QStringLiteral("Update failed while replacing installed files."));
        // A failed copy sets the bar back to 0, while a failed download leaves the value at 100.
        QCOMPARE(updater->progressValue(), 0);
        QCOMPARE(lines.filter(QStringLiteral("[WARN] Replace failed (attempt ")).size(), 3);
        QVERIFY(lines.contains(QStringLiteral("[ERROR] Giving up copying file: %1").arg(blocked)));
        QVERIFY(lines.contains(QStringLiteral("[ERROR] Aborting restart because one or more files could not be replaced.")));
        QVERIFY(QFileInfo(blocked).isDir());
        // The installation is a mixture of old and new files at this point, so the client must not
        // have been started.
        QVERIFY(!QFileInfo::exists(record(QStringLiteral(".args"))));
    } else {
        QCOMPARE(updater->statusText(), QStringLiteral("Update completed successfully."));
        QCOMPARE(UpdateFixture::readFile(blocked), QByteArray("new"));
        QVERIFY(!lines.filter(QStringLiteral("[DEBUG] Copy succeeded after retry ")).isEmpty());
    }
    QVERIFY(!QFileInfo::exists(m_fixture->templatePath(QStringLiteral("update.lock"))));
}

// Makes two updaters one after the other in the same installation; the log may afterwards hold
// only the second run.
void TestUpdaterFlow::patchlogIsRewrittenPerRun()
{
    offer(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    for (int run = 0; run < 2; ++run) {
        auto updater = makeUpdater();
        // Logged before start(), yet expected after the opening line: that line is therefore
        // written when the updater is created. The message brings its own line feed to show how
        // that is handled.
        updater->logMessage(QStringLiteral("run %1 line ending in a line feed\n").arg(run));
        updater->start();
        QTRY_COMPARE(updater->statusText(), QStringLiteral("The Client is up to date."));
    }
    const QByteArray log = UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("logs/patchlog.log")));
    // The line feed of the message is kept and the normal line end follows it, which gives
    // "\n\r\n".
    QVERIFY2(log.startsWith("[DEBUG] ###START: Initialisiere Patchlauf - " + QDate::currentDate().toString(Qt::TextDate).toUtf8()
                            + "\r\nrun 1 line ending in a line feed\n\r\n"),
             log.constData());
    QVERIFY(!log.contains("run 0"));
    // The extra one is the message's own line feed; all others belong to a carriage return.
    QCOMPARE(log.count("\n"), log.count("\r\n") + 1);
}

TESK_TEST_MAIN(TestUpdaterFlow)
#include "tst_updaterflow.moc"
