/*
 * Writes the files a previous session could have left into a temporary directory, calls the
 * start-up check, the archiving function or the crash report upload on them, and examines which
 * files exist afterwards and what they hold. Archived logs land in pending-incident below that
 * directory, under a name made of a kind and a time stamp. Crash incidents instead go to
 * TESK::pendingIncidentDir(), which does not change with the temporary directory, so init has to
 * clear them there before each test. One test also lets the check redirect this process's own
 * standard error.
 */
#include "TestMain.h"

#include "IncidentArchive.h"
#include "Incidents.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

// The archive of a previous session's suspicious logs and the one-time crash report.
class tst_IncidentArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void previousSession_data();
    void previousSession();
    void mainLogArchivedAndStreamGoesOn();
    void archiveNeverLosesTheSource();
    void crashReportReportedOnce();
    void crashReportCutAt60000Bytes();
    void blankCrashReportIsNotReported();

private:
    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    void write(const QString &name, const QByteArray &content);
    QStringList crashIncidents() const;

    // Replaced by init for each test and data row; letting go of the old object deletes its
    // directory with everything in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

using Files = QMap<QString, QByteArray>;

void tst_IncidentArchive::initTestCase()
{
    qputenv("TESK_INCIDENT_URLS", "");
}

void tst_IncidentArchive::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The tests count crash incidents, so leftovers of an earlier test would spoil the expected 0
    // or 1.
    for (const QString &name : crashIncidents())
        QFile::remove(TESK::pendingIncidentDir() + QLatin1Char('/') + name);
}

// Creates missing parent directories, so names such as logs/tesk5.log work. The file is closed on
// return, which puts the content on disk before the code under test reads it. A failed QVERIFY
// here marks the test as failed but leaves only this helper, not the calling test.
void tst_IncidentArchive::write(const QString &name, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path(name)).absolutePath());
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Returns bare file names, so callers put the directory in front. The directory is read anew on
// each call, and a missing one gives an empty list.
QStringList tst_IncidentArchive::crashIncidents() const
{
    return QDir(TESK::pendingIncidentDir()).entryList({QStringLiteral("crash_*.log")}, QDir::Files);
}

void tst_IncidentArchive::previousSession_data()
{
    QTest::addColumn<bool>("marker");
    QTest::addColumn<Files>("files");
    // Holds the kinds that begin the archive names, not the source names: logs/patchlog.log is
    // archived as patcher.
    QTest::addColumn<QStringList>("archived");

    const QByteArray clean = "all quiet\n";
    QTest::newRow("no marker: nothing is scanned")
        << false << Files{{"update.log", "[ERROR] broken\n"}} << QStringList();
    QTest::newRow("an update error archives only update.log")
        << true << Files{{"update.log", "x [ERROR] y\n"}, {"startup.log", clean}, {"logs/tesk5.log", clean}}
        << QStringList{"update"};
    // The same header text that marks a crash does not count here, because the report file is not
    // among the logs that are scanned.
    QTest::newRow("a crash report alone archives nothing")
        << true << Files{{"logs/tesk5-pending-crashreport.txt", "=== TESK5 CRASH: Signal 11 ===\n"}} << QStringList();
    QTest::newRow("Critical1 in startup.log counts")
        << true << Files{{"startup.log", "Critical1: bad\n"}} << QStringList{"startup"};
    QTest::newRow("Critical1 in the main log does not")
        << true << Files{{"logs/tesk5.log", "Critical1: bad\n"}} << QStringList();
    // Three logs with trouble and one without: the clean update.log must stay behind while the
    // others move.
    QTest::newRow("every log with trouble, in one stamp")
        << true
        << Files{{"startup.log", "Segmentation fault\n"}, {"mdi.log", " qFatal(x)\n"},
                 {"logs/patchlog.log", "Update failed while replacing installed files\n"}, {"update.log", clean}}
        << QStringList{"startup", "mdi", "patcher"};
    QTest::newRow("case matters") << true << Files{{"startup.log", "segmentation FAULT\n"}} << QStringList();
}

