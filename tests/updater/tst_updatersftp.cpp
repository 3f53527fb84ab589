/*
 * Runs the updater against a local SSH server and a loopback web server and checks which source it
 * takes the package from. The SSH server is started once and its directory is emptied before each
 * row, while the installation, the records directory and the web server are made anew every time.
 * Each row decides what the two servers hold. The updater then runs to its end, and its status
 * text, the order of its log lines, the installed file and the start of the installed program are
 * compared.
 */
#include "TestMain.h"

#include "LoopbackHttpServer.h"
#include "Settings.h"
#include "SshServer.h"
#include "TESKUpdate.h"
#include "UpdateFixture.h"
#include "WorkingDirectory.h"
#include "ZipFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <memory>

// The updater's SFTP roads to a real OpenSSH server on port 22 (in a network of the test's
// own): manifest and package from the login server, and the web road when the package is not
// there.
class TestUpdaterSftp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void roads_data();
    void roads();

private:
    std::unique_ptr<SshServer> m_server;
    std::unique_ptr<UpdateFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_records;
    std::unique_ptr<LoopbackHttpServer> m_web;
};

void TestUpdaterSftp::initTestCase()
{
    if (zipFixturePython().isEmpty())
        QSKIP("python3 is needed to write the packages");
    m_server = std::make_unique<SshServer>();
    SshServer::Options options;
    // TESKUpdate is given a user, a password and a host but no port, so the server has to listen
    // on the standard SSH port.
    options.port = 22;
    options.sftpChroot = true;
    QVERIFY2(m_server->start(options), qPrintable(m_server->error()));
    QVERIFY(m_server->trustHostKey());
}

void TestUpdaterSftp::cleanupTestCase()
{
    m_server.reset();
}

void TestUpdaterSftp::init()
{
    // A package left by an earlier row would let a later one finish over SFTP and never reach the
    // web road.
    for (const QString &name : QDir(m_server->serverDirectory()).entryList(QDir::Files))
        QFile::remove(m_server->serverDirectory() + QLatin1Char('/') + name);
    m_fixture = std::make_unique<UpdateFixture>();
    m_records = std::make_unique<QTemporaryDir>();
    QVERIFY(m_fixture->isValid() && m_records->isValid());
    TESK::setApplicationDir(m_fixture->appDir());
    m_web = std::make_unique<LoopbackHttpServer>(404);
    QVERIFY(m_web->listen());
    TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), m_web->baseUrl());
    // The installed build carries checksum c1. A web manifest with c1 therefore offers nothing
    // new, while c2 is the build the login server announces.
    m_fixture->writeInstalled(UpdateFixture::manifest(QStringLiteral("5.1.166"), QStringLiteral("c1")));
    QVERIFY(UpdateFixture::writeRecordingProgram(m_fixture->appPath(QStringLiteral("TESK5")),
                                                 m_records->filePath(QStringLiteral("TESK5"))));
}

void TestUpdaterSftp::cleanup()
{
    m_web.reset();
    // The application directory is reset before the fixture that holds it is destroyed, so it does
    // not point into a deleted directory.
    TESK::setApplicationDir(QString());
    m_fixture.reset();
    m_records.reset();
}

