/*
 * Runs ReportGenerator and Logger inside the test process and checks log lines, the work folder,
 * where the output lands and what the merge leaves in content.xml. Before each test init() puts a
 * fresh template and data file into the temp directory, where the generator finds them by bare
 * name. Log tests install collect(), which fills a shared list that logLines() reads back. Log
 * level and message handler are process-wide, so init() and cleanup() reset them around each test.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "FileTransfer.h"
#include "Logger.h"
#include "OfficeFixture.h"
#include "ReportGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>

namespace {

using OfficeFixture::row;
using OfficeFixture::table;

// Qt may call the message handler from whichever thread logs, so every access to s_messages takes
// this lock.
QMutex s_messagesMutex;
QStringList s_messages;

// While installed, this replaces Qt's own output: debug messages go into the list, other types are
// dropped until cleanup() restores the default handler.
void collect(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker locker(&s_messagesMutex);
    s_messages << message;
}

// Filtering by prefix keeps unrelated debug messages out of the exact list comparisons.
QStringList logLines()
{
    QMutexLocker locker(&s_messagesMutex);
    QStringList lines;
    for (const QString &message : s_messages) {
        if (message.startsWith("[LOG]:"))
            lines << message;
    }
    return lines;
}

// Matches by name pattern only, so the folders of another generator using the same temp directory
// would be counted here and deleted by cleanup().
QStringList workDirectories()
{
    return QDir::temp().entryList({"repgen_*"}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class tst_ReportGenerator : public QObject
{
    Q_OBJECT

private slots:
    // The lines these tests look for are debug lines of "tesk.documents", off by default.
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("tesk.documents.debug=true")); }
    void init();
    void cleanup();

    void loggerLevels_data();
    void loggerLevels();
    void loggerQuotesText();
    void workDirectory();
    void workDirectoryKeptFromLevelTwo();
    void refusedRuns_data();
    void refusedRuns();
    void outputReplacesAStaleFile_data();
    void outputReplacesAStaleFile();
    void mergeKeepsTheTextAndDropsTheBlock();

private:
    QString m_template;
};

// The template holds one block, from "[P1[" to "]P1]", with @ARTNR inside, and the data supplies
// one position for it, A-1. The "Ende" row after the block shows whether following rows survive.
void tst_ReportGenerator::init()
{
    ReportGenerator::setLogLevel(0);
    {
        QMutexLocker locker(&s_messagesMutex);
        s_messages.clear();
    }
    m_template = tempPath("bericht.ods");
    QVERIFY(OfficeFixture::writePackage(m_template, "ods",
                                        table(row({"Kopf"}) + row({"[P1[", "@ARTNR"}) + row({"]P1]"}) + row({"Ende"}))));
    writeBytes(tempPath("daten.sed"), "@KUNDE%/Meier@#\n@1ARTNR%/A-1@#\n");
}

// Also runs after a failed test, so folders kept at log level 2 or left by an early return do not
// reach the next test's empty-list checks. Only *.ods and *.sed files are swept; tests that create
// other names remove them themselves.
void tst_ReportGenerator::cleanup()
{
    qInstallMessageHandler(nullptr);
    ReportGenerator::setLogLevel(0);
    for (const QString &dir : workDirectories())
        QDir(QDir::temp().filePath(dir)).removeRecursively();
    QDir temp = QDir::temp();
    for (const QString &file : temp.entryList({"*.ods", "*.sed"}, QDir::Files))
        temp.remove(file);
}

void tst_ReportGenerator::loggerLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QStringList>("lines");

    const QString progress = "[LOG]:  \"Packing document.\"";
    const QString failure = "[LOG]:  \"Failed to open SED File.\"";
    // Levels 1 and 3 select their own messages and are no threshold: at 3 the level 1 progress
    // line is absent. Level 0 silences even a message logged with 0, while 4 lets all three
    // through.
    QTest::newRow("0 writes nothing") << 0 << QStringList{};
    QTest::newRow("1 writes progress") << 1 << QStringList{progress};
    QTest::newRow("3 writes failures") << 3 << QStringList{failure};
    QTest::newRow("4 writes everything") << 4 << QStringList{"[LOG]:  \"Silent.\"", progress, failure};
}

void tst_ReportGenerator::loggerLevels()
{
    QFETCH(int, level);
    QFETCH(QStringList, lines);
    ReportGenerator::setLogLevel(level);
    QCOMPARE(ReportGenerator::getLogLevel(), level);
    qInstallMessageHandler(collect);
    Logger::instance()->log(0, "Silent.");
    Logger::instance()->log(1, "Packing document.");
    Logger::instance()->log(3, "Failed to open SED File.");
    // Compares the whole list, so an extra line or a changed order fails too.
    QCOMPARE(logLines(), lines);
}

// The text is printed the way QDebug prints a QString: in quotes, with inner quotes escaped, so a
// "b" comes out as "a \"b\"".
void tst_ReportGenerator::loggerQuotesText()
{
    ReportGenerator::setLogLevel(4);
    qInstallMessageHandler(collect);
    Logger::instance()->log(3, "a \"b\"");
    QCOMPARE(logLines(), QStringList{"[LOG]:  \"a \\\"b\\\"\""});
}

void tst_ReportGenerator::workDirectory()
{
    QString first;
    {
        // Both generators are alive at once, which proves that their folders do not collide
        // although template and data are the same.
        ReportGenerator one("bericht.ods", "daten.sed", "out.ods");
        ReportGenerator two("bericht.ods", "daten.sed", "out2.ods");
        first = one.workingDir();
        const QFileInfo dir(first);
        QCOMPARE(dir.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(dir.isDir());
        QCOMPARE(dir.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QVERIFY(two.workingDir() != first);
        QVERIFY(QFileInfo::exists(first + "/bericht.ods"));
        QVERIFY(QFileInfo::exists(first + "/daten.sed"));
        QVERIFY(one.start());
        // Checked while the generator is still in scope: start() itself removes the folder, not
        // the destructor.
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(two.start());
    }
    QCOMPARE(workDirectories(), QStringList{});
    QVERIFY(QFileInfo::exists(tempPath("out.ods")));
    QVERIFY(QFileInfo::exists(tempPath("out2.ods")));
}

// From level 2 the work folder outlives both start() and the generator. The package stays unpacked
// in a folder named after the template without its suffix, bericht.ods in bericht/, beside the
// packed output.
void tst_ReportGenerator::workDirectoryKeptFromLevelTwo()
{
    ReportGenerator::setLogLevel(2);
    QString dir;
    {
        ReportGenerator generator("bericht.ods", "daten.sed", "out.ods");
        dir = generator.workingDir();
        QVERIFY(generator.start());
    }
    QVERIFY(QFileInfo::exists(dir + "/bericht/content.xml"));
    QVERIFY(QFileInfo::exists(dir + "/bericht/styles.xml"));
    QVERIFY(QFileInfo::exists(dir + "/out.ods"));
    QVERIFY(!QFileInfo::exists(dir + "/bericht/template.xml"));
    QVERIFY(!QFileInfo::exists(dir + "/bericht/position.xml"));
}

void tst_ReportGenerator::refusedRuns_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("written"); // where no file may appear

    QTest::newRow("template is no archive") << "kaputt.ods" << "out.ods" << "out.ods";
    QTest::newRow("template missing") << "fehlt.ods" << "out.ods" << "out.ods";
    // Relative outputs are resolved against the temp directory, so this one would land beside it.
    QTest::newRow("output climbs out") << "bericht.ods" << "../out.ods" << "../out.ods";
    QTest::newRow("output into a linked folder outside") << "bericht.ods" << "link/out.ods" << "../outside/out.ods";
    // An empty "written" skips the file check, as there is no file name to look for.
    QTest::newRow("output names the transfer directory") << "bericht.ods" << "" << "";
}

void tst_ReportGenerator::refusedRuns()
{
    QFETCH(QString, templateFile);
    QFETCH(QString, output);
    QFETCH(QString, written);

    writeBytes(tempPath("kaputt.ods"), "plain text");
    const QString outside = QDir::cleanPath(QDir::tempPath() + "/../outside");
    QVERIFY(QDir().mkpath(outside));
    // QFile::link() fails if the name is taken, so a link left by an aborted run must go first.
    // Removing it leaves the target folder alone.
    QFile::remove(tempPath("link"));
    QVERIFY(QFile::link(outside, tempPath("link")));

    {
        // The inner scope ends the generator before the folder check, so cleanup in either start()
        // or the destructor counts.
        ReportGenerator generator(templateFile, "daten.sed", output);
        QVERIFY(!generator.start());
    }
    if (!written.isEmpty())
        QVERIFY(!QFileInfo::exists(QDir::cleanPath(QDir::tempPath() + '/' + written)));
    QCOMPARE(workDirectories(), QStringList{});
    QFile::remove(tempPath("link"));
    QDir(outside).removeRecursively();
}

void tst_ReportGenerator::outputReplacesAStaleFile_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain name") << "out.ods" << tempPath("out.ods");
    QTest::newRow("absolute name inside") << tempPath("sub/out.ods") << tempPath("sub/out.ods");
    QTest::newRow("relative name with a folder") << "sub/out.ods" << tempPath("sub/out.ods");
    // The template unpacks to bericht/ inside the work folder, the same name this output has, so
    // the two must not get in each other's way.
    QTest::newRow("named like the package folder") << "bericht" << tempPath("bericht");
}

void tst_ReportGenerator::outputReplacesAStaleFile()
{
    QFETCH(QString, output);
    QFETCH(QString, expected);

    QVERIFY(QDir().mkpath(tempPath("sub")));
    writeBytes(expected, "stale");
    ReportGenerator generator("bericht.ods", "daten.sed", output);
    QVERIFY(generator.start());
    // A ZIP file starts with these four bytes, so the "stale" content written above cannot pass.
    QVERIFY(fileBytes(expected).startsWith("PK\x03\x04"));
    QVERIFY(!OfficeFixture::packageEntry(expected, "content.xml").isEmpty());
    // The output named "bericht" has no suffix that cleanup() would match.
    QFile::remove(expected);
    QDir(tempPath("sub")).removeRecursively();
}

void tst_ReportGenerator::mergeKeepsTheTextAndDropsTheBlock()
{
    const QByteArray spans = "<text:span>a</text:span> <text:span>b</text:span>";
    // Overwrites the template from init(). The rows hold what a careless XML round trip loses:
    // spaces before line breaks, the blank between two spans, and a text that reads like an
    // element name.
    QVERIFY(OfficeFixture::writePackage(
        m_template, "ods",
        table(row({"a \nb \nc"}) + row({spans}) + row({"[P1[", "@ARTNR"}) + row({"]P1]"}) + row({"Ende"})
              + row({"POSITION-1"}))));
    ReportGenerator generator("bericht.ods", "daten.sed", "out.ods");
    QVERIFY(generator.start());
    const QByteArray content = OfficeFixture::packageEntry(tempPath("out.ods"), "content.xml");
    QVERIFY2(content.contains("<text:p>a \nb \nc</text:p>"), content.constData());
    QVERIFY(content.contains(spans));
    QVERIFY(content.contains("<text:p>Ende</text:p>"));
    QVERIFY(!content.contains("[P1["));
    // No POSITION-1 element may remain in the result, while the same word as cell text must
    // survive.
    QVERIFY(!content.contains("<POSITION-1"));
    QVERIFY(content.contains("<text:p>POSITION-1</text:p>"));
    QVERIFY(content.startsWith("<?xml"));
}

TESK_TEST_MAIN_CORE(tst_ReportGenerator)
#include "tst_reportgenerator.moc"
