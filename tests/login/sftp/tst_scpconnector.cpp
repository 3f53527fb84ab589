/*
 * Runs ScpConnector against an SSH server and checks the local file, the error text and the
 * pattern of read requests. initTestCase() starts the one server, and init() empties its directory
 * before every test and data row. fetch() takes its cases from fetch_data(), lets a
 * WatchedConnector run on its thread and checks the results once that has ended. The two other
 * tests call the connector directly, one step by step on its own session, one without a
 * known_hosts file.
 */
#include "TestMain.h"

#include "FileSizeLimit.h"
#include "ScpConnector.h"
#include "SshServer.h"
#include "ThreadEnd.h"
#include "WorkingDirectory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

// Bytes that show any reordering or loss: every 4-byte group holds its own offset.
QByteArray patternBytes(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    // The group number i / 4 is multiplied by an odd constant and the low 32 bits are stored
    // lowest byte first, so different groups get different bytes. Group 1 gives 0x9E3779B1, so
    // bytes 4 to 7 are B1 79 37 9E.
    for (qint64 i = 0; i < size; ++i)
        bytes[int(i)] = char((i / 4 * 2654435761u) >> (8 * (i % 4)));
    return bytes;
}

bool writeServerFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fetcher whose reads are watched and, when asked, answered shorter than requested.
class WatchedConnector : public ScpConnector
{
public:
    using ScpConnector::ScpConnector;

    int answerCap = 0;                       // 0: answers as the server gives them
    std::function<void()> beforeFirstAnswer; // runs once, before the first answer is taken
    QList<int> requestLengths;
    // Stays -1 when no answer is ever read, which marks a fetch that stopped before reading.
    int requestsBeforeFirstAnswer = -1;

protected:
    int beginRead(sftp_file file, quint32 length) override
    {
        requestLengths.append(int(length));
        return ScpConnector::beginRead(file, length);
    }

    int readAnswer(sftp_file file, char *buffer, quint32 length, quint32 id) override
    {
        // The negative start value marks the first call. The count is taken before any answer is
        // read, so it tells how many requests the connector sends ahead without waiting.
        if (requestsBeforeFirstAnswer < 0) {
            requestsBeforeFirstAnswer = requestLengths.size();
            if (beforeFirstAnswer)
                beforeFirstAnswer();
        }
        // The full answer is already in the buffer; only the reported count is cut, so the
        // connector has to ask for the remaining bytes again. Results of 0 and below pass
        // unchanged.
        const int n = ScpConnector::readAnswer(file, buffer, length, id);
        return answerCap > 0 && n > answerCap ? answerCap : n;
    }
};

} // namespace

class tst_ScpConnector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void fetch_data();
    void fetch();
    void fallbackOnTheLoginSession();
    void needsARecordedHostKey();

private:
    QString templateFile(const QString &name) const { return m_templateDir + QLatin1Char('/') + name; }

    // Shared by all tests, so its log keeps growing: fetch() compares counts or looks only at the
    // part after the last connection.
    SshServer m_server;
    QString m_templateDir;
};

void tst_ScpConnector::initTestCase()
{
    SshServer::Options options;
    // ScpConnector is given a host but no port, so the server has to listen on the standard SSH
    // port.
    options.port = 22;
    QVERIFY2(m_server.start(options), qPrintable(m_server.error()));
    QVERIFY(m_server.trustHostKey());
    m_templateDir = ScpConnector(QString(), QString(), QString(), QString()).templateDirectory();
}

void tst_ScpConnector::init()
{
    // Files left by an earlier row would spoil the next: the row with size -1 expects update.zip
    // to be missing, though the row before it puts one there.
    QDir server(m_server.serverDirectory());
    for (const QString &name : server.entryList(QDir::Files))
        server.remove(name);
    QFile::remove(templateFile(QStringLiteral("tesk.xml")));
    QFile::remove(templateFile(QStringLiteral("update.zip")));
}

