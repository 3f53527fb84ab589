/*
 * Checks the diagnostic log files, the per-thread time stamp, the trace switches and the fatal
 * dialog. The log tests write from this process, nearly all into a temporary directory that init()
 * makes anew. Switches read from the environment and dialogs that end the process need a process
 * of their own: runSelf() starts this executable again with TESK_DIAG_CHILD naming a mode, and the
 * constructor hands that mode to runChild() before any test runs. The child answers through its
 * output and the way it ends, which the parent compares. The claim on the fatal dialog is shared
 * by the whole process and stays taken once won.
 */
#include "TestMain.h"
#include "TestFiles.h"

#include "Diagnostics.h"
#include "FatalDialog.h"
#include "LogCategories.h"
#include "WorkingDirectory.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <unistd.h>

using Variables = QHash<QString, QString>;

namespace {

// Used on both sides: runSelf() removes these from the child's environment and the child flips
// them. A switch left out here would leak in from the shell that runs the tests.
const char *const switchVariables[] = {"TESK_MDI_RUNINFO_LOG", "TESK_PROTOTRACE", "TESK_KEYTRACE",
                                       "TESK_FIELDTRACE", "TESK_MENUTRACE"};

// Group 1 holds the date and time, so an expression built around this pattern counts its own
// groups from 2. The space after the bracket belongs to the stamp and goes away with it.
const QString diagnosticStampPattern =
    QStringLiteral("\\[(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d)\\] ");

// ---- child processes: the test executable run again with TESK_DIAG_CHILD set ----

void printSwitches()
{
    // switches() compares this line as text, so the order and spelling here must match its
    // expected values.
    std::printf("runinfo=%d proto=%d key=%d field=%d menu=%d\n", TESK::diagnosticRuninfoLogEnabled(),
                TESK::protocolTraceEnabled(), TESK::keyTraceEnabled(), TESK::fieldTraceEnabled(),
                TESK::menuTraceEnabled());
    std::fflush(stdout);
}

// Stands in for the shell's message handler: it must find the fatal flag already taken.
void childMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Other messages are dropped, which keeps them out of the error output that the parent
    // searches.
    if (type != QtFatalMsg)
        return;
    // A result of 0 is the wanted one: fatalWithDialog() has taken the claim before its fatal
    // message arrives here, so a handler that opens a dialog only after winning the claim would
    // show no second box.
    const bool claimed = TESK::beginFatalDialog();
    std::fprintf(stderr, "HANDLER category=%s claimed=%d pending=%d message=%s\n",
                 context.category ? context.category : "", claimed, TESK::isFatalDialogPending(),
                 qPrintable(message));
    std::fflush(stderr);
    // Ending by a signal is what the parent sees as CrashExit.
    std::abort();
}

// Reports and closes every message box that shows up, as a user pressing OK would.
void watchForMessageBoxes()
{
    // The timer belongs to the application object, which must exist by now. It fires only while an
    // event loop runs on this thread, and the loop of an open modal box is enough.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            // A box that is hidden or already closed may still be among the top-level widgets;
            // skipping it keeps one box from being reported twice.
            if (!box || !box->isVisible())
                continue;
            QString text = box->text();
            // Keeps each report on one line. Only line feeds are replaced, so a carriage return in
            // the text reaches the parent as it is.
            text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            std::fprintf(stderr, "BOX title=%s text=%s icon=%d buttons=%d modal=%d\n",
                         qPrintable(box->windowTitle()), qPrintable(text), int(box->icon()),
                         int(box->standardButtons()), int(box->isModal()));
            std::fflush(stderr);
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer->start(20);
}

