/*
 * Tests how TESK picks the template and client directories, keeps the update lock and reads the
 * facts in versions.xml. Most tests are table-driven: a data function lists inputs and expected
 * results, and its partner builds the files on disk, calls the function and compares. Each row
 * gets its own temporary directory, so a lock or versions file left by one row cannot affect
 * another. The application directory is state of the whole process, so the test that sets it puts
 * it back at its end.
 */
#include "TestMain.h"

#include "WorkingDirectory.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

// Qt Test runs the private slots as tests and pairs each with the slot of the same name ending in
// _data. A helper must therefore stay out of the slots section.
class TestWorkingDirectory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateDir_data();
    void templateDir();
    void updateLock_data();
    void updateLock();
    void writtenLockIsFreshAndClears();
    void readVersionsXml_data();
    void readVersionsXml();
    void applicationDirDecidesTemplateDir_data();
    void applicationDirDecidesTemplateDir();

private:
    void writeFile(const QString &path, const QByteArray &content);

    // Owns the current row's directory and is null between rows; resetting it deletes the
    // directory with its content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestWorkingDirectory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure here makes Qt Test skip the test function, so no test works with an invalid
    // directory.
    QVERIFY(m_dir->isValid());
}

void TestWorkingDirectory::cleanup()
{
    m_dir.reset();
}

void TestWorkingDirectory::writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // On failure this returns from the helper only: the caller runs on, though the test is already
    // marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is flushed and closed when it goes out of scope, so the content is on disk before
    // the caller goes on.
    file.write(content);
}

void TestWorkingDirectory::templateDir_data()
{
    QTest::addColumn<QString>("programDir"); // relative to a base without "tmp" in its path
    QTest::addColumn<QString>("tmpFile");    // a plain file to put in the way, relative
    QTest::addColumn<QString>("expected");   // relative

    QTest::newRow("app/bin gets app/tmp") << "app/bin" << "" << "app/tmp";
    // The parent of the program directory is searched for "tmp" as plain text, case-sensitively. A
    // match such as "tmpinstall" or "mytmp" means the parent is used as it is, with no tmp folder
    // below it.
    QTest::newRow("parent containing tmp is used itself") << "tmpinstall/bin" << "" << "tmpinstall";
    QTest::newRow("tmp anywhere in the parent's path") << "x/mytmp/inst/bin" << "" << "x/mytmp/inst";
    QTest::newRow("TMP in capitals does not count") << "TMPinst/bin" << "" << "TMPinst/tmp";
    QTest::newRow("tmp that cannot be entered falls back to the parent")
        << "app/bin" << "app/tmp" << "app";
}

void TestWorkingDirectory::templateDir()
{
    QFETCH(QString, programDir);
    QFETCH(QString, tmpFile);
    QFETCH(QString, expected);

    // The test's own temporary directories live below TMPDIR, whose path holds "tmp": the base
    // is the build directory, or shared memory where the build's path holds "tmp" too.
    QString parent = QCoreApplication::applicationDirPath();
    if (parent.contains(QLatin1String("tmp")))
        parent = QStringLiteral("/dev/shm");
    QTemporaryDir base(parent + QStringLiteral("/wd-XXXXXX"));
    QVERIFY(base.isValid());
    // The random letters in the directory's name could themselves spell "tmp", which would change
    // the expected result; this stops the row with the path shown.
    QVERIFY2(!base.path().contains(QLatin1String("tmp")), qPrintable(base.path()));

    // Comes before the blocking file is written, because opening a file does not create its parent
    // directories.
    QVERIFY(QDir().mkpath(base.filePath(programDir)));
    if (!tmpFile.isEmpty())
        writeFile(base.filePath(tmpFile), "not a directory");

    const QString result = TESK::templateDirFor(base.filePath(programDir));
    QCOMPARE(result, base.filePath(expected));
    // The test never creates app/tmp itself, so this proves that templateDirFor made it.
    QVERIFY(QFileInfo(result).isDir());
    QVERIFY(!result.endsWith(QLatin1Char('/')));
    // Where the parent itself is the answer, no tmp directory may have been left in it.
    if (!expected.endsWith(QLatin1String("/tmp")))
        QVERIFY(!QFileInfo(result + QStringLiteral("/tmp")).isDir());
}

