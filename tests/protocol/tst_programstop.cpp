/*
 * Feeds PROGRAMSTOP elements to a session and checks what an abnormal end leaves behind: error.log
 * in the working directory, a 4glabort_*.log among the pending incidents, and a MsgBox call on the
 * current screen handler. The in-process tests wire a session to a recording handler by hand, push
 * one element through outputTree and deliver posted events before they read the invocations. The
 * last test sends the same kind of stop through ProgramUnderTest and watches its directories
 * instead. The current directory, the incident directory and the server's version text are shared
 * by the whole process, so init and cleanup reset them around each test.
 */
#include "TestMain.h"

#include "Incidents.h"
#include "ProtocolHandler.h"
#include "ScreenHandler.h"

#include "data/frontcalls/ProgramUnderTest.h"

#include <QDomDocument>
#include <QMutexLocker>
#include <QTemporaryDir>

namespace {

// Sorted by name. The tests that take the first entry check beforehand that there is exactly one.
QStringList abortIncidents(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("4glabort_*.log")}, QDir::Files, QDir::Name);
}

// A file that can't be opened reads as "<missing>", so one comparison tells an absent file from an
// empty one: the row "-1 without lines" expects an error.log that exists and is empty.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

} // namespace

class TestProgramStop : public QObject
{
    Q_OBJECT

public:
    // Before the application and the test object exist.
    static void initMain() { ScreenHandler::setRecording(true); }

public:
    // Set in the constructor, so it is in the environment before the first test function makes a
    // session.
    TestProgramStop() { qputenv("TESK_INCIDENT_URLS", ""); }

private slots:
    void init();
    void cleanup();

    void abnormalEnd_data();
    void abnormalEnd();
    void errorLogNotWritable();
    void endToEnd();

private:
    void removeIncidents();

    QScopedPointer<QTemporaryDir> m_workDir;
    // Where the process stood before init; cleanup goes back there.
    QString m_previousDir;
};

// Runs on both sides of a test: a file left by an earlier run would upset the exact counts.
void TestProgramStop::removeIncidents()
{
    const QString dir = TESK::pendingIncidentDir();
    for (const QString &name : abortIncidents(dir))
        QFile::remove(QDir(dir).filePath(name));
}

void TestProgramStop::init()
{
    m_workDir.reset(new QTemporaryDir);
    m_previousDir = QDir::currentPath();
    // The session isn't told where to write, so the tests steer error.log through the current
    // directory.
    QDir::setCurrent(m_workDir->path());
    removeIncidents();
}

void TestProgramStop::cleanup()
{
    // Leave the directory before deleting it: Windows, for one, refuses to remove a process's
    // current directory.
    QDir::setCurrent(m_previousDir);
    m_workDir.reset();
    removeIncidents();
    // The version text is static and would carry over into the next test. The mutex guards it here
    // as it does where a row sets it.
    QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
    ProtocolHandler::s_serverVersionInfo.clear();
}

void TestProgramStop::abnormalEnd_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("versionInfo");
    QTest::addColumn<QString>("errorLog");      // "<missing>" when none is written
    QTest::addColumn<QString>("incident");      // empty when none is written
    QTest::addColumn<QStringList>("messageBox"); // title and text, empty when none is shown

    const QString none = QStringLiteral("<missing>");
    // This row and the next two are ends that count as normal: code 0, no code and a code that
    // isn't a number leave no file and show no box.
    QTest::newRow("exit code 0 writes nothing") << "<PROGRAMSTOP EXITCODE=\"0\"><line>x</line></PROGRAMSTOP>"
                                                << QString() << none << QString() << QStringList{};
    QTest::newRow("without exit code") << "<PROGRAMSTOP><line>x</line></PROGRAMSTOP>" << QString() << none
                                       << QString() << QStringList{};
    QTest::newRow("non-numeric exit code") << "<PROGRAMSTOP EXITCODE=\"bad\"/>" << QString() << none << QString()
                                           << QStringList{};
    // Without line elements error.log is still created, and the incident is just its four header
    // lines. No version is set, so the server reads "unknown" and the title has no part behind a
    // bar.
    QTest::newRow("-1 without lines")
        << "<PROGRAMSTOP EXITCODE=\"-1\"/>" << QString() << QString()
        << "TESK 4GL ABORT\nexitcode : -1\nserver   : unknown\nfirma/db : F1/db1\n"
        << QStringList{"Program stopped (TESK5 5.1.166)", ""};
    // Only the line children count: note is left out, and the two lines keep their order, each
    // closed by a line break. The same text goes to error.log, to the end of the incident and into
    // the box.
    QTest::newRow("lines only, in order, with the server's version")
        << "<PROGRAMSTOP EXITCODE=\"3\"><line>Error -201</line><note>skip</note><line>at p.4gl:12</line></PROGRAMSTOP>"
        << "BRISEL 12.3, DB#456" << "Error -201\nat p.4gl:12\n"
        << "TESK 4GL ABORT\nexitcode : 3\nserver   : BRISEL 12.3, DB#456\nfirma/db : F1/db1\nError -201\nat p.4gl:12\n"
        << QStringList{"Program stopped (TESK5 5.1.166) | BRISEL 12.3, DB#456", "Error -201\nat p.4gl:12\n"};
}

