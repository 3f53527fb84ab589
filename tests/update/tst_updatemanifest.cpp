/*
 * Checks the rules that decide what an update manifest says, on local files and without a server:
 * reading and bounding the XML, shortening values for display, comparing versions and checksums,
 * building the download address and matching marker files. Each test function takes its rows from
 * the function of the same name ending in _data. init() runs before each row and gives it a folder
 * of its own, whose inst/bin becomes the application directory, so the files of one row cannot
 * reach the next.
 */
#include "TestMain.h"

#include "DownloadServer.h"
#include "ProcessMemory.h"
#include "Settings.h"
#include "TestFiles.h"
#include "UpdateManifest.h"
#include "UpdateMarkers.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFileInfo>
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
    void sizeBound_data();
    void sizeBound();
    void shownValues_data();
    void shownValues();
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
    // Two levels, because markers are written beside bin and not in it: markersCompareNormalised()
    // looks for inst/update_failed_version.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("inst/bin"))));
    TESK::setApplicationDir(m_dir->filePath(QStringLiteral("inst/bin")));
}

void TestUpdateManifest::cleanup()
{
    // Reset first, so that the application directory does not point to a deleted folder.
    TESK::setApplicationDir(QString());
    m_dir.reset();
}

void TestUpdateManifest::read_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("entries"); // key=value in document order
    // Smaller than the number of entries where a key repeats: two TESK_VERSION entries give a
    // table of one.
    QTest::addColumn<int>("tableSize");

    const int flat = int(UpdateManifest::Form::Flat);
    const int section = int(UpdateManifest::Form::PlatformSection);
    QTest::newRow("flat form under any tag")
        << QByteArray("<whatever><TESK_VERSION>5.1.166</TESK_VERSION><TESK_RELEASE_DATE>2024-01-31</TESK_RELEASE_DATE>"
                      "<TESK_CHECKSUM>abc</TESK_CHECKSUM></whatever>")
        << "whatever" << flat
        << QStringList{"TESK_VERSION=5.1.166", "TESK_RELEASE_DATE=2024-01-31", "TESK_CHECKSUM=abc"} << 3;
    // The first LINUX in document order counts, at whatever depth, so the version is 5.2 and not
    // the 9.9 of the shallower one.
    QTest::newRow("LINUX nested deep; a second LINUX is ignored")
        << QByteArray("<V><A><B><LINUX><TESK_VERSION>5.2</TESK_VERSION></LINUX></B></A>"
                      "<LINUX><TESK_VERSION>9.9</TESK_VERSION></LINUX></V>")
        << "V" << section << QStringList{"TESK_VERSION=5.2"} << 1;
    QTest::newRow("flat wins over a LINUX child, whose text is concatenated")
        << QByteArray("<V><TESK_VERSION>5.3</TESK_VERSION><LINUX><X>a</X><Y>b</Y></LINUX></V>") << "V" << flat
        << QStringList{"TESK_VERSION=5.3", "LINUX=ab"} << 2;
    // The comment's empty key takes a place in the table as well, hence two entries and size 2.
    QTest::newRow("a comment is an entry without key or value")
        << QByteArray("<V><LINUX><!-- c --><TESK_VERSION>5</TESK_VERSION></LINUX></V>") << "V" << section
        << QStringList{"=", "TESK_VERSION=5"} << 2;
    QTest::newRow("the later of two equal keys counts")
        << QByteArray("<V><TESK_VERSION>1</TESK_VERSION><TESK_VERSION>2</TESK_VERSION></V>") << "V" << flat
        << QStringList{"TESK_VERSION=1", "TESK_VERSION=2"} << 1;
    QTest::newRow("values stay as they are")
        << QByteArray("<V><TESK_VERSION> 5.1 </TESK_VERSION><TESK_CHECKSUM>AbC</TESK_CHECKSUM></V>") << "V" << flat
        << QStringList{"TESK_VERSION= 5.1 ", "TESK_CHECKSUM=AbC"} << 2;
    // Neighbouring text and CDATA join: "x" and the CDATA blank make one unnamed entry, and "5"
    // with ".1" reads as 5.1. The line breaks around the elements add none.
    QTest::newRow("text and CDATA under the section are nodes, whitespace is none")
        << QByteArray("<V>\n  <LINUX>\n    x<![CDATA[ ]]>\n    <TESK_VERSION>5<![CDATA[.1]]></TESK_VERSION>\n  </LINUX>\n</V>")
        << "V" << section << QStringList{"=", "TESK_VERSION=5.1"} << 2;
    QTest::newRow("the document element itself may be the section")
        << QByteArray("<LINUX><?pi x?><TESK_CHECKSUM>c</TESK_CHECKSUM></LINUX>") << "LINUX" << section
        << QStringList{"=", "TESK_CHECKSUM=c"} << 2;
    {
        // Deep nesting costs one pass, no recursion: 100,000 levels stay well within the size bound.
        QByteArray deep = "<V><TESK_VERSION>5</TESK_VERSION><X>";
        // Each level costs seven bytes, three to open and four to close, so the nesting takes
        // 700,000 bytes and stays under the bound of 1,048,576. The innermost "y" must come out as
        // the value of X.
        for (int i = 0; i < 100000; ++i)
            deep += "<a>";
        deep += "y";
        for (int i = 0; i < 100000; ++i)
            deep += "</a>";
        deep += "</X></V>";
        QTest::newRow("100,000 levels deep") << deep << "V" << flat << QStringList{"TESK_VERSION=5", "X=y"} << 2;
    }
    // A version inside WINDOWS is neither a direct child of the document element nor under LINUX,
    // so there are no entries. read() still expects such a document to count as parsed.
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
    // Where a row ends in the version, the table must hold that last value; mid(13) drops the 13
    // characters of "TESK_VERSION=". In the row with two equal keys this proves that 2 wins over
    // 1.
    if (!entries.isEmpty() && entries.last().startsWith(QLatin1String("TESK_VERSION=")))
        QCOMPARE(reading.table.value(QStringLiteral("TESK_VERSION")), entries.last().mid(13));
}

