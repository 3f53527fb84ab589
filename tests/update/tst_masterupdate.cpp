/*
 * Runs MasterUpdate against a loopback web server and judges it from outside. A message handler
 * installed by init() collects the "[MASTERUPDATE]" lines, the server keeps the requests it
 * received, and the content of the file "update" shows whether a package was unpacked. The object
 * under test deletes itself when it is done, so the tests hold it in a QPointer and wait for that
 * to become null before they look at any result.
 */
#include "TestMain.h"

#include "LoopbackHttpServer.h"
#include "MasterUpdate.h"
#include "Settings.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"
#include "ZipFixture.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>

#include <memory>

namespace {

// Global because a Qt message handler is a plain function with no object to keep state in. init()
// empties it, so the lines belong to the current row.
QStringList g_lines;
QtMessageHandler g_previous = nullptr;

// Messages are passed on whether or not they are kept, so the test's normal output stays complete.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("[MASTERUPDATE]")))
        g_lines << message;
    g_previous(type, context, message);
}

} // namespace

class TestMasterUpdate : public QObject
{
    Q_OBJECT

private slots:
    // The lines these tests look for are debug lines of "tesk.update", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.update.debug=true")); }
    void init();
    void cleanup();
    void disabled_data();
    void disabled();
    void refresh_data();
    void refresh();

private:
    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

void TestMasterUpdate::init()
{
    m_fixture = std::make_unique<UpdateFixture>();
    QVERIFY(m_fixture->isValid());
    TESK::setApplicationDir(m_fixture->appDir());
    // Paths without a response of their own get this status, which is how a row makes the
    // identifier or the package missing.
    m_server = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_server->listen());
    // Saved once the server listens, so that downloads go to this server and its requests can be
    // counted.
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), m_server->baseUrl());
    g_lines.clear();
    g_previous = qInstallMessageHandler(collect);
}

void TestMasterUpdate::cleanup()
{
    // The handler goes first, so messages from the teardown below are no longer collected.
    qInstallMessageHandler(g_previous);
    m_server.reset();
    TESK::setApplicationDir(QString());
    m_fixture.reset();
}

void TestMasterUpdate::disabled_data()
{
    // Only the exact text "1", which refresh() uses, switches the update on. A leading blank or
    // the word "true" must leave it off.
    QTest::addColumn<QString>("setting"); // "<none>": key absent
    QTest::newRow("not set") << "<none>";
    QTest::newRow("0") << "0";
    QTest::newRow("blank before 1") << " 1";
    QTest::newRow("true") << "true";
}

void TestMasterUpdate::disabled()
{
    QFETCH(QString, setting);
    if (setting == QLatin1String("<none>"))
        TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("enableLegacyMasterUpdate"));
    else
        TESK::saveSettingsToLocalIni(QString(), QStringLiteral("enableLegacyMasterUpdate"), setting);
    QPointer<MasterUpdate> refresh = new MasterUpdate(nullptr);
    refresh->run();
    QTRY_VERIFY(!refresh);
    // Compares the whole list, so a second line would fail as well. Together with the empty
    // request list this shows that the run stopped before any network access.
    QCOMPARE(g_lines, QStringList{"[MASTERUPDATE] Legacy patcher self-update disabled; using bundled patcher from "
                                  "normal TESK5 deployment."});
    QVERIFY(m_server->requests().isEmpty());
}