// Each known mode is expected to end the process by itself. Should a fatal mode come back from its
// call or its event loop, control runs on to the exit with code 2, which the parent can tell from
// a crash.
[[noreturn]] void runChild(const QByteArray &mode)
{
    if (mode == "switches") {
        // As the client's start does.
        TESK::applyTraceLoggingRules();
        printSwitches();
        // Turns every variable round after the switches have been read once. With TESK_KEYTRACE=1
        // alone, it is now unset and the other four are "1", yet the second line must still say
        // key=1 and 0 for the rest: a switch keeps its first value for the life of the process.
        for (const char *name : switchVariables) {
            if (qEnvironmentVariableIsSet(name))
                qunsetenv(name);
            else
                qputenv(name, "1");
        }
        printSwitches();
        std::exit(0);
    }
    if (mode == "fatal-second") {
        // The watcher is started although no box should come: if one did open, its own event loop
        // would run the timer and leave a BOX line for the parent to find.
        watchForMessageBoxes();
        TESK::beginFatalDialog(); // as if another fatal dialog were showing
        TESK::fatalWithDialog(QStringLiteral("Second failure"), QStringLiteral("line one\nline two"),
                              nullptr);
    }
    if (mode == "fatal-first") {
        qInstallMessageHandler(childMessageHandler);
        watchForMessageBoxes();
        // The zero delay puts the call inside the running event loop, as a failure in the working
        // client would be, not before exec().
        QTimer::singleShot(0, [] {
            TESK::fatalWithDialog(QStringLiteral("Bad Id in Triggered"),
                                  QStringLiteral("Node: X\nERR attribute: 1\r\nID attribute: 7"),
                                  nullptr);
        });
        QApplication::exec();
    }
    if (mode == "fatal-from-thread") {
        qInstallMessageHandler(childMessageHandler);
        watchForMessageBoxes();
        QThread *worker = QThread::create([] {
            TESK::fatalWithDialog(QStringLiteral("Protocol thread"), QStringLiteral("bad reply"), nullptr);
        });
        // The thread object is the context and lives on the thread that made it, so this runs on
        // the GUI thread once exec() has begun. Started earlier, the worker could ask for its box
        // before the loop was there to show it.
        QTimer::singleShot(0, worker, [worker] { worker->start(); });
        QApplication::exec();
    }
    std::fprintf(stderr, "unknown child mode %s\n", mode.constData());
    std::exit(2);
}

// Look at "finished" first: after a timeout the exit status and code tell nothing about how the
// child ended.
struct ChildResult
{
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs this executable once in the given child mode and waits for its end. The variables under
// test are cleared first and the wanted ones set afterwards, so the result depends on setVariables
// and not on the caller's shell.
ChildResult runSelf(const QByteArray &mode, const QHash<QString, QString> &setVariables = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : switchVariables)
        env.remove(QString::fromLatin1(name));
    // A logging rule can open or close the protocol trace, so an inherited one would change the
    // expected switches.
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    for (auto it = setVariables.cbegin(); it != setVariables.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert(QStringLiteral("TESK_DIAG_CHILD"), QString::fromLatin1(mode));

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildResult result;
    // The limit of one minute keeps a child stuck in a dialog from blocking the test run; the
    // QProcess destructor then kills it.
    result.finished = process.waitForFinished(60000);
    result.status = process.exitStatus();
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

} // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT

public:
    // Qt Test needs a finished object before it can run slots, so a child turns off here and never
    // runs a test or mixes test output into its answer.
    TestDiagnostics()
    {
        if (qEnvironmentVariableIsSet("TESK_DIAG_CHILD"))
            runChild(qgetenv("TESK_DIAG_CHILD"));
    }

private slots:
    void init();
    void cleanup();

    void lineFormat_data();
    void lineFormat();
    void rotation_data();
    void rotation();
    void failedRotationKeepsWriting();
    void fileChangedBetweenLines_data();
    void fileChangedBetweenLines();
    void unopenableFile_data();
    void unopenableFile();
    void concurrentAppendsKeepLinesWhole();
    void appendGoesToWorkingDirectory();

    void logStampPerThread();

    void switches_data();
    void switches();

    void fatalClaimHasOneWinner();
    void fatalSecondDialogAborts();
    void fatalDialogThenFatalMessage();
    void fatalDialogFromWorkerThread();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by the one test that writes outside m_dir, so that cleanup() removes the file even when
    // a check has ended that test early.
    QString m_workingDirFile;
};

void TestDiagnostics::init()
{
    // Called before each data row too, so no row finds the log files of the row before it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDiagnostics::cleanup()
{
    m_dir.reset();
    if (!m_workingDirFile.isEmpty())
        QFile::remove(m_workingDirFile);
    m_workingDirFile.clear();
}

void TestDiagnostics::lineFormat_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("expected"); // the file with every stamp removed

    QTest::newRow("one line") << QStringList{"SESSION socket disconnected"}
                              << QByteArray("SESSION socket disconnected\n");
    QTest::newRow("UTF-8 text") << QStringList{QStringLiteral("Größe ändern")}
                                << QStringLiteral("Größe ändern\n").toUtf8();
    QTest::newRow("line feeds stay unchanged, continuation lines unstamped")
        << QStringList{"first\nsecond", "third\n  fourth"}
        << QByteArray("first\nsecond\nthird\n  fourth\n");
    QTest::newRow("empty text") << QStringList{""} << QByteArray("\n");
}