void TestUpdateManifest::unreadable_data()
{
    QTest::addColumn<QByteArray>("xml"); // empty: no file
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("line"); // -1: wherever the reader stops

    QTest::newRow("missing file") << QByteArray() << false << 0;
    QTest::newRow("broken XML") << QByteArray("<V>\n<TESK_VERSION>5</V>") << true << 2;
    QTest::newRow("a document that ends early") << QByteArray("<V>\n<TESK_VERSION>5") << true << 2;
    // Each level expands ten times the one below: a few hundred bytes that would become gigabytes.
    QByteArray nested = "<?xml version=\"1.0\"?>\n<!DOCTYPE V [\n<!ENTITY e0 \"lol\">\n";
    // Level 9 stands for ten to the ninth copies of the three letters "lol", about 3 GB if it were
    // ever expanded.
    for (int level = 1; level <= 9; ++level) {
        nested += "<!ENTITY e" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            nested += "&e" + QByteArray::number(level - 1) + ';';
        nested += "\">\n";
    }
    nested += "]>\n<V><TESK_VERSION>&e9;</TESK_VERSION></V>";
    QTest::newRow("nested entities") << nested << true << -1;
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
    if (line >= 0)
        QCOMPARE(reading.errorLine, line);
    // The error text is set exactly when the file opened but could not be parsed; a missing file
    // is told by opened alone.
    QCOMPARE(reading.parseError.isEmpty(), !opened);
    // In the broken rows the reader has already met a TESK_VERSION element when it fails, and
    // nothing of it may reach the table.
    QVERIFY(reading.table.isEmpty());
}

void TestUpdateManifest::sizeBound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("parsed");

    QTest::newRow("exactly at the bound") << UpdateManifest::maxBytes << true;
    QTest::newRow("one byte over") << UpdateManifest::maxBytes + 1 << false;
    QTest::newRow("300 MiB") << qint64(300) * 1024 * 1024 << false;
}