void TestWorkingDirectory::updateLock_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<bool>("lockKept");

    // Taken once for all rows, before the first one runs. The rows at 29 and 31 minutes leave a
    // margin for the time the tests themselves take.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QByteArray me = QByteArray::number(qint64(::getpid()));
    // 64 bits are needed for the last row: 365 * 24 * 60 is 525600 minutes, times 60000 gives
    // 31536000000 ms, too much for 32 bits.
    const qint64 minute = 60 * 1000;
    auto at = [](qint64 ms) { return QByteArray::number(ms); };

    // A process that has certainly ended: started and reaped here.
    QProcess ended;
    ended.start(QStringLiteral("true"), QStringList());
    ended.waitForStarted();
    // Read while the process is still known to QProcess, which reports 0 once it has finished.
    // Waiting for the end then reaps it, so no zombie keeps the number in use.
    const QByteArray endedPid = QByteArray::number(ended.processId());
    ended.waitForFinished();

    QTest::newRow("fresh lock of a living process") << me + ' ' + at(now) << true << true;
    QTest::newRow("lock of an ended process") << endedPid + ' ' + at(now) << false << false;
    // An ordinary user may not signal process 1, and that refusal must not be taken for a process
    // that is gone.
    QTest::newRow("foreign process (pid 1) counts as alive") << "1 " + at(now) << true << true;
    QTest::newRow("living process, 29 minutes old") << me + ' ' + at(now - 29 * minute) << true << true;
    QTest::newRow("living process, 31 minutes old") << me + ' ' + at(now - 31 * minute) << false << false;
    // Without a process number, the age alone decides.
    QTest::newRow("old form: time only, 10 minutes old") << at(now - 10 * minute) << true << true;
    QTest::newRow("old form: not a number") << QByteArray("garbage") << false << false;
    QTest::newRow("time of 0") << me + " 0" << false << false;
    QTest::newRow("empty file") << QByteArray() << false << false;
    QTest::newRow("surrounding white space") << "  " + me + "   " + at(now) + "\n" << true << true;
    // A time slightly ahead is tolerated, but one a year ahead is stale; otherwise the lock would
    // hold until that time had passed.
    QTest::newRow("clock skew: 10 minutes in the future") << me + ' ' + at(now + 10 * minute) << true << true;
    QTest::newRow("far future time does not lock out for ever")
        << me + ' ' + at(now + 365 * 24 * 60 * minute) << false << false;
}

void TestWorkingDirectory::updateLock()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, inProgress);
    QFETCH(bool, lockKept);

    const QString lock = m_dir->filePath(QStringLiteral("update.lock"));
    writeFile(lock, content);
    QCOMPARE(TESK::isUpdateInProgress(lock), inProgress);
    // Asking is not free of side effects: a lock found stale or unreadable as a time is deleted by
    // the query itself, so the file is looked at only afterwards.
    QCOMPARE(QFile::exists(lock), lockKept);
}

void TestWorkingDirectory::writtenLockIsFreshAndClears()
{
    const QString lock = m_dir->filePath(QStringLiteral("update.lock"));
    QVERIFY(!TESK::isUpdateInProgress(lock));

    // Taken before the write, so that the time in the lock can be bounded from both sides.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    TESK::writeUpdateLock(lock);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The written form is the process number, one blank and the time in milliseconds, as in the
    // first row of the table above.
    const QList<QByteArray> fields = file.readAll().split(' ');
    file.close();
    QCOMPARE(fields.size(), 2);
    QCOMPARE(fields.at(0).toLongLong(), qint64(::getpid()));
    QVERIFY(fields.at(1).toLongLong() >= before);
    QVERIFY(fields.at(1).toLongLong() <= QDateTime::currentMSecsSinceEpoch());

    QVERIFY(TESK::isUpdateInProgress(lock));
    TESK::clearUpdateLock(lock);
    QVERIFY(!QFile::exists(lock));
    TESK::clearUpdateLock(lock); // a missing lock is no error
    QVERIFY(!TESK::isUpdateInProgress(lock));

    // A lock that cannot be written does not exist.
    const QString unwritable = m_dir->filePath(QStringLiteral("missing/update.lock"));
    // The folder "missing" does not exist, so the file cannot be created; the call has to bear
    // that quietly.
    TESK::writeUpdateLock(unwritable);
    QVERIFY(!QFile::exists(unwritable));
    QVERIFY(!TESK::isUpdateInProgress(unwritable));

    // A lock that cannot be read counts as empty.
    const QString unreadable = m_dir->filePath(QStringLiteral("dirlock"));
    // A directory stands where the lock should be, so it cannot be opened and read as a file.
    QVERIFY(QDir().mkpath(unreadable + QStringLiteral("/inside")));
    QVERIFY(!TESK::isUpdateInProgress(unreadable));
}

