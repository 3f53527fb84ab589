#include "TestMain.h"

#include "DownloadServer.h"
#include "Settings.h"
#include "TestFiles.h"
#include "UpdateManifest.h"
#include "UpdateMarkers.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

class TestUpdateManifest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void read_data();
    void read();
    void unreadable_data();
    void unreadable();
    void versionRule_data();
    void versionRule();
    void downloadAddress_data();
    void downloadAddress();
    void markersCompareNormalised_data();
    void markersCompareNormalised();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUpdateManifest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("inst/bin"))));
    TESK::setApplicationDir(m_dir->filePath(QStringLiteral("inst/bin")));
}

void TestUpdateManifest::cleanup()
{
    TESK::setApplicationDir(QString());
    m_dir.reset();
}

void TestUpdateManifest::read_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("entries"); // key=value in document order
    QTest::addColumn<int>("tableSize");

    const int flat = int(UpdateManifest::Form::Flat);
    const int section = int(UpdateManifest::Form::PlatformSection);
    QTest::newRow("flat form under any tag")
        << QByteArray("<whatever><TESK_VERSION>5.1.166</TESK_VERSION><TESK_RELEASE_DATE>2024-01-31</TESK_RELEASE_DATE>"
                      "<TESK_CHECKSUM>abc</TESK_CHECKSUM></whatever>")
        << "whatever" << flat
        << QStringList{"TESK_VERSION=5.1.166", "TESK_RELEASE_DATE=2024-01-31", "TESK_CHECKSUM=abc"} << 3;
    QTest::newRow("LINUX nested deep; a second LINUX is ignored")
        << QByteArray("<V><A><B><LINUX><TESK_VERSION>5.2</TESK_VERSION></LINUX></B></A>"
                      "<LINUX><TESK_VERSION>9.9</TESK_VERSION></LINUX></V>")
        << "V" << section << QStringList{"TESK_VERSION=5.2"} << 1;
    QTest::newRow("flat wins over a LINUX child, whose text is concatenated")
        << QByteArray("<V><TESK_VERSION>5.3</TESK_VERSION><LINUX><X>a</X><Y>b</Y></LINUX></V>") << "V" << flat
        << QStringList{"TESK_VERSION=5.3", "LINUX=ab"} << 2;
    QTest::newRow("a comment is an entry without key or value")
        << QByteArray("<V><LINUX><!-- c --><TESK_VERSION>5</TESK_VERSION></LINUX></V>") << "V" << section
        << QStringList{"=", "TESK_VERSION=5"} << 2;
    QTest::newRow("the later of two equal keys counts")
        << QByteArray("<V><TESK_VERSION>1</TESK_VERSION><TESK_VERSION>2</TESK_VERSION></V>") << "V" << flat
        << QStringList{"TESK_VERSION=1", "TESK_VERSION=2"} << 1;
    QTest::newRow("values stay as they are")
        << QByteArray("<V><TESK_VERSION> 5.1 </TESK_VERSION><TESK_CHECKSUM>AbC</TESK_CHECKSUM></V>") << "V" << flat
        << QStringList{"TESK_VERSION= 5.1 ", "TESK_CHECKSUM=AbC"} << 2;
    QTest::newRow("no TESK_VERSION and no LINUX")
        << QByteArray("<V><WINDOWS><TESK_VERSION>5</TESK_VERSION></WINDOWS></V>") << "V"
        << int(UpdateManifest::Form::None) << QStringList() << 0;
}

void TestUpdateManifest::read()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, root);
    QFETCH(int, form);
    QFETCH(QStringList, entries);
    QFETCH(int, tableSize);

    const QString path = m_dir->filePath(QStringLiteral("m.xml"));
    writeBytes(path, xml);
    const UpdateManifest::Reading reading = UpdateManifest::read(path);
    QVERIFY(reading.opened);
    QVERIFY(reading.parsed);
    QCOMPARE(reading.rootTag, root);
    QCOMPARE(int(reading.form), form);
    QStringList seen;
    for (const UpdateManifest::Entry &entry : reading.entries)
        seen << entry.key + QLatin1Char('=') + entry.value;
    QCOMPARE(seen, entries);
    QCOMPARE(reading.table.size(), tableSize);
    if (!entries.isEmpty() && entries.last().startsWith(QLatin1String("TESK_VERSION=")))
        QCOMPARE(reading.table.value(QStringLiteral("TESK_VERSION")), entries.last().mid(13));
}

void TestUpdateManifest::unreadable_data()
{
    QTest::addColumn<QByteArray>("xml"); // empty: no file
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("line");

    QTest::newRow("missing file") << QByteArray() << false << 0;
    QTest::newRow("broken XML") << QByteArray("<V>\n<TESK_VERSION>5</V>") << true << 2;
}