void TestUpdateManifest::sizeBound()
{
    QFETCH(qint64, size);
    QFETCH(bool, parsed);

    // A valid manifest padded with a comment to the size; past 1 MiB the file is left sparse.
    const QString path = m_dir->filePath(QStringLiteral("m.xml"));
    const QByteArray head = "<V><TESK_VERSION>5</TESK_VERSION><!--";
    const QByteArray tail = "--></V>";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(head);
    // For the row at the bound, the head has 37 bytes and the tail 7, so 1,048,532 bytes of filler
    // bring the file to exactly 1,048,576.
    if (size <= UpdateManifest::maxBytes)
        file.write(QByteArray(size - head.size() - tail.size(), 'x'));
    else
        QVERIFY(file.resize(size - tail.size()));
    // resize() does not move the position, so the tail needs the seek to land at the very end.
    // After real filler the position is already there.
    QVERIFY(file.seek(size - tail.size()));
    file.write(tail);
    file.close();
    QCOMPARE(QFileInfo(path).size(), size);

    // Peak and current use are taken just before the read, so only what read() adds is measured:
    // less than 32 MiB, where loading the largest file would add 300.
    resetPeakResidentKiB();
    const qint64 before = residentKiB();
    const UpdateManifest::Reading reading = UpdateManifest::read(path);
    QCOMPARE(reading.parsed, parsed);
    QCOMPARE(reading.table.value(QStringLiteral("TESK_VERSION")), parsed ? QStringLiteral("5") : QString());
    if (!parsed)
        QCOMPARE(reading.parseError, QStringLiteral("the manifest is larger than 1048576 bytes"));
    // Refused unread: the reading takes no more than a few times the bound.
    QVERIFY2(peakResidentKiB() - before < 32 * 1024, qPrintable(QString::number(peakResidentKiB() - before)));
}

void TestUpdateManifest::shownValues_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("ending");

    QTest::newRow("a real value stays whole") << 20 << "xxxxxxxxxxxxxxxxxxxx";
    QTest::newRow("at the cut") << UpdateManifest::shownCharacters << "xxxx";
    QTest::newRow("a long value is cut, its length told") << 5000000 << "xxx... (5000000 characters)";
}

void TestUpdateManifest::shownValues()
{
    QFETCH(int, length);
    QFETCH(QString, ending);

    const QString shown = UpdateManifest::shown(QString(length, QLatin1Char('x')));
    QVERIFY2(shown.endsWith(ending), qPrintable(shown.right(40)));
    // The 30 leave room for the ending: "... (5000000 characters)" has 24 characters.
    QVERIFY(shown.size() <= UpdateManifest::shownCharacters + 30);
}

void TestUpdateManifest::versionRule_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order"); // sign of a compared with b
    QTest::addColumn<QString>("normalisedA");

    QTest::newRow("a suffix is ignored") << "5.1.166-rc2" << "5.1.166" << 0 << "5.1.166";
    // Trailing zeros are not dropped: 5.1 and 5.1.0 are different versions, and the shorter one is
    // older.
    QTest::newRow("more parts is newer") << "5.1" << "5.1.0" << -1 << "5.1";
    QTest::newRow("parts compare as numbers") << "5.10" << "5.9" << 1 << "5.10";
    QTest::newRow("leading zeros") << "05.1" << "5.1" << 0 << "5.1";
    // "beta" yields a version without parts, which sorts below even 0 and normalises to an empty
    // text.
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
    // Only the sign is compared, since QVersionNumber::compare() promises no particular size for
    // its result.
    QCOMPARE((c > 0) - (c < 0), order);
    QCOMPARE(UpdateManifest::normalised(a), normalisedA);
    // Checksums that differ only in case count as different.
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
    // The reason is filled in exactly when no address comes back.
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
    // Both sides normalise to an empty text, and two equal empties must not count as a match.
    QTest::newRow("a version without number is never named") << QByteArray("x") << "y" << false;
}

void TestUpdateManifest::markersCompareNormalised()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, version);
    QFETCH(bool, names);

    UpdateMarkers::remove(UpdateMarkers::skipVersion);
    // Written as raw bytes, because UpdateMarkers::write() normalises, as checked below, and would
    // hide how names() treats raw text.
    if (!stored.isEmpty())
        writeBytes(UpdateMarkers::path(UpdateMarkers::skipVersion), stored);
    QCOMPARE(UpdateMarkers::names(UpdateMarkers::skipVersion, version), names);

    QVERIFY(UpdateMarkers::write(UpdateMarkers::failedVersion, QStringLiteral("5.2.0-rc1")));
    QCOMPARE(fileBytes(m_dir->filePath(QStringLiteral("inst/update_failed_version"))), QByteArray("5.2.0"));
}

TESK_TEST_MAIN_CORE(TestUpdateManifest)
#include "tst_updatemanifest.moc"