void tst_IncidentArchive::previousSession()
{
    QFETCH(bool, marker);
    QFETCH(Files, files);
    QFETCH(QStringList, archived);

    for (auto it = files.cbegin(); it != files.cend(); ++it)
        write(it.key(), it.value());
    if (marker)
        write(QStringLiteral("session_active.marker"), "2020-01-01T00:00:00");

    // Stamp and marker have whole seconds only. A check begun at 12:00:00.700 may write 12:00:00,
    // which is earlier than its start; the second taken off keeps the comparison true.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    checkPreviousSessionIn(m_dir->path(), path(QStringLiteral("logs/tesk5.log")));

    const QStringList found = QDir(path(QStringLiteral("pending-incident"))).entryList(QDir::Files, QDir::Name);
    // Equal sizes rule out extra archives; the loop below then looks for each expected one.
    QCOMPARE(found.size(), archived.size());
    // Takes the stamp from the first name: startup_20260101_000000.log gives 20260101_000000.log
    // after the first underscore, and chopped(4) removes the extension. A kind must therefore
    // contain no underscore.
    const QString stamp = found.isEmpty() ? QString() : found.first().section(QLatin1Char('_'), 1).chopped(4);
    // Each archive must carry the first one's stamp, which shows that one check uses a single
    // stamp, and its source must be gone: moved, not copied. A row that archives the main log
    // would need its own case here, since its kind is stderr and its source logs/tesk5.log.
    for (const QString &kind : archived) {
        QVERIFY2(found.contains(kind + QLatin1Char('_') + stamp + QStringLiteral(".log")), qPrintable(found.join(' ')));
        const QString source = kind == QLatin1String("patcher") ? QStringLiteral("logs/patchlog.log") : kind + QStringLiteral(".log");
        QVERIFY2(!QFileInfo::exists(path(source)), qPrintable(source));
    }
    if (!stamp.isEmpty())
        QVERIFY(QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd_HHmmss")) >= before);
    // Logs without trouble stay where they are.
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        // Maps a file back to its kind by base name, so logs/patchlog.log needs the extra test for
        // patcher.
        const QString kind = QFileInfo(it.key()).baseName();
        if (!archived.contains(kind) && !(kind == QLatin1String("patchlog") && archived.contains(QStringLiteral("patcher"))))
            QVERIFY2(QFileInfo::exists(path(it.key())), qPrintable(it.key()));
    }
    // A fresh marker of this session.
    QFile fresh(path(QStringLiteral("session_active.marker")));
    QVERIFY(fresh.open(QIODevice::ReadOnly));
    // Holds for the rows without an old marker too, so the check must create one there; a marker
    // left at the 2020 date would fail.
    QVERIFY(QDateTime::fromString(QString::fromUtf8(fresh.readAll()), Qt::ISODate) >= before);
}

void tst_IncidentArchive::mainLogArchivedAndStreamGoesOn()
{
    // Without the marker the check scans nothing and the main log would stay in place.
    write(QStringLiteral("session_active.marker"), "2020-01-01T00:00:00");
    write(QStringLiteral("logs/tesk5.log"), "Fatal: the old session\n");
    // From here on this process's standard error goes to the log in the temporary directory, which
    // is why the later line is written with fprintf and not through a QFile.
    checkPreviousSessionIn(m_dir->path(), path(QStringLiteral("logs/tesk5.log")));
    const QStringList found = QDir(path(QStringLiteral("pending-incident"))).entryList({QStringLiteral("stderr_*.log")}, QDir::Files);
    QCOMPARE(found.size(), 1);
    // Standard error writes into a fresh main log, not into the archived file.
    std::fprintf(stderr, "a later line\n");
    // The stream may hold the line in its buffer; the file is read through a separate handle right
    // after.
    std::fflush(stderr);
    QFile log(path(QStringLiteral("logs/tesk5.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The version is spelled out in this text, so it has to change together with the one the
    // program writes.
    QVERIFY(text.contains("TESK5 5.1.166 started at "));
    QVERIFY(text.endsWith("a later line\n"));
    QVERIFY(!text.contains("the old session"));
    QFile archived(path(QStringLiteral("pending-incident/")) + found.first());
    QVERIFY(archived.open(QIODevice::ReadOnly));
    // Compared whole: neither the start line nor the later line may have reached the archived
    // file.
    QCOMPARE(archived.readAll(), QByteArray("Fatal: the old session\n"));
}

void tst_IncidentArchive::archiveNeverLosesTheSource()
{
    write(QStringLiteral("startup.log"), "Fatal: x\n");
    // The target directory cannot be made: the source stays.
    write(QStringLiteral("pending-incident"), "a file, not a directory");
    // Called directly with a fixed stamp, so neither a marker nor a scan for trouble is involved.
    // Failure is reported by returning false.
    QVERIFY(!archiveIncidentFileIn(m_dir->path(), path(QStringLiteral("startup.log")), QStringLiteral("20260101_000000"),
                                   QStringLiteral("startup")));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("startup.log"))));
    // Empty files are not archived at all.
    QVERIFY(QFile::remove(path(QStringLiteral("pending-incident"))));
    // The blocking file is removed first, so that the refusal of mdi.log can only come from its
    // being empty.
    write(QStringLiteral("mdi.log"), QByteArray());
    QVERIFY(!archiveIncidentFileIn(m_dir->path(), path(QStringLiteral("mdi.log")), QStringLiteral("20260101_000000"),
                                   QStringLiteral("mdi")));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("mdi.log"))));
}