void TestDiagnostics::lineFormat()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, expected);

    // One millisecond of room on both sides keeps a stamp cut to whole milliseconds inside the
    // window.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    for (const QString &text : qAsConst(texts))
        TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("startup.log"), text);
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);

    const QString content = QString::fromUtf8(fileBytes(m_dir->filePath(QStringLiteral("startup.log"))));
    const QRegularExpression stamp(diagnosticStampPattern);
    int stamps = 0;
    for (QRegularExpressionMatchIterator it = stamp.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDateTime when = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
        QVERIFY2(when >= before && when <= after, qPrintable(m.captured(1)));
        ++stamps;
    }
    // Stamps are counted per call, not per line: "first\nsecond" and "third\n  fourth" make four
    // lines but two stamps.
    QCOMPARE(stamps, texts.size());
    // The count and the stripped text would also fit a stamp placed behind the text, so the start
    // is checked by itself.
    QVERIFY(content.startsWith(QLatin1Char('[')));
    QString stripped = content;
    stripped.remove(stamp);
    QCOMPARE(stripped.toUtf8(), expected);
}

void TestDiagnostics::rotation_data()
{
    QTest::addColumn<qint64>("existingSize");
    QTest::addColumn<bool>("olderGeneration");
    QTest::addColumn<bool>("rotated");

    const qint64 limit = TESK::diagnosticLogMaxBytes();
    QTest::newRow("small file is appended to") << qint64(10) << false << false;
    // The size is judged before the line is added, and only a larger file moves. A file of exactly
    // 8388608 bytes thus grows past the limit by one line, and the next append would rotate it.
    QTest::newRow("exactly the limit is not rotated") << limit << false << false;
    QTest::newRow("one byte over moves to .1") << limit + 1 << false << true;
    QTest::newRow("older .1 is replaced") << limit + 1 << true << true;
}

void TestDiagnostics::rotation()
{
    QFETCH(qint64, existingSize);
    QFETCH(bool, olderGeneration);
    QFETCH(bool, rotated);

    QCOMPARE(TESK::diagnosticLogMaxBytes(), qint64(8388608));
    const QString path = m_dir->filePath(QStringLiteral("mdi.log"));
    const QString old = path + QStringLiteral(".1");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Reaches the wanted size without writing megabytes of content; rotation looks at the size
        // alone.
        QVERIFY(file.resize(existingSize));
    }
    if (olderGeneration) {
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("older generation");
    }

    TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("mdi.log"), QStringLiteral("REQUEST pid=1"));
    // The stamp has a fixed width, so a line made now is as long as the one just written: 26
    // characters of stamp, 13 of text and a line feed give 40 bytes. The file of 10 bytes must
    // therefore end at 50.
    const qint64 lineSize = qint64(TESK::diagnosticLogLine(QStringLiteral("REQUEST pid=1")).size());

    if (rotated) {
        // The size also proves that an older ".1" was replaced: its text has 16 bytes, the moved
        // file 8388609.
        QCOMPARE(QFileInfo(old).size(), existingSize);
        QCOMPARE(QFileInfo(path).size(), lineSize);
        QVERIFY(fileBytes(path).endsWith("] REQUEST pid=1\n"));
    } else {
        QCOMPARE(QFileInfo(path).size(), existingSize + lineSize);
        QCOMPARE(QFile::exists(old), olderGeneration);
    }
}

void TestDiagnostics::failedRotationKeepsWriting()
{
    // A ".1" that can be neither removed nor replaced: the line still goes to the big file.
    const QString path = m_dir->filePath(QStringLiteral("verify.log"));
    // The entry inside makes the directory non-empty, so it can't be removed as a plain directory,
    // and a file can't be renamed over it.
    QVERIFY(QDir().mkpath(path + QStringLiteral(".1/busy")));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(TESK::diagnosticLogMaxBytes() + 1));
    }
    TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("verify.log"), QStringLiteral("check"));
    // The old 8388609 bytes plus a line of 26 + 5 + 1 = 32 give 8388641.
    QCOMPARE(QFileInfo(path).size(), TESK::diagnosticLogMaxBytes() + 1
                                         + TESK::diagnosticLogLine(QStringLiteral("check")).size());
    QVERIFY(QFileInfo(path + QStringLiteral(".1")).isDir());
}