void TestProgramStop::abnormalEnd()
{
    QFETCH(QString, command);
    QFETCH(QString, versionInfo);
    QFETCH(QString, errorLog);
    QFETCH(QString, incident);
    QFETCH(QStringList, messageBox);
    {
        // The lock must be gone before outputTree runs on this same thread: a QMutex is not
        // recursive, so taking it again there would block forever.
        QMutexLocker locker(&ProtocolHandler::s_versionFactsMutex);
        ProtocolHandler::s_serverVersionInfo = versionInfo;
    }
    ProtocolHandler session;
    ScreenHandler handler;
    handler.setFirmaAndDatabase(QStringLiteral("F1"), QStringLiteral("db1"));
    // Drops what the setup recorded, so the invocations read below come from the stop.
    handler.clearInvocations();
    session.p_currSH = &handler;

    QDomDocument doc;
    QVERIFY(doc.setContent(command));
    // The session's thread is never started here; the element is handled on the test's own thread.
    session.outputTree(doc.documentElement());
    QCoreApplication::sendPostedEvents();

    QCOMPARE(readFile(m_workDir->filePath(QStringLiteral("error.log"))), errorLog);
    const QStringList files = abortIncidents(TESK::pendingIncidentDir());
    if (incident.isEmpty()) {
        QVERIFY(files.isEmpty());
    } else {
        QCOMPARE(files.size(), 1);
        QCOMPARE(readFile(QDir(TESK::pendingIncidentDir()).filePath(files.first())), incident);
    }
    QList<QStringList> boxes;
    for (const ScreenHandler::Invocation &invocation : handler.invocations()) {
        if (invocation.slot == QLatin1String("MsgBox"))
            boxes << invocation.arguments;
    }
    if (messageBox.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(boxes.size(), 1);
        // Warning box with one Ok button that sends nothing to the runtime.
        const QStringList expected = messageBox + QStringList{"Warning", "Ok", "Ok", "0"};
        QCOMPARE(boxes.first(), expected);
    }
}

void TestProgramStop::errorLogNotWritable()
{
    // A directory in its place: the incident and the box still follow.
    QVERIFY(QDir().mkpath(m_workDir->filePath(QStringLiteral("error.log"))));
    ProtocolHandler session;
    ScreenHandler handler;
    session.p_currSH = &handler;
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral("<PROGRAMSTOP EXITCODE=\"2\"><line>boom</line></PROGRAMSTOP>")));
    session.outputTree(doc.documentElement());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(abortIncidents(TESK::pendingIncidentDir()).size(), 1);
    QVERIFY(handler.invokedSlots().contains(QStringLiteral("MsgBox")));
}

void TestProgramStop::endToEnd()
{
    ProgramUnderTest program;
    QString why;
    if (!program.start(&why))
        QFAIL(qPrintable(why));
    const QString errorLog = ProgramUnderTest::workDir() + QStringLiteral("/error.log");
    // Cleared before the first envelope goes out, so the single incident awaited below stands for
    // this stop.
    QFile::remove(errorLog);
    for (const QString &name : abortIncidents(ProgramUnderTest::incidentDir()))
        QFile::remove(QDir(ProgramUnderTest::incidentDir()).filePath(name));

    program.runtime.sendEnvelope(1, 4711, "<PROGRAMSTARTUP PROGRAMNAME=\"p_stop\" ID=\"1\"/>");
    program.runtime.sendEnvelope(1, 4711,
                                 "<PROGRAMSTOP EXITCODE=\"12\"><line>Program error -1213</line>"
                                 "<line>in module stop.4gl</line></PROGRAMSTOP>");
    // The program works at its own pace, so poll for up to 10 seconds. The incident is the only
    // thing waited for: the test relies on error.log being complete by the time it shows up.
    QTRY_COMPARE_WITH_TIMEOUT(abortIncidents(ProgramUnderTest::incidentDir()).size(), 1, 10000);
    QCOMPARE(readFile(errorLog), QStringLiteral("Program error -1213\nin module stop.4gl\n"));
    const QString incidentPath =
        QDir(ProgramUnderTest::incidentDir()).filePath(abortIncidents(ProgramUnderTest::incidentDir()).first());
    // Nothing in this run names a firma, a database or a server version, hence the bare "/" and
    // "unknown".
    QCOMPARE(readFile(incidentPath), QStringLiteral("TESK 4GL ABORT\nexitcode : 12\nserver   : unknown\n"
                                                    "firma/db : /\nProgram error -1213\nin module stop.4gl\n"));
    // The program's session goes on: a new program of the same runtime is served.
    program.frontCall("ui.tesk.settingsonserver", 1, QByteArray(), 2, 4712);
    QVERIFY(program.runtime.readReply().contains("<SV>1</SV>"));
}

TESK_TEST_MAIN(TestProgramStop)
#include "tst_programstop.moc"