void TestUpdaterSftp::roads_data()
{
    QTest::addColumn<bool>("packageOnServer");
    QTest::addColumn<QString>("webOffers"); // the web manifest's checksum; empty: none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("logLines");

    QTest::newRow("manifest and package from the login server")
        << true << "" << "Update completed successfully."
        << QStringList{"Rueckgabewert bei tesk5update_linux.xml vom Server holen: 0",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom localen Server"};
    QTest::newRow("package only on the web server")
        << false << "c2" << "Update completed successfully."
        << QStringList{"[ERROR] Failed to download archive from 127.0.0.1: ",
                       "[DEBUG] Hole tesk5update_linux.xml vom Server",
                       "[DEBUG] Beginne download des Paketes TESK5UpdateLin.zip vom Web Server (Versuch 1/4, ab Byte 0)"};
    // An empty status marks the row that must fail: here nothing may be installed.
    QTest::newRow("web server offers the installed build")
        << false << "c1" << ""
        << QStringList{"[ERROR] Download des Paketes TESK5UpdateLin.zip endgueltig fehlgeschlagen - web offers the "
                       "installed version, not 5.2.0"};
}

void TestUpdaterSftp::roads()
{
    QFETCH(bool, packageOnServer);
    QFETCH(QString, webOffers);
    QFETCH(QString, status);
    QFETCH(QStringList, logLines);

    const QString packagePath = m_records->filePath(QStringLiteral("package.zip"));
    QVERIFY(writeZipFixture(packagePath, {{"lib/new.so", "new library", false}}));
    const QByteArray package = UpdateFixture::readFile(packagePath);
    // Both manifests carry the SHA-256 of the very bytes that are served, so the digest has to be
    // taken after the zip is written.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    const QByteArray offered = UpdateFixture::manifest(QStringLiteral("5.2.0"), QStringLiteral("c2"),
                                                       {{QStringLiteral("DMG_CHECKSUM"), digest}});
    // The login server announces 5.2.0 in every row; only the package beside it is optional.
    QVERIFY(UpdateFixture::writeFile(m_server->serverDirectory() + QStringLiteral("/tesk5update_linux.xml"), offered));
    if (packageOnServer)
        QVERIFY(UpdateFixture::writeFile(m_server->serverDirectory() + QStringLiteral("/TESK5UpdateLin.zip"), package));
    if (!webOffers.isEmpty()) {
        LoopbackHttpServer::Response manifest;
        manifest.body = UpdateFixture::manifest(QStringLiteral("5.2.0"), webOffers, {{QStringLiteral("DMG_CHECKSUM"), digest}});
        // This manifest describes exactly the installed build and has no digest. The package is
        // still served, so only the manifest can keep this row from installing it.
        if (webOffers == QLatin1String("c1"))
            manifest.body = UpdateFixture::manifest(QStringLiteral("5.1.166"), webOffers);
        m_web->setResponse("/downloads/tesk5update_linux.xml", manifest);
        LoopbackHttpServer::Response answer;
        answer.body = package;
        m_web->setResponse("/downloads/TESK5UpdateLin.zip", answer);
    }

    TESKUpdate updater(SshServer::user(), SshServer::password(), m_server->host());
    updater.setMessageBoxSeam([](QMessageBox::Icon, const QString &) {});
    updater.start();
    // The button's change to Close marks the end of the run, after success and failure alike.
    QTRY_VERIFY_WITH_TIMEOUT(updater.buttonText() == QStringLiteral("&Close"), 60000);
    if (!status.isEmpty())
        QCOMPARE(updater.statusText(), status);

    const QStringList lines = QString::fromUtf8(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("logs/patchlog.log"))))
                                  .split(QStringLiteral("\r\n"));
    int at = 0;
    // Each wanted text must begin a line after the previous match, with other lines allowed
    // between. If the first is found at index 7, the search for the second starts at 8. Prefixes
    // suffice because some lines end in details that vary.
    for (const QString &wanted : qAsConst(logLines)) {
        int found = -1;
        for (int i = at; i < lines.size() && found < 0; ++i) {
            if (lines.at(i).startsWith(wanted))
                found = i;
        }
        QVERIFY2(found >= 0, qPrintable(wanted + QStringLiteral("\nnot found in order in:\n") + lines.join('\n')));
        at = found + 1;
    }
    if (status.isEmpty()) {
        // The failed version is the one the login server announced, not the 5.1.166 that the web
        // server offered.
        QCOMPARE(UpdateFixture::readFile(m_fixture->templatePath(QStringLiteral("update_failed_version"))), QByteArray("5.2.0"));
        QVERIFY(!QFileInfo::exists(m_fixture->appPath(QStringLiteral("lib/new.so"))));
    } else {
        QCOMPARE(UpdateFixture::readFile(m_fixture->appPath(QStringLiteral("lib/new.so"))), QByteArray("new library"));
        // Over SFTP the web package is not requested at all; on the web road one request has to be
        // enough, without a retry.
        QCOMPARE(m_web->requestsFor("/downloads/TESK5UpdateLin.zip").size(), packageOnServer ? 0 : 1);
    }
    // The program is started after a failed update too. It is a process of its own, so its file
    // may appear later than the Close button.
    QTRY_VERIFY(QFileInfo::exists(m_records->filePath(QStringLiteral("TESK5.args"))));
}

TESK_TEST_MAIN_PRIVATE_NETWORK(TestUpdaterSftp)
#include "tst_updatersftp.moc"
