/*
 * Checks how a crash is cut out of a log, how a log is rotated and when repeated Qt messages
 * produce an incident file. Qt Test runs a _data slot first and then its partner once per row, so
 * the rows hold inputs and expected results while the partner holds the steps. The warning rows
 * share one counting table and the pending incident directory, which init() clears of matching
 * files before each row.
 */
#include "TestMain.h"

#include "CrashingMessageHandler.h"
#include "Diagnostics.h"
#include "Incidents.h"
#include "MainLog.h"
#include "ProtocolTrace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// The diagnostic stream's file handling, the crash block header and the repeated-warning
// incidents.
class tst_MainLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void crashReportFromText_data();
    void crashReportFromText();
    void reportThatCannotBeWrittenKeepsTheLog();
    void crashHeader_data();
    void crashHeader();
    void rotation_data();
    void rotation();
    void repeatedWarnings_data();
    void repeatedWarnings();

private:
    QStringList incidents() const;
    QString incidentText() const;
};

void tst_MainLog::initTestCase()
{
    // Incidents stay in their files; nothing is posted.
    qputenv("TESK_INCIDENT_URLS", "");
}

// Qt Test calls this before each data row as well, so a row that expects exactly one incident does
// not count a file left by the row before it.
void tst_MainLog::init()
{
    for (const QString &name : incidents())
        QFile::remove(TESK::pendingIncidentDir() + QLatin1Char('/') + name);
}

QStringList tst_MainLog::incidents() const
{
    return QDir(TESK::pendingIncidentDir()).entryList({QStringLiteral("qtwarning_*")}, QDir::Files);
}

QString tst_MainLog::incidentText() const
{
    QFile file(TESK::pendingIncidentDir() + QLatin1Char('/') + incidents().value(0));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

namespace {

// Numbers the lines so that a failed comparison shows where a cut fell: lines(2, "old") gives "old
// 0" and "old 1", each with a newline.
QByteArray lines(int count, const char *text = "line")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(text) + ' ' + QByteArray::number(i) + '\n';
    return out;
}

const QByteArray banner = "\n========================================\nTESK5 5.1.166 started at 2026-01-01 10:00:00\n"
                          "========================================\n";
const QByteArray block = "=== TESK5 CRASH: Signal 11 ===\nframe\n=== END CRASH ===\r\n\n";

} // namespace

void tst_MainLog::crashReportFromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("report");

    // More than 100 lines before the block: the preceding text starts at the rightmost run of
    // eight '=' before the 100 lines of context (the end of the banner's last rule).
    const QByteArray old = lines(150, "old");
    const QByteArray context = lines(100, "ctx");
    // The report puts the crash block first, then a newline, then the text that preceded it. All
    // 150 old lines drop out, and so does "after", which follows the end marker.
    QTest::newRow("banner before the context")
        << old + banner + lines(20) + context + block + "after\n"
        << block + '\n' + "========\n" + lines(20) + context;
    QTest::newRow("fewer than 100 lines, no banner: from the start")
        << lines(5) + block << block + '\n' + lines(5);
    QTest::newRow("the later of two markers wins")
        << lines(2) + ">>> FATAL: first\n" + block << block + '\n' + lines(2) + ">>> FATAL: first\n";
    // This block lacks a final newline, so the separating one closes "tail" before the preceding
    // "x" follows.
    QTest::newRow("fatal without end marker runs to the end")
        << QByteArray("x\n>>> FATAL: gone\ntail") << QByteArray(">>> FATAL: gone\ntail\nx\n");
    QTest::newRow("no marker") << lines(10) << QByteArray();
}

void tst_MainLog::crashReportFromText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, report);
    bool found = false;
    QCOMPARE(crashReportFromLogText(text, &found), report);
    QCOMPARE(found, !report.isEmpty());
}

// Runs the detection twice on one log: the first run must not lose the crash when its report
// cannot be stored, and the second, with the obstacle gone, writes the report and empties the log.
void tst_MainLog::reportThatCannotBeWrittenKeepsTheLog()
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("tesk5.log"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines(3) + block);
    file.close();
    // A directory where the report belongs: it cannot be written.
    QVERIFY(QDir().mkpath(pendingCrashReportPath(log)));
    const CrashCut cut = detectPreviousCrash(log);
    QVERIFY(cut.found);
    QVERIFY(!cut.reportWritten);
    // 21 bytes of lines plus 57 of block: the log must still hold all 78, because no report has
    // been written yet.
    QCOMPARE(QFileInfo(log).size(), qint64(lines(3).size() + block.size()));

    QVERIFY(QDir(pendingCrashReportPath(log)).removeRecursively());
    QVERIFY(detectPreviousCrash(log).reportWritten);
    QCOMPARE(QFileInfo(log).size(), 0);
}

void tst_MainLog::crashHeader_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("SIGSEGV") << 11 << QByteArray("\n=== TESK5 CRASH: Signal 11 ===\n");
    QTest::newRow("SIGABRT") << 6 << QByteArray("\n=== TESK5 CRASH: Signal 6 ===\n");
    QTest::newRow("negative as 0") << -3 << QByteArray("\n=== TESK5 CRASH: Signal 0 ===\n");
}

void tst_MainLog::crashHeader()
{
    QFETCH(int, signal);
    QFETCH(QByteArray, header);
    char buffer[64];
    // The result counts the characters without a terminating null: 32 for signal 11, 31 for a
    // one-digit signal.
    const size_t length = formatCrashHeader(signal, buffer, sizeof buffer);
    QCOMPARE(QByteArray(buffer, int(length)), header);
    QCOMPARE(formatCrashHeader(signal, buffer, 8), size_t(0));
}