void tst_ScpConnector::fetch_data()
{
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<qint64>("size");     // of the file on the server; -1: none
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answerCap");
    QTest::addColumn<bool>("grows");      // the server file grows while it is read
    QTest::addColumn<qint64>("diskLimit"); // bytes this process may write to a file; 0: no limit
    QTest::addColumn<QString>("localName");
    QTest::addColumn<QString>("error");    // pattern of errorText(); empty: success
    QTest::addColumn<QList<int>>("requests"); // lengths of the read requests; empty: not checked
    QTest::addColumn<int>("inFlight");     // requests out before the first answer; -1: none at all

    const QString pw = SshServer::password();
    const int block = ScpConnector::blockSize;
    // A block is 261120 bytes, as the expected error texts show. 3145728 bytes make 12 blocks
    // (3133440 bytes) and a last request of 12288.
    QList<int> thirteen(12, block);
    thirteen.append(12288);

    QTest::newRow("empty file: no request, empty local file")
        << "tesk5update_linux.xml" << qint64(0) << pw << 0 << false << qint64(0) << "tesk.xml" << ""
        << QList<int>() << -1;
    QTest::newRow("one block: one request")
        << "update.zip" << qint64(block) << pw << 0 << false << qint64(0) << "update.zip" << ""
        << QList<int>{block} << 1;
    QTest::newRow("3 MiB: 13 requests, all in flight")
        << "update.zip" << qint64(3145728) << pw << 0 << false << qint64(0) << "update.zip" << "" << thirteen << 13;
    // A full block needs at least four answers of 65536 bytes: three bring 196608 and leave 64512.
    // The request list is not compared here; fetch() only asks for more than 13.
    QTest::newRow("short answers: remainders asked again, file in order")
        << "update.zip" << qint64(3145728) << pw << 65536 << false << qint64(0) << "update.zip" << ""
        << QList<int>() << 13;
    QTest::newRow("last request shorter")
        << "update.zip" << qint64(5 * block + 17) << pw << 0 << false << qint64(0) << "update.zip" << ""
        << QList<int>{block, block, block, block, block, 17} << 6;
    QTest::newRow("file grows while read")
        << "update.zip" << qint64(2 * block) << pw << 0 << true << qint64(0) << "update.zip"
        << "^read error after \\d+ of 522240 bytes: the file on the server grew while it was read$"
        << QList<int>() << 2;
    // The first block fits under the limit of 300000, but the second finds only 38880 bytes left.
    // The message therefore counts one whole block.
    QTest::newRow("disk full")
        << "update.zip" << qint64(3145728) << pw << 0 << false << qint64(300000) << "update.zip"
        << "^write error after 261120 bytes \\(disk full\\?\\): .*/update\\.zip$" << QList<int>() << 13;
    QTest::newRow("wrong password")
        << "update.zip" << qint64(100) << "wrong" << 0 << false << qint64(0) << "update.zip"
        << "^authentication at 127\\.0\\.0\\.1 failed$" << QList<int>() << -1;
    QTest::newRow("missing on the server")
        << "update.zip" << qint64(-1) << pw << 0 << false << qint64(0) << "update.zip"
        << "^cannot open /opt/brisel/ECHT/tesk/update\\.zip on server: .+" << QList<int>() << -1;
    // 1048576 bytes are four blocks (1044480 bytes) and a rest of 4096, hence five requests. The
    // bound itself is accepted; the next row is one byte over it.
    QTest::newRow("a manifest at the size bound")
        << "tesk5update_linux.xml" << TESK::updateManifestMaxBytes << pw << 0 << false << qint64(0) << "tesk.xml" << ""
        << QList<int>() << 5;
    QTest::newRow("a manifest over the size bound is refused before any read")
        << "tesk5update_linux.xml" << TESK::updateManifestMaxBytes + 1 << pw << 0 << false << qint64(0) << "tesk.xml"
        << "^/opt/brisel/ECHT/tesk/tesk5update_linux\\.xml on server is larger than 1048576 bytes$" << QList<int>()
        << -1;
    QTest::newRow("a name leaving the directory is refused first")
        << "../x" << qint64(100) << pw << 0 << false << qint64(0) << "x"
        << "^not a plain file name: \\.\\./x$" << QList<int>() << -1;
}