void TestDiagnostics::fileChangedBetweenLines_data()
{
    QTest::addColumn<QString>("change");

    QTest::newRow("removed") << "remove";
    QTest::newRow("moved aside by another client") << "move";
    QTest::newRow("grown past the limit by another client") << "grow";
}

void TestDiagnostics::fileChangedBetweenLines()
{
    // The file stays open between lines; what happens to it meanwhile must not swallow the next.
    QFETCH(QString, change);
    const QString path = m_dir->filePath(QStringLiteral("settings.log"));
    const QString aside = path + QStringLiteral(".1");
    TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("settings.log"), QStringLiteral("first"));
    QVERIFY(fileBytes(path).endsWith("] first\n"));
    if (change == QLatin1String("remove")) {
        // A file removed while open can still be written through its handle, but nobody would find
        // the line. The next append has to notice and create the file again.
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("move")) {
        // Here the open handle follows the file to its new name, so a careless append would put
        // "second" into ".1".
        QVERIFY(QFile::rename(path, aside));
    } else {
        QFile file(path);
        // ReadWrite keeps the content, where WriteOnly would truncate it. "first" stays at the
        // front, and its absence from the new file later shows that the big one was moved away.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(TESK::diagnosticLogMaxBytes() + 1));
    }
    TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("settings.log"), QStringLiteral("second"));
    const QByteArray now = fileBytes(path);
    QVERIFY2(now.endsWith("] second\n") && !now.contains("first"), now.right(80).constData());
    // After a removal there is no file aside to look into.
    if (change != QLatin1String("remove"))
        QCOMPARE(fileBytes(aside).contains("second"), false);
    TESK::appendDiagnosticLogIn(m_dir->path(), QStringLiteral("settings.log"), QStringLiteral("third"));
    QVERIFY(fileBytes(path).endsWith("] third\n"));
    // "second" and "third" make two line feeds: the new file stays in use and isn't replaced again
    // at the next line.
    QCOMPARE(fileBytes(path).count('\n'), 2);
}

void TestDiagnostics::unopenableFile_data()
{
    QTest::addColumn<QString>("dir");      // relative to the fixture
    QTest::addColumn<QString>("fileName");

    QTest::newRow("directory does not exist") << "gone" << "startup.log";
    QTest::newRow("the name is a directory") << "" << "taken";
}

void TestDiagnostics::unopenableFile()
{
    QFETCH(QString, dir);
    QFETCH(QString, fileName);

    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("taken"))));
    const QString dirPath = dir.isEmpty() ? m_dir->path() : m_dir->filePath(dir);
    const QString path = dirPath + QLatin1Char('/') + fileName;

    // A debug line of "tesk.foundation", off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("tesk.foundation.debug=true"));
    // A failed check returns from the test at once; the guard clears the rule on that way out too,
    // so later tests log as before.
    const auto closed = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    // Must stand before the call. Qt Test fails the test if the announced message doesn't come, so
    // this line is itself the check that the failure is reported.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("cannot open diagnostic log file: ") + path));
    TESK::appendDiagnosticLogIn(dirPath, fileName, QStringLiteral("lost"));
    // isFile() serves both rows: the name "taken" does exist, but as a directory.
    QVERIFY(!QFileInfo(path).isFile());
}

void TestDiagnostics::concurrentAppendsKeepLinesWhole()
{
    constexpr int threads = 4;
    constexpr int lines = 250;
    const QString dir = m_dir->path();
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes t while the workers are
        // running.
        workers.emplace_back(QThread::create([t, dir] {
            for (int i = 0; i < lines; ++i)
                TESK::appendDiagnosticLogIn(dir, QStringLiteral("settings.log"),
                                            QStringLiteral("thread %1 line %2").arg(t).arg(i));
        }));
        workers.back()->start();
    }
    for (auto &w : workers)
        QVERIFY(w->wait(60000));

    const QList<QByteArray> got = fileBytes(m_dir->filePath(QStringLiteral("settings.log"))).split('\n');
    // 4 threads with 250 lines each give 1000 lines, and the line feed at the very end adds one
    // empty piece, so 1001.
    QCOMPARE(got.size(), threads * lines + 1);
    QVERIFY(got.last().isEmpty());
    // A line broken into by another thread fails this shape. The thread number is matched as one
    // digit, which holds for up to ten threads.
    const QRegularExpression shape(QStringLiteral("^") + diagnosticStampPattern
                                   + QStringLiteral("thread (\\d) line (\\d+)$"));
    QSet<QString> seen;
    for (int i = 0; i < got.size() - 1; ++i) {
        const QRegularExpressionMatch m = shape.match(QString::fromUtf8(got.at(i)));
        QVERIFY2(m.hasMatch(), got.at(i).constData());
        // Group 1 is the stamp, so thread and line are groups 2 and 3, giving keys such as "2/17".
        // 1000 different keys show that no line was lost or written twice in place of another.
        seen.insert(m.captured(2) + QLatin1Char('/') + m.captured(3));
    }
    QCOMPARE(seen.size(), threads * lines);
}