void tst_MainLog::rotation_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("exactly 8 MiB stays") << qint64(8388608) << false;
    QTest::newRow("one byte more is rotated") << qint64(8388609) << true;
}

void tst_MainLog::rotation()
{
    QFETCH(qint64, size);
    QFETCH(bool, rotated);

    const QString log = QString::fromLocal8Bit(getLogFilePath());
    QCOMPARE(log, QDir::homePath() + QStringLiteral("/.local/share/TESK5/logs/tesk5.log"));
    const QString oldPart = log + QStringLiteral(".1");
    {
        // Opening for writing creates the file but not its directory, so the logs directory must
        // exist by now. The 14 bytes tell an untouched old part from a replaced one.
        QFile older(oldPart);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("an older part\n");
    }
    {
        QFile file(log);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.resize(size));
    }
    // Nothing else may write to the log from here to the checks: one row compares its exact size,
    // the other the exact content of the new file.
    QVERIFY(attachStderrTo(getLogFilePath()));
    rotateMainLog();
    // Rotation replaces the older part and does not append to it: 8388609 bytes are expected, not
    // 8388623.
    QCOMPARE(QFileInfo(oldPart).size(), rotated ? size : qint64(14));
    if (rotated) {
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("=== tesk5.log rotated (previous part: tesk5.log.1) ===\n"));
    } else {
        QCOMPARE(QFileInfo(log).size(), size);
    }
}

void tst_MainLog::repeatedWarnings_data()
{
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("criticals");
    QTest::addColumn<QString>("countLine");
    QTest::addColumn<QString>("kindLine");
    QTest::addColumn<bool>("sample");

    const QString plain = QStringLiteral("QWidget::repaint: Recursive repaint detected");
    QTest::newRow("39 warnings report nothing") << QStringList(39, plain) << QStringList() << QString() << QString() << false;
    // Feeds 41 messages but expects a count of 40 and a single file: the incident is made at the
    // 40th, and the 41st adds none.
    QTest::newRow("the 40th warning reports") << QStringList(41, plain) << QStringList()
                                              << "count    : 40 (this session)" << "TESK5 REPEATED QT WARNING" << false;
    QTest::newRow("the 10th critical reports") << QStringList() << QStringList(10, QStringLiteral("critical thing"))
                                               << "count    : 10 (this session)" << "TESK5 REPEATED QT CRITICAL" << false;
    // Both severities add to one count, and the message that completes it decides the heading: the
    // critical is the 40th, so it says CRITICAL.
    QTest::newRow("39 warnings and 1 critical share a key")
        << QStringList(39, QStringLiteral("shared text")) << QStringList{QStringLiteral("shared text")}
        << "count    : 40 (this session)" << "TESK5 REPEATED QT CRITICAL" << false;
    QStringList graphics;
    for (int i = 0; i < 20; ++i)
        graphics << QStringLiteral("Failed to create SWAPCHAIN %1").arg(i) << QStringLiteral("DEVICE LOSS %1").arg(i);
    // The numbers make all 40 texts different, yet they add up to one incident. Its message line
    // is a fixed text, so a sample line is expected too.
    QTest::newRow("graphics failures count under one key")
        << graphics << QStringList() << "count    : 40 (this session)" << "TESK5 REPEATED QT WARNING" << true;
    // 50 is above the limit of 40, so the silence comes from the text and not from the count.
    QTest::newRow("scale factor warnings never count")
        << QStringList(50, QStringLiteral("Unsupported scale factor 0.5")) << QStringList() << QString() << QString() << false;
}

void tst_MainLog::repeatedWarnings()
{
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, criticals);
    QFETCH(QString, countLine);
    QFETCH(QString, kindLine);
    QFETCH(bool, sample);

    ProtocolTrace::clear();
    ProtocolTrace::record('<', QStringLiteral("pid=7 MENU"));
    // Each row uses keys of its own: the table lives for the whole process.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).left(6);
    // The two rows whose names begin with "39 war" get the same tag and are kept apart by their
    // message texts. Scale factor and graphics texts go in untagged, exactly as worded.
    for (const QString &text : warnings)
        mineRepeatedWarning(QtWarningMsg, text.contains(QLatin1String("scale")) || text.contains(QLatin1String("SWAP"))
                                                  || text.contains(QLatin1String("DEVICE"))
                                              ? text
                                              : tag + text);
    for (const QString &text : criticals)
        mineRepeatedWarning(QtCriticalMsg, tag + text);
    // Runs the events already posted, so that an incident raised through them would exist before
    // the check for none.
    QCoreApplication::processEvents();

    if (countLine.isEmpty()) {
        QVERIFY(incidents().isEmpty());
        return;
    }
    QTRY_COMPARE(incidents().size(), 1);
    const QString text = incidentText();
    QVERIFY2(text.startsWith(kindLine + QLatin1Char('\n')), qPrintable(text));
    QVERIFY2(text.contains(QLatin1Char('\n') + countLine + QLatin1Char('\n')), qPrintable(text));
    QCOMPARE(text.contains(QStringLiteral("\nsample   : ")), sample);
    if (sample)
        QVERIFY(text.contains(QStringLiteral("message  : [graphics] D3D/RHI swapchain or device-loss failure\n")));
    QVERIFY(text.contains(QStringLiteral("tesk_ver  : 5.1.166\n----- recent protocol exchanges (newest last) -----\n")));
    QVERIFY(text.contains(QStringLiteral("pid=7 MENU")));
}

TESK_TEST_MAIN(tst_MainLog)
#include "tst_mainlog.moc"