void tst_ScpConnector::fetch()
{
    QFETCH(QString, remoteName);
    QFETCH(qint64, size);
    QFETCH(QString, password);
    QFETCH(int, answerCap);
    QFETCH(bool, grows);
    QFETCH(qint64, diskLimit);
    QFETCH(QString, localName);
    QFETCH(QString, error);
    QFETCH(QList<int>, requests);
    QFETCH(int, inFlight);

    const QByteArray content = patternBytes(qMax<qint64>(size, 0));
    // For "../x" this gives x inside the server directory.
    const QString serverFile = m_server.serverDirectory() + QLatin1Char('/') + QFileInfo(remoteName).fileName();
    if (size >= 0)
        QVERIFY(writeServerFile(serverFile, content));
    // What a failed fetch must leave alone.
    const QByteArray previous = "previous copy";
    QVERIFY(writeServerFile(templateFile(localName), previous));
    const int connectionsBefore = m_server.log().count(QLatin1String("Connection from"));

    WatchedConnector fetcher(SshServer::user(), password, m_server.host(), remoteName);
    fetcher.answerCap = answerCap;
    if (grows) {
        // Runs inside the first readAnswer(), after both requests are out. The file is then four
        // bytes longer than the 522240 the connector reports as its size.
        fetcher.beforeFirstAnswer = [&] {
            QFile file(serverFile);
            if (file.open(QIODevice::Append))
                file.write("more");
        };
    }
    QSignalSpy progress(&fetcher, &ScpConnector::bytesChanged);
    {
        // The limit holds for the whole process, so it lives only in this block, until the thread
        // has ended. The checks below run without it.
        std::unique_ptr<FileSizeLimit> limit;
        if (diskLimit > 0)
            limit = std::make_unique<FileSizeLimit>(rlim_t(diskLimit));
        fetcher.start();
        QVERIFY(waitForThreadEnd(&fetcher, 60000));
    }

    if (error.isEmpty()) {
        QVERIFY2(fetcher.errorText().isEmpty(), qPrintable(fetcher.errorText()));
        QCOMPARE(fetcher.exitCode(), 0);
        QCOMPARE(fetcher.openedFileName(), remoteName);
        QCOMPARE(fetcher.fileSize(), size);
        QCOMPARE(fetcher.bytesReceived(), size);
        const QByteArray local = readFile(templateFile(localName));
        QCOMPARE(local.size(), content.size());
        QVERIFY(local == content);
        QVERIFY(progress.count() >= (size > 0 ? 1 : 0));
    } else {
        QVERIFY2(QRegularExpression(error).match(fetcher.errorText()).hasMatch(), qPrintable(fetcher.errorText()));
        QCOMPARE(fetcher.exitCode(), 1);
        QCOMPARE(readFile(templateFile(localName)), previous);
        // No partial file may remain beside the previous copy, under a name such as update.zip
        // with a further suffix.
        QCOMPARE(QDir(m_templateDir).entryList({localName + QStringLiteral(".*")}, QDir::Files), QStringList());
    }
    if (!requests.isEmpty())
        QCOMPARE(fetcher.requestLengths, requests);
    if (answerCap > 0)
        QVERIFY(fetcher.requestLengths.size() > 13);
    QCOMPARE(fetcher.requestsBeforeFirstAnswer, inFlight);

    const QString log = m_server.log();
    if (remoteName.contains(QLatin1Char('/')))
        QCOMPARE(log.count(QLatin1String("Connection from")), connectionsBefore);
    // The log is cut at the last connection, since earlier rows did open the subsystem. A failed
    // login must not get as far as requesting it.
    if (password != SshServer::password())
        QVERIFY(!log.mid(log.lastIndexOf(QLatin1String("Connection from"))).contains(QLatin1String("subsystem request")));
}

void tst_ScpConnector::fallbackOnTheLoginSession()
{
    const QByteArray content = "<?xml version=\"1.0\"?>\r\n<VERSION>5.1</VERSION>\r\n";
    QVERIFY(writeServerFile(m_server.serverDirectory() + QStringLiteral("/tesk5update.xml"), content));

    ScpConnector fetcher(SshServer::user(), SshServer::password(), m_server.host(),
                         QStringLiteral("tesk5update_linux.xml"));
    ssh_session session = ssh_new();
    QVERIFY(fetcher.connect(session));
    QVERIFY(fetcher.auth(session));
    // The connector was made for another name. openedFileName() has to follow the name passed
    // here, while the local file is tesk.xml for both.
    const bool ok = fetcher.receive_file(session, QStringLiteral("tesk5update.xml"));
    // The session belongs to the test and is closed before the checks below, which leave the
    // function when they fail.
    ssh_disconnect(session);
    ssh_free(session);

    QVERIFY2(ok, qPrintable(fetcher.errorText()));
    QCOMPARE(fetcher.openedFileName(), QStringLiteral("tesk5update.xml"));
    QCOMPARE(readFile(templateFile(QStringLiteral("tesk.xml"))), content);
}

void tst_ScpConnector::needsARecordedHostKey()
{
    const QString knownHosts = QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
    const QByteArray recorded = readFile(knownHosts);
    QVERIFY(QFile::remove(knownHosts));
    QVERIFY(writeServerFile(m_server.serverDirectory() + QStringLiteral("/update.zip"), "x"));

    ScpConnector fetcher(SshServer::user(), SshServer::password(), m_server.host(), QStringLiteral("update.zip"));
    fetcher.initialise();
    const QString errorText = fetcher.errorText();
    // Looked up before the next line creates the file again: the connector must not record an
    // unknown key by itself.
    const bool knownHostsWritten = QFile::exists(knownHosts);
    // Restored ahead of the checks, because a failing one returns at once and other tests need the
    // key to connect.
    QVERIFY(writeServerFile(knownHosts, recorded));

    QCOMPARE(errorText, QStringLiteral("connect to 127.0.0.1 failed: host key unknown"));
    QCOMPARE(fetcher.exitCode(), 1);
    QVERIFY(!knownHostsWritten);
}

TESK_TEST_MAIN_CORE_PRIVATE_NETWORK(tst_ScpConnector)
#include "tst_scpconnector.moc"