void TestUpdateManifest::unreadable()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, opened);
    QFETCH(int, line);

    const QString path = m_dir->filePath(QStringLiteral("m.xml"));
    if (!xml.isEmpty())
        writeBytes(path, xml);
    const UpdateManifest::Reading reading = UpdateManifest::read(path);
    QCOMPARE(reading.opened, opened);
    QVERIFY(!reading.parsed);
    QCOMPARE(reading.errorLine, line);
    QCOMPARE(reading.parseError.isEmpty(), !opened);
    QVERIFY(reading.table.isEmpty());
}

void TestUpdateManifest::versionRule_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // sign of a compared with b
    QTest::addColumn<QString>("normalisedA");

    QTest::newRow("a suffix is ignored") << "5.1.166-rc2" << "5.1.166" << 0 << "5.1.166";
    QTest::newRow("more parts is newer") << "5.1" << "5.1.0" << -1 << "5.1";
    QTest::newRow("parts compare as numbers") << "5.10" << "5.9" << 1 << "5.10";
    QTest::newRow("leading zeros") << "05.1" << "5.1" << 0 << "5.1";
    QTest::newRow("no leading number is older than all") << "beta" << "0" << -1 << "";
    QTest::newRow("leading blanks are skipped") << " 5.1" << "5.1" << 0 << "5.1";
}

void TestUpdateManifest::versionRule()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QFETCH(QString, normalisedA);

    const int c = QVersionNumber::compare(UpdateManifest::version(a), UpdateManifest::version(b));
    QCOMPARE((c > 0) - (c < 0), order);
    QCOMPARE(UpdateManifest::normalised(a), normalisedA);
    QVERIFY(!UpdateManifest::sameChecksum(QStringLiteral("abc"), QStringLiteral("ABC")));
}

void TestUpdateManifest::downloadAddress_data()
{
    QTest::addColumn<QString>("base"); // empty: key not set
    QTest::addColumn<QString>("url");  // empty: refused

    QTest::newRow("https") << "https://download.example.com" << "https://download.example.com/downloads/f.xml";
    QTest::newRow("https with a trailing slash and a port")
        << "https://download.example.com:8443/" << "https://download.example.com:8443/downloads/f.xml";
    QTest::newRow("http on loopback") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080/downloads/f.xml";
    QTest::newRow("http on localhost") << "http://localhost" << "http://localhost/downloads/f.xml";
    QTest::newRow("http elsewhere is refused") << "http://download.example.com" << "";
    QTest::newRow("http to a look-alike host is refused") << "http://127.0.0.1.example.com" << "";
    QTest::newRow("another scheme is refused") << "ftp://download.example.com" << "";
    QTest::newRow("not set") << "" << "";
    QTest::newRow("no host") << "https://" << "";
}

void TestUpdateManifest::downloadAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, url);

    if (base.isEmpty())
        TESK::removeSettingsFromLocalIni(QString(), QStringLiteral("downloadBaseUrl"));
    else
        QVERIFY(TESK::saveSettingsToLocalIni(QString(), QStringLiteral("downloadBaseUrl"), base));
    QString refusal;
    const QUrl address = DownloadServer::fileUrl(QStringLiteral("f.xml"), &refusal);
    QCOMPARE(address.toString(), url);
    QCOMPARE(refusal.isEmpty(), !url.isEmpty());
}

void TestUpdateManifest::markersCompareNormalised_data()
{
    QTest::addColumn<QByteArray>("stored"); // empty: no marker
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("names");

    QTest::newRow("raw updater text names the normalised version") << QByteArray("5.2.0-rc1\n") << "5.2.0" << true;
    QTest::newRow("leading zeros") << QByteArray("05.2") << "5.2" << true;
    QTest::newRow("another version") << QByteArray("5.2.1") << "5.2.0" << false;
    QTest::newRow("no marker") << QByteArray() << "5.2.0" << false;
    QTest::newRow("a version without number is never named") << QByteArray("x") << "y" << false;
}

void TestUpdateManifest::markersCompareNormalised()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, version);
    QFETCH(bool, names);

    UpdateMarkers::remove(UpdateMarkers::skipVersion);
    if (!stored.isEmpty())
        writeBytes(UpdateMarkers::path(UpdateMarkers::skipVersion), stored);
    QCOMPARE(UpdateMarkers::names(UpdateMarkers::skipVersion, version), names);

    QVERIFY(UpdateMarkers::write(UpdateMarkers::failedVersion, QStringLiteral("5.2.0-rc1")));
    QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("inst/update_failed_version"))), QByteArray("5.2.0"));
}

TESK_TEST_MAIN_CORE(TestUpdateManifest)
#include "tst_updatemanifest.moc"