void tst_IncidentArchive::crashReportReportedOnce()
{
    const QString report = path(QStringLiteral("tesk5-pending-crashreport.txt"));
    write(QStringLiteral("tesk5-pending-crashreport.txt"), "=== TESK5 CRASH: Signal 11 ===\nframe\n");
    uploadPendingCrashReport(report);
    QCOMPARE(crashIncidents().size(), 1);
    QFile sent(report + QStringLiteral(".centralsent"));
    QVERIFY(sent.open(QIODevice::ReadOnly));
    const QFileInfo info(report);
    // The signature is the size, an underscore and the modification time in milliseconds. This
    // report has 37 bytes, so it begins with 37_.
    QCOMPARE(sent.readAll(), QByteArray::number(info.size()) + '_' + QByteArray::number(info.lastModified().toMSecsSinceEpoch()));
    sent.close();

    // With the first incident deleted, a second report of the same file would show up as a new
    // one.
    for (const QString &name : crashIncidents())
        QFile::remove(TESK::pendingIncidentDir() + QLatin1Char('/') + name);
    uploadPendingCrashReport(report);
    uploadPendingCrashReport(report);
    QVERIFY(crashIncidents().isEmpty());

    // Touched: a new signature, reported again.
    QFile touched(report);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // ReadWrite keeps the content, so the size part of the signature stays 37 and only the time
    // part changes. That alone must be enough for a new report.
    QVERIFY(touched.setFileTime(info.lastModified().addSecs(5), QFileDevice::FileModificationTime));
    touched.close();
    uploadPendingCrashReport(report);
    QCOMPARE(crashIncidents().size(), 1);
}

void tst_IncidentArchive::crashReportCutAt60000Bytes()
{
    const QString report = path(QStringLiteral("tesk5-pending-crashreport.txt"));
    // 100000 bytes, with the letter changing exactly at the limit: a single b in the incident
    // would mean a cut too late or at the wrong end.
    write(QStringLiteral("tesk5-pending-crashreport.txt"), QByteArray(60000, 'a') + QByteArray(40000, 'b'));
    uploadPendingCrashReport(report);
    QCOMPARE(crashIncidents().size(), 1);
    // The size check above also protects first(), which must not be called on an empty list.
    QFile incident(TESK::pendingIncidentDir() + QLatin1Char('/') + crashIncidents().first());
    QVERIFY(incident.open(QIODevice::ReadOnly));
    QCOMPARE(incident.readAll(), QByteArray(60000, 'a'));
}

void tst_IncidentArchive::blankCrashReportIsNotReported()
{
    const QString report = path(QStringLiteral("tesk5-pending-crashreport.txt"));
    // Four bytes of white space: the file is not empty by size, so its content has to decide.
    write(QStringLiteral("tesk5-pending-crashreport.txt"), " \n\t\n");
    uploadPendingCrashReport(report);
    QVERIFY(crashIncidents().isEmpty());
    // No signature is stored either, so a blank report does not count as sent.
    QVERIFY(!QFileInfo::exists(report + QStringLiteral(".centralsent")));
}

TESK_TEST_MAIN_CORE(tst_IncidentArchive)
#include "tst_incidentarchive.moc"