void TestDiagnostics::appendGoesToWorkingDirectory()
{
    // The process id keeps two test runs at the same time from writing to one file.
    const QString name = QStringLiteral("tst-diagnostics-%1.log").arg(::getpid());
    m_workingDirFile = TESK::getTemplateDir() + QLatin1Char('/') + name;
    TESK::appendDiagnosticLog(name, QStringLiteral("STARTUP test"));
    QVERIFY(fileBytes(m_workingDirFile).endsWith("] STARTUP test\n"));
}

void TestDiagnostics::logStampPerThread()
{
    const int before = QTime::currentTime().msecsSinceStartOfDay();
    const char *mine = TESK::logStamp();
    const int after = QTime::currentTime().msecsSinceStartOfDay();
    // A deep copy of the text, since the last check has to find out whether the buffer behind the
    // pointer was changed by the other thread.
    const QByteArray saved(mine);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(QString::fromLatin1(saved)).hasMatch(),
             saved.constData());
    const QTime parsed = QTime::fromString(QString::fromLatin1(saved), QStringLiteral("HH:mm:ss.zzz"));
    // The time of the call, also across midnight.
    const int at = parsed.msecsSinceStartOfDay();
    // If midnight falls between the two readings, say before = 86399990 and after = 5, a stamp at
    // 86399995 or at 3 is right, so either bound is enough.
    QVERIFY2(before <= after ? (at >= before && at <= after) : (at >= before || at <= after), saved.constData());

    const char *theirs = nullptr;
    std::unique_ptr<QThread> other(QThread::create([&theirs] { theirs = TESK::logStamp(); }));
    other->start();
    QVERIFY(other->wait(10000));
    QVERIFY(theirs != nullptr);
    // Only the address is compared. The other thread has ended, and its buffer may have gone with
    // it, so the text must not be read.
    QVERIFY(theirs != mine);
    QCOMPARE(QByteArray(mine), saved);
}

void TestDiagnostics::switches_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QString>("expected");

    using Vars = Variables;
    QTest::newRow("nothing set") << Vars{} << "runinfo=0 proto=0 key=0 field=0 menu=0";
    QTest::newRow("runinfo switch set to the empty text is on")
        << Vars{{"TESK_MDI_RUNINFO_LOG", ""}} << "runinfo=1 proto=0 key=0 field=0 menu=0";
    QTest::newRow("the other switches set to the empty text are off")
        << Vars{{"TESK_PROTOTRACE", ""}, {"TESK_KEYTRACE", ""}, {"TESK_FIELDTRACE", ""}, {"TESK_MENUTRACE", ""}}
        << "runinfo=0 proto=0 key=0 field=0 menu=0";
    QTest::newRow("any text turns a switch on, even 0")
        << Vars{{"TESK_MDI_RUNINFO_LOG", "1"}, {"TESK_PROTOTRACE", "0"}, {"TESK_KEYTRACE", "yes"},
                {"TESK_FIELDTRACE", "1"}, {"TESK_MENUTRACE", "1"}}
        << "runinfo=1 proto=1 key=1 field=1 menu=1";
    QTest::newRow("each switch reads its own variable")
        << Vars{{"TESK_KEYTRACE", "1"}} << "runinfo=0 proto=0 key=1 field=0 menu=0";
    // The protocol trace and the protocol category's debug lines are one switch.
    QTest::newRow("the protocol category's rule opens the protocol trace")
        << Vars{{"QT_LOGGING_RULES", "tesk.protocol.debug=true"}} << "runinfo=0 proto=1 key=0 field=0 menu=0";
    // The rule has the last word over the variable: TESK_PROTOTRACE=1 alone would open the trace.
    QTest::newRow("a rule closing the protocol category closes the protocol trace")
        << Vars{{"TESK_PROTOTRACE", "1"}, {"QT_LOGGING_RULES", "tesk.protocol.debug=false"}}
        << "runinfo=0 proto=0 key=0 field=0 menu=0";
}