void TestMasterUpdate::refresh_data()
{
    QTest::addColumn<QByteArray>("updateIni");  // "<none>": no file
    QTest::addColumn<QString>("identifier");    // "<digest>": the package's SHA-256; "<none>": 404
    QTest::addColumn<bool>("packageOnServer");
    // The start of the last line logged. refresh() puts the application directory in place of %1;
    // rows without that marker keep their text unchanged.
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<bool>("packageAsked");
    QTest::addColumn<bool>("extracted");

    // The local value ends with a newline and the server's starts with a newline and a blank. Both
    // trim to "abc123", so the package must not be requested even though the server has it.
    QTest::newRow("identifiers equal after trimming")
        << QByteArray("abc123\n") << "\n abc123" << true << "[MASTERUPDATE] Legacy patcher already up to date." << false
        << false;
    QTest::newRow("no update.ini") << QByteArray("<none>") << "<digest>" << true
                                   << "[MASTERUPDATE] update.ini not readable in: %1/update.ini" << false << false;
    QTest::newRow("no identifier on the server") << QByteArray("old") << "<none>" << true
                                                 << "[MASTERUPDATE] Network error: " << false << false;
    QTest::newRow("package missing on the server")
        << QByteArray("old") << "<digest>" << false << "[MASTERUPDATE] Legacy patcher package not found on web server: "
        << true << false;
    // This identifier is not the digest of the package, so the package is downloaded and then
    // refused: one request, but the old updater stays.
    QTest::newRow("package not the one the identifier names")
        << QByteArray("old") << "0123abcd" << true << "[MASTERUPDATE] Package checksum " << true << false;
    QTest::newRow("new package is unpacked") << QByteArray("old") << "<digest>" << true
                                             << "[MASTERUPDATE] Legacy patcher package extracted successfully" << true
                                             << true;
}

void TestMasterUpdate::refresh()
{
    QFETCH(QByteArray, updateIni);
    QFETCH(QString, identifier);
    QFETCH(bool, packageOnServer);
    QFETCH(QString, lastLine);
    QFETCH(bool, packageAsked);
    QFETCH(bool, extracted);

    if (zipFixturePython().isEmpty())
        QSKIP("python3 is needed to write the package");
    const QString packagePath = m_fixture->root() + QStringLiteral("/package.zip");
    // The package carries its own "update", whose text differs from the one installed below, so
    // reading that file afterwards tells which of the two is in place.
    QVERIFY(writeZipFixture(packagePath, {{"update", "new updater", false}, {"update.ini", "new id", false}}));
    // The digest is taken from the bytes the server will hand out, so "<digest>" matches the
    // download whatever the zip writer put into its headers.
    const QByteArray package = UpdateFixture::readFile(packagePath);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());

    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("enableLegacyMasterUpdate"), QStringLiteral("1"));
    if (updateIni != "<none>")
        UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("update.ini")), updateIni);
    // Written in every row, so a run that stops early must leave exactly this text behind.
    UpdateFixture::writeFile(m_fixture->appPath(QStringLiteral("update")), "old updater");
    if (identifier != QLatin1String("<none>")) {
        LoopbackHttpServer::Response answer;
        answer.body = (identifier == QLatin1String("<digest>") ? digest : identifier).toUtf8();
        m_server->setResponse("/downloads/patcherlin.xml", answer);
    }
    if (packageOnServer) {
        LoopbackHttpServer::Response answer;
        answer.body = package;
        m_server->setResponse("/downloads/masterlin.zip", answer);
    }

    QPointer<MasterUpdate> refresh = new MasterUpdate(nullptr);
    // The work goes on in the event loop, which the waiting macro below keeps turning for up to 20
    // seconds. The server answers from the same loop, so a blocking wait here would stall both
    // sides.
    refresh->run();
    QTRY_VERIFY_WITH_TIMEOUT(!refresh, 20000);
    // Only the beginning is compared, because some messages go on with details that differ from
    // run to run. A failure prints the collected lines.
    QVERIFY2(!g_lines.isEmpty() && g_lines.last().startsWith(lastLine.arg(m_fixture->appDir())),
             qPrintable(g_lines.join(QLatin1Char('\n'))));
    // Exactly one request when the package is wanted, so a repeated download fails the test too.
    QCOMPARE(m_server->requestsFor("/downloads/masterlin.zip").size(), packageAsked ? 1 : 0);
    QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("update"))),
             extracted ? QByteArray("new updater") : QByteArray("old updater"));
    // The package never lands in the shared temporary directory.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/masterlin.zip")));
}

TESK_TEST_MAIN_CORE(TestMasterUpdate)
#include "tst_masterupdate.moc"