void TestWorkingDirectory::readVersionsXml_data()
{
    QTest::addColumn<QByteArray>("xml"); // empty: no file at all
    QTest::addColumn<QString>("expected"); // key=value pairs, sorted, joined by ';'

    QTest::newRow("missing file") << QByteArray() << "";
    // The closing tag lacks its ">". A was complete before the error, yet nothing is returned: a
    // broken file yields no facts rather than some of them.
    QTest::newRow("not well-formed") << QByteArray("<VERSIONS><LINUX><A>1</A></VERSIONS") << "";
    QTest::newRow("no LINUX element") << QByteArray("<VERSIONS><WINDOWS><A>1</A></WINDOWS></VERSIONS>")
                                      << "";
    // The other platform's checksum must not leak in, and an element without text is kept as a key
    // with an empty value.
    QTest::newRow("facts of the LINUX section")
        << QByteArray("<VERSIONS><WINDOWS><TESK_CHECKSUM>win</TESK_CHECKSUM></WINDOWS>"
                      "<LINUX><TESK_CHECKSUM>abc123</TESK_CHECKSUM><VERSION>5.1.166</VERSION>"
                      "<EMPTY/></LINUX></VERSIONS>")
        << "EMPTY=;TESK_CHECKSUM=abc123;VERSION=5.1.166";
    // Reading stops with the first section: B, found only in the second, does not appear.
    QTest::newRow("first of two LINUX elements")
        << QByteArray("<V><LINUX><A>first</A></LINUX><LINUX><A>second</A><B>2</B></LINUX></V>")
        << "A=first";
    QTest::newRow("LINUX nested anywhere")
        << QByteArray("<V><PLATFORMS><LINUX><A>deep</A></LINUX></PLATFORMS></V>") << "A=deep";
    QTest::newRow("later duplicate replaces earlier")
        << QByteArray("<V><LINUX><A>1</A><A>2</A></LINUX></V>") << "A=2";
    QTest::newRow("comments and text between facts are skipped")
        << QByteArray("<V><LINUX><!-- note --><A>1</A>stray</LINUX></V>") << "A=1";
    // TESK_VERSION directly below the document element makes all of that element's children the
    // facts. LINUX is then a fact like the others, its value the text inside it, and its nested
    // checksum does not replace f1.
    QTest::newRow("flat form under any document element")
        << QByteArray("<build><TESK_VERSION>5.2.0</TESK_VERSION><TESK_CHECKSUM>f1</TESK_CHECKSUM>"
                      "<LINUX><TESK_CHECKSUM>ignored</TESK_CHECKSUM></LINUX></build>")
        << "LINUX=ignored;TESK_CHECKSUM=f1;TESK_VERSION=5.2.0";
    QTest::newRow("TESK_VERSION only inside LINUX is the platform form")
        << QByteArray("<V><LINUX><TESK_VERSION>5.1</TESK_VERSION></LINUX></V>") << "TESK_VERSION=5.1";
}

void TestWorkingDirectory::readVersionsXml()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, expected);

    const QString path = m_dir->filePath(QStringLiteral("versions.xml"));
    // No file is written for empty content, so that row meets a path that does not exist.
    if (!xml.isEmpty())
        writeFile(path, xml);

    const QHash<QString, QString> facts = TESK::readVersionsXml(path);
    QStringList pairs;
    for (auto it = facts.cbegin(); it != facts.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    // QHash has no fixed order, so the pairs are sorted before they are compared as one string.
    pairs.sort();
    QCOMPARE(pairs.join(QLatin1Char(';')), expected);
}

void TestWorkingDirectory::applicationDirDecidesTemplateDir_data()
{
    QTest::addColumn<QString>("programDir"); // relative to the temporary directory
    QTest::addColumn<QString>("clientDir");

    QTest::newRow("the client's own directory") << "inst/bin" << "inst/bin";
    // Only a last folder named exactly "patcher" is stepped out of; the next row shows that a name
    // ending in it is not enough.
    QTest::newRow("a patcher folder works on its parent") << "inst/bin/patcher" << "inst/bin";
    QTest::newRow("a folder merely ending in patcher is its own") << "inst/bin/oldpatcher"
                                                                  << "inst/bin/oldpatcher";
}

void TestWorkingDirectory::applicationDirDecidesTemplateDir()
{
    QFETCH(QString, programDir);
    QFETCH(QString, clientDir);

    const QString program = m_dir->filePath(programDir);
    QVERIFY(QDir().mkpath(program));
    const QString client = TESK::clientDirFor(program);
    QCOMPARE(client, m_dir->filePath(clientDir));

    TESK::setApplicationDir(client);
    QCOMPARE(TESK::applicationDir(), client);
    // The temporary directory's path holds "tmp": the template directory is the parent.
    QCOMPARE(TESK::getTemplateDir(), QFileInfo(client).absolutePath());
    // For "inst/bin/patcher" the client is inst/bin, so the lock is inst/update.lock, in the
    // template directory; client and patcher thus share one lock.
    QCOMPARE(TESK::updateLockPath(), QFileInfo(client).absolutePath() + QStringLiteral("/update.lock"));

    // An empty path brings back the default, the running program's own directory, and leaves no
    // row's path behind in the process.
    TESK::setApplicationDir(QString());
    QCOMPARE(TESK::applicationDir(), QCoreApplication::applicationDirPath());
}

TESK_TEST_MAIN_CORE(TestWorkingDirectory)
#include "tst_workingdirectory.moc"