void TestDiagnostics::switches()
{
    // QFETCH is a macro, and the comma in QHash<QString, QString> would split its arguments; the
    // alias avoids that.
    QFETCH(Variables, variables);
    QFETCH(QString, expected);

    // The child prints the switches, flips every variable and prints them again.
    const ChildResult child = runSelf("switches", variables);
    QVERIFY(child.finished);
    QCOMPARE(child.exitCode, 0);
    QCOMPARE(child.out, expected + QLatin1Char('\n') + expected + QLatin1Char('\n'));
}

void TestDiagnostics::fatalClaimHasOneWinner()
{
    // Holds only while nothing in this process has taken the claim. No step here gives it back, so
    // a later test that needs it free has to run in a child.
    QVERIFY(!TESK::isFatalDialogPending());

    constexpr int threads = 8;
    QSemaphore ready;
    QSemaphore go;
    QAtomicInt winners(0);
    std::vector<std::unique_ptr<QThread>> racers;
    for (int t = 0; t < threads; ++t) {
        racers.emplace_back(QThread::create([&] {
            // Two gates make the race a close one: each thread reports that it has arrived and
            // then waits. Only when all eight are there does the main thread let them go together,
            // otherwise the first could win before the last had started.
            ready.release();
            go.acquire();
            if (TESK::beginFatalDialog())
                winners.ref();
        }));
        racers.back()->start();
    }
    ready.acquire(threads);
    go.release(threads);
    for (auto &r : racers)
        QVERIFY(r->wait(10000));

    QCOMPARE(winners.loadRelaxed(), 1);
    QVERIFY(TESK::isFatalDialogPending());
    QVERIFY(!TESK::beginFatalDialog());
}

void TestDiagnostics::fatalSecondDialogAborts()
{
    const ChildResult child = runSelf("fatal-second");
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::CrashExit);
    // The full text must come out before the note on the suppressed dialog, so the second failure
    // isn't lost although no box shows it.
    QVERIFY2(child.err.contains(QStringLiteral(">>> FATAL: Second failure\nline one\nline two\n"
                                               ">>> FATAL (suppressed second dialog; first one still showing): Second failure\n")),
             qPrintable(child.err));
    QVERIFY(!child.err.contains(QStringLiteral("BOX ")));
}

void TestDiagnostics::fatalDialogThenFatalMessage()
{
    const ChildResult child = runSelf("fatal-first");
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::CrashExit);

    const QString err = child.err;
    const int fatalLine = err.indexOf(QStringLiteral(">>> FATAL: Bad Id in Triggered\nNode: X\nERR attribute: 1\r\nID attribute: 7\n"));
    // The "\r" stays and only the line feed is spelled out, because the watcher replaces nothing
    // else.
    const int box = err.indexOf(QStringLiteral("BOX title=Bad Id in Triggered text=Node: X\\nERR attribute: 1\r\\nID attribute: 7 icon=%1 buttons=%2 modal=1")
                                    .arg(int(QMessageBox::Critical)).arg(int(QMessageBox::Ok)));
    // In the fatal message each line break character becomes a space, so "\r\n" leaves two spaces
    // before "ID". claimed=0 and pending=1 show that the claim is still held when the handler
    // runs.
    const int handler = err.indexOf(QStringLiteral("HANDLER category=default claimed=0 pending=1 "
                                                   "message=Bad Id in Triggered: Node: X ERR attribute: 1  ID attribute: 7\n"));
    // The order matters: the text is on the error output before the box opens, so it survives if
    // the box never shows, and the process ends only after the box.
    QVERIFY2(fatalLine >= 0 && box > fatalLine && handler > box, qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("BOX ")), 1);
}

void TestDiagnostics::fatalDialogFromWorkerThread()
{
    // The box is shown on the GUI thread; the worker waits for it and then ends the process.
    const ChildResult child = runSelf("fatal-from-thread");
    QVERIFY(child.finished);
    QCOMPARE(child.status, QProcess::CrashExit);
    const int box = child.err.indexOf(QStringLiteral("BOX title=Protocol thread text=bad reply"));
    const int handler = child.err.indexOf(
        QStringLiteral("HANDLER category=default claimed=0 pending=1 message=Protocol thread: bad reply\n"));
    // The handler's line behind the BOX line shows that the worker did not end the process before
    // the user could see the box.
    QVERIFY2(box >= 0 && handler > box, qPrintable(child.err));
}

TESK_TEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
